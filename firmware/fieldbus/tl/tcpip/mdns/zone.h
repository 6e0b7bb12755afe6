// The records that one interface answers for, made from the directory whenever they are needed.
#pragma once

#include <bitset>
#include <optional>
#include <string>

#include "fieldbus/tl/tcpip/mdns/directory.h"
#include "fieldbus/tl/tcpip/mdns/dns_message.h"

namespace fieldbus::tl::tcpip::mdns {

class Zone {
public:
    // Records are numbered: those of the host first, then those of each service slot.
    enum HostRecord : std::size_t { kAddress, kOnlyAddress, kHostRecords };
    enum ServiceRecord : std::size_t { kTypePointer, kInstancePointer, kText, kLocation, kServiceRecords };
    static constexpr std::size_t kSize = kHostRecords + kMaxServices * kServiceRecords;
    using Set = std::bitset<kSize>;

    Zone(Directory& directory, std::string interfaceName);

    // In network order.
    void setAddress(std::uint32_t address) { mAddress = address; }

    // Calls visit(number, record) for those of the set that exist. Records of one name come in the order of their
    // types.
    template <typename Visit>
    void forEach(const Set& set, Visit visit) const {
        for (std::size_t number = 0; number < kSize; ++number) {
            if (const auto record = set[number] ? make(number) : std::nullopt) {
                visit(number, *record);
            }
        }
    }

    [[nodiscard]] Set answersTo(const Question& question) const;
    // What the asker of these answers will want to know next.
    [[nodiscard]] static Set additionalsFor(const Set& answers);

    [[nodiscard]] static Set announced();
    [[nodiscard]] static Set shared();
    [[nodiscard]] static Set ofService(std::size_t slot);

    // A claim is the set of records of one name that is ours alone: the host's, and that of each service.
    static constexpr std::size_t kClaims = 1 + kMaxServices;
    [[nodiscard]] static Set claim(std::size_t index);
    // Nothing for an empty service slot.
    [[nodiscard]] std::optional<Name> nameOfClaim(std::size_t index) const;
    // Goes on to "name-2", "name-3" for the host and "name (2)", "name (3)" for a service.
    void rename(std::size_t index) { ++mRenamings[index]; }

private:
    [[nodiscard]] std::optional<Record> make(std::size_t number) const;
    [[nodiscard]] Record makeOfHost(HostRecord kind) const;
    [[nodiscard]] Record makeOfService(std::size_t slot, ServiceRecord kind) const;
    [[nodiscard]] cc::ByteView currentTxt(Service& service) const;
    [[nodiscard]] Name hostName() const;
    [[nodiscard]] Name instanceName(std::size_t slot) const;

    Directory& mDirectory;
    std::string mInterfaceName;
    std::uint32_t mAddress = 0;
    std::array<std::uint16_t, kClaims> mRenamings{};
};

}  // namespace fieldbus::tl::tcpip::mdns
