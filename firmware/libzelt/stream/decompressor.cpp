#include "libzelt/stream/decompressor.h"

#include <algorithm>

#include "libzelt/core/error.h"

namespace zelt::stream {
namespace {

constexpr unsigned input_buffer_size = 16384;
constexpr unsigned header_size = lzma_header::size;

}  // namespace

decompressor::decompressor(streamer* source, unsigned input_limit, comp_alg algorithm)
    : streamer(source), m_input_limit(input_limit), m_input(input_buffer_size) {
    if (algorithm != comp_alg::lzma) {
        ZELT_RAISE("Unsupported decompression algorithm (%d)", static_cast<int>(algorithm));
    }
    if (input_limit == unknown_size) {
        ZELT_DETAIL("Don't known input size yet");
    } else {
        ZELT_DETAIL("Decompress %lu bytes", static_cast<unsigned long>(input_limit - header_size));
    }
}

decompressor::~decompressor() {
    LzmaDec_Free(&m_decoder, &lzma_allocator);
}

unsigned decompressor::read(byte_span buffer) {
    if (!m_started) {
        start();
    }
    const byte_span output =
        buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), m_output_left)));
    unsigned total = 0;
    while (total < output.size()) {
        refill();
        total += decode(output.subspan(total));
    }
    m_output_left -= total;
    if (m_output_left == 0 && !m_eof) {
        ZELT_DETAIL("All expected data got, break");
        m_eof = true;
    }
    return total;
}

lzma_header decompressor::read_header() {
    std::array<std::uint8_t, header_size> stored{};
    m_readc = m_source->read_fully(stored);
    if (m_readc < lzma_header::properties_size) {
        ZELT_RAISE("failed to read LZMA header");
    }
    if (m_readc < stored.size()) {
        ZELT_RAISE("failed to read size field");
    }
    const lzma_header header = lzma_header::decode(stored);
    if (header.unpacked_size == lzma_header::size_missing) {
        ZELT_RAISE("LZMA stream size is missing");
    }
    ZELT_DETAIL("Got %d bytes, LZMA stream size is %lu", static_cast<int>(m_readc),
                static_cast<unsigned long>(header.unpacked_size));
    return header;
}

void decompressor::start() {
    if (m_source == nullptr) {
        ZELT_RAISE("Cannot init decompressor with a NULL source");
    }
    lzma_header header = read_header();
    // No match reaches further back than the data is long.
    header.dictionary_size =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(header.dictionary_size, header.unpacked_size));
    if (header.dictionary_size > max_dictionary_size) {
        ZELT_RAISE("LZMA dictionary of %u bytes is too large", static_cast<unsigned>(header.dictionary_size));
    }
    if (LzmaDec_Allocate(&m_decoder, header.properties().data(), lzma_header::properties_size, &lzma_allocator) !=
        SZ_OK) {
        ZELT_RAISE("failed to alloc LzmaDec");
    }
    LzmaDec_Init(&m_decoder);
    m_output_left = header.unpacked_size;

    if (m_input_limit == unknown_size) {
        m_input_limit = m_source->size();
        if (m_input_limit == unknown_size) {
            ZELT_RAISE("Decompressor needs to know input size at this point");
        }
        ZELT_DETAIL("Decompressing %u bytes", m_input_limit);
    }
    m_started = true;
}

// The decoder keeps an unfinished symbol itself, so the buffer is refilled only when it is empty.
void decompressor::refill() {
    if (!m_undecoded.empty() || m_readc >= m_input_limit || m_eof) {
        return;
    }
    const byte_span room = byte_span(m_input).first(std::min(m_input_limit - m_readc, input_buffer_size));
    m_undecoded = room.first(m_source->read(room));
    m_readc += length_of(m_undecoded);
    if (m_undecoded.empty()) {
        ZELT_DETAIL("Read returned 0, set m_eof");
        m_eof = true;
    }
}

unsigned decompressor::decode(byte_span output) {
    SizeT produced = output.size();
    SizeT consumed = m_undecoded.size();
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    if (LzmaDec_DecodeToBuf(&m_decoder, output.data(), &produced, m_undecoded.data(), &consumed, LZMA_FINISH_ANY,
                            &status) != SZ_OK) {
        ZELT_DETAIL("m_readc=%u, isize=%u", m_readc, length_of(m_undecoded));
        ZELT_RAISE("LZMA DecodeToBuf failed, corrupt data?");
    }
    if (produced == 0 && consumed == 0) {
        ZELT_RAISE("All input data consumed but some output still missing");
    }
    m_undecoded = m_undecoded.subspan(consumed);
    return static_cast<unsigned>(produced);
}

}  // namespace zelt::stream
