// The question "are you ready?" and its answer. A service derives a pair of its own, which needs only a type text:
//
//     struct MsgFooServiceRequest : mim::MsgServiceRequest<MsgFooServiceRequest> {
//         static constexpr std::string_view kTypeName = "cmb::foo::MsgFooServiceRequest";
//     };
//
// With `void` they are the generic probe.
#pragma once

#include <type_traits>

#include "cc/text.h"
#include "cmb/mim/message.h"

namespace cmb::mim {

constexpr std::uint16_t kServiceReplyId = 1;

template <typename T>
struct MsgServiceRequest : Message<std::conditional_t<std::is_void_v<T>, MsgServiceRequest<T>, T>> {
    static constexpr std::string_view kTypeName = "cmb::mim::MsgAreYouReady";
    static auto fields(auto& self) { return std::tie(self.mReplyId, self.mReplyChannel); }

    std::uint16_t mReplyId = 0;
    std::uint32_t mReplyChannel = 0;
};

template <typename T>
struct MsgServiceChannel : Message<std::conditional_t<std::is_void_v<T>, MsgServiceChannel<T>, T>> {
    static constexpr std::string_view kTypeName = "cmb::mim::MsgImReady";
    static auto fields(auto& self) { return std::tie(self.mReplyId, self.mServiceChannel); }

    [[nodiscard]] std::string str() const override {
        return cc::concat(IMessage::str(), "(mReplyId=", mReplyId, ", mServiceChannel=", mServiceChannel, ")");
    }

    std::uint16_t mReplyId = 0;
    std::uint32_t mServiceChannel = 0;
};

}  // namespace cmb::mim
