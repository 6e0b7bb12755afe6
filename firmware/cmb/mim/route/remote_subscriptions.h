// What a route's peer subscribes to, as far as it is allowed to.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "cmb/mim/route/route_context.h"

namespace cmb::mim {

// Which public channels a peer may subscribe to. It does not limit what the peer sends.
struct MimRouteChannelFilter {
    enum class Kind { BLACKLIST, WHITELIST };

    [[nodiscard]] bool passes(std::uint32_t id) const {
        return !kPublicChannels.contains(id) || channelIds.contains(id) == (listKind == Kind::WHITELIST);
    }

    [[nodiscard]] std::string str() const;

    Kind listKind = Kind::BLACKLIST;
    std::set<std::uint32_t> channelIds;
};

class RemoteSubscriptions {
public:
    RemoteSubscriptions(const RouteContext& context, MimRouteChannelFilter filter);

    [[nodiscard]] bool contains(std::uint32_t id) const { return mSingles.contains(id) || anyContains(mRanges, id); }
    void appendTo(Subscriptions& subscriptions) const;

    void clear();

    // False if the filter does not pass the id, or if the peer has too many subscriptions.
    bool addPublic(std::uint32_t id);

    // Adds what may cross a route, and logs the rest. `peerAdr` is the channel on which a master sends to its follower,
    // and `kNoChannel` on a follower.
    void update(const Subscriptions& subscriptions, std::uint32_t peerAdr);

    // A peer that was assigned private ids subscribes to their whole range without saying so.
    [[nodiscard]] Subscriptions withAutoSubscribe(Subscriptions subscriptions) const;

private:
    void updateSingle(std::uint32_t id, std::uint32_t peerAdr);
    // `operation` starts the refusal's line, up to the range.
    [[nodiscard]] bool acceptRange(const char* operation, const MimChannelRange& range) const;

    template <typename T>
    bool insertBounded(std::set<T>& set, const T& value);

    const RouteContext& mContext;
    MimRouteChannelFilter mFilter;
    std::set<std::uint32_t> mSingles;
    std::set<MimChannelRange> mRanges;
};

}  // namespace cmb::mim
