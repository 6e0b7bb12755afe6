// The exchange with the secure element, and the commands that need no key.
#include "libzelt/element/atcadev.h"

#include <algorithm>
#include <mutex>

#include "cal/kernel/os.h"
#include "libzelt/core/error.h"
#include "libzelt/core/text.h"

namespace zelt {
namespace {

// With a sleep of 1 ms before each poll, a command gets about a second or more to finish.
constexpr unsigned max_polls = 1000;
constexpr std::int32_t poll_interval_ms = 1;
constexpr std::int32_t recovery_ms = 3;

constexpr std::uint8_t info_revision = 0;
constexpr std::uint8_t info_key_valid = 1;
constexpr std::uint8_t selftest_random = 0x01;
constexpr std::uint8_t selftest_all = 0x3F;
constexpr std::uint8_t read_block = 0x80;
constexpr std::size_t block_size = 32;
constexpr std::size_t word_size = 4;

constexpr std::uint8_t family_608 = 0x60;
constexpr std::uint8_t last_608a_step = 2;

}  // namespace

// Runs one exchange under the bus lock: wake, write, poll for the answer, idle. On false the
// response buffer may hold partial or damaged bytes, which execute discards.
bool atcadev::xfer(byte_view packet, byte_span response) {
    const std::lock_guard hold(m_bus);
    wake();
    if (!m_bus.write(m_address, packet)) {
        ZELT_NOTICE("Cannot send to I2C bus");
        return false;
    }
    // The chip does not acknowledge its address while it works.
    bool received = false;
    for (unsigned poll = 0; poll < max_polls && !received; ++poll) {
        threadSleep(poll_interval_ms);
        received = m_bus.read(m_address, response);
    }
    // Sent whether or not an answer came, and before the answer is judged, so a timeout or a bad
    // CRC also leaves the chip told to idle.
    send(atca_word_address::idle);
    if (!received) {
        ZELT_NOTICE("Incomplete receive");
        return false;
    }
    if (!atca_response::is_valid(response)) {
        ZELT_NOTICE("atca_check_resp failed");
        return false;
    }
    return true;
}

atca_response atcadev::execute(const atca_cbuf& request, std::size_t payload_size) {
    atca_response response;
    // A fresh response replaces whatever a failed exchange left behind. Its count of 0 makes the
    // payload empty and the status no_response.
    return xfer(request.packet(), response.buffer_for(payload_size)) ? response : atca_response();
}

bool atcadev::send(atca_word_address word) {
    return m_bus.write(m_address, std::array{static_cast<std::uint8_t>(word)});
}

// Makes up to three attempts with a pause after each failure. xfer does not look at the result;
// there the write that follows decides whether the chip is reachable.
bool atcadev::wake() {
    for (unsigned attempt = 0; attempt < max_attempts; ++attempt) {
        if (m_bus.wake(m_address)) {
            return true;
        }
        ZELT_NOTICE("Failed to wake up crypto chip");
        threadSleep(poll_interval_ms);
    }
    return false;
}

void atcadev::sleep() {
    wake();
    const std::lock_guard hold(m_bus);
    send(atca_word_address::sleep);
}

// An answer of any size but four, a status included, leaves the zeros in place. Callers cannot
// tell that from a genuine zero, so has_valid_key reports a failed query as no valid key.
std::array<std::uint8_t, 4> atcadev::command(std::uint8_t mode, std::uint16_t value) {
    std::array<std::uint8_t, 4> result{};
    const atca_response response = execute({atca_opcode::info, mode, value}, result.size());
    if (response.payload().size() == result.size()) {
        std::ranges::copy(response.payload(), result.begin());
    } else {
        ZELT_NOTICE("command error: %u", response.status());
    }
    return result;
}

bool atcadev::has_valid_key(std::uint16_t slot) {
    return command(info_key_valid, slot)[0] != 0;
}

std::uint8_t atcadev::selftest(std::uint8_t mode) {
    // With room for one payload byte, a valid answer can only be a status. A failed exchange comes
    // out as no_response.
    const atca_response response = execute({atca_opcode::selftest, mode, 0}, status_size);
    if (!response.is_status()) {
        ZELT_NOTICE("atca selftest failed: %u", response.status());
    }
    return response.status();
}

void atcadev::recover() {
    // The result is not looked at: the caller's next attempt shows whether the chip works again.
    selftest(selftest_all);
    threadSleep(recovery_ms);
}

void atcadev::read(zone_t zone, std::uint16_t word_address, byte_span output) {
    // The 0x80 bit asks for 32 bytes instead of 4, so a block of the data zone gives mode 0x82.
    const auto mode =
        static_cast<std::uint8_t>(static_cast<unsigned>(zone) | (output.size() == block_size ? read_block : 0U));
    const atca_response response = execute({atca_opcode::read, mode, word_address}, output.size());
    // A good read brings 4 or 32 bytes, so a single byte can only be an error report. A failed
    // exchange has no status and raises at the size check below, with a count of 0.
    if (response.is_status()) {
        ZELT_RAISE("command error: %u", response.status());
    }
    if (response.payload().size() != output.size()) {
        ZELT_RAISE("unexpected response size: %u", response.count());
    }
    std::ranges::copy(response.payload(), output.begin());
}

std::optional<secret_key> atcadev::random() {
    secret_key value;
    for (unsigned left = max_attempts; left > 0; --left) {
        const atca_response response = execute({atca_opcode::random, 0, 0}, value.size());
        if (response.payload().size() == value.size()) {
            std::ranges::copy(response.payload(), value.begin());
            return value;
        }
        ZELT_NOTICE("failed to read random, resp: %u %u", response.status(), left);
        recover();
    }
    return std::nullopt;
}

// Has to run before the key commands: ecdh picks its mode and the way it fetches the result from
// the configuration and revision stored here.
void atcadev::open() {
    read_config();
    m_revision = identify();
    ZELT_DETAIL("chip revision %s", revision_name());
}

void atcadev::read_config() {
    for (std::size_t offset = 0; offset < m_config.zone.size(); offset += block_size) {
        const byte_span slice = byte_span(m_config.zone).subspan(offset, block_size);
        // The chip counts in words of 4 bytes, so the blocks at offsets 0, 32, 64 and 96 have the
        // addresses 0, 8, 16 and 24.
        const auto word_address = static_cast<std::uint16_t>(offset / word_size);
        read(zone_t::config, word_address, slice);
        // A block of zeros is treated as a doubtful read and fetched once more. The second result
        // stands, even if it is zero again.
        if (std::ranges::all_of(slice, [](std::uint8_t byte) { return byte == 0; })) {
            ZELT_DETAIL("Config slice was all zeroes, reread");
            read(zone_t::config, word_address, slice);
            hexdump(slice);
        }
    }
}

// Tells the chips apart by their answer to SelfTest, which the 508A does not know. Among the
// others the last two revision bytes decide: 0x60 0x02 gives 608A and 0x60 0x03 gives 608B. If the
// revision query fails, its zeros also lead to 608A.
atcadev::revision_t atcadev::identify() {
    std::uint8_t status = atca_status::no_response;
    for (unsigned left = max_attempts; left > 0; --left) {
        status = selftest(selftest_random);
        if (status == atca_status::unknown_command) {
            return revision_t::atecc508a;
        }
        if (status == atca_status::success) {
            const std::array<std::uint8_t, 4> revision = command(info_revision, 0);
            const bool later = revision[2] == family_608 && revision[3] > last_608a_step;
            return later ? revision_t::atecc608b : revision_t::atecc608a;
        }
        ZELT_NOTICE("unexpected SelfTest error %u, %u", status, left);
    }
    ZELT_RAISE("unexpected SelfTest error %u", status);
}

const char* atcadev::revision_name() const {
    // Indexed by the value of revision_t, so the order here must follow that enum.
    static constexpr std::array names{"<unknown>", "ATECC508A", "ATECC608A", "ATECC608B"};
    return names.at(static_cast<std::size_t>(m_revision));
}

}  // namespace zelt
