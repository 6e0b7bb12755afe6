// A node in any role and with any ports, on a switch in software that obeys the tables written to it. For native
// tests of what the board's own two-port switch cannot show. Link `cmb_hsnwm`.
#pragma once

#include <deque>

#include "cmb/hsnwm/service.h"
#include "soc/cpu.h"
#include "tests/support/hs_bus_follower.h"

namespace test {

// DMA channel 0 is the link. All switches share the interrupt mask as their lock.
class SoftSwitch final : public cmb::hostinfra::link::ILink {
public:
    struct Route {
        bool operator==(const Route&) const = default;

        std::uint32_t forward = 0;
        std::uint32_t block = 0;
    };

    struct End {
        SoftSwitch* owner;
        CalHsBusPortId_t port;
        std::uint8_t subPort = 0;
    };

    // The time reaches `down` over this cable.
    static void connect(End up, End down, std::uint32_t delay) {
        const soc::InterruptMask lock;
        up.owner->mCables.push_back({up, down, delay});
        down.owner->mCables.push_back({down, up, delay});
        down.owner->mTimeSource = Cable{down, up, delay};
    }

    cmb::hsnwm::NodeHardware hardware(const std::vector<cmb::hsnwm::PortSettings>& settings) {
        std::vector<std::unique_ptr<cmb::hsnwm::IHsBusPort>> ports;
        for (const auto& each : settings) {
            ports.push_back(std::make_unique<Port>(*this, each));
        }
        return {std::make_unique<cmb::hsnwm::PortControl>(std::move(ports)), std::make_unique<Tables>(*this),
                std::make_unique<Time>(*this)};
    }

    void enter(CalHsBusPortId_t ingress, std::uint8_t subPort, cc::Bytes frame) {
        const soc::InterruptMask lock;
        frame.resize(std::max<std::size_t>((frame.size() + 3) / 4 * 4, 4));
        const auto fid = static_cast<std::uint16_t>(cc::loadLe<std::uint32_t>(frame) >> 16 & 0x3FF);
        const std::uint32_t egress =
            (routes[fid].block >> ingress & 1) != 0 ? 0 : routes[fid].forward & ~soc::bit(ingress);
        frame[1] = static_cast<std::uint8_t>(std::max(frame[1] & 0x7F, 1) - 1);
        if ((egress & soc::bit(cal::hsbus::kPortBridge)) != 0) {
            cc::Bytes& received = channels[decoders[{fid, cal::hsbus::kPortBridge}]].emplace_back(frame);
            received.insert(received.begin(), {ingress, subPort, 0, 0});
        }
        for (const auto& [near, far, delay] : mCables) {
            const std::uint32_t subPorts = mHasSubPorts[near.port] ? decoders[{fid, near.port}] : 1;
            if (frame[1] > 0 && (egress >> near.port & 1) != 0 && (subPorts >> near.subPort & 1) != 0) {
                if (fid == cmb::hsnwm::kFidPathDelay) {
                    mTxStamp = clock();
                    far.owner->mRxStamps[far.port] = far.owner->clock() + delay;
                }
                far.owner->enter(far.port, far.subPort, frame);
            }
        }
    }

    bool write(cc::ByteView frame, std::uint32_t& written) override {
        enter(cal::hsbus::kPortBridge, 0, sent.emplace_back(frame.begin(), frame.end()));
        written = static_cast<std::uint32_t>(frame.size());
        return true;
    }

    int receive(std::uint16_t& /*index*/, std::uint8_t*& address) override {
        const soc::InterruptMask lock;
        mLent = std::move(channels[0].front());
        channels[0].pop_front();
        address = mLent.data();
        return static_cast<int>(mLent.size());
    }

    [[nodiscard]] bool rxEmpty() const override {
        const soc::InterruptMask lock;
        return channels[0].empty();
    }

    bool releaseRxBuffer(std::uint16_t /*index*/) override { return true; }
    // Its queues have no bound.
    [[nodiscard]] bool takeReceiveDrops() override { return false; }
    bool acquire() override { return true; }
    bool release() override { return true; }
    [[nodiscard]] bool txFull() const override { return false; }
    [[nodiscard]] bool exceptPending() const override { return false; }
    [[nodiscard]] std::string getName() const override { return "link"; }
    // The multiplexer uses none of these.
    int read(cc::ByteSpan /*destination*/) override { std::abort(); }
    bool allocTxBuffer(std::uint16_t& /*index*/, std::uint8_t*& /*address*/, std::uint32_t& /*size*/) override {
        std::abort();
    }
    bool send(std::uint16_t /*index*/, std::uint32_t /*length*/) override { std::abort(); }
    [[nodiscard]] std::uint32_t getInfo(Info /*which*/) const override { std::abort(); }

    std::array<Route, 1024> routes{};
    std::map<std::pair<std::uint16_t, CalHsBusPortId_t>, std::uint32_t> decoders;
    std::array<std::deque<cc::Bytes>, cal::hsbus::kChannelCount> channels;
    std::vector<cc::Bytes> sent;
    std::uint16_t pathDelay = 0;

private:
    struct Cable {
        End near;
        End far;
        std::uint32_t delay;
    };

    struct Tables final : cmb::hsnwm::IHsBusSwitch {
        explicit Tables(SoftSwitch& hardware) : owner(hardware) {}

        void setFidConfiguration(std::uint16_t fid, std::uint32_t forward, std::uint32_t block) override {
            const soc::InterruptMask lock;
            owner.routes.at(fid) = {forward, block};
        }

        bool setFidDecoder(std::uint16_t fid, CalHsBusPortId_t port, std::uint32_t value) override {
            const soc::InterruptMask lock;
            owner.decoders[{fid, port}] = value;
            return true;
        }

        SoftSwitch& owner;
    };

    struct Port final : cmb::hsnwm::IHsBusPort {
        Port(SoftSwitch& hardware, cmb::hsnwm::PortSettings portSettings)
            : owner(hardware), own(std::move(portSettings)) {
            owner.mHasSubPorts[own.id] = own.subPortCount != 0;
        }

        [[nodiscard]] const cmb::hsnwm::PortSettings& settings() const override { return own; }
        void setEnabled(bool /*enabled*/) override {}
        void setUplink(bool /*uplink*/) override {}
        [[nodiscard]] bool getControlBit1() const override { return false; }
        bool takeSyncReceived() override { return true; }
        void setTimeStampFid(std::uint16_t /*fid*/) override {}
        [[nodiscard]] std::uint32_t getRxTimeStamp() const override { return owner.mRxStamps[own.id]; }
        [[nodiscard]] std::uint32_t getTxTimeStamp() const override { return owner.mTxStamp; }

        SoftSwitch& owner;
        cmb::hsnwm::PortSettings own;
    };

    struct Time final : cmb::hsnwm::IHsNetworkTime {
        explicit Time(SoftSwitch& hardware) : owner(hardware) {}

        void setPathDelay(std::uint16_t delay) override { owner.pathDelay = delay; }
        std::uint16_t getPathDelay() override { return owner.pathDelay; }
        [[nodiscard]] std::uint32_t getTimeRange() const override { return 1 << 28; }

        SoftSwitch& owner;
    };

    // The root's clock stands still, which does no harm to differences.
    [[nodiscard]] std::uint32_t clock() const {
        return mTimeSource ? mTimeSource->far.owner->clock() - mTimeSource->delay + pathDelay : 1'000'000;
    }

    std::vector<Cable> mCables;
    std::optional<Cable> mTimeSource;
    std::array<bool, 32> mHasSubPorts{};
    std::array<std::uint32_t, 32> mRxStamps{};
    std::uint32_t mTxStamp = 0;
    cc::Bytes mLent;
};

// It wants two private FIDs, on channels 7 and 0. Port 0 has four sub-ports, and all but a power-bus follower have the
// ports 17 (west) and 18 (east) too.
class SwitchedNode {
public:
    SwitchedNode(cmb::hsnwm::NodeRole role, std::uint64_t number, std::uint32_t capabilities = 3,
                 cmb::hsnwm::LocalFidStore::SharedRequirements shared = {}, cc::syslog::Level level = 4)
        : uid(0, number), node({&hardware}, {.logLevel = level}) {
        using namespace cmb::hsnwm;
        using enum TopologyDirection;
        std::vector<PortSettings> ports{{"bridge", 22, INTERNAL}, {"vertical", 0, S, 4}};
        if (role != NodeRole::PowerBusFollower) {
            ports.insert(ports.end(), {{"west", 17, W}, {"east", 18, E}});
        }
        auto parts = std::make_unique<Network>(
            ProtocolContext{node.mim(), node.log().syslog(), node.timers(), node.streams, "link", node.logger(), role,
                            uid},
            hardware.hardware(ports),
            LocalFidStore(node.logger(), {{soc::bit(22), 7}, {soc::bit(22), 0}}, std::move(shared), capabilities));
        network = parts.get();
        service =
            std::make_unique<HsNetworkManagementService>(node.mim(), node.logger(), node.broker, std::move(parts));
        service->start();
        node.reportStartupProgress();
    }

    SoftSwitch::End port(CalHsBusPortId_t id, std::uint8_t subPort = 0) { return {&hardware, id, subPort}; }
    [[nodiscard]] cmb::hsnwm::FidRange fids() const { return network->store.getPrivateFids(); }

    const cmb::Uid uid;
    SoftSwitch hardware;
    MuxNode node;
    cmb::hsnwm::Network* network = nullptr;
    std::unique_ptr<cmb::async::IService> service;
};

}  // namespace test
