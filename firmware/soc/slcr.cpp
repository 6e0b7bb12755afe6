#include "soc/slcr.h"

namespace soc::slcr {
namespace {

constexpr Register kLock = at(0x004);
constexpr Register kUnlock = at(0x008);
constexpr std::uint32_t kLockKey = 0x767B;
constexpr std::uint32_t kUnlockKey = 0xDF0D;

}  // namespace

Unlocked::Unlocked() {
    kUnlock.write(kUnlockKey);
}

Unlocked::~Unlocked() {
    kLock.write(kLockKey);
}

}  // namespace soc::slcr
