// The indexes of a key store, and the objects made from its items.
#include <gsl/util>

#include "libzelt/config/secrets.h"
#include "libzelt/core/error.h"
#include "libzelt/pki/pkey.h"
#include "libzelt/store/secmod.h"
#include "libzelt/store/storage.h"

namespace zelt {
namespace {

// A certificate, its request and its key usually share one name.
std::string index_key(const std::string& name, st_item_type type) {
    switch (type) {
        case st_item_type::certificate: return name + ".c";
        case st_item_type::signing_request: return name + ".s";
        case st_item_type::private_key: return name + ".k";
        default: return name;
    }
}

template <typename Key>
int position_in(const std::map<Key, int>& index, const Key& key) {
    const auto found = index.find(key);
    return found != index.end() ? found->second : storage::not_found;
}

}  // namespace

void storage::add_to_index(const std::string& name, const item& added, byte_view data) {
    const bool new_name = find(name, added.type) == not_found;
    switch (added.type) {
        case st_item_type::certificate:
            if (!new_name) {
                ZELT_RAISE("Duplicate certificate name '%s'", name.c_str());
            }
            index_certificate(name, data);
            break;
        case st_item_type::private_key:
            if (!new_name) {
                ZELT_RAISE("Duplicate key name '%s'", name.c_str());
            }
            index_private_key(data);
            break;
        case st_item_type::signing_request:
            if (!new_name) {
                ZELT_RAISE("Duplicate request name %s", name.c_str());
            }
            break;
        case st_item_type::policy:
            if (!new_name) {
                ZELT_RAISE("Duplicate policy '%s'", name.c_str());
            }
            break;
        case st_item_type::secmod:
            if (std::ranges::count(m_items, st_item_type::secmod, &item::type) != 0) {
                ZELT_NOTICE("This keystore has multiple security modules");
            }
            break;
        case st_item_type::symkey: break;
        default: ZELT_RAISE("Not yet supported item type %d", static_cast<int>(added.type));
    }
    m_by_name[index_key(name, added.type)] = next_position();
    m_items.push_back(added);
    m_names.push_back(name);
}

void storage::index_certificate(const std::string& name, byte_view data) {
    const certificate parsed(data);
    if (find(parsed.fp) != not_found) {
        ZELT_RAISE("Duplicate certificate fp (%s)", parsed.fp.short_hex().c_str());
    }
    m_by_subject[parsed.subject_name()] = next_position();
    m_by_fingerprint[parsed.fp] = next_position();
    ZELT_DETAIL("Added '%s' as %s", parsed.short_name().c_str(), index_key(name, parsed.item_type()).c_str());
}

void storage::index_private_key(byte_view data) {
    const fingerprint public_key = pkey(data).pubkey_fp();
    if (!m_by_fingerprint.emplace(public_key, next_position()).second) {
        ZELT_RAISE("Duplicate key fp (%s)", public_key.short_hex().c_str());
    }
}

int storage::find(const std::string& name, st_item_type type) const {
    return position_in(m_by_name, index_key(name, type));
}

int storage::find(const fingerprint& wanted) const {
    return position_in(m_by_fingerprint, wanted);
}

int storage::find_subject(const std::string& subject_name) const {
    return position_in(m_by_subject, subject_name);
}

st_item_type storage::type(int position) const {
    if (!holds(position)) {
        ZELT_RAISE("type: out of bounds (%u)", position);
    }
    return m_items[position].type;
}

secret_bytes storage::data_of(int position) {
    const std::int32_t offset = m_items[position].offset;
    if (offset == item::in_memory) {
        return {secrets::root_certificate.begin(), secrets::root_certificate.end()};
    }
    const critical_section lock(&m_mutex);
    const auto release = gsl::finally([this] { m_file->release_handle(); });
    return m_file->read_data(offset);
}

std::unique_ptr<storable> storage::get(int position) {
    if (!holds(position)) {
        ZELT_RAISE("out of bounds (%u)", position);
    }
    switch (type(position)) {
        case st_item_type::certificate: return std::make_unique<certificate>(data_of(position));
        case st_item_type::signing_request: return std::make_unique<srequest>(data_of(position));
        case st_item_type::private_key: return std::make_unique<pkey>(data_of(position));
        case st_item_type::policy: return std::make_unique<policy>(data_of(position));
        case st_item_type::secmod: return std::make_unique<secmod>(data_of(position));
        case st_item_type::symkey: return std::make_unique<storable>(st_item_type::symkey, "<secret>");
        default: ZELT_RAISE("Unknown item type '%d'", static_cast<int>(type(position)));
    }
}

template <>
certificate storage::get<certificate>(int position) {
    if (position == not_found) {
        ZELT_RAISE("BUG: %s", "trying to get a non-existent element");
    }
    if (!holds(position)) {
        ZELT_RAISE("item %u not found in keystore", position);
    }
    if (type(position) != st_item_type::certificate) {
        ZELT_RAISE("type mismatch in keystore at %u", position);
    }
    const auto known = m_cache.find(position);
    return known != m_cache.end() ? static_cast<const certificate&>(*known->second) : certificate(data_of(position));
}

storable& storage::cached(int position, st_item_type expected) {
    if (type(position) != expected) {
        throw error(__FILE__, __LINE__, "wrong type at pos %d", position);
    }
    auto known = m_cache.find(position);
    if (known == m_cache.end()) {
        known = m_cache.emplace(position, get(position)).first;
    }
    m_locked = true;
    return *known->second;
}

template <typename Item>
std::vector<const Item*> storage::all() {
    std::vector<const Item*> found;
    for (int position = 0; holds(position); ++position) {
        if (type(position) == Item::stored_type) {
            found.push_back(int_item<Item>(position));
        }
    }
    return found;
}

std::vector<const certificate*> storage::filter(const std::function<bool(const certificate&)>& wanted) {
    std::vector<const certificate*> found = all<certificate>();
    std::erase_if(found, [&](const certificate* candidate) { return !wanted(*candidate); });
    return found;
}

std::vector<const policy*> storage::policies() {
    return all<policy>();
}

bool storage::has_root(const fingerprint& wanted) {
    return !filter([&](const certificate& candidate) { return candidate.fp == wanted && roots(candidate); }).empty();
}

void storage::clear_cache() {
    ZELT_DETAIL("storage cache size is %u", length_of(m_cache));
    if (m_locked) {
        ZELT_DETAIL("Storage is locked, don't clear cache");
        return;
    }
    m_cache.clear();
    m_symkeys.clear();
    ZELT_DETAIL("storage cache cleared");
}

}  // namespace zelt
