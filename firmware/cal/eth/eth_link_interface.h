// An Ethernet MAC that sends from and receives into its user's buffers, without copying.
//
// Set the memory callbacks, both halves of the address and the speed, then open. The link takes no lock: the
// transmitting side (queueTransmit, startTransmit, transmit, processSent) and the receiving side (receive) may each
// be used by one task at a time. Counters may be read from any task.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "cal/eth/eth_types.h"
#include "cal/eth/extended_link.h"
#include "cal/eth/phy/phy_access.h"

namespace cal {

class IEthLink : public ICalExtendedLink<eth::keys::parameter, eth::keys::diagnostic>, public IPhyAccess {
public:
    static constexpr std::size_t kRingSize = 64;
    static constexpr std::uint32_t kRxBufferSize = 1536;

    struct SentPacketInfo {
        void* handle = nullptr;
        std::uint32_t status = 0;
    };
    using SentPackets = std::array<SentPacketInfo, kRingSize>;

    // Gives a cache-line aligned buffer of at least kRxBufferSize bytes and a handle for it; false when none is left.
    using AllocateBuffer = std::function<bool(void*& handle, std::uint8_t*& buffer)>;
    // Takes back a receive buffer or, at close, a transmit buffer that has not been reported.
    using FreeBuffer = std::function<void(void* handle)>;

    virtual void configureMemoryCallbacks(AllocateBuffer allocate, FreeBuffer free) = 0;

    // Queues one buffer of a frame and sets *queued to 1. A refusal (closed link, unknown port or queue, bad length,
    // segment out of order, full ring) sets it to 0 and takes back the frame's earlier buffers too: all of them are
    // the caller's again. A buffer with a null handle or with noReport is never reported by processSent.
    [[nodiscard]] virtual bool queueTransmit(void* handle, std::uint8_t* data, std::uint32_t length,
                                             std::uint32_t* queued, eth::Segment segment, eth::PortNumber port,
                                             std::uint8_t queue, bool noReport) = 0;
    virtual void startTransmit() = 0;
    // queueTransmit, and startTransmit after the last buffer of a frame.
    [[nodiscard]] virtual bool transmit(void* handle, std::uint8_t* data, std::uint32_t length, std::uint32_t* queued,
                                        eth::Segment segment, eth::PortNumber port, std::uint8_t queue,
                                        bool noReport) = 0;
    // Lists the buffers that have left since the last call and answers their number.
    virtual std::uint8_t processSent(SentPackets& done) = 0;

    // Takes one frame without waiting and answers its length; its buffer is then the caller's. Answers 0 when there
    // is no frame, no buffer to replace it, or the frame was dropped, and -1 on a closed link; handle and data are
    // null in those cases.
    virtual int receive(void*& handle, std::uint8_t*& data, eth::PortNumber& port, std::uint32_t& extra) = 0;

    // False without a filter or when it is full. Both throw std::invalid_argument for a unicast address.
    virtual bool enableMulticastGroup(const eth::eth_addr& group) = 0;
    // False without a filter or when the group was not enabled.
    virtual bool disableMulticastGroup(const eth::eth_addr& group) = 0;

    virtual bool getDiagnosticCounter(eth::keys::diagnostic key, std::uint64_t* value) = 0;

    virtual bool setParameterForPort(eth::keys::parameter key, eth::PortNumber port, std::uint32_t value) = 0;
    virtual bool getParameterForPort(eth::keys::parameter key, eth::PortNumber port, std::uint32_t* value) = 0;
    virtual bool getDiagnosticCounterForPort(eth::keys::diagnostic key, eth::PortNumber port, std::uint64_t* value) = 0;
};

}  // namespace cal
