// Hands out channels, keeps one live object for each id, and recycles the ids that nobody holds any more.
// Any thread may allocate; a channel may outlive the provider.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "cc/syslog/logger.h"
#include "cmb/hostinfra/mutex.h"
#include "cmb/mim/channel.h"

namespace cmb::mim {

class MimChannelProvider {
public:
    static constexpr std::uint32_t kGarbageCollectLimit = 100;
    static constexpr std::uint32_t kMaxRemoteChannels = 10000;
    static constexpr std::uint32_t kNoLimit = 0;

    static constexpr bool isUsablePrivateRange(const MimChannelRange& range) {
        return range.size() > kGarbageCollectLimit;
    }

    // What a peer may assign. With public ids among its own, the node could not be reached to get a better range.
    static constexpr bool isAssignablePrivateRange(const MimChannelRange& range) {
        return isUsablePrivateRange(range) && range.first >= kPublicChannels.last && range.last <= kLocalChannels.first;
    }

    // Throws std::invalid_argument for a range that is not usable.
    MimChannelProvider(std::shared_ptr<cc::syslog::ILogger> logger, MimChannelRange privateRange);

    // These three throw `bad_alloc` when the class of ids is exhausted.
    ChannelPtr allocChannel(std::string description);
    ChannelPtr allocLocalChannel(std::string description);

    // The live channel of that id, or a new one. A private id of this node is never revived: the result is then a new
    // private channel with another id. A local id throws std::invalid_argument.
    ChannelPtr allocChannel(std::uint32_t id, std::string description);

    // What a peer's frame is delivered on: the live channel of that id, or null when nobody holds one, since a new
    // channel would reach nobody. A local id throws std::invalid_argument.
    ChannelPtr channelForPeer(std::uint32_t id);

    // Frees up to `limit` released ids, or more if more were released since the last call. For the reactor thread.
    void garbageCollect(std::uint32_t limit);

    [[nodiscard]] MimChannelRange privateRange() const { return mPrivateIds.range; }

private:
    class Garbage;
    class MimChannelImpl;

    enum class IdClass { Private, Public, Remote, Local };

    // Ids are handed out in a cycle, so that a late message rarely meets its id in a new use.
    struct IdCycle {
        MimChannelRange range;
        std::uint32_t latest = range.first;
    };

    [[nodiscard]] IdClass classify(std::uint32_t id) const;
    std::uint32_t takeFreeId(IdCycle& ids, const char* exhausted, const std::string& description);
    void countRemoteId(std::uint32_t id, const std::string& description);
    ChannelPtr createChannel(std::uint32_t id, std::string description);
    // `exhausted` is the start of the line, up to the description.
    [[noreturn]] void throwExhausted(const char* exhausted, const std::string& description) const;

    hostinfra::Mutex mMutex{"MimChannelProvider::mMutex"};
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    // An id is in use from its allocation until it is collected.
    std::map<std::uint32_t, std::weak_ptr<MimChannel>> mChannels;
    std::shared_ptr<Garbage> mChannels2Check;
    IdCycle mPrivateIds;
    IdCycle mLocalIds{kLocalChannels};
    std::uint32_t mRemoteIdsInUse = 0;
    std::uint32_t mReleasedAtLastCollection = 0;
};

}  // namespace cmb::mim
