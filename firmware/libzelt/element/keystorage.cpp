#include "libzelt/element/keystorage.h"

#include <algorithm>
#include <functional>
#include <set>

#include "libzelt/core/error.h"
#include "libzelt/core/text.h"
#include "libzelt/crypto/random.h"

namespace zelt {
namespace {

constexpr std::uint16_t master_slot = 0;

std::set<keystorage*> entropy_sources;
bool entropy_hook_added = false;

}  // namespace

keystorage::keystorage(osa_i2cbus& bus, std::uint8_t address) : m_dev(bus, address) {
    m_dev.open();
}

keystorage::~keystorage() {
    entropy_sources.erase(this);
}

keystorage::hwpkey& keystorage::master_key() {
    if (!m_master_key) {
        if (!m_dev.has_valid_key(master_slot)) {
            ZELT_RAISE("slot %u does not contain a valid EC private key", master_slot);
        }
        m_master_key = std::make_unique<hwpkey>(*this, master_slot);
    }
    return *m_master_key;
}

void keystorage::authorize() {
    if (!m_dev.authorize(m_authkey)) {
        ZELT_RAISE("authorization failed");
    }
}

std::string keystorage::describe() {
    // Read again, since the chip may have been locked or lost since it was opened.
    try {
        m_dev.open();
    } catch (const error& failure) {
        ZELT_DETAIL("Caught error '%s'", failure.what());
        return "No crypto chip";
    }
    std::string text = fmt("Atmel %s at 0x%x: opened", m_dev.revision_name(), m_dev.address());
    if (m_dev.config().config_locked()) {
        text += m_dev.config().data_locked() ? ", configured, personalized" : ", configured";
    }
    return text;
}

void keystorage::register_entropy() {
    if (!entropy_hook_added) {
        ZELT_DETAIL("Register %s entropy source", "strong");
        random::sysrand().add_source(entropy_hook);
        entropy_hook_added = true;
    }
    entropy_sources.insert(this);
    random::sysrand().reseed();
}

int keystorage::entropy_hook(void*, unsigned char* output, std::size_t wanted, std::size_t* produced) {
    return lib::callback([&] {
        secret_key sum;
        *produced = 0;
        for (keystorage* source : entropy_sources) {
            if (const std::optional<secret_key> value = source->m_dev.random()) {
                std::ranges::transform(sum, *value, sum.begin(), std::bit_xor<std::uint8_t>());
                *produced = std::min(wanted, sum.size());
            }
        }
        std::copy_n(sum.begin(), *produced, output);
        return 0;
    });
}

}  // namespace zelt
