// A channel is the address of a topic. Its id says how far it reaches:
//
//     public    below 10000000             known to every node
//     private   the ranges from there on   each node hands out ids from a range of its own
//     local     the last 10000 ids         never leave the node
#pragma once

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <utility>

namespace cmb::mim {

// Half-open: `last` is the first id beyond the range.
struct MimChannelRange {
    static auto fields(auto& self) { return std::tie(self.first, self.last); }

    [[nodiscard]] constexpr bool contains(std::uint32_t id) const { return first <= id && id < last; }
    [[nodiscard]] constexpr std::uint32_t size() const { return first < last ? last - first : 0; }
    [[nodiscard]] std::string str() const {
        return "MimChannelRange[" + std::to_string(first) + "-" + std::to_string(last) + "[";
    }

    auto operator<=>(const MimChannelRange&) const = default;  // NOLINT(modernize-use-nullptr): a false alarm

    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

template <typename Ranges>
bool anyContains(const Ranges& ranges, std::uint32_t id) {
    return std::any_of(ranges.begin(), ranges.end(), [id](const MimChannelRange& range) { return range.contains(id); });
}

constexpr MimChannelRange kPublicChannels{0, 10000000};
constexpr MimChannelRange kLocalChannels{0xFFFFD8EF, 0xFFFFFFFF};

// Nobody can subscribe to this id.
constexpr std::uint32_t kNoChannel = 0;

// Only a channel that `IMim::allocChannel` gave carries messages; one made directly is a placeholder.
class MimChannel {
public:
    explicit MimChannel(std::uint32_t id = kNoChannel, std::string description = {})
        : mId(id), mDescription(std::move(description)) {}
    virtual ~MimChannel() = default;

    [[nodiscard]] std::uint32_t id() const { return mId; }
    [[nodiscard]] const std::string& description() const { return mDescription; }

private:
    friend class MsgQueue;

    std::uint32_t mId;
    std::string mDescription;
    // A wake-up that found the queue full waits here, where it needs neither memory nor a lock.
    std::atomic<bool> mWakeUpDeferred{false};
};

using ChannelPtr = std::shared_ptr<MimChannel>;

inline std::uint32_t idOf(const ChannelPtr& channel) {
    return channel ? channel->id() : kNoChannel;
}

// A class of channel ids is exhausted.
class bad_alloc : public std::bad_alloc {
public:
    explicit bad_alloc(std::string text) : mText(std::move(text)) {}

    [[nodiscard]] const char* what() const noexcept override { return mText.c_str(); }

private:
    std::string mText;
};

}  // namespace cmb::mim
