#include "soc/device_configuration.h"

namespace soc::devcfg {
namespace {

constexpr std::uint32_t kQuarterRate = bit(25);
constexpr std::uint32_t kUsePcap = bit(26) | bit(27);

constexpr Register kDmaSource(0xF8007018);
constexpr Register kDmaDestination(0xF800701C);
constexpr Register kDmaSourceWords(0xF8007020);
// Writing it queues the command.
constexpr Register kDmaDestinationWords(0xF8007024);
constexpr std::uint32_t kLastCommand = bit(0);
constexpr std::uint32_t kPcapAddress = 0xFFFFFFFF;

constexpr Register kUnlock(0xF8007034);
constexpr std::uint32_t kUnlockKey = 0x757BDF0D;

constexpr Register kMiscControl(0xF8007080);
constexpr std::uint32_t kLoopback = bit(4);

}  // namespace

bool init() {
    kUnlock.write(kUnlockKey);
    kControl.setBits(kUsePcap);
    return (kControl.read() & kUsePcap) == kUsePcap;
}

TransferStatus startTransfer(const std::uint32_t* words, std::uint32_t count) {
    if (kStatus.anySet(kQueueFull)) {
        return TransferStatus::QueueFull;
    }
    if (!kStatus.anySet(kLogicInitialised)) {
        return TransferStatus::LogicNotInitialised;
    }
    kMiscControl.clearBits(kLoopback);
    kControl.clearBits(kQuarterRate);
    kDmaSource.write(busAddress(words) | kLastCommand);
    kDmaDestination.write(kPcapAddress);
    kDmaSourceWords.write(count);
    kDmaDestinationWords.write(count);
    return TransferStatus::Started;
}

}  // namespace soc::devcfg
