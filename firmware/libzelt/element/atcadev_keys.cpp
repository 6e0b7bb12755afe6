// The secure element's commands that use its keys. The digests here repeat what the chip computes inside.
#include <algorithm>
#include <functional>

#include "libzelt/core/error.h"
#include "libzelt/crypto/random.h"
#include "libzelt/element/atcadev.h"

namespace zelt {
namespace {

constexpr std::uint8_t nonce_random = 0;
constexpr std::uint8_t nonce_pass_through = 3;
constexpr std::uint8_t checkmac_with_temp_key = 1;
constexpr std::uint8_t genkey_public = 0;
constexpr std::uint8_t ecdh_as_configured = 0;
constexpr std::uint8_t ecdh_encrypted = 0x0E;
constexpr std::uint8_t sign_temp_key = 0x80;

constexpr unsigned max_ecdh_attempts = 4;
constexpr std::size_t nonce_input_size = 20;
constexpr std::size_t output_nonce_used = 16;
constexpr std::uint16_t words_per_slot_step = 8;

// The three bytes of the serial number that every chip shares.
constexpr std::array<std::uint8_t, 1> serial_8{0xEE};
constexpr std::array<std::uint8_t, 2> serial_0_1{0x01, 0x23};

// The view points into static storage and so outlives the call. The count must not exceed 32.
byte_view zeros(std::size_t count) {
    static constexpr std::array<std::uint8_t, key_size> all{};
    return byte_view(all).first(count);
}

/// Opcode and parameters, as the chip puts them into its digests.
std::array<std::uint8_t, 4> command_bytes(atca_opcode opcode, std::uint8_t param1, std::uint16_t param2) {
    // The second parameter goes low byte first: GenDig with zone 2 and slot 15 gives 15 02 0F 00.
    std::array<std::uint8_t, 4> encoded{};
    cc::ByteWriter(encoded).u8(static_cast<std::uint8_t>(opcode)).u8(param1).le(param2);
    return encoded;
}

// XORs the input with a mask of 32 bytes. The transform stops at the shorter range, so the input
// has to bring all 32 bytes or the rest of the key stays zero.
secret_key unmask(byte_view masked, const secret_key& mask) {
    secret_key clear;
    std::ranges::transform(masked, mask, clear.begin(), std::bit_xor<std::uint8_t>());
    return clear;
}

// Only the log tells an error status from an answer of the wrong size, where a count of 0 means
// that the exchange failed. The exception is the same for both.
[[noreturn]] void fail_ecdh(const atca_response& response) {
    if (response.is_status()) {
        ZELT_NOTICE("command error: %u", response.status());
    } else {
        ZELT_NOTICE("unexpected response size: %u", response.count());
    }
    ZELT_RAISE("ECDH failed");
}

// Callers check for a payload of 64 bytes first.
atcadev::number_pair pair_in(const atca_response& response) {
    atcadev::number_pair pair{};
    cc::ByteReader(response.payload()).copyTo(pair);
    return pair;
}

}  // namespace

// Sends 20 random bytes, gets 32 from the chip, and hashes both with the command as the chip does,
// so that the two sides hold the same key without sending it. Each attempt draws new bytes.
std::optional<crypto::digest> atcadev::agree_temp_key() {
    for (unsigned attempt = 0; attempt < max_attempts; ++attempt) {
        std::array<std::uint8_t, nonce_input_size> ours{};
        zelt::random::sysrand().fill(ours);
        const atca_response response = execute({atca_opcode::nonce, nonce_random, 0, {ours}}, key_size);
        if (response.payload().size() == key_size) {
            const auto request = command_bytes(atca_opcode::nonce, nonce_random, 0);
            // Only three command bytes enter the digest, here 16 00 00; the high byte of the
            // second parameter stays out. The order of the parts must match the chip's, or every
            // later digest built on this key differs.
            return crypto::sha256({response.payload(), ours, byte_view(request).first(3)});
        }
        if (response.count() != 0) {
            ZELT_NOTICE("unexpected response size, resp: %u", response.status());
        }
        recover();
    }
    return std::nullopt;
}

// Shows the chip a digest over the authorisation key and a fresh temporary key, which it compares
// with its own. A wrong key, a failed exchange and a failed key agreement all give false.
bool atcadev::authorize(const secret_key& authkey) {
    ZELT_DETAIL("authorize keyid=%#x", authkey_slot);
    const std::optional<crypto::digest> temp_key = agree_temp_key();
    if (!temp_key) {
        return false;
    }
    // The layout is fixed at 88 bytes: 32 of key, 32 of temporary key, then 15, 1, 4, 2 and 2. The
    // zero runs include the bytes sent as other_data, so a change to one needs a change to the
    // other.
    const crypto::digest mac =
        crypto::sha256({authkey, *temp_key, zeros(15), serial_8, zeros(4), serial_0_1, zeros(2)});
    // In this mode the chip uses its temporary key in place of the challenge, which merely fills
    // its field in the packet.
    const byte_view challenge = zeros(key_size);
    const byte_view other_data = zeros(13);
    ZELT_DETAIL("checkmac param1=%#x param2=%#x", checkmac_with_temp_key, authkey_slot);
    // The data comes to 77 bytes. With word address, count, four bytes of opcode and parameters
    // and the CRC that makes 85, exactly the capacity of atca_cbuf.
    const atca_response response = execute(
        {atca_opcode::checkmac, checkmac_with_temp_key, authkey_slot, {challenge, mac, other_data}}, status_size);
    if (!response.is_status()) {
        ZELT_NOTICE("bad response size: %u", response.count());
    }
    return response.is_success();
}

// Asks the chip to compute the public key from the private key already in the slot; no new key is
// made. A refusal for lack of authorisation is retried like any other failure and ends in an empty
// result.
std::optional<atcadev::number_pair> atcadev::public_key(std::uint16_t slot) {
    ZELT_DETAIL("genkey param1=%#x param2=%#x", genkey_public, slot);
    for (unsigned attempt = 0; attempt < max_attempts; ++attempt) {
        const atca_response response = execute({atca_opcode::genkey, genkey_public, slot, {zeros(3)}}, pair_size);
        if (response.payload().size() == pair_size) {
            return pair_in(response);
        }
        if (response.status() == atca_status::ecc_fault) {
            ZELT_NOTICE("ECC_FAULT");
        }
        ZELT_NOTICE("command error: %u", response.status());
        recover();
    }
    return std::nullopt;
}

// The secret arrives in one of three ways: masked in the response, plain in the response, or
// stored in the next slot, from which it is read encrypted. The configuration and the size of the
// answer decide which.
secret_key atcadev::ecdh(std::uint16_t slot, const number_pair& peer, const secret_key& authkey) {
    // The 508A has no encrypted output mode, so the option bit counts only for other revisions.
    const bool encrypted = m_revision != revision_t::atecc508a && m_config.encrypts_ecdh_output();
    const std::uint8_t mode = encrypted ? ecdh_encrypted : ecdh_as_configured;
    ZELT_DETAIL("ecdh param1=%#x param2=%#x", mode, slot);
    atca_response response;
    for (unsigned attempt = 0; attempt < max_ecdh_attempts; ++attempt) {
        response = execute({atca_opcode::ecdh, mode, slot, {peer}}, pair_size);
        // Only just_woken is worth another try, since it means that the chip woke but has run no
        // command yet. Any other answer, or none, goes on to the checks below, as does a fourth
        // just_woken.
        if (!response.is_status() || response.status() != atca_status::just_woken) {
            break;
        }
    }
    if (!encrypted && m_config.ecdh_to_next_slot(slot)) {
        if (!response.is_success()) {
            fail_ecdh(response);
        }
        return read_encrypted(static_cast<std::uint16_t>(slot + 1), authkey);
    }
    const byte_view result = response.payload();
    if (result.size() == key_size) {
        // A default secret_key is all zeros, so this XOR just copies the plain result into a
        // wiping container.
        return unmask(result, secret_key());
    }
    if (result.size() != pair_size) {
        fail_ecdh(response);
    }
    // Bytes 0 to 31 are the masked secret and the nonce starts at byte 32. The mask is the digest
    // of the key and the nonce's first 16 bytes, 48 bytes in all.
    return unmask(result.first(key_size), crypto::sha256({authkey, result.subspan(key_size, output_nonce_used)}));
}

// Relies on an unbroken sequence: agree on a temporary key, let GenDig mix the authorisation key
// into it, then read. The chip masks the data with the resulting key, so a command in between that
// changes the temporary key would spoil the result.
secret_key atcadev::read_encrypted(std::uint16_t slot, const secret_key& authkey) {
    const std::optional<crypto::digest> temp_key = agree_temp_key();
    if (!temp_key) {
        ZELT_RAISE("ECDH failed");
    }
    const auto zone = static_cast<std::uint8_t>(zone_t::data);
    ZELT_DETAIL("gendig param1=%#x param2=%#x", zone, authkey_slot);
    const atca_response response = execute({atca_opcode::gendig, zone, authkey_slot}, status_size);
    if (!response.is_success()) {
        fail_ecdh(response);
    }
    // Repeats GenDig's own digest over 96 bytes: 32 of key, 4 of command, 1 and 2 of serial
    // number, 25 zeros and the 32 of the temporary key.
    const crypto::digest session_key = crypto::sha256(
        {authkey, command_bytes(atca_opcode::gendig, zone, authkey_slot), serial_8, serial_0_1, zeros(25), *temp_key});
    secret_key masked;
    // The slot number sits three bits up in the address: slot 9 starts at 72.
    read(zone_t::data, static_cast<std::uint16_t>(slot * words_per_slot_step), masked);
    return unmask(masked, session_key);
}

// In pass-through mode the chip takes the digest itself as its temporary key, with nothing mixed
// in. This replaces any key agreed on before.
bool atcadev::load_temp_key(byte_view digest) {
    for (unsigned left = max_attempts; left > 0; --left) {
        const atca_response response = execute({atca_opcode::nonce, nonce_pass_through, 0, {digest}}, status_size);
        if (response.is_success()) {
            return true;
        }
        if (!response.is_status()) {
            ZELT_NOTICE("unexpected response size, resp: %u %u", response.status(), left);
        }
        ZELT_NOTICE("command error: %u %u", response.status(), left);
        recover();
    }
    return false;
}

// The chip signs what its temporary key holds, so the digest travels there first. If loading
// fails, the loop ends at once and raises, because load_temp_key has already made its own three
// attempts.
atcadev::number_pair atcadev::sign(std::uint16_t slot, byte_view digest) {
    // A failed attempt may have used up the temporary key, so each one loads it.
    for (unsigned attempt = 0; attempt < max_attempts && load_temp_key(digest); ++attempt) {
        ZELT_DETAIL("sign param1=%#x param2=%#x", sign_temp_key, slot);
        const atca_response response = execute({atca_opcode::sign, sign_temp_key, slot}, pair_size);
        if (response.payload().size() == pair_size) {
            return pair_in(response);
        }
        ZELT_NOTICE("bad response: %u", response.status());
        recover();
    }
    ZELT_RAISE("signing failed");
}

}  // namespace zelt
