#include "fieldbus/tl/tcpip/mdns/dns_message.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace fieldbus::tl::tcpip::mdns {
namespace {

constexpr std::uint8_t kPointerMark = 0xC0;
constexpr int kMaxPointers = 16;
// The top bit of a class asks for a unicast answer in a question, and marks a unique record.
constexpr std::uint16_t kClassFlag = 0x8000;

void encodeKind(cc::ByteWriter& writer, Type type, std::uint16_t dnsClass, bool flag) {
    writer.be(static_cast<std::uint16_t>(type)).be(static_cast<std::uint16_t>(flag ? dnsClass | kClassFlag : dnsClass));
}

bool decodeData(Record& record, cc::ByteView data, cc::ByteView message) {
    if (record.type != Type::Ptr && record.type != Type::Srv) {
        record.setData([&](cc::ByteWriter& out) { out.bytes(data.first(std::min(data.size(), Record::kMaxData))); });
        return true;
    }
    cc::ByteReader reader(data);
    const cc::ByteView fields = reader.take(record.type == Type::Srv ? Record::kSrvFieldsSize : 0);
    const auto target = Name::decode(reader, message);
    if (target) {
        record.setData([&](cc::ByteWriter& out) { target->encode(out.bytes(fields)); });
    }
    return target.has_value();
}

}  // namespace

bool Name::addLabel(std::string_view text, std::string_view suffix) {
    text = text.substr(0, kMaxLabel - suffix.size());
    const std::size_t length = text.size() + suffix.size();
    if (length == 0 || mLabels.size() + 1 + length > kMaxSize) {
        return false;
    }
    mLabels.push_back(static_cast<std::uint8_t>(length));
    for (const cc::ByteView part : {cc::asBytes(text), cc::asBytes(suffix)}) {
        std::copy(part.begin(), part.end(), std::back_inserter(mLabels));
    }
    return true;
}

bool Name::addLabels(std::string_view dotted) {
    for (;;) {
        const std::string_view label = dotted.substr(0, dotted.find('.'));
        if (label.size() > kMaxLabel || !addLabel(label)) {
            return false;
        }
        if (label.size() == dotted.size()) {
            return true;
        }
        dotted.remove_prefix(label.size() + 1);
    }
}

std::optional<Name> Name::decode(cc::ByteReader& reader, cc::ByteView message) {
    Name name;
    cc::ByteReader elsewhere(message);
    cc::ByteReader* source = &reader;
    for (int pointers = 0; pointers <= kMaxPointers;) {
        const std::uint8_t length = source->u8();
        if (length == 0) {
            return reader.ok() && elsewhere.ok() ? std::optional{name} : std::nullopt;
        }
        if (length >= kPointerMark) {
            const std::uint8_t low = source->u8();
            elsewhere.seek(static_cast<std::size_t>(length - kPointerMark) << 8U | low);
            source = &elsewhere;
            ++pointers;
        } else if (length > kMaxLabel || !name.addLabel(cc::asText(source->take(length)))) {
            break;
        }
    }
    return std::nullopt;
}

void Name::encode(cc::ByteWriter& writer) const {
    writer.bytes({mLabels.data(), mLabels.size()}).u8(0);
}

bool Name::operator==(const Name& other) const {
    return std::equal(mLabels.begin(), mLabels.end(), other.mLabels.begin(), other.mLabels.end(),
                      [](std::uint8_t a, std::uint8_t b) { return std::tolower(a) == std::tolower(b); });
}

std::optional<Header> Header::decode(cc::ByteReader& reader) {
    Header header;
    for (std::uint16_t* field :
         {&header.id, &header.flags, &header.questions, &header.answers, &header.authorities, &header.additionals}) {
        *field = reader.be<std::uint16_t>();
    }
    return reader.ok() ? std::optional{header} : std::nullopt;
}

void Header::encode(cc::ByteWriter& writer) const {
    writer.be(id).be(flags).be(questions).be(answers).be(authorities).be(additionals);
}

std::optional<Question> Question::decode(cc::ByteReader& reader, cc::ByteView message) {
    const auto name = Name::decode(reader, message);
    const auto type = static_cast<Type>(reader.be<std::uint16_t>());
    const auto flaggedClass = reader.be<std::uint16_t>();
    if (!name || !reader.ok()) {
        return std::nullopt;
    }
    return Question{*name, type, static_cast<std::uint16_t>(flaggedClass & ~kClassFlag),
                    (flaggedClass & kClassFlag) != 0};
}

void Question::encode(cc::ByteWriter& writer) const {
    name.encode(writer);
    encodeKind(writer, type, dnsClass, wantsUnicast);
}

bool Record::sameAs(const Record& other) const {
    return type == other.type && dnsClass == other.dnsClass && name == other.name && data == other.data;
}

bool Record::precedes(const Record& other) const {
    return std::tie(dnsClass, type, data) < std::tie(other.dnsClass, other.type, other.data);
}

std::optional<Record> Record::decode(cc::ByteReader& reader, cc::ByteView message) {
    // A record begins as a question does.
    const auto head = Question::decode(reader, message);
    const auto ttlSeconds = reader.be<std::uint32_t>();
    const cc::ByteView data = reader.take(reader.be<std::uint16_t>());
    if (!head || !reader.ok()) {
        return std::nullopt;
    }
    Record record{head->name, head->type, head->dnsClass, head->wantsUnicast, ttlSeconds, {}};
    return decodeData(record, data, message) ? std::optional{record} : std::nullopt;
}

void Record::encode(cc::ByteWriter& writer) const {
    name.encode(writer);
    encodeKind(writer, type, dnsClass, unique);
    writer.be(ttlSeconds).be(static_cast<std::uint16_t>(data.size())).bytes({data.data(), data.size()});
}

std::optional<Message> Message::decode(cc::ByteView bytes) {
    cc::ByteReader reader(bytes);
    const auto header = Header::decode(reader);
    if (!header) {
        return std::nullopt;
    }
    Message message;
    message.mBytes = bytes;
    message.mHeader = *header;
    message.mQuestionsAt = reader.position();
    return message.findSections() ? std::optional{message} : std::nullopt;
}

bool Message::findSections() {
    const auto skip = [](const auto& /*entry*/) {};
    const auto answers = visitEntries<Question>(mQuestionsAt, mHeader.questions, skip);
    const auto authorities = answers ? visitEntries<Record>(*answers, mHeader.answers, skip) : answers;
    const auto additionals = authorities ? visitEntries<Record>(*authorities, mHeader.authorities, skip) : authorities;
    if (!additionals || !visitEntries<Record>(*additionals, mHeader.additionals, skip)) {
        return false;
    }
    mAnswersAt = *answers;
    mAuthoritiesAt = *authorities;
    mAdditionalsAt = *additionals;
    return true;
}

}  // namespace fieldbus::tl::tcpip::mdns
