/*
 * Maps channel names to a fixed table of handles and guards each handle with a small state
 * machine. CalHsBusOpen starts the shared DMA controller and the channel, receive passes frames on
 * with their status word rewritten, and CalHsBusStopDma shuts everything down.
 */
#include "cal/hsbus/channel.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "cal/hsbus/block.h"
#include "cc/bytes.h"
#include "soc/cpu.h"

using namespace cal::hsbus;

namespace {

std::array<CalHsBus_t, kChannelCount> handles;
bool dmaEnabled = false;

std::optional<std::uint16_t> channelNamed(std::string_view name) {
    constexpr std::string_view kPrefix = "hsbus";
    constexpr std::size_t kMaxDigits = 10;
    if (!name.starts_with(kPrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(kPrefix.size(), kMaxDigits);
    std::uint16_t channel = 0;
    const auto [end, error] = std::from_chars(digits.begin(), digits.end(), channel);
    // Rejects a missing number, trailing characters as in "hsbus1x", and a channel beyond the
    // table.
    if (error != std::errc() || end != digits.end() || channel >= kChannelCount) {
        return std::nullopt;
    }
    return channel;
}

void rewriteStatusWord(cc::ByteSpan word) {
    constexpr soc::Field kPortCode{22, 18};
    constexpr soc::Field kSubPort{26, 23};
    constexpr std::array kPortOfCode{kPortBridge, kPortUp};

    // Read in full before the same four bytes are overwritten. Status 0x01840000 has port code 1
    // and sub-port 3, so the bytes become 0, 3, 0, 0.
    const auto status = cc::loadLe<std::uint32_t>(word);
    const std::uint32_t code = kPortCode.of(status);
    cc::ByteWriter(word)
        .u8(code < kPortOfCode.size() ? kPortOfCode[code] : kNoPort)
        .u8(static_cast<std::uint8_t>(kSubPort.of(status)))
        .le<std::uint16_t>(0);
}

}  // namespace

bool CalHsBus_t::acquire() {
    // A second acquire also ends in Error, from which release does not lead back; opening the
    // channel again does.
    mState = mState == State::Open ? State::Acquired : State::Error;
    return mState == State::Acquired;
}

bool CalHsBus_t::release() {
    if (mState != State::Acquired) {
        return false;
    }
    mState = State::Open;
    return true;
}

int CalHsBus_t::receive(std::uint16_t& index, std::uint8_t*& buffer) {
    const int length = mDma.receive(index, buffer);
    // A length of 0 passes through without touching the buffer or the error count.
    if (length < 0) {
        ++mReceiveErrors;
    } else if (length > 0) {
        rewriteStatusWord({buffer, sizeof(std::uint32_t)});
    }
    return length;
}

CalHsBus_t* CalHsBusOpen(const char* name) {
    const auto channel = name != nullptr ? channelNamed(name) : std::nullopt;
    if (!channel) {
        return nullptr;
    }
    CalHsBus_t& handle = handles[*channel];
    // Opening a name again resets the same handle, whoever holds it, and it stays Unavailable
    // unless every step below succeeds.
    handle.mState = CalHsBus_t::State::Unavailable;
    handle.mReceiveErrors = 0;
    handle.mDma.close();
    if (CalHsBusDma_t::isControllerPresent()) {
        CalHsBusDma_t::resetCounters();
        CalHsBusDma_t::setEnable(true, true);
        dmaEnabled = true;
        if (handle.mDma.open(*channel)) {
            handle.mState = CalHsBus_t::State::Open;
        }
    }
    return &handle;
}

void CalHsBusStopDma() {
    // The flag is cleared as it is tested, so a second call leaves the controller alone.
    if (std::exchange(dmaEnabled, false)) {
        CalHsBusDma_t::setEnable(false, false);
        soc::dataBarrier();
    }
    // A channel that refuses work touches no register, so a user that is still about cannot reach logic that is gone.
    for (CalHsBus_t& handle : handles) {
        handle.mDma.close();
    }
}
