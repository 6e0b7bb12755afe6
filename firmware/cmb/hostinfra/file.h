// Paths and files whose failures throw std::ios_base::failure, with errno as the code.
#pragma once

#include <cstddef>
#include <string>

#include "cc/bytes.h"
#include "fs/wrappers/cal_file.h"
#include "fs/wrappers/cal_path.h"

namespace cmb::hostinfra::fs {

class CmbPath : public cal::fs::CalPath {
public:
    using CalPath::CalPath;

    void mkdirRecursive() const;
};

class CmbFile : public cal::fs::CalFile {
public:
    CmbFile(const CmbPath& path, cal::fs::OpenMode mode);

    // `count` items of `size` bytes.
    void write(const void* data, std::size_t size, std::size_t count);

    // The destructor closes too, but cannot tell whether the data has reached the medium.
    void close();

private:
    std::string mPath;
};

[[nodiscard]] cc::Bytes readFile(const CmbPath& path);

}  // namespace cmb::hostinfra::fs
