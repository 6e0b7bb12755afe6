// One of the eight channels of the HS bus's DMA controller, with its buffers. The controller is polled, and sees the
// processor's caches. A channel has one user and takes no lock; only its closing may come from another task.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>

namespace cal::hsbus {

constexpr std::uint16_t kChannelCount = 8;
constexpr std::uint16_t kBuffersPerQueue = 64;
constexpr std::uint32_t kBufferSize = 256;
constexpr std::uint32_t kMaxFrameSize = 128;

}  // namespace cal::hsbus

// For the whole controller: how often each status bit was found set.
struct CalHsBusDmaCounters_t {
    std::uint32_t rxFifoFull = 0;
    std::uint32_t rxPacketReady = 0;
    std::uint32_t rxMessageError = 0;
    std::uint32_t txFifoEmpty = 0;
    std::array<std::uint32_t, cal::hsbus::kChannelCount> rxFifoMessageError{};
    std::uint32_t rxLengthError = 0;
    std::uint32_t rxBidError = 0;
    std::array<std::uint32_t, cal::hsbus::kChannelCount> rxFifoMessageDrop{};
};

class CalHsBusDma_t {
public:
    static constexpr int kReceiveError = -1;

    [[nodiscard]] static bool isControllerPresent();
    static void setEnable(bool enable0, bool enable1);

    // Counts the bits of both interrupt status registers, and clears them.
    static void serviceIrq();
    [[nodiscard]] static CalHsBusDmaCounters_t getCounters();
    static void resetCounters();

    // Hands all receive buffers to the hardware. False if there is no memory for the buffers.
    [[nodiscard]] bool open(std::uint16_t channel);
    // From now on the channel refuses work. The hardware keeps its receive buffers, so they are never freed.
    void close() { mOpen = false; }

    [[nodiscard]] bool rxEmpty() const;
    [[nodiscard]] bool txFull() const;

    // False if all buffers are taken.
    [[nodiscard]] bool allocTxBuffer(std::uint16_t& index, std::uint8_t*& address, std::uint32_t& size);
    // Gives the buffer back in any case. False for a full FIFO, and for a length of 0 or above `kMaxFrameSize`.
    bool send(std::uint16_t index, std::uint32_t length);

    // The length in bytes of the oldest filled buffer, which the caller must release; 0 if there is none;
    // `kReceiveError` if the channel is closed or the hardware names memory that is not a receive buffer.
    [[nodiscard]] int receive(std::uint16_t& index, std::uint8_t*& address);
    // False for an index that no buffer has, and on a closed channel.
    bool releaseRxBuffer(std::uint16_t index);
    // Whether the controller dropped frames of this channel for want of a free receive buffer since the last call.
    // It keeps a flag for each channel, not a count. The flag is counted as `serviceIrq` counts it.
    [[nodiscard]] bool takeRxDrop();

private:
    class BufferArea {
    public:
        [[nodiscard]] bool allocate();
        [[nodiscard]] std::uint32_t busAddress(std::uint16_t index) const;

    private:
        void* mBlock = nullptr;
        std::uint32_t mFirst = 0;
    };

    std::uint16_t mChannel = 0;
    // The end of fallback mode closes the channel while its user may still be polling it.
    std::atomic<bool> mOpen{false};
    BufferArea mRx;
    BufferArea mTx;
    std::bitset<cal::hsbus::kBuffersPerQueue> mTxTaken;
    std::uint16_t mLastTxIndex = 0;
};
