// The command processor of an ATECC508A/608 secure element, with its configuration zone, key slots and temporary key.
// It has the commands and modes that a boot loader needs; any other is a parse error.
#pragma once

#include <optional>
#include <vector>

#include "sim/devices/machine.h"
#include "sim/devices/p256.h"

namespace sim {

class SecureElementCore {
public:
    using Bytes = std::vector<std::uint8_t>;

    enum class Variant { Atecc508A, Atecc608A, Atecc608B };
    // How the chip has been configured to hand out an ECDH result.
    enum class EcdhOutput { Clear, Encrypted, NextSlot };

    // What a factory leaves in the chip before it locks both zones.
    struct Personalisation {
        p256::Number privateKey{};        // Slot 0.
        p256::Number authorizationKey{};  // Slot 15.
        EcdhOutput ecdhOutput = EcdhOutput::Encrypted;
    };

    struct Settings {
        Variant variant = Variant::Atecc608B;
        std::optional<Personalisation> personalisation;
        // Tells chips apart, and seeds the random numbers.
        std::array<std::uint8_t, 6> serial{};
    };

    struct Command {
        std::uint8_t opcode;
        std::uint8_t mode;
        std::uint16_t parameter;
        std::span<const std::uint8_t> data;
    };

    struct Result {
        Bytes payload;
        Time duration;
    };

    explicit SecureElementCore(const Settings& settings);

    Result execute(const Command& command);
    // As sleep does.
    void forgetVolatileState();

    // Faults. A broken generator fails its self test and gives no numbers; so many ECC operations fail.
    bool generatorBroken = false;
    unsigned eccFaults = 0;

private:
    struct TempKey {
        p256::Number value;
        bool fromGenerator;
        std::optional<unsigned> digestedSlot;
    };

    void personalise(const Personalisation& keys);
    [[nodiscard]] bool locked() const;
    [[nodiscard]] unsigned slotConfig(unsigned slot) const;
    [[nodiscard]] unsigned keyConfig(unsigned slot) const;
    [[nodiscard]] bool hasPrivateKey(unsigned slot) const;
    p256::Number nextRandom();
    // The status that refuses the use of a private key, if any. A use takes up the authorisation.
    std::optional<Bytes> refuseKey(unsigned slot);

    Bytes info(const Command& command);
    Bytes selfTest(const Command& command);
    Bytes read(const Command& command);
    Bytes random(const Command& command);
    Bytes nonce(const Command& command);
    Bytes checkMac(const Command& command);
    Bytes genDig(const Command& command);
    Bytes genKey(const Command& command);
    Bytes ecdh(const Command& command);
    Bytes sign(const Command& command);

    Variant mVariant;
    std::array<std::uint8_t, 128> mConfig{};
    std::array<p256::Number, 16> mSlots{};
    p256::Number mGeneratorState{};
    std::optional<TempKey> mTempKey;
    std::optional<unsigned> mAuthorizedBy;
};

}  // namespace sim
