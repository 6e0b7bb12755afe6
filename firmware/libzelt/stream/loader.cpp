#include "libzelt/stream/loader.h"

#include <algorithm>
#include <array>
#include <memory>

#include "libzelt/core/error.h"
#include "soc/register.h"

namespace zelt::stream {
namespace {

constexpr std::size_t piece_size = 4096;
constexpr std::size_t buffer_alignment = 64;
constexpr std::size_t word_size = sizeof(std::uint32_t);

struct address_range {
    std::int64_t begin;
    std::int64_t end;
};

constexpr std::int64_t end_of_memory = 0x10000000;
constexpr std::array<address_range, 2> reserved_ranges{{
    {0x00028000, 0x00030000},  // the key area and the crypto pool
    {0x03D00000, 0x08000000},  // the boot loader with its heap and stacks
}};

bool may_load(std::int64_t address, std::int64_t size) {
    if (address < 0 || size < 0 || address >= end_of_memory || size > end_of_memory - address) {
        return false;
    }
    return std::ranges::none_of(reserved_ranges, [&](const address_range& reserved) {
        return address < reserved.end && address + size > reserved.begin;
    });
}

byte_span firmware_memory(std::int64_t address, std::int64_t size) {
    if (!may_load(address, size)) {
        ZELT_RAISE("Cannot load %d bytes to 0x%08x", static_cast<int>(size), static_cast<unsigned>(address));
    }
    return cc::writableBytesAt(soc::pointerAt(static_cast<std::uint32_t>(address)), static_cast<std::size_t>(size));
}

}  // namespace

byte_span loader::load(std::int64_t address, std::int64_t size) {
    const byte_span target = address == 0 ? allocate(size) : firmware_memory(address, size);
    ZELT_DETAIL("Loading %u bytes to %p...", length_of(target), static_cast<void*>(target.data()));
    unsigned loaded = 0;
    while (loaded < target.size()) {
        const unsigned count = read(target.subspan(loaded, std::min(piece_size, target.size() - loaded)));
        if (count == 0) {
            ZELT_RAISE("Component ends after %u of %u bytes", loaded, length_of(target));
        }
        loaded += count;
    }
    ZELT_DETAIL("Loaded %lu bytes", static_cast<unsigned long>(loaded));
    return target;
}

unsigned loader::read(byte_span buffer) {
    const unsigned count = m_source != nullptr ? m_source->read(buffer) : 0;
    m_eof = count == 0;
    return count;
}

byte_span loader::allocate(std::int64_t size) {
    if (size < 0 || size > max_buffer_size) {
        ZELT_RAISE("Cannot allocate a buffer for %d bytes", static_cast<int>(size));
    }
    const auto byte_count = static_cast<unsigned>(size);
    const auto word_count = static_cast<unsigned>((byte_count + word_size - 1) / word_size);
    ZELT_DETAIL("Allocate buffer for %u bytes", byte_count);
    ZELT_DETAIL("Wordcount is %u", word_count);
    m_buffer.assign(word_count + buffer_alignment / word_size, 0);

    void* start = m_buffer.data();
    std::size_t room = m_buffer.size() * word_size;
    ZELT_DETAIL("Target address is %p", start);
    std::align(buffer_alignment, word_count * word_size, start, room);
    ZELT_DETAIL("Aligned address is %p", start);
    m_words = {static_cast<std::uint32_t*>(start), word_count};
    return {static_cast<std::uint8_t*>(start), byte_count};
}

}  // namespace zelt::stream
