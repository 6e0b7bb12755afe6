// A key store: the items of one secure file, indexed once and turned into objects on demand.
//
// A store without a file is "null" and holds only the built-in root certificate. File access is serialised by the
// store's mutex, but the indexes and caches are not: one task at a time uses a store. Failures are `zelt::error`.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libzelt/osa/mutex.h"
#include "libzelt/pki/certificate.h"
#include "libzelt/store/sec_file.h"

namespace zelt {

class storage {
public:
    static constexpr int not_found = -1;
    static constexpr const char* default_root_name = "root-ca";
    static constexpr const char* software_path = "/flash0/keystore/swkeys.kdb";
    static constexpr const char* hardware_path = "/flash0/keystore/hwkeys.kdb";

    struct item {
        static constexpr std::int32_t in_memory = -1;

        st_item_type type;
        std::int32_t offset;
        std::uint32_t len;
    };

    /// The name "null", or a read-only file that is missing, gives a null store. Raises when the file's header is not
    /// authentic; a damaged item only ends the reading there.
    storage(const char* name, bool read_only);
    ~storage();
    storage(const storage&) = delete;
    storage& operator=(const storage&) = delete;

    /// Forgets every item and closes the file. Objects handed out by pointer go with them.
    void reset();
    /// Opens the file again after a `reset`, and reads its items.
    void init();
    /// Lets go of the file, or takes it up again.
    void set_null(bool on);
    /// Replaces the file by its backup on the other volume, if that is sound and not the smaller. True if it did.
    bool restore_from_backup();

    /// Installs the built-in root unless it is there. Only a writable store keeps it in its file.
    certificate add_default_root_ca();
    /// In the enforced mode, installs the built-in root when there is no other.
    void ensure_trust_anchor();

    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] bool null() const { return !m_file || m_file->null(); }
    /// True while `restore_from_backup` runs: the items are then those of a file that may be about to be replaced.
    [[nodiscard]] bool restoring() const { return m_restoring; }
    [[nodiscard]] bool empty() const { return m_names.empty(); }
    [[nodiscard]] const std::vector<std::string>& names() const { return m_names; }
    [[nodiscard]] const std::vector<item>& items() const { return m_items; }

    // The position of an item, or `not_found`.
    [[nodiscard]] int find(const std::string& name, st_item_type type) const;
    /// Of a certificate, or of the private key that goes with a public key.
    [[nodiscard]] int find(const fingerprint& wanted) const;
    [[nodiscard]] int find_subject(const std::string& subject_name) const;

    [[nodiscard]] st_item_type type(int position) const;

    /// A new object. A symmetric key gives only a placeholder.
    [[nodiscard]] std::unique_ptr<storable> get(int position);
    /// A copy; for `certificate` only.
    template <typename Item>
    [[nodiscard]] Item get(int position);

    // These hand out objects of the store's cache, and lock it.

    /// For `certificate`, `pkey` and `policy`.
    template <typename Item>
    [[nodiscard]] Item* int_item(int position) {
        return static_cast<Item*>(&cached(position, Item::stored_type));
    }
    [[nodiscard]] std::vector<const certificate*> filter(const std::function<bool(const certificate&)>& wanted);
    [[nodiscard]] std::vector<const policy*> policies();
    [[nodiscard]] bool has_root(const fingerprint& wanted);

    static bool roots(const certificate& candidate) { return candidate.is_root(); }

    /// A 32-byte key, owned by the cache: "default:0" (also for a null or empty identifier), "generate" for one that is
    /// random for this run, or "NAME:N" for the Nth key of an item ("NAME" for its first).
    [[nodiscard]] byte_view get_symkey(const char* identifier);

    /// Does nothing while the cache is locked.
    void clear_cache();
    void lock_cache(bool locked) { m_locked = locked; }

private:
    void read_items();
    [[nodiscard]] bool must_ignore(const sec_file::item& stored) const;
    void add_to_index(const std::string& name, const item& added, byte_view data);
    void index_certificate(const std::string& name, byte_view data);
    void index_private_key(byte_view data);

    [[nodiscard]] int next_position() const { return static_cast<int>(m_items.size()); }
    [[nodiscard]] bool holds(int position) const { return position >= 0 && position < next_position(); }
    [[nodiscard]] secret_bytes data_of(int position);
    [[nodiscard]] storable& cached(int position, st_item_type expected);
    template <typename Item>
    [[nodiscard]] std::vector<const Item*> all();

    [[nodiscard]] secret_key make_symkey(const std::string& identifier);
    [[nodiscard]] secret_key read_symkey(const std::string& identifier);

    std::string m_name;
    bool m_read_only;
    std::optional<sec_file> m_file;
    osa_mutex m_mutex = nullptr;

    std::vector<item> m_items;
    std::vector<std::string> m_names;  ///< Parallel to `m_items`.
    std::map<std::string, int> m_by_name;
    std::map<std::string, int> m_by_subject;
    std::map<fingerprint, int> m_by_fingerprint;

    std::map<int, std::unique_ptr<storable>> m_cache;
    std::map<std::string, secret_key> m_symkeys;
    bool m_locked = false;
    bool m_restoring = false;
};

template <>
certificate storage::get<certificate>(int position);

/// Whether the file holds a store whose header authenticates under one of the board's key pairs. A file that ends
/// within its header does not, although it would open as an empty store.
[[nodiscard]] bool holds_sound_store(const std::string& path);

/// For a store file that no open store holds: replaces it by its backup on the other volume, if that is sound and not
/// the smaller, like `storage::restore_from_backup`. True if it did; raises when the file cannot be written.
bool restore_store_file(const std::string& path);

}  // namespace zelt
