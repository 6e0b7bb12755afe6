// A stage that reads an LZMA-alone stream whose header carries the unpacked size.
#pragma once

#include "libzelt/stream/algorithms.h"
#include "libzelt/stream/lzma_alone.h"
#include "libzelt/stream/streamer.h"

namespace zelt::stream {

class decompressor : public streamer {
public:
    /// The dictionary is the one allocation whose size the data chooses.
    static constexpr std::uint32_t max_dictionary_size = 16 * 1024 * 1024;

    /// Takes at most `input_limit` bytes from the source; with `unknown_size`, the source must know its own.
    decompressor(streamer* source, unsigned input_limit, comp_alg algorithm);
    ~decompressor() override;

    unsigned read(byte_span buffer) override;

private:
    [[nodiscard]] lzma_header read_header();
    void start();
    void refill();
    [[nodiscard]] unsigned decode(byte_span output);

    CLzmaDec m_decoder{};
    bool m_started = false;
    unsigned m_input_limit;
    unsigned m_readc = 0;  ///< Bytes taken from the source, the header included.
    std::uint64_t m_output_left = 0;
    bytes m_input;
    byte_view m_undecoded{m_input.data(), 0};  ///< The rest of `m_input`.
};

}  // namespace zelt::stream
