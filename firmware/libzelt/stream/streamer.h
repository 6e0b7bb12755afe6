// A stage of the chain that carries a component from its source into memory. Each stage pulls from the one below it.
#pragma once

#include "libzelt/core/bytes.h"

namespace zelt {

class streamer {
public:
    static constexpr unsigned unknown_size = 0xFFFFFFFF;

    /// `source` is not owned, and is null for a stage that reads a device itself.
    explicit streamer(streamer* source = nullptr) : m_source(source) {}
    virtual ~streamer() = default;
    streamer(const streamer&) = delete;
    streamer& operator=(const streamer&) = delete;

    /// The number of bytes delivered: possibly fewer than asked, but 0 only at the end of the data. Raises for data
    /// that is not in the stage's format.
    virtual unsigned read(byte_span buffer) = 0;
    [[nodiscard]] virtual bool eof() const { return m_eof; }
    /// How many bytes the stage delivers in all.
    [[nodiscard]] virtual unsigned size() const { return unknown_size; }

    /// Reads until the buffer is full or the data ends.
    [[nodiscard]] unsigned read_fully(byte_span buffer);

    /// Puts `stage` between this stage and its source.
    void insert(streamer& stage);

protected:
    streamer* m_source;
    bool m_eof = false;
};

}  // namespace zelt
