// The commands of the ATECC508A/608 secure element.
//
// Each exchange holds the bus, wakes the chip and leaves it idle, which keeps its temporary key. Sequences of commands
// rely on that key, so one task at a time may use the chip.
#pragma once

#include <optional>

#include "libzelt/crypto/digest.h"
#include "libzelt/element/atca_config.h"
#include "libzelt/element/atca_packet.h"
#include "libzelt/osa/i2c_bus.h"

namespace zelt {

class atcadev {
public:
    enum class revision_t : std::uint8_t { unknown = 0, atecc508a = 1, atecc608a = 2, atecc608b = 3 };
    enum class zone_t : std::uint8_t { config = 0, otp = 1, data = 2 };

    /// Two big-endian numbers of 32 bytes: X and Y of a point, or R and S of a signature.
    using number_pair = std::array<std::uint8_t, 2 * key_size>;
    static constexpr std::size_t pair_size = std::tuple_size_v<number_pair>;

    /// The slot of the key that authorises the use of the others and encrypts what the chip hands out.
    static constexpr std::uint16_t authkey_slot = 15;

    atcadev(osa_i2cbus& bus, std::uint8_t address) : m_bus(bus), m_address(address) {}

    /// Reads the configuration and tests the chip. Raises when it is absent or faulty.
    void open();
    bool wake();
    void sleep();

    [[nodiscard]] std::uint8_t address() const { return m_address; }
    [[nodiscard]] const atca_config& config() const { return m_config; }
    [[nodiscard]] const char* revision_name() const;

    /// None when the chip keeps failing.
    [[nodiscard]] std::optional<secret_key> random();
    [[nodiscard]] bool has_valid_key(std::uint16_t slot);

    /// Proves knowledge of the authorisation key, for the next of the three operations below.
    [[nodiscard]] bool authorize(const secret_key& authkey);
    [[nodiscard]] std::optional<number_pair> public_key(std::uint16_t slot);
    // These two raise when they get no result.
    [[nodiscard]] secret_key ecdh(std::uint16_t slot, const number_pair& peer, const secret_key& authkey);
    [[nodiscard]] number_pair sign(std::uint16_t slot, byte_view digest);

private:
    static constexpr unsigned max_attempts = 3;
    static constexpr std::size_t status_size = 1;

    [[nodiscard]] bool xfer(byte_view packet, byte_span response);
    /// An empty response stands for a failed exchange.
    [[nodiscard]] atca_response execute(const atca_cbuf& request, std::size_t payload_size);
    bool send(atca_word_address word);

    /// The Info command; zeros when it fails.
    [[nodiscard]] std::array<std::uint8_t, 4> command(std::uint8_t mode, std::uint16_t value);
    std::uint8_t selftest(std::uint8_t mode);
    /// Clears the failure state that makes the chip refuse every further command.
    void recover();
    /// 4 or 32 bytes. Raises unless they were read.
    void read(zone_t zone, std::uint16_t word_address, byte_span output);

    void read_config();
    [[nodiscard]] revision_t identify();

    /// Has the chip make a fresh temporary key, and computes the same.
    [[nodiscard]] std::optional<crypto::digest> agree_temp_key();
    [[nodiscard]] bool load_temp_key(byte_view digest);
    [[nodiscard]] secret_key read_encrypted(std::uint16_t slot, const secret_key& authkey);

    osa_i2cbus& m_bus;
    std::uint8_t m_address;
    revision_t m_revision = revision_t::unknown;
    atca_config m_config;
};

}  // namespace zelt
