/*
 * Allocates channels under one mutex and recycles their ids in two stages. The map holds only weak
 * pointers, so the last holder destroys the channel, whose destructor pushes the id into a ring.
 * `garbageCollect` later drains the ring and erases the map entries, and only then can
 * `takeFreeId` hand out such an id again. The channels share ownership of the ring, so one that
 * outlives the provider still has a place to push its id.
 */
#include "cmb/mim/channel_provider.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>

#include <boost/lockfree/spsc_queue.hpp>

#include "cc/text.h"

namespace cmb::mim {

// The ids of channels whose last holder has gone.
class MimChannelProvider::Garbage {
public:
    explicit Garbage(std::shared_ptr<cc::syslog::ILogger> logger) : mLogger(std::move(logger)) {}

    void push(std::uint32_t id) {
        // The ring allows a single producer, while channels may be released on several threads at
        // once. The provider's own mutex is not needed here, so a channel can also be released
        // while that is held.
        const std::lock_guard lock(mPushMutex);
        ++mReleased;
        if (!mIds.push(id)) {
            mLogger->makeLine8() << "~MimChannelImpl leaked";
        }
    }

    // Like `pop`, this belongs to the consumer's side of the ring, so only the thread that
    // collects may call it.
    [[nodiscard]] bool empty() const { return mIds.read_available() == 0; }
    bool pop(std::uint32_t& id) { return mIds.pop(id); }

    // Counts every release, and wraps.
    [[nodiscard]] std::uint32_t released() const { return mReleased; }

private:
    static constexpr std::size_t kCapacity = 10000;

    std::shared_ptr<cc::syslog::ILogger> mLogger;
    hostinfra::Mutex mPushMutex{"mChannels2Check::mPushMutex"};
    boost::lockfree::spsc_queue<std::uint32_t> mIds{kCapacity};
    std::atomic<std::uint32_t> mReleased{0};
};

class MimChannelProvider::MimChannelImpl final : public MimChannel {
public:
    MimChannelImpl(std::uint32_t id, std::string description, std::shared_ptr<Garbage> garbage)
        : MimChannel(id, std::move(description)), mGarbage(std::move(garbage)) {}

    ~MimChannelImpl() override { mGarbage->push(id()); }

private:
    std::shared_ptr<Garbage> mGarbage;
};

MimChannelProvider::MimChannelProvider(std::shared_ptr<cc::syslog::ILogger> logger, MimChannelRange privateRange)
    : mLogger(std::move(logger)), mChannels2Check(std::make_shared<Garbage>(mLogger)), mPrivateIds{privateRange} {
    // The comparison is strict: 100 ids are refused and 101 are enough. A reversed range has size
    // 0 and is refused as well.
    if (!isUsablePrivateRange(privateRange)) {
        throw std::invalid_argument(cc::concat("no of private channels in privateRange = ", privateRange.size(),
                                               " <= GarbageCollectLimit(", kGarbageCollectLimit));
    }
}

ChannelPtr MimChannelProvider::allocChannel(std::string description) {
    // Held from the choice of the id until `createChannel` has entered it in the map, or two
    // threads could be given the same id.
    const std::lock_guard lock(mMutex);
    const std::uint32_t id = takeFreeId(mPrivateIds, "out of private MimChannels for: '", description);
    mLogger->makeLine0() << "allocChannel(" << description << "') private id=" << id;
    return createChannel(id, std::move(description));
}

ChannelPtr MimChannelProvider::allocLocalChannel(std::string description) {
    const std::lock_guard lock(mMutex);
    const std::uint32_t id = takeFreeId(mLocalIds, "out of local MimChannels for: '", description);
    mLogger->makeLine0() << "allocLocalChannel(" << description << "') id=" << id;
    return createChannel(id, std::move(description));
}

// Whoever subscribes to a channel holds it: an id that nobody holds has nobody to deliver to, and a frame that only
// passes through this node must not take one, even for the moment of its delivery to nobody.
ChannelPtr MimChannelProvider::channelForPeer(std::uint32_t id) {
    if (classify(id) == IdClass::Local) {
        throw std::invalid_argument(cc::concat("channelForPeer(id=", id, ") local id"));
    }
    const std::lock_guard lock(mMutex);
    const auto entry = mChannels.find(id);
    // An id that was released but not yet collected still has an entry; its expired pointer gives
    // null, the same result as no entry.
    return entry == mChannels.end() ? nullptr : entry->second.lock();
}

ChannelPtr MimChannelProvider::allocChannel(std::uint32_t id, std::string description) {
    const auto logAs = [&](const char* tail) {
        mLogger->makeLine0() << "allocChannel(id=" << id << ", '" << description << tail;
    };
    // Needs no lock, since the ranges that `classify` reads do not change after construction.
    const IdClass idClass = classify(id);
    // Refused even while it is alive, or a peer could name an invoker's channel and fire it.
    if (idClass == IdClass::Local) {
        throw std::invalid_argument(cc::concat("allocChannel(id=", id, ", '", description, "') local id"));
    }

    const std::lock_guard lock(mMutex);
    if (const auto entry = mChannels.find(id); entry != mChannels.end()) {
        // `lock` either keeps the channel alive for the caller or gives null if its last holder
        // has gone. In the second case a public or remote id gets a new channel, which takes over
        // the old entry.
        if (ChannelPtr channel = entry->second.lock()) {
            logAs("') reused id");
            return channel;
        }
    }
    if (idClass == IdClass::Private) {
        mLogger->makeLine4() << "allocChannel(id=" << id << ") something let go of a private channel early, desc='"
                             << description << "'";
        return allocChannel(std::move(description));
    }
    if (idClass == IdClass::Remote) {
        countRemoteId(id, description);
    }
    logAs(idClass == IdClass::Remote ? "') remote id" : "') public id");
    return createChannel(id, std::move(description));
}

void MimChannelProvider::garbageCollect(std::uint32_t limit) {
    // Spares an idle pass the mutex that all allocating threads share.
    if (mChannels2Check->empty()) {
        return;
    }
    const std::lock_guard lock(mMutex);
    // However busy the reactor is, it takes back at least as many ids as were released since its last pass, or a peer
    // whose frames release channels faster would fill the ring, and the ids that it then drops would be lost for good.
    const std::uint32_t released = mChannels2Check->released();
    // With a limit of 100 and 250 releases since the last pass, up to 250 ids are freed. The
    // unsigned difference stays right when the counter wraps: from 4294967290 to 5 it is 11. A
    // limit other than 0 can only grow here, so it never turns into `kNoLimit`.
    if (limit != kNoLimit) {
        limit = std::max(limit, released - mReleasedAtLastCollection);
    }
    mReleasedAtLastCollection = released;
    std::uint32_t collected = 0;
    std::uint32_t id = 0;
    // The limit is tested before `pop`, because an id that was popped and then left alone would
    // not come back.
    while ((limit == kNoLimit || collected < limit) && mChannels2Check->pop(id)) {
        const auto entry = mChannels.find(id);
        // An id can be allocated again while its old release still waits in the ring, and can then
        // be in the ring twice. Its entry may therefore be alive, and must stay, or be gone
        // already. Such ids do not count towards the limit.
        if (entry == mChannels.end() || !entry->second.expired()) {
            continue;
        }
        mLogger->makeLine0() << "MimChannel GCing id " << id;
        // Matches the increment in `countRemoteId`: the counter follows the entries in the map,
        // not the live channels.
        if (classify(id) == IdClass::Remote) {
            --mRemoteIdsInUse;
        }
        mChannels.erase(entry);
        ++collected;
    }
}

MimChannelProvider::IdClass MimChannelProvider::classify(std::uint32_t id) const {
    // Tested first, so that an id in the node's own range is private even if that range overlaps
    // another class.
    if (mPrivateIds.range.contains(id)) {
        return IdClass::Private;
    }
    if (kLocalChannels.contains(id)) {
        return IdClass::Local;
    }
    // The highest id lies just beyond the half-open local range and is taken as public. So 9999999
    // is public, while 10000000 is remote unless this node's own range contains it.
    const bool isPublic = kPublicChannels.contains(id) || id == std::numeric_limits<std::uint32_t>::max();
    return isPublic ? IdClass::Public : IdClass::Remote;
}

// Tries each id of the range at most once, beginning after the latest one, and throws if all are
// in use. For the range 1000 to 1200 the first result is 1001; after 1199 comes 1000. The caller
// holds `mMutex`.
std::uint32_t MimChannelProvider::takeFreeId(IdCycle& ids, const char* exhausted, const std::string& description) {
    for (std::uint32_t tries = 0; tries < ids.range.size(); ++tries) {
        ids.latest = ids.latest + 1 == ids.range.last ? ids.range.first : ids.latest + 1;
        // A range may begin at 0, which is not a usable id. An expired entry still blocks its id
        // until it is collected.
        if (ids.latest != kNoChannel && !mChannels.contains(ids.latest)) {
            return ids.latest;
        }
    }
    throwExhausted(exhausted, description);
}

// Has to run before `createChannel`, since it recognises an id that is already counted by its
// entry in the map. At the maximum it throws with nothing changed.
void MimChannelProvider::countRemoteId(std::uint32_t id, const std::string& description) {
    // An id that was released but not yet collected is still counted.
    if (mChannels.contains(id)) {
        return;
    }
    if (mRemoteIdsInUse >= kMaxRemoteChannels) {
        throwExhausted("out of remote node private MimChannels for: '", description);
    }
    ++mRemoteIdsInUse;
}

ChannelPtr MimChannelProvider::createChannel(std::uint32_t id, std::string description) {
    ChannelPtr channel = std::make_shared<MimChannelImpl>(id, std::move(description), mChannels2Check);
    // Replaces an expired entry of the same id, if there is one.
    mChannels[id] = channel;
    return channel;
}

void MimChannelProvider::throwExhausted(const char* exhausted, const std::string& description) const {
    const std::string text = cc::concat(exhausted, description, "'");
    mLogger->makeLine5() << text;
    throw bad_alloc("MimChannelProvider::BadAlloc: " + text);
}

}  // namespace cmb::mim
