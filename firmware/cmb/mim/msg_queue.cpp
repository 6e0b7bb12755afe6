#include "cmb/mim/msg_queue.h"

#include <array>
#include <charconv>
#include <stdexcept>

#include "cal/cpudriver/heapless_error.h"

namespace cmb::mim {

MsgQueue::MsgQueue(cc::syslog::ILogger& logger) : mLogger(logger) {
    for (std::uint32_t index = 0; index < kCapacity; ++index) {
        mFree.push(index);
    }
}

void MsgQueue::ship(ChannelPtr channel, std::unique_ptr<IMessage> message) {
    push({std::move(channel), std::move(message), Origin::Sender});
}

void MsgQueue::ship(ChannelPtr channel) {
    ship(std::move(channel), nullptr);
}

void MsgQueue::push(Entry entry) {
    if (!entry.channel) {
        mLogger.makeLine5() << "MsgQueue::push() tried to send a nullptr";
    } else if (!tryPush(entry)) {
        throwFull(*entry.channel);
    }
}

// Without the heap, since the shipper may be core 1.
void MsgQueue::throwFull(const MimChannel& channel) const {
    std::array<char, 2 * sizeof(void*)> digits{};
    const char* end = std::to_chars(digits.begin(), digits.end(), reinterpret_cast<std::uintptr_t>(&channel), 16).ptr;
    const std::string_view address(digits.data(), end);
    mLogger.makeLine5() << "Mim msgQ full. Ship on ch0x" << address << " failed";
    throw cal::cpudriver::HeaplessError<std::runtime_error>{"Ship on channel 0x", address,
                                                            " Failed: Mim Message queue full!"};
}

bool MsgQueue::tryPush(Entry& entry) {
    std::uint32_t index = 0;
    if (!mFree.pop(index)) {
        return false;
    }
    mEntries[index] = std::move(entry);
    ++mSize;
    mUsed.push(index);
    notify();
    return true;
}

void MsgQueue::wake(const ChannelPtr& channel) {
    // The reactor may have emptied the queue and gone to sleep before the mark was set.
    if (channel && !pushOrDefer(channel)) {
        notify();
    }
}

void MsgQueue::retryDeferred(const ChannelPtr& channel) {
    // If the queue is full again, its entries bring the passes that retry.
    if (channel->mWakeUpDeferred && channel->mWakeUpDeferred.exchange(false)) {
        static_cast<void>(pushOrDefer(channel));
    }
}

bool MsgQueue::pushOrDefer(const ChannelPtr& channel) {
    Entry event{channel, nullptr, Origin::Middleware};
    if (tryPush(event)) {
        return true;
    }
    channel->mWakeUpDeferred = true;
    mWakeUpsDeferred = true;
    return false;
}

bool MsgQueue::pop(Entry& entry) {
    if (const std::uint32_t size = mSize; size > mHighWater) {
        mHighWater = size;
        mLogger.makeLine2() << "MsgQ highwater now " << size;
    }
    std::uint32_t index = 0;
    if (!mUsed.pop(index)) {
        return false;
    }
    entry = std::move(mEntries[index]);
    --mSize;
    mFree.push(index);
    return true;
}

const MsgQueue::Entry* MsgQueue::abandonNext() {
    std::uint32_t index = 0;
    return mUsed.pop(index) ? &mEntries[index] : nullptr;
}

void MsgQueue::notify() const {
    if (mNotify) {
        mNotify();
    }
}

}  // namespace cmb::mim
