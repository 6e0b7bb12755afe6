/*
 * Runs one command at a time: execute() finds the handler by opcode, and the handler returns
 * either a one-byte status or the data. The words in mConfig decide what each slot allows, while
 * mTempKey and mAuthorizedBy carry results from one command to the next. To use a key that needs
 * authorisation, a host runs nonce() in random mode, then checkMac(), then genKey(), ecdh() or
 * sign(); for sign() it loads the digest with a pass-through nonce() in between, which leaves the
 * authorisation alone. An encrypted read() needs a random nonce() and then genDig() with the
 * slot's read key.
 */
#include "sim/devices/secure_element_core.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace sim {
namespace {

using namespace std::chrono_literals;
using Bytes = SecureElementCore::Bytes;
using View = std::span<const std::uint8_t>;

const Bytes kSuccess{0x00};
const Bytes kMiscompare{0x01};
const Bytes kParseError{0x03};
const Bytes kEccFault{0x05};
const Bytes kHealthTestError{0x08};
const Bytes kExecutionError{0x0F};

// Offsets in the configuration zone.
constexpr std::size_t kSerialLow = 0;
constexpr std::size_t kRevision = 4;
constexpr std::size_t kSerialHigh = 8;
constexpr std::size_t kI2cAddress = 16;
// Sixteen words of two bytes, one for each slot, end at 52 where the counters begin; those of
// kKeyConfig end at 128, the end of the zone.
constexpr std::size_t kSlotConfig = 20;
constexpr std::size_t kCounters = 52;
constexpr std::size_t kLockValue = 86;
constexpr std::size_t kLockConfig = 87;
constexpr std::size_t kSlotLocked = 88;
constexpr std::size_t kChipOptions = 90;
constexpr std::size_t kKeyConfig = 96;
// Any other value in a lock byte counts as locked.
constexpr std::uint8_t kUnlocked = 0x55;

// SlotConfig. The low four bits of a slot without a private key name the key that encrypts its reading.
constexpr unsigned kSignsExternalDigests = 0x01;
constexpr unsigned kAllowsEcdh = 0x04;
constexpr unsigned kEcdhToNextSlot = 0x08;
constexpr unsigned kReadKeyMask = 0x0F;
constexpr unsigned kEncryptRead = 0x40;
constexpr unsigned kIsSecret = 0x80;

// KeyConfig.
constexpr unsigned kPrivateP256 = 0x13;
constexpr unsigned kIsPrivate = 0x01;
// Bit 0 is clear, so hasPrivateKey() is false for such a slot whatever it holds.
constexpr unsigned kNoEccKey = 0x1C;
constexpr unsigned kRequiresRandom = 0x40;
constexpr unsigned kRequiresAuthorization = 0x80;
constexpr unsigned kAuthKeyShift = 8;

// ChipOptions.
constexpr unsigned kProtectsOutput = 0x02;
// The key's slot is in the top four bits of the word, so shifting by 12 gives at most 15, a valid
// index into mSlots.
constexpr unsigned kOutputKeyShift = 12;

constexpr unsigned kAuthorizationSlot = 15;
constexpr std::size_t kBlock = 32;

// Words are stored low byte first: 0x0F93 is 93 0F. The caller makes sure that offset + 1 is still
// inside the zone.
unsigned wordAt(View zone, std::size_t offset) {
    return zone[offset] | zone[offset + 1] << 8;
}

void setWord(std::span<std::uint8_t> zone, std::size_t offset, unsigned value) {
    zone[offset] = static_cast<std::uint8_t>(value);
    zone[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

Bytes bytesOf(View view) {
    return {view.begin(), view.end()};
}

// The host undoes this with the same XOR once it has computed the mask for itself.
Bytes masked(const p256::Number& value, const p256::Number& mask) {
    Bytes result(value.size());
    std::transform(value.begin(), value.end(), mask.begin(), result.begin(), std::bit_xor<std::uint8_t>());
    return result;
}

// The bytes are in the order in which they came over the bus, since the host hashes the same ones
// for nonce() and genDig().
Bytes header(const SecureElementCore::Command& command) {
    return {command.opcode, command.mode, static_cast<std::uint8_t>(command.parameter),
            static_cast<std::uint8_t>(command.parameter >> 8)};
}

}  // namespace

// Chips with equal serials give equal random sequences, which makes runs repeatable.
// Personalisation comes last because it replaces some of the defaults and locks the zones.
SecureElementCore::SecureElementCore(const Settings& settings)
    : mVariant(settings.variant), mGeneratorState(p256::sha256({settings.serial})) {
    const auto& serial = settings.serial;
    const std::uint8_t family = mVariant == Variant::Atecc508A ? 0x50 : 0x60;
    const std::uint8_t step = mVariant == Variant::Atecc608B ? 3 : mVariant == Variant::Atecc608A ? 2 : 0;
    // The serial number lies in two pieces around the revision: bytes 0 to 3 and 8 to 12. Its
    // first two bytes and its last are the same for each chip made here.
    std::ranges::copy(Bytes{0x01, 0x23, serial[0], serial[1]}, &mConfig[kSerialLow]);
    std::ranges::copy(Bytes{0, 0, family, step}, &mConfig[kRevision]);
    std::ranges::copy(Bytes{serial[2], serial[3], serial[4], serial[5], 0xEE}, &mConfig[kSerialHigh]);
    // The bus address 0x60 shifted left by one. SecureElement answers to its own constant, so a
    // change here does not move the chip on the bus.
    mConfig[kI2cAddress] = 0xC0;
    setWord(mConfig, kCounters, 0xFFFF);
    setWord(mConfig, kSlotLocked, 0xFFFF);
    mConfig[kLockValue] = mConfig[kLockConfig] = kUnlocked;
    for (unsigned slot = 0; slot < mSlots.size(); ++slot) {
        setWord(mConfig, kKeyConfig + 2 * slot, kNoEccKey);
    }
    if (settings.personalisation) {
        personalise(*settings.personalisation);
    }
}

// Slot 0 can be used only after a checkMac() with slot 15. Slot 15 is secret and has no encrypted
// reading, so read() never gives it out.
void SecureElementCore::personalise(const Personalisation& keys) {
    mSlots[0] = keys.privateKey;
    mSlots[kAuthorizationSlot] = keys.authorizationKey;
    const unsigned ecdhTarget = keys.ecdhOutput == EcdhOutput::NextSlot ? kEcdhToNextSlot : 0;
    setWord(mConfig, kSlotConfig, kIsSecret | kSignsExternalDigests | kAllowsEcdh | ecdhTarget);
    setWord(mConfig, kKeyConfig, kPrivateP256 | kRequiresAuthorization | kAuthorizationSlot << kAuthKeyShift);
    // The word is 0xCF: slot 1, where ecdh() may leave its result, can be read only under a mask
    // made with key 15.
    setWord(mConfig, kSlotConfig + 2, kIsSecret | kEncryptRead | kAuthorizationSlot);
    setWord(mConfig, kSlotConfig + 2 * kAuthorizationSlot, kIsSecret);
    setWord(mConfig, kKeyConfig + 2 * kAuthorizationSlot, kNoEccKey | kRequiresRandom);
    // ecdh() has no encrypted mode on the 508A, so there the option stays clear and the result
    // comes out unmasked.
    if (keys.ecdhOutput == EcdhOutput::Encrypted && mVariant != Variant::Atecc508A) {
        setWord(mConfig, kChipOptions, kProtectsOutput | kAuthorizationSlot << kOutputKeyShift);
    }
    mConfig[kLockValue] = mConfig[kLockConfig] = 0;
}

// The work is done at once and the caller is told how long it should take. A refused command takes
// as long as a successful one; only an unknown opcode takes no time.
SecureElementCore::Result SecureElementCore::execute(const Command& command) {
    struct Operation {
        std::uint8_t opcode;
        Bytes (SecureElementCore::*run)(const Command&);
        Time typicalDuration;
    };
    static constexpr std::array<Operation, 10> kOperations{{
        {0x02, &SecureElementCore::read, 100us},
        {0x15, &SecureElementCore::genDig, 5ms},
        {0x16, &SecureElementCore::nonce, 7ms},
        {0x1B, &SecureElementCore::random, 7ms},
        {0x28, &SecureElementCore::checkMac, 5ms},
        {0x30, &SecureElementCore::info, 100us},
        {0x40, &SecureElementCore::genKey, 59ms},
        {0x41, &SecureElementCore::sign, 64ms},
        {0x43, &SecureElementCore::ecdh, 38ms},
        {0x77, &SecureElementCore::selfTest, 12ms},
    }};
    for (const Operation& operation : kOperations) {
        if (operation.opcode == command.opcode) {
            return {(this->*operation.run)(command), operation.typicalDuration};
        }
    }
    return {kParseError, {}};
}

// The slots and the generator state stay, so a secret that ecdh() stored survives sleep and the
// random sequence goes on where it was.
void SecureElementCore::forgetVolatileState() {
    mTempKey.reset();
    mAuthorizedBy.reset();
}

bool SecureElementCore::locked() const {
    return mConfig[kLockConfig] != kUnlocked;
}

unsigned SecureElementCore::slotConfig(unsigned slot) const {
    return wordAt(mConfig, kSlotConfig + 2 * slot);
}

unsigned SecureElementCore::keyConfig(unsigned slot) const {
    return wordAt(mConfig, kKeyConfig + 2 * slot);
}

// The slot is checked first because info() passes on any parameter: the word for slot 16 would lie
// at 128, past the end of the zone.
bool SecureElementCore::hasPrivateKey(unsigned slot) const {
    return slot < mSlots.size() && (keyConfig(slot) & kIsPrivate) != 0 && p256::isPrivateKey(mSlots[slot]);
}

// Each number is the hash of the one before, and is itself the new state.
p256::Number SecureElementCore::nextRandom() {
    if (locked()) {
        return mGeneratorState = p256::sha256({mGeneratorState});
    }
    // Until its configuration is locked, the chip gives a test pattern.
    p256::Number pattern{};
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = i % 4 < 2 ? 0xFF : 0x00;
    }
    return pattern;
}

// An empty mAuthorizedBy equals no slot number, so it refuses a key that needs authorisation. For
// slot 0 the word 0x0F93 names slot 15.
std::optional<Bytes> SecureElementCore::refuseKey(unsigned slot) {
    if (!hasPrivateKey(slot) || ((keyConfig(slot) & kRequiresAuthorization) != 0 &&
                                 mAuthorizedBy != (keyConfig(slot) >> kAuthKeyShift & 0xF))) {
        return kExecutionError;
    }
    // An injected fault leaves the authorisation in place, so the host can try again without
    // another checkMac().
    if (eccFaults > 0) {
        --eccFaults;
        return kEccFault;
    }
    // From here the authorisation is spent, even if the caller then refuses the command for
    // another reason.
    mAuthorizedBy.reset();
    return std::nullopt;
}

Bytes SecureElementCore::info(const Command& command) {
    constexpr std::uint8_t kRevisionMode = 0;
    constexpr std::uint8_t kKeyValidMode = 1;
    switch (command.mode) {
        case kRevisionMode: return bytesOf(View(mConfig).subspan(kRevision, 4));
        case kKeyValidMode: return {hasPrivateKey(command.parameter), 0, 0, 0};
        default: return kParseError;
    }
}

Bytes SecureElementCore::selfTest(const Command& command) {
    constexpr std::uint8_t kGeneratorTest = 0x01;
    if (mVariant == Variant::Atecc508A) {
        return kParseError;
    }
    // The answer has a bit for each test that failed.
    return {static_cast<std::uint8_t>(generatorBroken ? command.mode & kGeneratorTest : 0)};
}

Bytes SecureElementCore::read(const Command& command) {
    constexpr std::uint8_t kWholeBlock = 0x80;
    constexpr std::uint8_t kConfigZone = 0;
    constexpr std::uint8_t kDataZone = 2;
    if ((command.mode & ~kWholeBlock) == kConfigZone && command.parameter < mConfig.size() / 4) {
        const std::size_t size = (command.mode & kWholeBlock) != 0 ? kBlock : 4;
        // The parameter counts words of four bytes, and a block read rounds down to the start of
        // its block: parameter 10 gives bytes 40 to 43, or 32 to 63 as a block. The largest, 31,
        // gives 96 to 127.
        return bytesOf(View(mConfig).subspan(command.parameter * 4 / size * size, size));
    }
    // A slot has eight words, so parameter 8 is slot 1 and parameter 128 is already out of range.
    const unsigned slot = command.parameter / 8;
    if (command.mode != (kDataZone | kWholeBlock) || slot >= mSlots.size()) {
        return kParseError;
    }
    // Taken even if the slot needs no mask or the read is refused, so one mask never covers two
    // reads.
    const std::optional<TempKey> key = std::exchange(mTempKey, std::nullopt);
    if (locked() && (slotConfig(slot) & kIsSecret) == 0) {
        return bytesOf(mSlots[slot]);
    }
    // The mask must stem from the chip's own random number and have gone through genDig() with the
    // key that the slot names, which is 15 for slot 1.
    const bool mayRead = (slotConfig(slot) & kEncryptRead) != 0 && key && key->fromGenerator &&
                         key->digestedSlot == (slotConfig(slot) & kReadKeyMask);
    return mayRead ? masked(mSlots[slot], key->value) : kExecutionError;
}

Bytes SecureElementCore::random(const Command& /*command*/) {
    return generatorBroken ? kHealthTestError : bytesOf(nextRandom());
}

Bytes SecureElementCore::nonce(const Command& command) {
    constexpr std::uint8_t kRandomMode = 0;
    constexpr std::uint8_t kPassThroughMode = 3;
    // Comes before the checks, so a nonce that fails leaves no older value for a later command to
    // use.
    mTempKey.reset();
    if (command.mode == kPassThroughMode && command.data.size() == kBlock) {
        mTempKey = TempKey{{}, false, std::nullopt};
        std::ranges::copy(command.data, mTempKey->value.begin());
        return kSuccess;
    }
    if (command.mode != kRandomMode || command.data.size() != 20) {
        return kParseError;
    }
    if (generatorBroken) {
        return kHealthTestError;
    }
    const p256::Number own = nextRandom();
    const Bytes request = header(command);
    // Hashes the chip's number, the host's 20 bytes, the opcode, the mode and the low parameter
    // byte. The host gets the chip's number as the answer and can compute the same value, which
    // itself never crosses the bus.
    mTempKey = TempKey{p256::sha256({own, command.data, View(request).first(3)}), true, std::nullopt};
    return bytesOf(own);
}

// The data is a 32-byte challenge, which this mode ignores in favour of the temporary key, then
// the host's 32-byte digest and 13 other bytes that go into the hash.
Bytes SecureElementCore::checkMac(const Command& command) {
    constexpr std::uint8_t kChallengeInTempKey = 1;
    if (command.mode != kChallengeInTempKey || command.data.size() != 2 * kBlock + 13 ||
        command.parameter >= mSlots.size()) {
        return kParseError;
    }
    // A failed check thus also ends an earlier authorisation, while a malformed command leaves it.
    mAuthorizedBy.reset();
    const std::optional<TempKey> challenge = std::exchange(mTempKey, std::nullopt);
    // A passed-through challenge is refused because the host could pick an old one again and
    // repeat the digest that went with it.
    if (!challenge || !challenge->fromGenerator) {
        return kExecutionError;
    }
    const View other = command.data.subspan(2 * kBlock);
    const View config = mConfig;
    const Bytes noOtp(8);
    // The message has 88 bytes: 32 + 32 + 4 + 8 + 3 + 1 + 4 + 2 + 2. The host has to hash the same
    // pieces in this order.
    const p256::Number expected = p256::sha256({mSlots[command.parameter], challenge->value, other.first(4), noOtp,
                                                other.subspan(4, 3), config.subspan(kSerialHigh + 4, 1),
                                                other.subspan(7, 4), config.subspan(kSerialLow, 2), other.last(2)});
    if (!std::ranges::equal(expected, command.data.subspan(kBlock, kBlock))) {
        return kMiscompare;
    }
    mAuthorizedBy = command.parameter;
    return kSuccess;
}

Bytes SecureElementCore::genDig(const Command& command) {
    constexpr std::uint8_t kDataZone = 2;
    if (command.mode != kDataZone || command.parameter >= mSlots.size()) {
        return kParseError;
    }
    if (!mTempKey) {
        return kExecutionError;
    }
    const View config = mConfig;
    // A message of 96 bytes: 32 + 4 + 1 + 2 + 25 zeros + 32. fromGenerator stays as nonce() set
    // it, so a passed-through value can be digested but still does not open an encrypted read().
    mTempKey->value = p256::sha256({mSlots[command.parameter], header(command), config.subspan(kSerialHigh + 4, 1),
                                    config.subspan(kSerialLow, 2), Bytes(25), mTempKey->value});
    mTempKey->digestedSlot = command.parameter;
    return kSuccess;
}

Bytes SecureElementCore::genKey(const Command& command) {
    constexpr std::uint8_t kPublicKeyMode = 0;
    if (command.mode != kPublicKeyMode) {
        return kParseError;
    }
    // Reading the public key counts as a use of the private one and takes up the authorisation.
    if (const auto refusal = refuseKey(command.parameter)) {
        return *refusal;
    }
    return bytesOf(p256::publicKey(mSlots[command.parameter]));
}

Bytes SecureElementCore::ecdh(const Command& command) {
    constexpr std::uint8_t kAsConfigured = 0;
    constexpr std::uint8_t kEncryptedOutput = 0x0E;
    const bool encrypted = command.mode == kEncryptedOutput && mVariant != Variant::Atecc508A;
    if ((command.mode != kAsConfigured && !encrypted) || command.data.size() != 2 * kBlock) {
        return kParseError;
    }
    const unsigned slot = command.parameter;
    if (const auto refusal = refuseKey(slot)) {
        return *refusal;
    }
    const unsigned options = wordAt(mConfig, kChipOptions);
    const std::optional<p256::Number> secret = p256::sharedSecret(mSlots[slot], command.data);
    // The mode has to match the chip's option both ways: no clear result from a chip that protects
    // its output, and no encrypted one from a chip that does not.
    if (!secret || (slotConfig(slot) & kAllowsEcdh) == 0 || encrypted != ((options & kProtectsOutput) != 0)) {
        return kExecutionError;
    }
    if (encrypted) {
        const p256::Number salt = nextRandom();
        // The mask is the hash of the output key and the first 16 bytes of the salt. The whole
        // salt follows the masked secret, so the answer has 64 bytes.
        Bytes output = masked(*secret, p256::sha256({mSlots[options >> kOutputKeyShift], View(salt).first(16)}));
        output.insert(output.end(), salt.begin(), salt.end());
        return output;
    }
    if ((slotConfig(slot) & kEcdhToNextSlot) != 0) {
        // Slot 0 stores into slot 1; an odd slot would overwrite itself. The host gets only a
        // status and fetches the secret with an encrypted read().
        mSlots[slot | 1] = *secret;
        return kSuccess;
    }
    return bytesOf(*secret);
}

Bytes SecureElementCore::sign(const Command& command) {
    constexpr std::uint8_t kExternalDigest = 0x80;
    if (command.mode != kExternalDigest) {
        return kParseError;
    }
    // Taken before the key is checked, so the digest has to be loaded again after any refusal, an
    // injected fault included.
    const std::optional<TempKey> digest = std::exchange(mTempKey, std::nullopt);
    if (const auto refusal = refuseKey(command.parameter)) {
        return *refusal;
    }
    if (!digest || (slotConfig(command.parameter) & kSignsExternalDigests) == 0) {
        return kExecutionError;
    }
    return bytesOf(p256::sign(mSlots[command.parameter], digest->value, nextRandom()));
}

}  // namespace sim
