#include "cmb/mcs/module_control_messages.h"

#include <initializer_list>

#include "cc/text.h"

namespace cmb::nms {
namespace {

// All four enumerations count from 1.
const char* pick(auto value, std::initializer_list<const char*> names, const char* invalid) {
    const std::size_t index = static_cast<std::size_t>(value) - 1;
    return index < names.size() ? names.begin()[index] : invalid;
}

const char* nameOf(McFunctionCode code) {
    return pick(code, {"Request", "Response", "Spontaneous state change"}, "Invalid MC FCode");
}

const char* nameOf(McModuleId module) {
    return pick(module, {"Kermit", "T2T", "Black Channel", "External Kermit"}, "Invalid MC Module Id");
}

const char* nameOf(McState state) {
    return pick(state, {"Connect", "Disconnect"}, "Invalid MC State");
}

const char* nameOf(McReason reason) {
    return pick(reason, {"Request accepted successfully", "Request declined due to internal error", "Connection lost"},
                "Invalid MC Reason");
}

}  // namespace

std::string MsgModuleControlRequest::str() const {
    return cc::concat("MsgModuleControlRequest(Seq=", Seq, ", FC=", nameOf(FC), ", MId=", nameOf(MId),
                      ", RS=", nameOf(RS), ", NodeIdA=", NodeIdA, ", FidA=", FidA, ", NodeIdB=", NodeIdB,
                      ", FidB=", FidB, ", SS=", SS, ", PRCh=", PRCh, ")");
}

std::string MsgModuleControlResponse::str() const {
    return cc::concat("MsgModuleControlResponse(Seq=", Seq, ", FC=", nameOf(FC), ", MId=", nameOf(MId),
                      ", State=", nameOf(State), ", Reason=", nameOf(Reason), ", SenderId=", SenderId, ")");
}

}  // namespace cmb::nms
