// The HS bus's DMA controller: eight channels, each with a free, a filled and a transmit FIFO.
#pragma once

#include <array>
#include <deque>

#include "sim/devices/hs_bus_block.h"

namespace sim {

class HsBusDma final : public HsBusBlock {
public:
    HsBusDma(Machine& machine, std::function<void(HsBusFrame)> transmit);

    // Writes the status word and the frame into a free buffer of the channel, or drops the frame and flags that.
    void receive(unsigned channel, std::uint32_t statusWord, const HsBusFrame& frame);
    [[nodiscard]] unsigned droppedFrames() const { return mDropped; }

    // Faults. For that time nothing is sent and all transmit FIFOs show full.
    void jam(Time duration);
    // Hands the next free buffer back with this length, whatever it holds.
    void handBack(unsigned channel, std::uint32_t words);
    // Called for each descriptor that the processor queues.
    std::function<void()> onQueued;

    void reset() override;

private:
    struct Channel {
        std::deque<std::uint32_t> free;
        std::deque<std::uint32_t> filled;
        std::deque<std::uint32_t> transmit;
    };

    std::uint32_t readRegister(std::uint32_t offset) override;
    void writeRegister(std::uint32_t offset, std::uint32_t value) override;
    std::uint32_t takeFilled(Channel& channel);
    void giveFree(Channel& channel, std::uint32_t address);
    void queue(Channel& channel, std::uint32_t descriptor);
    [[nodiscard]] bool isFull(const Channel& channel) const;
    Channel* nextToSend();
    void scheduleTransmission();
    void transmitOne();

    std::function<void(HsBusFrame)> mTransmit;
    std::array<Channel, 8> mChannels;
    std::uint32_t mControl = 0;
    // When the latest frame came.
    bool mReceiving = false;
    std::uint32_t mStatus1 = 0;
    std::uint32_t mStatus2 = 0;
    unsigned mDropped = 0;
    Time mJammedUntil{0};
    Alarm mTransmission;
};

}  // namespace sim
