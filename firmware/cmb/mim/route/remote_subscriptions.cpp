/*
 * Keeps what the peer of a route has subscribed to, as a set of single ids and a set of ranges.
 * update() only adds, so a caller with a complete list calls clear() first. Each insertion is held
 * to a size limit; public ids also have to pass the filter, and ranges are checked against the
 * public and local channels. withAutoSubscribe() records nothing itself: it extends the list it is
 * given, which the caller then hands to update().
 */
#include "cmb/mim/route/remote_subscriptions.h"

#include <algorithm>

namespace cmb::mim {

std::string MimRouteChannelFilter::str() const {
    std::string text =
        listKind == Kind::WHITELIST ? "MimRouteChannelFilter(WHITELIST,[" : "MimRouteChannelFilter(BLACKLIST,[";
    // Each id is followed by a comma, so a whitelist of 5 and 9 gives
    // MimRouteChannelFilter(WHITELIST,[5,9,]).
    for (const std::uint32_t id : channelIds) {
        text += std::to_string(id) + ",";
    }
    return text + "])";
}

RemoteSubscriptions::RemoteSubscriptions(const RouteContext& context, MimRouteChannelFilter filter)
    : mContext(context), mFilter(std::move(filter)) {
    if (auto line = mContext.log(1)) {
        line << mFilter.str();
    }
}

void RemoteSubscriptions::appendTo(Subscriptions& subscriptions) const {
    subscriptions.singles.insert(subscriptions.singles.end(), mSingles.begin(), mSingles.end());
    subscriptions.ranges.insert(subscriptions.ranges.end(), mRanges.begin(), mRanges.end());
}

void RemoteSubscriptions::clear() {
    mSingles.clear();
    mRanges.clear();
}

// A peer must be able to list all its subscriptions in one frame, so a set that is larger than that is a flood.
template <typename T>
bool RemoteSubscriptions::insertBounded(std::set<T>& set, const T& value) {
    // For 4-byte ids the limit is 4096 / 4 = 1024: a 1025th is refused, while one that is already
    // in a full set still gives true.
    if (set.size() >= kMaxFrameSize / sizeof(T) && !set.contains(value)) {
        mContext.log(5) << " too many subscriptions";
        return false;
    }
    set.insert(value);
    return true;
}

// True means that the id is on record, not that it is new.
bool RemoteSubscriptions::addPublic(std::uint32_t id) {
    return mFilter.passes(id) && insertBounded(mSingles, id);
}

void RemoteSubscriptions::update(const Subscriptions& subscriptions, std::uint32_t peerAdr) {
    mContext.log(1) << "singles found: " << subscriptions.singles.size();
    for (const std::uint32_t id : subscriptions.singles) {
        updateSingle(id, peerAdr);
    }
    mContext.log(1) << "channel ranges found: " << subscriptions.ranges.size();
    for (const MimChannelRange& range : subscriptions.ranges) {
        if (acceptRange("::updateRemoteSubscriptions(Range[", range)) {
            insertBounded(mRanges, range);
        }
    }
}

// The order of the cases decides. Take a pool with the ids 7000 to 7009 and peerAdr=7500, none of
// them public or local: 7500 is recorded before the pool is looked at, 8000 is refused with a log
// line, and 7003 is passed over in silence, as withAutoSubscribe() covers it with the pool's
// range. With an empty pool, private ids other than peerAdr are passed over in silence too.
void RemoteSubscriptions::updateSingle(std::uint32_t id, std::uint32_t peerAdr) {
    const auto refuse = [&](const char* refusal) {
        mContext.log(5) << "::updateRemoteSubscriptions(ch=" << id << refusal;
    };
    const auto& pool = mContext.manager.getPrivatePool(mContext.nodeId).ids;

    if (kPublicChannels.contains(id)) {
        if (addPublic(id)) {
            mContext.log(1) << "- (public) channel = " << id;
        }
    } else if (kLocalChannels.contains(id)) {
        refuse("), local channels must NOT be send to remote nodes");
    } else if (id == peerAdr) {
        insertBounded(mSingles, id);
    } else if (!pool.empty() && std::find(pool.begin(), pool.end(), id) == pool.end()) {
        refuse("), private channels must NOT be send to remote nodes");
    }
}

Subscriptions RemoteSubscriptions::withAutoSubscribe(Subscriptions subscriptions) const {
    const auto& pool = mContext.manager.getPrivatePool(mContext.nodeId);
    if (!pool.ids.empty() && acceptRange("::addAutoSubscribe(Range[", pool.range)) {
        subscriptions.ranges.push_back(pool.range);
    }
    return subscriptions;
}

bool RemoteSubscriptions::acceptRange(const char* operation, const MimChannelRange& range) const {
    const auto endsIn = [&](const MimChannelRange& ids) {
        // The end of a range is exclusive: for 100 to 200 the ids looked at are 100 and 199.
        return ids.contains(range.first) || ids.contains(range.last - 1);
    };
    if (endsIn(kPublicChannels) || endsIn(kLocalChannels)) {
        mContext.log(5) << operation << range.first << " - " << range.last
                        << (endsIn(kPublicChannels) ? "[), public ranges must NOT be send to remote nodes"
                                                    : "[), local ranges must NOT be send to remote nodes");
        return false;
    }
    mContext.log(1) << "- (private) channel Range[" << range.first << " - " << range.last << "[";
    return true;
}

}  // namespace cmb::mim
