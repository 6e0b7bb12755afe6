// The encrypted and authenticated file behind a key store: a header, then items that are only ever appended
// (docs/key-store-format.md). It has no lock of its own. Offsets count from the end of the file header.
#pragma once

#include <optional>
#include <string>

#include "libzelt/core/file.h"
#include "libzelt/store/sec_file_format.h"
#include "libzelt/store/sec_file_keys.h"

namespace zelt {

class sec_file {
public:
    /// The name that stands for no file.
    static constexpr const char* null_name = "null";

    struct item {
        item_hdr header;
        std::string name;
        secret_bytes data;
    };

    /// A missing file is created, or makes the container `null` when it is read-only. Raises when no key pair
    /// authenticates the header.
    sec_file(std::string path, bool read_only);
    /// Brings the header of a writable file up to date.
    ~sec_file();
    sec_file(const sec_file&) = delete;
    sec_file& operator=(const sec_file&) = delete;

    [[nodiscard]] bool null() const { return m_null; }
    /// Whether the file is under this board's hard pair. Anybody can write one under the zero pair, and whoever has
    /// read the image one under the soft pair.
    [[nodiscard]] bool bound_to_board() const { return m_keys.kind == key_pair::origin::hard; }

    /// None at the end of the file; raises for an item that is damaged or out of place.
    [[nodiscard]] std::optional<item> read_item(std::int32_t offset);
    [[nodiscard]] secret_bytes read_data(std::int32_t offset);

    /// Returns the new item's offset.
    std::int32_t write_item(st_item_type type, const std::string& name, byte_view data);

    /// Gives a read-only file's handle back until the next read, so that the volume can be rewritten meanwhile.
    void release_handle();

private:
    [[nodiscard]] bool open();
    void create_header();
    void read_file_hdr();
    void choose_keys(byte_view block, byte_view mac);
    void write_file_hdr();

    [[nodiscard]] std::optional<item_hdr> read_item_header(std::int32_t offset);
    [[nodiscard]] std::optional<secret_bytes> read_item_data(const item_hdr& header, std::int32_t offset);

    [[nodiscard]] std::size_t size();
    [[nodiscard]] bytes read_at(std::size_t position, std::size_t count);
    /// Raises `failure` when the file takes less than the whole block.
    void write_block(std::size_t position, std::int32_t offset, byte_view plaintext, std::size_t mac_size,
                     const char* failure);

    std::string m_path;
    bool m_read_only;
    bool m_null = true;
    file m_file;
    key_pair m_keys;
    file_hdr m_header;
    bool m_header_outdated = false;
};

}  // namespace zelt
