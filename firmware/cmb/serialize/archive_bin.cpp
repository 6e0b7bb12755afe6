#include "cmb/serialize/archive_bin.h"

#include <stdexcept>

#include "cc/text.h"

namespace cmb::serialize {

void OutputArchiveBin::checkRoom(std::size_t size, const char* typeCode) const {
    const std::size_t room = mOutputBuffer.reserve();
    if (size > room) {
        throw std::runtime_error(cc::concat("Serialization error insufficient output buffer! OutputArchiveBin::store ",
                                            typeCode, ".size=", size, " > mOutputBuffer.room=", room));
    }
}

void OutputArchiveBin::checkRoomForText(std::size_t size) const {
    const std::size_t room = mOutputBuffer.reserve();
    if (size > room) {
        throw std::runtime_error(cc::concat(
            "Serialization error insufficient output buffer! OutputArchiveBin::store std::string.size=", size,
            " > mOutputBuffer.room=", room));
    }
}

void OutputArchiveBin::checkRoomForBytes(std::size_t size) const {
    const std::size_t room = mOutputBuffer.reserve();
    if (size > room) {
        throw std::runtime_error(cc::concat(
            "Serialization error insufficient output buffer! OutputArchiveBin::store std::vector<std::uint8>.size=",
            size, " > mOutputBuffer.room=", room));
    }
}

void OutputArchiveBin::append(cc::ByteView bytes) {
    for (const std::uint8_t byte : bytes) {
        mOutputBuffer.push_back(byte);
    }
}

void InputArchiveBin::checkSize(std::uint64_t size) const {
    const auto available = static_cast<std::size_t>(mEnd - mPosition);
    if (size > available) {
        throw std::runtime_error(cc::concat("InputArchiveBin: Insufficient Data ", available));
    }
}

void InputArchiveBin::loadBytes(cc::ByteSpan bytes) {
    checkSize(bytes.size());
    for (std::uint8_t& byte : bytes) {
        byte = *mPosition++;
    }
}

}  // namespace cmb::serialize
