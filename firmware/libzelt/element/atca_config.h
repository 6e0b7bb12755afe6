// The secure element's configuration zone.
#pragma once

#include <array>
#include <cstdint>

namespace zelt {

// Decodes lock states and slot permissions from the raw zone bytes. Before the zone is filled it
// is all zeros, which both lock queries report as locked, since only 0x55 means unlocked.
struct atca_config {
    static constexpr unsigned slot_count = 16;

    [[nodiscard]] bool config_locked() const { return zone[lock_config] != unlocked; }
    [[nodiscard]] bool data_locked() const { return zone[lock_value] != unlocked; }
    [[nodiscard]] bool encrypts_ecdh_output() const { return (zone[chip_options] & 0x02) != 0; }

    [[nodiscard]] bool holds_private_key(unsigned slot) const { return (zone.at(key_config + 2 * slot) & 0x01) != 0; }
    // Each slot has two bytes, the tested flags in the first: slot 3 reads zone[26]. Callers keep
    // slot below slot_count, as at() only guards the end of the zone.
    [[nodiscard]] bool allows_ecdh(unsigned slot) const { return (zone.at(slot_config + 2 * slot) & 0x04) != 0; }
    [[nodiscard]] bool ecdh_to_next_slot(unsigned slot) const { return (zone.at(slot_config + 2 * slot) & 0x08) != 0; }

    std::array<std::uint8_t, 128> zone{};

private:
    static constexpr unsigned slot_config = 20;
    static constexpr unsigned lock_value = 86;
    static constexpr unsigned lock_config = 87;
    static constexpr unsigned chip_options = 90;
    static constexpr unsigned key_config = 96;
    static constexpr std::uint8_t unlocked = 0x55;
};

}  // namespace zelt
