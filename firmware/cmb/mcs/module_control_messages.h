// How a host asks two nodes for a route between them (docs/module-control.md).
#pragma once

#include "cmb/mim/message.h"
#include "cmb/serialize/uid.h"

namespace cmb::nms {

enum class McFunctionCode : std::uint8_t { Request = 1, Response, SpontaneousStateChange };
enum class McModuleId : std::uint8_t { Kermit = 1, T2T, BlackChannel, ExternalKermit };
enum class McState : std::uint8_t { Connect = 1, Disconnect };
enum class McReason : std::uint8_t { Accepted = 1, Declined, ConnectionLost };

// Node A becomes the route's master, node B its follower.
struct MsgModuleControlRequest : mim::Message<MsgModuleControlRequest> {
    static constexpr std::string_view kTypeName = "cmb::nms::MsgModuleControlRequest";
    static auto fields(auto& self) {
        return std::tie(self.Seq, self.FC, self.MId, self.RS, self.NodeIdA, self.FidA, self.NodeIdB, self.FidB, self.SS,
                        self.PRCh);
    }

    [[nodiscard]] std::string str() const override;

    std::uint16_t Seq = 0;
    McFunctionCode FC{};
    McModuleId MId{};
    McState RS{};
    Uid NodeIdA;
    std::uint16_t FidA = 0;
    Uid NodeIdB;
    std::uint16_t FidB = 0;
    std::uint32_t SS = 0;
    // The channel for the response.
    std::uint32_t PRCh = 0;
};

struct MsgModuleControlResponse : mim::Message<MsgModuleControlResponse> {
    static constexpr std::string_view kTypeName = "cmb::nms::MsgModuleControlResponse";
    static auto fields(auto& self) {
        return std::tie(self.Seq, self.FC, self.MId, self.State, self.Reason, self.SenderId);
    }

    // The only response that is ever given.
    static std::unique_ptr<MsgModuleControlResponse> accepted(const Uid& sender, std::uint16_t seq, McModuleId module) {
        return make(seq, McFunctionCode::Response, module, McState::Connect, McReason::Accepted, sender);
    }

    [[nodiscard]] std::string str() const override;

    std::uint16_t Seq = 0;
    McFunctionCode FC{};
    McModuleId MId{};
    McState State{};
    McReason Reason{};
    Uid SenderId;
};

}  // namespace cmb::nms
