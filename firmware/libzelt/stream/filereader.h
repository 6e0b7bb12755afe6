// The bottom stage for a component on a volume.
#pragma once

#include <string>

#include "libzelt/core/file.h"
#include "libzelt/stream/streamer.h"

namespace zelt::stream {

class filereader : public streamer {
public:
    /// A file that does not open reads as empty.
    explicit filereader(const std::string& path);

    unsigned read(byte_span buffer) override;
    [[nodiscard]] unsigned size() const override { return m_size; }

private:
    file m_file;
    unsigned m_size = unknown_size;
};

}  // namespace zelt::stream
