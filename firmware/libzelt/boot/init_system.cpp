#include "libzelt/boot/init_system.h"

#include <mbedtls/platform.h>

#include <array>
#include <string>

#include "cal/i2c/i2c_bus.h"
#include "libzelt/core/datetime.h"
#include "libzelt/core/debug.h"
#include "libzelt/core/error.h"
#include "libzelt/core/file.h"
#include "libzelt/crypto/key_area.h"
#include "libzelt/element/master_key.h"
#include "libzelt/element/premaster.h"
#include "libzelt/osa/crypto_memory.h"
#include "libzelt/store/security_mode.h"
#include "libzelt/store/syskeystore.h"
#include "soc/device_configuration.h"

namespace zelt {
namespace {

constexpr unsigned element_controller = 0;
constexpr std::uint8_t element_address = 0xC0;

// Never destroyed: the random generator draws from the chip until the run ends.
osa_i2cbus* bus = nullptr;
keystorage* element = nullptr;

// Milliseconds since power-up, which the step lines carry.
unsigned uptime() {
    return static_cast<unsigned>(datetime::uptime_ms());
}

/// Returns whether JTAG is disabled.
bool apply_fuses() {
    const unsigned control = soc::devcfg::kControl.read();
    ZELT_DETAIL("XDCFG ctrl is 0x%08x", control);
    if ((control & soc::devcfg::kSecureBootFuses) != 0) {
        ZELT_DETAIL("AES and user efuses burnt, allow cryptochip personalization");
    }
    const unsigned status = soc::devcfg::kStatus.read();
    const bool jtag_disabled = (status & soc::devcfg::kJtagDisabledFuse) != 0;
    if (jtag_disabled) {
        ZELT_DETAIL("JTAG disabled, set security enforcing mode");
        set_security_mode(security_mode_t::enforced);
    }
    ZELT_DETAIL("dcfg status 0x%08x jtag %s", status, jtag_disabled ? "disabled" : "enabled");
    return jtag_disabled;
}

/// The file's first bytes: enough to tell a valid tag from anything longer. A file that does not read gives none, so
/// that it is erased like a wrong tag rather than stopping every start.
std::string simulation_tag(const std::string& path) {
    std::array<std::uint8_t, std::string_view("enforced").size() + 1> start{};
    file input(path, "rb");
    const std::size_t count = input.is_open() ? input.read(start) : 0;
    return std::string(cc::asText(byte_view(start).first(count)));
}

/// Lets a development board try out a higher mode. Returns whether it does.
bool apply_simulation() {
    constexpr const char* topic = "secmodesimu";
    if (!debug(topic)) {
        return false;
    }
    const std::string tag = simulation_tag(switch_path(topic));
    if (tag == "enforced") {
        ZELT_NOTICE("Simulate enforcing security mode");
        set_security_mode(security_mode_t::enforced);
        return true;
    }
    if (tag == "hardware") {
        ZELT_NOTICE("Simulate hardware security mode");
        set_security_mode(security_mode_t::hardware);
        return true;
    }
    ZELT_NOTICE("Invalid security mode simulation tag erased");
    erase_file(switch_path(topic));
    return false;
}

void install_crypto_memory() {
    // A call after a failed one must not empty a pool that is in use.
    static bool installed = false;
    if (!std::exchange(installed, true)) {
        zelt_pool_init();
        mbedtls_platform_set_calloc_free(zelt_mbedtls_calloc, zelt_mbedtls_free);
    }
}

void open_bus() {
    ZELT_PROGRESS("init_system - init I2C bus (%u)", uptime());
    if (bus == nullptr) {
        bus = new osa_i2cbus_impl(cal::CalGetI2CBus(element_controller));
    }
    if (!bus->ready()) {
        ZELT_RAISE("failed to open i2c bus");
    }
}

keystorage* open_element() {
    ZELT_PROGRESS("init_system - open cryptochip (%u)", uptime());
    try {
        auto opened = std::make_unique<keystorage>(*bus, element_address);
        if (opened->dev().config().config_locked()) {
            ZELT_PROGRESS("HW keystore is open");
        } else {
            ZELT_PROGRESS("Cryptochip is unpersonalized");
            opened->dev().sleep();
            ZELT_PROGRESS("%s", opened->describe().c_str());
        }
        return opened.release();
    } catch (const error&) {
        ZELT_PROGRESS("failed to open cryptochip");
        return nullptr;
    }
}

bool use_personalised_element() {
    ZELT_PROGRESS("Authorize ks @%08x", key_area_address);
    ZELT_PROGRESS("init_system - authorize cryptochip (%u)", uptime());
    ZELT_DETAIL("Authorizing cryptochip");
    element->set_authkey(derive_authorization_key());
    ZELT_DETAIL("Set authkey");
    if (!derive_master_key(element)) {
        ZELT_PROGRESS("Using soft keystore");
        return false;
    }
    ZELT_PROGRESS("Using HW-backed keystore");
    element->dev().sleep();
    return true;
}

/// Returns whether the master secret came from the secure element.
bool establish_keys(bool element_required) {
    ZELT_PROGRESS("init_system - calculate premaster key (%u)", uptime());
    compute_premaster_key();
    if (!has_premaster_key()) {
        // Without it no authorisation key can be derived, so the secure element is not opened at all.
        ZELT_DETAIL("Premaster key hash failure, exit");
    }
    element = has_premaster_key() ? open_element() : nullptr;
    if (element == nullptr && element_required) {
        ZELT_RAISE("cannot continue without cryptochip");
    }
    ZELT_PROGRESS("init_system - register random (%u)", uptime());
    if (element != nullptr) {
        element->register_entropy();
        if (element->dev().config().config_locked()) {
            return use_personalised_element();
        }
    }
    ZELT_PROGRESS("Not using keystore");
    const bool derived = derive_master_key(element);
    if (derived) {
        ZELT_DETAIL("Generated system id '%s'", system_id.c_str());
    }
    return derived;
}

}  // namespace

void init_system(system_type_t, bool& hw) {
    static_cast<void>(debug("debug"));
    if (initialized) {
        ZELT_NOTICE("ZELT is already initialized");
        return;
    }
    ZELT_PROGRESS("init_system - enter (%u)", uptime());
    ZELT_PROGRESS("%s init, %s built %s %s", "tovra", ZELT_VERSION, ZELT_BUILD_DATE, ZELT_BUILD_TIME);

    const bool jtag_disabled = apply_fuses();
    const bool mode_settled = is_enforced() || apply_simulation();
    install_crypto_memory();
    open_bus();
    hw = establish_keys(jtag_disabled);
    if (!mode_settled) {
        set_security_mode(hw ? security_mode_t::hardware : security_mode_t::software);
    }
    open_syskeystore();
    ZELT_PROGRESS("init_system - done (%u)", uptime());
}

}  // namespace zelt
