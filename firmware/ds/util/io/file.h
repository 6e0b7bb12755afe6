// Small files, read whole.
#pragma once

#include <string>

#include "cc/bytes.h"

namespace ds::util::io {

struct File {
    // Throws std::ios_base::failure unless all of the file was read.
    static cc::Bytes ReadAllBytes(const std::string& path);
};

}  // namespace ds::util::io
