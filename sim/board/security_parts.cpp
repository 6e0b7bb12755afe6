/*
 * Builds the tag block and the secure element from the settings, and puts the element on the I2C
 * bus unless its fault is "absent". The helpers turn text into values and throw std::runtime_error
 * for an unknown choice or malformed hex, so a mistyped setting stops the construction of the
 * board.
 */
#include "sim/board/security_parts.h"

#include <charconv>
#include <limits>
#include <map>
#include <stdexcept>

namespace sim {
namespace {

using Core = SecureElementCore;

enum class Fault { None, Absent, Generator, Ecc, Garbled, Hang };

// The map is also the list of accepted texts; the error names the setting.
template <typename T>
T choice(const Settings& settings, const std::string& name, const std::map<std::string, T>& values) {
    const auto found = values.find(settings.text(name));
    if (found == values.end()) {
        throw std::runtime_error(name + " has an unknown value");
    }
    return found->second;
}

template <std::size_t Size>
void readHex(const Settings& settings, const std::string& name, std::array<std::uint8_t, Size>& bytes) {
    const std::string text = settings.text(name, std::string(2 * Size, '0'));
    // Checked before the conversion, because the results of from_chars are not looked at below.
    // Two digits make a byte: for a Size of 2, "0aFF" gives 0x0A and 0xFF.
    if (text.size() != 2 * Size || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        throw std::runtime_error(name + " must have " + std::to_string(2 * Size) + " hex digits");
    }
    for (std::size_t i = 0; i < Size; ++i) {
        std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
    }
}

Core::Settings elementSettings(const Settings& settings) {
    Core::Settings chip;
    readHex(settings, "/secure_element/serial", chip.serial);
    // The private key decides whether the element is personalised; an authorization key without it
    // is not read.
    if (settings.has("/secure_element/private_key")) {
        Core::Personalisation keys;
        readHex(settings, "/secure_element/private_key", keys.privateKey);
        readHex(settings, "/secure_element/authorization_key", keys.authorizationKey);
        chip.personalisation = keys;
    }
    return chip;
}

// A silent tag has no value at all, which differs from a tag whose value is 0, as a missing
// "/tag/value" gives.
std::optional<std::uint64_t> tagOf(const Settings& settings) {
    return settings.flag("/tag/silent") ? std::nullopt : std::optional(settings.number("/tag/value"));
}

}  // namespace

SecurityParts::SecurityParts(Machine& machine, const Settings& settings, I2cBus& bus)
    : mTag(machine, tagOf(settings)), mElement(machine, elementSettings(settings)) {
    const auto fault = choice<Fault>(settings, "/secure_element/fault",
                                     {{"", Fault::None},
                                      {"absent", Fault::Absent},
                                      {"generator", Fault::Generator},
                                      {"ecc", Fault::Ecc},
                                      {"garbled", Fault::Garbled},
                                      {"hang", Fault::Hang}});
    // These two faults are set as numbers and not as flags, with the largest one for a fault that
    // is to last.
    constexpr unsigned kAlways = std::numeric_limits<unsigned>::max();
    mElement.core().generatorBroken = fault == Fault::Generator;
    mElement.core().eccFaults = fault == Fault::Ecc ? kAlways : 0;
    mElement.garbledResponses = fault == Fault::Garbled ? kAlways : 0;
    mElement.hangs = fault == Fault::Hang;
    // An absent element is still built and only left off the bus, so summary() works for it too.
    if (fault != Fault::Absent) {
        bus.attach(mElement);
    }
}

std::string SecurityParts::summary() const {
    return "secure element: active for " + std::to_string(mElement.activeTime().count()) + " ns";
}

}  // namespace sim
