// IEthLink on Ethernet MAC 0. There must be only one at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cal/eth/eth_filter.h"
#include "cal/eth/eth_link_common.h"
#include "cal/eth/eth_link_interface.h"
#include "cal/eth/eth_statistics.h"
#include "cal/eth/receive_ring.h"
#include "cal/eth/transmit_ring.h"

namespace cal {

class EthLink final : public IEthLink {
public:
    enum class Reception { Filtered, Promiscuous };

    // Throws std::runtime_error when the MAC cannot be initialised.
    EthLink(const std::string& name, Reception reception);
    ~EthLink() override;

    // Throws std::bad_alloc, with all buffers given back, when the receive ring cannot be filled.
    bool open() override;
    bool close() override;

    bool setParameter(eth::keys::parameter key, std::uint32_t value) override;
    bool getParameter(eth::keys::parameter key, std::uint32_t* value) override;
    bool getDiagnostic(eth::keys::diagnostic /*key*/, std::uint32_t* /*value*/) override { return false; }
    bool getDiagnosticCounter(eth::keys::diagnostic key, std::uint64_t* value) override;
    bool setParameterForPort(eth::keys::parameter key, eth::PortNumber port, std::uint32_t value) override;
    bool getParameterForPort(eth::keys::parameter key, eth::PortNumber port, std::uint32_t* value) override;
    bool getDiagnosticCounterForPort(eth::keys::diagnostic key, eth::PortNumber port, std::uint64_t* value) override;

    void configureMemoryCallbacks(AllocateBuffer allocate, FreeBuffer free) override;
    bool queueTransmit(void* handle, std::uint8_t* data, std::uint32_t length, std::uint32_t* queued,
                       eth::Segment segment, eth::PortNumber port, std::uint8_t queue, bool noReport) override;
    void startTransmit() override;
    bool transmit(void* handle, std::uint8_t* data, std::uint32_t length, std::uint32_t* queued, eth::Segment segment,
                  eth::PortNumber port, std::uint8_t queue, bool noReport) override;
    std::uint8_t processSent(SentPackets& done) override;
    int receive(void*& handle, std::uint8_t*& data, eth::PortNumber& port, std::uint32_t& extra) override;

    bool enableMulticastGroup(const eth::eth_addr& group) override;
    bool disableMulticastGroup(const eth::eth_addr& group) override;

    bool phyWrite(std::uint32_t phyAddress, std::uint32_t reg, std::uint16_t value) override;
    bool phyRead(std::uint32_t phyAddress, std::uint32_t reg, std::uint16_t* value) override;

    // A high level lets the PHY run.
    static bool setPhyResetPin(bool level);

private:
    [[nodiscard]] std::optional<std::uint32_t> parameterValue(eth::keys::parameter key) const;
    void configureMac();
    void setLoopback(bool on);
    [[nodiscard]] bool isWanted(const eth::ReceiveRing::Frame& frame);
    void countEmptyPoll();

    std::string mName;
    EthLinkCommon mCommon;
    std::unique_ptr<eth::EthFilter> mFilter;
    eth::EthStatistics mStatistics;
    AllocateBuffer mAllocate;
    FreeBuffer mFree;
    eth::ReceiveRing mReceiveRing;
    eth::TransmitRing mTransmitRing;
    std::optional<std::uint32_t> mAddressLow;
    std::optional<std::uint16_t> mAddressHigh;
    std::uint32_t mSpeed = 0;
    std::uint32_t mEmptyPolls = 0;
    bool mIsOpen = false;
};

}  // namespace cal
