#include "libzelt/stream/filereader.h"

#include <cerrno>
#include <cstring>

#include "libzelt/core/log.h"

namespace zelt::stream {

filereader::filereader(const std::string& path) : m_file(path, "rb") {
    if (!m_file.is_open()) {
        ZELT_DETAIL("Failed to open '%s' (%s)", path.c_str(), std::strerror(errno));
        m_eof = true;
        return;
    }
    ZELT_DETAIL("Opened file '%s'", path.c_str());
    if (const std::optional<std::size_t> size = file_size(path)) {
        m_size = static_cast<unsigned>(*size);
        ZELT_DETAIL("File size is %u", m_size);
    }
}

unsigned filereader::read(byte_span buffer) {
    if (!m_file.is_open()) {
        ZELT_NOTICE("Trying to read non-existent file");
        return 0;
    }
    const auto count = static_cast<unsigned>(m_file.read(buffer));
    if (count == 0 && !buffer.empty()) {
        m_eof = true;
    }
    return count;
}

}  // namespace zelt::stream
