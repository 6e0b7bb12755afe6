#include "cmb/serialize/archive.h"

namespace cmb::serialize {

void OutArchive::store(const std::string& text) {
    checkRoomForText(sizeof(std::uint32_t) + text.size());
    store(static_cast<std::uint32_t>(text.size()));
    append(cc::asBytes(text));
}

void OutArchive::store(cc::ByteView bytes) {
    checkRoomForBytes(bytes.size());
    append(bytes);
}

void InArchive::load(std::string& text) {
    const auto length = read<std::uint32_t>();
    checkSize(length);
    text.resize(length);
    loadBytes(cc::writableBytesAt(text.data(), text.size()));
}

}  // namespace cmb::serialize
