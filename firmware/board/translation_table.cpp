// The flat map of 1 MiB sections that both cores, and the started firmware, run under.
#include <cstdint>

#include "board/memory_map.h"
#include "soc/register.h"

namespace {

constexpr unsigned kSectionShift = 20;
constexpr unsigned kSections = 4096;

// All are shareable, with full access in domain 0.
enum class Attributes : std::uint32_t {
    Fault = 0,
    WriteBackMemory = 0x15C06,
    UncachedMemory = 0x11C02,
    Device = 0x10C06,
};

}  // namespace

extern "C" {
[[gnu::section(".mmu_tbl")]] alignas(16 * 1024) std::uint32_t translationTable[kSections];
}

namespace {

void map(std::uint32_t first, std::uint32_t last, Attributes attributes) {
    for (std::uint32_t section = first >> kSectionShift; section <= last >> kSectionShift; ++section) {
        translationTable[section] = section << kSectionShift | static_cast<std::uint32_t>(attributes);
    }
}

}  // namespace

// Called by reset.S, with the MMU off.
extern "C" void fillTranslationTable() {
    map(0x00000000, 0xFFFFFFFF, Attributes::Fault);
    map(0x00000000, 0x0FFFFFFF, Attributes::WriteBackMemory);
    map(soc::busAddress(__uncached_data_start), soc::busAddress(__uncached_data_end) - 1, Attributes::UncachedMemory);
    // The two ports of the programmable logic, then the processing system's own registers.
    map(0x40000000, 0xBFFFFFFF, Attributes::Device);
    map(0xE0000000, 0xFFFFFFFF, Attributes::Device);
}
