// The input is a whole EEPROM, padded with erased bytes. Nothing on it may hang, crash or raise.
#include <cstdio>

#include "cal/eeprom/identity_block.h"
#include "tests/unit/cal/eeprom/memory_eeprom.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The lookup reports every fault that it meets.
    [[maybe_unused]] static const std::FILE* const quiet = std::freopen("/dev/null", "w", stdout);
    constexpr std::size_t kCapacities[] = {512, 16384};
    constexpr std::uint32_t kMac0 = 0x535f45ab;

    for (const std::size_t capacity : kCapacities) {
        cc::Bytes image(data, data + size);
        image.resize(capacity, cal::kErasedByte);
        auto storage = std::make_unique<cal::MemoryEeprom>(image);
        cal::IEeprom& eeprom = *storage;
        CalEepromSetStorage(std::move(storage));

        for (const auto& partition : eeprom.initPartitions(false)) {
            static_cast<void>(partition->dump());
        }
        std::array<char, 18> mac{};
        static_cast<void>(CalEepromGetValueById(kMac0, mac.data(), mac.size()));
        static_cast<void>(eeprom.resizePartition(cal::kLocalPartition, 200));
        static_cast<void>(eeprom.removePartition(cal::kJournalPartition));
        CalEepromSetStorage(nullptr);
    }
    return 0;
}
