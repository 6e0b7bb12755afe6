// The top stage: pulls a whole component into memory.
#pragma once

#include "libzelt/stream/streamer.h"

namespace zelt::stream {

class loader : public streamer {
public:
    /// Room for the bitstream of the largest device of the family.
    static constexpr std::int64_t max_buffer_size = 20 * 1024 * 1024;

    explicit loader(streamer* source) : streamer(source) {}

    /// Loads `size` bytes to `address`, or for address 0 into a buffer that lives as long as the loader, and returns
    /// where they lie. Raises before writing when the range is not the firmware's to use, and when the data ends early.
    byte_span load(std::int64_t address, std::int64_t size);

    /// The loader's own buffer, aligned for DMA and filled up with zeros to a whole word.
    [[nodiscard]] std::span<std::uint32_t> words() const { return m_words; }

    unsigned read(byte_span buffer) override;

private:
    [[nodiscard]] byte_span allocate(std::int64_t size);

    std::vector<std::uint32_t> m_buffer;
    std::span<std::uint32_t> m_words;
};

}  // namespace zelt::stream
