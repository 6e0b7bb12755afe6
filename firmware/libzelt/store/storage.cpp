// The life of a key store: opening, reading, emptying and restoring it.
#include "libzelt/store/storage.h"

#include <gsl/util>

#include "libzelt/config/secrets.h"
#include "libzelt/core/error.h"
#include "libzelt/core/state.h"
#include "libzelt/core/text.h"

namespace zelt {
namespace {

// Until the system is initialized, the two legacy paths are mapped to the current ones; later a
// name is taken as it stands.
std::string standardized(const char* name) {
    if (name == nullptr) {
        ZELT_RAISE("Keystore must have a name");
    }
    if (initialized) {
        ZELT_DETAIL("Initializing keystore '%s'", name);
        return name;
    }
    ZELT_DETAIL("System keystore: use standardized names");
    for (const auto& [legacy, current] : {std::pair{"/flash0/keystore.sw", storage::software_path},
                                          std::pair{"/flash0/keystore.hw", storage::hardware_path}}) {
        if (std::string_view(name) == legacy) {
            ZELT_DETAIL("switch_filename: %s", current);
            return current;
        }
    }
    return name;
}

// A store on the first flash volume has its backup on the second: "/flash0/keystore.sw" gives
// "/flash1/keystore.sw.backup". Elsewhere the backup lies beside its file.
std::string backup_path_of(const std::string& path) {
    const std::string beside = path + ".backup";
    return beside.starts_with("/flash0/") ? std::string("/flash1/").append(base_name(beside)) : beside;
}

// Nothing when the file opens as a sound store; otherwise why not, in a text that is empty when there is nothing worth
// a notice: a file that ends within its header is no store at all, and a missing one opens null.
std::optional<std::string> unsound_store(const std::string& path) {
    // This must come before the opening, because a read-only sec_file accepts a file shorter than
    // its header as a new, empty store.
    if (file_size(path).value_or(0) < file_hdr::stored_size) {
        ZELT_DETAIL("'%s' ends within its header", path.c_str());
        return std::string();
    }
    try {
        // Opening read-only keeps the probe from creating or changing the file. It authenticates
        // the file header only; no item is read.
        if (!sec_file(path, true).null()) {
            return std::nullopt;
        }
        return std::string();
    } catch (const error& failure) {
        return std::string(failure.what());
    }
}

bool opens_as_backup(const std::string& backup) {
    const std::optional<std::string> failure = unsound_store(backup);
    if (failure && !failure->empty()) {
        ZELT_NOTICE("The backup file '%s' cannot be opened, don't use it (%s)", backup.c_str(), failure->c_str());
    }
    return !failure;
}

bool is_usable_backup(const std::string& backup, const std::string& path) {
    ZELT_DETAIL("%s -> %s", path.c_str(), backup.c_str());
    const std::optional<std::size_t> size = file_size(backup);
    if (!size) {
        ZELT_DETAIL("Backup file '%s' doesn't exist", backup.c_str());
    }
    // Items are only ever appended, so the larger file is the newer.
    if (!size || file_size(path) > size || !opens_as_backup(backup)) {
        ZELT_DETAIL("There is no backup '%s'", backup.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool holds_sound_store(const std::string& path) {
    const std::optional<std::string> failure = unsound_store(path);
    if (failure && !failure->empty()) {
        ZELT_NOTICE("The file '%s' cannot be opened (%s)", path.c_str(), failure->c_str());
    }
    return !failure;
}

// Works on the files alone, without a storage object, so no index is reloaded here.
bool restore_store_file(const std::string& path) {
    const std::string backup = backup_path_of(path);
    if (!is_usable_backup(backup, path)) {
        return false;
    }
    writefile(path, readfile(backup));
    ZELT_NOTICE("Restored keystore '%s' from '%s'", path.c_str(), backup.c_str());
    return true;
}

storage::storage(const char* name, bool read_only) : m_name(standardized(name)), m_read_only(read_only) {
    // The mutex must exist before init takes it. Methods that hold it call others that take it
    // again, so it has to let its holder in more than once.
    osa_mutex_create(m_mutex, "OSA_MUTEX");
    try {
        init();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the mutex is
        // deleted here.
        osa_mutex_delete(m_mutex);
        throw;
    }
}

storage::~storage() {
    reset();
    osa_mutex_delete(m_mutex);
    ZELT_DETAIL("Storage closed");
}

void storage::reset() {
    const critical_section lock(&m_mutex);
    m_items.clear();
    m_names.clear();
    m_by_name.clear();
    m_by_subject.clear();
    m_by_fingerprint.clear();
    m_locked = false;
    clear_cache();
    // Destroying the sec_file writes any outdated header and closes the file. The indexes are
    // cleared along with it, as their offsets belong to that file.
    m_file.reset();
}

void storage::init() {
    ZELT_DETAIL("Initialize keystore");
    const critical_section lock(&m_mutex);
    // An open file means the store is already loaded; to load it again, reset has to come first.
    if (m_file) {
        return;
    }
    m_file.emplace(m_name, m_read_only);
    if (null()) {
        ZELT_DETAIL("Do not use keystore file");
        add_default_root_ca();
        return;
    }
    // A damaged item ends the reading, but the items before it stay usable. Failure to open the
    // file or authenticate its header lies outside this block and reaches the caller.
    try {
        read_items();
    } catch (const error& failure) {
        ZELT_NOTICE("Keystore init error: %s", failure.what());
    }
    m_file->release_handle();
}

void storage::read_items() {
    std::int32_t offset = 0;
    while (const std::optional<sec_file::item> stored = m_file->read_item(offset)) {
        ZELT_DETAIL("Read %s(%s)", stored->name.c_str(), item_type_name(stored->header.type));
        if (must_ignore(*stored)) {
            ZELT_NOTICE("Keystore is not bound to this board, ignore '%s'", stored->name.c_str());
        } else {
            add_to_index(stored->name, {stored->header.type, offset, length_of(stored->data)}, stored->data);
        }
        // The step covers both blocks of the item and is taken for ignored items too; otherwise
        // the loop would read the same one again.
        offset += static_cast<std::int32_t>(stored->header.item_size());
    }
}

// Only a file that the board's own keys protect may decide what the enforced mode trusts: the soft pair is in every
// image, so a file under it proves nothing about who wrote it.
bool storage::must_ignore(const sec_file::item& stored) const {
    if (m_file->bound_to_board() || !is_enforced()) {
        return false;
    }
    // Policies and root certificates are what trust starts from; other items, including
    // certificates that are not roots, are still loaded.
    return stored.header.type == st_item_type::policy ||
           (stored.header.type == st_item_type::certificate && certificate(stored.data).is_root());
}

void storage::set_null(bool on) {
    ZELT_DETAIL("%s: %s", __func__, on ? "true" : "false");
    const critical_section lock(&m_mutex);
    if (on) {
        // This has to be asked before reset drops the file. A store that was already null is
        // emptied without getting the default root back.
        const bool had_file = !null();
        reset();
        m_file.emplace(sec_file::null_name, m_read_only);
        if (had_file) {
            add_default_root_ca();
        }
    } else if (null()) {
        ZELT_DETAIL("load");
        // The null container also counts as an open file, so init would return at once without
        // this reset.
        reset();
        init();
    }
}

bool storage::restore_from_backup() {
    const critical_section lock(&m_mutex);
    m_restoring = true;
    const auto restored = gsl::finally([this] { m_restoring = false; });
    const std::string backup = backup_path_of(m_name);
    if (!is_usable_backup(backup, m_name)) {
        return false;
    }
    // The backup is read before anything is dropped, so a failed read leaves the present store as
    // it was. The reset must precede the write: the old sec_file would otherwise put its outdated
    // header over the restored content when destroyed.
    const bytes content = readfile(backup);
    reset();
    try {
        writefile(m_name, content);
        ZELT_NOTICE("Restored keystore '%s' from '%s'", m_name.c_str(), backup.c_str());
        init();
    } catch (const error&) {
        // The index is already empty at this point, so the default root is put back before the
        // error goes on.
        add_default_root_ca();
        throw;
    }
    // In the enforced mode the reading may have ignored the file's roots, which would leave the
    // restored store without one.
    ensure_trust_anchor();
    return true;
}

certificate storage::add_default_root_ca() {
    const certificate root(secrets::root_certificate);
    // The search by fingerprint comes first, so the same certificate under another name is not
    // added twice.
    if (const int position = find(root.fp); position != not_found) {
        ZELT_DETAIL("certificate '%s' already installed as '%s'", default_root_name, m_names.at(position).c_str());
        return root;
    }
    const critical_section lock(&m_mutex);
    const int namesake = find(default_root_name, st_item_type::certificate);
    if (namesake != not_found) {
        if (is_enforced()) {
            ZELT_RAISE("duplicate name '%s'", default_root_name);
        }
        ZELT_NOTICE("Replacing default root by '%s'", root.short_name().c_str());
        // Only the name is freed for the new root; the old item stays in the list, so the
        // positions of other items remain valid.
        std::erase_if(m_by_name, [&](const auto& entry) { return entry.second == namesake; });
    }
    // The item counts as held in memory unless the write below gives it a place in the file. That
    // happens only for a writable store without a namesake, and before indexing, so that the index
    // records the real offset.
    item added{st_item_type::certificate, item::in_memory, length_of(secrets::root_certificate)};
    // A second item of the same name would end the next reading of the file.
    if (!null() && !m_read_only && namesake == not_found) {
        added.offset = m_file->write_item(added.type, default_root_name, secrets::root_certificate);
    }
    add_to_index(default_root_name, added, secrets::root_certificate);
    return root;
}

void storage::ensure_trust_anchor() {
    if (is_enforced() && filter(roots).empty()) {
        ZELT_NOTICE("Add default trust in secure mode");
        add_default_root_ca();
    }
}

}  // namespace zelt
