// The whole network stack, natively, on a link that hands every frame back to its sender. Both ends of a conversation
// so run in one program, with the board's own address as the peer's.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "cal/kernel/mutex.h"
#include "fieldbus/tl/tcpip/facade/tcpip_stack.h"
#include "sim/devices/ti_phy.h"
#include "sim/native/native_machine.h"
#include "tests/support/test_log.h"
#include "tests/support/thread.h"

namespace test {

// Stands in for the MAC, whose real driver has its tests on the virtual board.
class LoopedLink final : public cal::IEthLink {
    using Parameter = cal::eth::keys::parameter;
    using Diagnostic = cal::eth::keys::diagnostic;
    using Port = cal::eth::PortNumber;

public:
    explicit LoopedLink(sim::MdioBus& mdio) : mMdio(mdio) {}

    // Sees every frame that is sent, and answers whether it comes back.
    void setWire(std::function<bool(cc::ByteView)> wire) {
        const std::lock_guard lock(mMutex);
        mWire = std::move(wire);
    }

    // Called by tests from outside and by transmit, which already holds mMutex, so the mutex has
    // to let its owner lock it again.
    void inject(cc::Bytes frame) {
        const std::lock_guard lock(mMutex);
        mReceived.push_back(std::move(frame));
    }

    [[nodiscard]] bool isOpen() const { return mIsOpen; }

    bool open() override { return mIsOpen = true; }

    // Drops the frames that still wait and gives the handles not yet reported back through mFree,
    // so that their buffers are not lost. Emptying mSent in the same step keeps a second close
    // from freeing a handle twice.
    bool close() override {
        const std::lock_guard lock(mMutex);
        mIsOpen = false;
        mReceived.clear();
        for (void* handle : std::exchange(mSent, {})) {
            mFree(handle);
        }
        return true;
    }

    void configureMemoryCallbacks(AllocateBuffer allocate, FreeBuffer free) override {
        mAllocate = std::move(allocate);
        mFree = std::move(free);
    }

    // Queues a copy of the frame, so the sender's buffer is free to change afterwards. The handle
    // stays in mSent until processSent reports it or close frees it. The answer is success even
    // when the wire function drops the frame: to the stack, a loss on the link looks like a normal
    // send.
    bool transmit(void* handle, std::uint8_t* data, std::uint32_t length, std::uint32_t* queued,
                  cal::eth::Segment /*segment*/, Port /*port*/, std::uint8_t /*queue*/, bool /*noReport*/) override {
        const std::lock_guard lock(mMutex);
        // Without a wire function, every frame comes back. With one, it runs under mMutex and sees
        // the frame before any receiver can.
        if (!mWire || mWire({data, length})) {
            inject({data, data + length});
        }
        mSent.push_back(handle);
        *queued = 1;
        return true;
    }

    // Hands over each sent handle once: the exchange leaves mSent empty, so the next call returns
    // 0 unless something was sent in between.
    std::uint8_t processSent(SentPackets& done) override {
        const std::lock_guard lock(mMutex);
        std::uint8_t count = 0;
        for (void* handle : std::exchange(mSent, {})) {
            done.at(count++).handle = handle;
        }
        return count;
    }

    int receive(void*& handle, std::uint8_t*& data, Port& /*port*/, std::uint32_t& /*extra*/) override {
        const std::lock_guard lock(mMutex);
        // The order matters: no buffer is asked for while nothing waits, and when none is to be
        // had, the frame stays at the front of the queue for the next call. The caller sees 0 in
        // both cases.
        if (mReceived.empty() || !mAllocate(handle, data)) {
            return 0;
        }
        const cc::Bytes frame = std::move(mReceived.front());
        mReceived.pop_front();
        std::copy(frame.begin(), frame.end(), data);
        return static_cast<int>(frame.size());
    }

    bool phyWrite(std::uint32_t phy, std::uint32_t reg, std::uint16_t value) override {
        mMdio.write(phy, reg, value);
        return true;
    }

    bool phyRead(std::uint32_t phy, std::uint32_t reg, std::uint16_t* value) override {
        *value = mMdio.read(phy, reg);
        return true;
    }

    // Accepted without effect: receive filters nothing, so multicast frames arrive whether or not
    // their group was enabled.
    bool setParameter(Parameter, std::uint32_t) override { return true; }
    bool enableMulticastGroup(const cal::eth::eth_addr&) override { return true; }
    bool disableMulticastGroup(const cal::eth::eth_addr&) override { return true; }

    // The network interface calls none of these.
    bool queueTransmit(void*, std::uint8_t*, std::uint32_t, std::uint32_t*, cal::eth::Segment, Port, std::uint8_t,
                       bool) override {
        return false;
    }
    void startTransmit() override {}
    bool getParameter(Parameter, std::uint32_t*) override { return false; }
    bool getDiagnostic(Diagnostic, std::uint32_t*) override { return false; }
    bool getDiagnosticCounter(Diagnostic, std::uint64_t*) override { return false; }
    bool setParameterForPort(Parameter, Port, std::uint32_t) override { return false; }
    bool getParameterForPort(Parameter, Port, std::uint32_t*) override { return false; }
    bool getDiagnosticCounterForPort(Diagnostic, Port, std::uint64_t*) override { return false; }

private:
    sim::MdioBus& mMdio;
    cal::Mutex mMutex{"LoopedLink"};
    AllocateBuffer mAllocate;
    FreeBuffer mFree;
    std::function<bool(cc::ByteView)> mWire;
    std::deque<cc::Bytes> mReceived;
    // Handles of transmitted frames that the stack has not been told about yet.
    std::vector<void*> mSent;
    // Atomic because isOpen reads it without taking mMutex.
    std::atomic<bool> mIsOpen = false;
};

class LoopedNetwork {
public:
    // The 2 in the first byte marks a locally administered address. The last two bytes, 77 and 94,
    // are also the last two of kHost.
    static constexpr cal::eth::eth_addr kMac{0x02, 0, 0, 0, 77, 94};
    static constexpr const char* kHost = "169.254.77.94";
    static constexpr std::uint32_t kAddress = fieldbus::common::util::ipv4(169, 254, 77, 94);

    explicit LoopedNetwork(sim::Machine& machine) : phy(machine, 1) {}
    ~LoopedNetwork() { stop(); }

    // Returns when the interface has its address.
    void start(const fieldbus::tl::tcpip::facade::Announcement& announcement = {"board", "board", {}},
               const cal::eth::eth_addr& mac = kMac) {
        if (!stack.networkInterface().openLink(mac)) {
            throw std::runtime_error("the link does not open");
        }
        stack.start(announcement);
        // Set before the thread exists, since its loop would otherwise find false and end at once.
        mReceiving = true;
        mReceiver.emplace([this] { receive(); }, 3);
        threadSleep(8000);
    }

    // Ends the receiving loop before the stack, which the loop polls. The destructor calls this
    // too, so it runs a second time after a test that has stopped the network itself.
    void stop() {
        mReceiving = false;
        mReceiver.reset();
        stack.stop();
    }

    // The order of these members counts: the link keeps a reference to the PHY, and the stack is
    // built from the log and the link, so each must come after what it uses.
    Log log;
    sim::TiPhy phy;
    std::shared_ptr<LoopedLink> link = std::make_shared<LoopedLink>(phy);
    fieldbus::tl::tcpip::facade::TcpIpStack stack{"X0", log.syslog().getLogger("network"), link};

private:
    // Less eager than the board's own loop, since each pass costs the test real time.
    void receive() {
        for (; mReceiving; threadSleep(10)) {
            stack.networkInterface().processReceived();
        }
    }

    std::atomic<bool> mReceiving = false;
    std::optional<Thread> mReceiver;
};

}  // namespace test
