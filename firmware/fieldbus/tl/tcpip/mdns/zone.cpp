#include "fieldbus/tl/tcpip/mdns/zone.h"

#include <algorithm>
#include <utility>

#include "cc/text.h"

namespace fieldbus::tl::tcpip::mdns {
namespace {

// The lifetimes that RFC 6762 recommends for records that hold a host name, and for the others.
constexpr std::uint32_t kHostTtlSeconds = 120;
constexpr std::uint32_t kOtherTtlSeconds = 4500;

// An NSEC type bitmap of one byte in window 0, with the bit of type A.
constexpr std::array<std::uint8_t, 3> kOnlyTypeA{0, 1, 0x40};

constexpr std::size_t kHostClaim = 0;

constexpr std::size_t numberOf(std::size_t slot, Zone::ServiceRecord kind) {
    return Zone::kHostRecords + slot * Zone::kServiceRecords + kind;
}

Name localName(Name name, std::string_view dotted) {
    name.addLabels(dotted);
    name.addLabel("local");
    return name;
}

Record pointer(const Name& from, const Name& to) {
    Record record{from, Type::Ptr, kClassInternet, false, kOtherTtlSeconds, {}};
    record.setData([&](cc::ByteWriter& out) { to.encode(out); });
    return record;
}

}  // namespace

Zone::Zone(Directory& directory, std::string interfaceName)
    : mDirectory(directory), mInterfaceName(std::move(interfaceName)) {}

Zone::Set Zone::answersTo(const Question& question) const {
    Set answers;
    if (question.dnsClass != kClassInternet && question.dnsClass != kClassAny) {
        return answers;
    }
    forEach(announced(), [&](std::size_t number, const Record& record) {
        answers[number] = record.name == question.name && (question.type == Type::Any || question.type == record.type);
    });
    answers[kOnlyAddress] = answers.none() && question.name == hostName();
    return answers;
}

Zone::Set Zone::additionalsFor(const Set& answers) {
    Set wanted = answers;
    for (std::size_t slot = 0; slot < kMaxServices; ++slot) {
        if (wanted[numberOf(slot, kInstancePointer)]) {
            wanted.set(numberOf(slot, kText)).set(numberOf(slot, kLocation));
        }
        if (wanted[numberOf(slot, kLocation)]) {
            wanted.set(kAddress);
        }
    }
    wanted[kOnlyAddress] = wanted[kAddress];
    return wanted & ~answers;
}

Zone::Set Zone::announced() {
    return Set().set().reset(kOnlyAddress);
}

Zone::Set Zone::shared() {
    Set set;
    for (std::size_t slot = 0; slot < kMaxServices; ++slot) {
        set.set(numberOf(slot, kTypePointer)).set(numberOf(slot, kInstancePointer));
    }
    return set;
}

Zone::Set Zone::ofService(std::size_t slot) {
    return claim(slot + 1).set(numberOf(slot, kInstancePointer));
}

Zone::Set Zone::claim(std::size_t index) {
    if (index == kHostClaim) {
        return Set().set(kAddress);
    }
    return Set().set(numberOf(index - 1, kText)).set(numberOf(index - 1, kLocation));
}

std::optional<Name> Zone::nameOfClaim(std::size_t index) const {
    if (index == kHostClaim) {
        return hostName();
    }
    return mDirectory.services[index - 1] ? std::optional{instanceName(index - 1)} : std::nullopt;
}

std::optional<Record> Zone::make(std::size_t number) const {
    if (number < kHostRecords) {
        return makeOfHost(static_cast<HostRecord>(number));
    }
    const std::size_t slot = (number - kHostRecords) / kServiceRecords;
    if (!mDirectory.services[slot]) {
        return std::nullopt;
    }
    return makeOfService(slot, static_cast<ServiceRecord>((number - kHostRecords) % kServiceRecords));
}

Record Zone::makeOfHost(HostRecord kind) const {
    Record record{hostName(), kind == kAddress ? Type::A : Type::Nsec, kClassInternet, true, kHostTtlSeconds, {}};
    record.setData([&](cc::ByteWriter& out) {
        if (kind == kAddress) {
            out.le(mAddress);
        } else {
            record.name.encode(out);
            out.bytes(kOnlyTypeA);
        }
    });
    return record;
}

Record Zone::makeOfService(std::size_t slot, ServiceRecord kind) const {
    Service& service = *mDirectory.services[slot];
    if (kind == kTypePointer) {
        return pointer(localName({}, "_services._dns-sd._udp"), localName({}, service.type));
    }
    if (kind == kInstancePointer) {
        return pointer(localName({}, service.type), instanceName(slot));
    }
    const bool isText = kind == kText;
    Record record{instanceName(slot),
                  isText ? Type::Txt : Type::Srv,
                  kClassInternet,
                  true,
                  isText ? kOtherTtlSeconds : kHostTtlSeconds,
                  {}};
    record.setData([&](cc::ByteWriter& out) {
        constexpr std::uint16_t kPriority = 0;
        constexpr std::uint16_t kWeight = 0;
        if (isText) {
            out.bytes(currentTxt(service));
        } else {
            hostName().encode(out.be(kPriority).be(kWeight).be(service.port));
        }
    });
    return record;
}

cc::ByteView Zone::currentTxt(Service& service) const {
    if (const unsigned length = service.refreshTxt ? service.refreshTxt(service.txt, mInterfaceName) : 0; length != 0) {
        service.txtLength = std::min<std::size_t>(length, service.txt.size());
    }
    return cc::ByteView(service.txt).first(service.txtLength);
}

Name Zone::hostName() const {
    const unsigned renamings = mRenamings[kHostClaim];
    Name name;
    name.addLabel(mDirectory.hostName, renamings == 0 ? "" : cc::format("-%u", renamings + 1));
    name.addLabel("local");
    return name;
}

Name Zone::instanceName(std::size_t slot) const {
    const Service& service = *mDirectory.services[slot];
    const unsigned renamings = mRenamings[slot + 1];
    Name name;
    name.addLabel(service.instance, renamings == 0 ? "" : cc::format(" (%u)", renamings + 1));
    return localName(name, service.type);
}

}  // namespace fieldbus::tl::tcpip::mdns
