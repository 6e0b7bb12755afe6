// The private channel range that a master assigns to a node.
#pragma once

#include "cmb/mim/channel.h"
#include "cmb/mim/message.h"
#include "cmb/serialize/uid.h"

namespace cmb::mimchannelservice {

struct MsgPrivateRange : mim::Message<MsgPrivateRange> {
    static constexpr std::string_view kTypeName = "cmb::mimchannelservice::MsgPrivateRange";
    static auto fields(auto& self) { return std::tie(self.nodeId, self.range); }

    [[nodiscard]] std::string str() const override {
        return "MsgPrivateRange(nodeId=" + nodeId.str() + ", range=" + range.str() + ")";
    }

    Uid nodeId;
    mim::MimChannelRange range;
};

}  // namespace cmb::mimchannelservice
