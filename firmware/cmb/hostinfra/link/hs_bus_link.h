// An opened HS-bus DMA channel as a link.
#pragma once

#include "cal/hsbus/channel.h"
#include "cc/shell/shell.h"
#include "cmb/hostinfra/link/link.h"

namespace cmb::hostinfra::link {

class HSBusLink final : public ILink {
public:
    // Throws std::invalid_argument for a null or unavailable handle. The channel is closed with the link.
    HSBusLink(std::string name, CalHsBus_t* handle);
    HSBusLink(const HSBusLink&) = delete;
    HSBusLink& operator=(const HSBusLink&) = delete;
    ~HSBusLink() override;

    bool acquire() override { return mHandle.acquire(); }
    bool release() override { return mHandle.release(); }

    [[nodiscard]] bool write(cc::ByteView frame, std::uint32_t& written) override;
    [[nodiscard]] int read(cc::ByteSpan destination) override;

    [[nodiscard]] bool rxEmpty() const override { return mHandle.dma().rxEmpty(); }
    [[nodiscard]] bool txFull() const override { return mHandle.dma().txFull(); }
    [[nodiscard]] bool exceptPending() const override { return false; }

    [[nodiscard]] std::uint32_t getInfo(Info which) const override;
    [[nodiscard]] std::string getName() const override { return mName; }

    [[nodiscard]] bool allocTxBuffer(std::uint16_t& index, std::uint8_t*& address, std::uint32_t& size) override {
        return mHandle.dma().allocTxBuffer(index, address, size);
    }
    bool send(std::uint16_t index, std::uint32_t length) override { return mHandle.dma().send(index, length); }
    [[nodiscard]] int receive(std::uint16_t& index, std::uint8_t*& address) override {
        return mHandle.receive(index, address);
    }
    bool releaseRxBuffer(std::uint16_t index) override { return mHandle.dma().releaseRxBuffer(index); }
    [[nodiscard]] bool takeReceiveDrops() override { return mHandle.dma().takeRxDrop(); }

private:
    std::string mName;
    CalHsBus_t& mHandle;
    cc::shell::Registration mDiagnostics;
};

}  // namespace cmb::hostinfra::link
