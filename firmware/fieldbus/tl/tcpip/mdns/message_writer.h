// Builds one DNS message that fits an Ethernet frame.
#pragma once

#include <array>

#include "fieldbus/tl/tcpip/mdns/dns_message.h"

namespace fieldbus::tl::tcpip::mdns {

class MessageWriter {
public:
    static constexpr std::size_t kMaxSize = 1472;

    // The member of the header that counts a section's entries.
    using Section = std::uint16_t Header::*;

    MessageWriter(std::uint16_t id, std::uint16_t flags) : mHeader{id, flags} { clear(); }

    // Sections must be filled in their order. False when the question or record does not fit and was left out.
    template <typename Entry>
    bool add(Section section, const Entry& entry) {
        cc::ByteWriter writer(mBuffer);
        writer.seek(mSize);
        entry.encode(writer);
        if (writer.ok()) {
            mSize = writer.position();
            ++(mHeader.*section);
        }
        return writer.ok();
    }

    [[nodiscard]] bool hasAnswers() const { return mHeader.answers != 0; }

    cc::ByteView finish() {
        writeHeader();
        return cc::ByteView(mBuffer).first(mSize);
    }

    void clear() {
        mHeader = {mHeader.id, mHeader.flags};
        mSize = writeHeader();
    }

private:
    std::size_t writeHeader() {
        cc::ByteWriter writer(mBuffer);
        mHeader.encode(writer);
        return writer.position();
    }

    Header mHeader;
    std::array<std::uint8_t, kMaxSize> mBuffer{};
    std::size_t mSize = 0;
};

}  // namespace fieldbus::tl::tcpip::mdns
