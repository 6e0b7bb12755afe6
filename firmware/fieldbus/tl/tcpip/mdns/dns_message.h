// The parts of a DNS message (RFC 1035) as multicast DNS uses them (RFC 6762). None of them allocates.
//
// `decode` takes the whole message besides the reader, because a name may point back into it, and gives nothing for
// bytes that are malformed. Names are never compressed when they are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/container/static_vector.hpp>

#include "cc/bytes.h"

namespace fieldbus::tl::tcpip::mdns {

class Name {
public:
    static constexpr std::size_t kMaxLabel = 63;

    // Adds one label, which may hold dots. `text` is cut so that `suffix` still fits. False when the label is empty or
    // the name would be too long.
    bool addLabel(std::string_view text, std::string_view suffix = {});
    // Adds the labels of a dotted text. False when one is empty or too long, or the name would be too long.
    bool addLabels(std::string_view dotted);

    static std::optional<Name> decode(cc::ByteReader& reader, cc::ByteView message);
    void encode(cc::ByteWriter& writer) const;

    // Ignores the case of ASCII letters.
    bool operator==(const Name& other) const;

private:
    static constexpr std::size_t kMaxSize = 254;  // Without the final empty label.

    boost::container::static_vector<std::uint8_t, kMaxSize> mLabels;
};

enum class Type : std::uint16_t { A = 1, Ptr = 12, Txt = 16, Srv = 33, Nsec = 47, Any = 255 };

inline constexpr std::uint16_t kClassInternet = 1;
inline constexpr std::uint16_t kClassAny = 255;

struct Header {
    static constexpr std::uint16_t kResponse = 0x8000;
    static constexpr std::uint16_t kOpcodeField = 0x7800;
    static constexpr std::uint16_t kAuthoritative = 0x0400;
    static constexpr std::uint16_t kTruncated = 0x0200;
    static constexpr std::uint16_t kErrorField = 0x000F;

    std::uint16_t id = 0;
    std::uint16_t flags = 0;
    std::uint16_t questions = 0;
    std::uint16_t answers = 0;
    std::uint16_t authorities = 0;
    std::uint16_t additionals = 0;

    static std::optional<Header> decode(cc::ByteReader& reader);
    void encode(cc::ByteWriter& writer) const;
};

struct Question {
    Name name;
    Type type = Type::Any;
    std::uint16_t dnsClass = kClassInternet;
    bool wantsUnicast = false;

    static std::optional<Question> decode(cc::ByteReader& reader, cc::ByteView message);
    void encode(cc::ByteWriter& writer) const;
};

struct Record {
    // More than any record of ours has, so a foreign record that is cut to this size still differs from them.
    static constexpr std::size_t kMaxData = 512;
    static constexpr std::size_t kSrvFieldsSize = 6;

    Name name;
    Type type = Type::A;
    std::uint16_t dnsClass = kClassInternet;
    bool unique = false;  // No other host may have a record of this name and type.
    std::uint32_t ttlSeconds = 0;
    boost::container::static_vector<std::uint8_t, kMaxData> data;  // With names expanded.

    // Lets `write` fill the data through a cc::ByteWriter.
    template <typename Write>
    void setData(Write write) {
        data.resize(kMaxData);
        cc::ByteWriter writer({data.data(), data.size()});
        write(writer);
        data.resize(writer.position());
    }

    [[nodiscard]] bool sameAs(const Record& other) const;
    // The order that decides between two hosts that claim one name at the same time.
    [[nodiscard]] bool precedes(const Record& other) const;

    static std::optional<Record> decode(cc::ByteReader& reader, cc::ByteView message);
    void encode(cc::ByteWriter& writer) const;
};

// A received message whose every part has been found well-formed.
class Message {
public:
    enum class Section { Answers, Authorities, All };

    static std::optional<Message> decode(cc::ByteView bytes);

    [[nodiscard]] const Header& header() const { return mHeader; }

    template <typename Visit>
    void forEachQuestion(Visit visit) const {
        visitEntries<Question>(mQuestionsAt, mHeader.questions, visit);
    }

    template <typename Visit>
    void forEachRecord(Section section, Visit visit) const {
        if (section != Section::Authorities) {
            visitEntries<Record>(mAnswersAt, mHeader.answers, visit);
        }
        if (section != Section::Answers) {
            visitEntries<Record>(mAuthoritiesAt, mHeader.authorities, visit);
        }
        if (section == Section::All) {
            visitEntries<Record>(mAdditionalsAt, mHeader.additionals, visit);
        }
    }

private:
    // Answers the offset behind the entries, or nothing when one is malformed.
    template <typename Entry, typename Visit>
    std::optional<std::size_t> visitEntries(std::size_t offset, unsigned count, Visit& visit) const {
        cc::ByteReader reader(mBytes);
        reader.seek(offset);
        for (; count > 0; --count) {
            const auto entry = Entry::decode(reader, mBytes);
            if (!entry) {
                return std::nullopt;
            }
            visit(*entry);
        }
        return reader.position();
    }

    bool findSections();

    cc::ByteView mBytes;
    Header mHeader;
    std::size_t mQuestionsAt = 0;
    std::size_t mAnswersAt = 0;
    std::size_t mAuthoritiesAt = 0;
    std::size_t mAdditionalsAt = 0;
};

}  // namespace fieldbus::tl::tcpip::mdns
