// What a `Kermit` needs from its surroundings. Every operation may throw.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "cc/bytes.h"

namespace cmb::hostinfra {

class IKermitIO {
public:
    enum class OpenFileMode { Read, Write };

    virtual ~IKermitIO() = default;

    // What cannot be written stays in `bytes`.
    virtual void txData(cc::Bytes& bytes) = 0;
    // Appends one chunk.
    virtual void rxData(cc::Bytes& bytes) = 0;
    [[nodiscard]] virtual bool dataAvailable() const = 0;

    virtual void openFile(const std::string& name, OpenFileMode mode) = 0;
    virtual void closeFile(const std::string& name, bool discard) = 0;
    // The result is the size.
    virtual std::uint32_t fileInfo(const std::string& name, std::time_t& time, bool& binary) = 0;
    // The whole file.
    virtual void readFile(const std::string& name, cc::Bytes& content) = 0;
    // Appends.
    virtual void writeFile(const std::string& name, const cc::Bytes& bytes) = 0;

    // One of these ends every transfer, and they must not throw. With `retry` the same file is sent again.
    virtual void success() = 0;
    virtual void failure(bool retry) = 0;
};

}  // namespace cmb::hostinfra
