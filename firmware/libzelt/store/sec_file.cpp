/*
 * Keeps items in an append-only file in which each block is encrypted, then authenticated together
 * with its offset. The constructor opens the file and settles the key pair, either by writing a
 * new header or by finding the pair that authenticates the stored one; all later blocks use that
 * pair. An item is two blocks, a header that gives the lengths and then the name and data, and
 * both reading paths check the first before they trust its lengths for the second. Writing adds at
 * the end and only marks the file header as outdated; the destructor rewrites it.
 */
#include "libzelt/store/sec_file.h"

#include "libzelt/core/error.h"
#include "libzelt/core/text.h"

namespace zelt {
namespace {

constexpr std::int32_t data_block_distance = item_hdr::stored_size;

constexpr const char* item_header_corrupted =
    "sec_file::read_item_header: secure storage corrupted: HMAC block check failed: wrong key, or file corrupted";

// The stored file header takes 96 bytes: a 16-byte IV, 36 bytes padded to 48, and a 32-byte MAC.
// Offset 0 is therefore byte 96 of the file.
constexpr std::size_t position_of(std::int32_t offset) {
    return file_hdr::stored_size + static_cast<std::size_t>(offset);
}

}  // namespace

sec_file::sec_file(std::string path, bool read_only) : m_path(std::move(path)), m_read_only(read_only) {
    ZELT_DETAIL("%s: %s", __func__, m_path.c_str());
    // The early returns leave m_null true, which also keeps read_at from trying to open the file.
    if (m_path == null_name) {
        return;
    }
    ZELT_DETAIL("Using keystore %s", base_name(m_path).data());
    if (!open()) {
        ZELT_DETAIL("Read-only keystore does not exist, set null");
        return;
    }
    m_null = false;
    // A file too short for a header, such as one just created, is started afresh. A read-only one
    // only gets its keys chosen, as write_block then writes nothing.
    if (size() < file_hdr::stored_size) {
        create_header();
    } else {
        read_file_hdr();
    }
}

sec_file::~sec_file() {
    // The header write can raise, and an exception that left a destructor would end the program.
    try {
        if (m_header_outdated) {
            write_file_hdr();
        }
    } catch (const std::exception&) {
        // Logged where it was raised. Readers do not depend on the header's counts.
    }
}

bool sec_file::open() {
    // The mode "wb+" empties an existing file, so it is tried only after "rb+" has failed.
    if (!m_file.open(m_path, m_read_only ? "rb" : "rb+")) {
        if (m_read_only) {
            ZELT_DETAIL("'%s' does not exist in read only mode, set keystore null", m_path.c_str());
            return false;
        }
        ZELT_DETAIL("'%s' cannot be opened for reading, try to create", m_path.c_str());
        mkdir_for_path(m_path);
        if (!m_file.open(m_path, "wb+")) {
            ZELT_RAISE("open: could not open '%s' with mode: wb+", m_path.c_str());
        }
    }
    ZELT_DETAIL("open: opened %s, size: %d", m_path.c_str(), static_cast<int>(size()));
    return true;
}

void sec_file::release_handle() {
    if (m_read_only) {
        m_file.close();
    }
}

void sec_file::create_header() {
    // The board's own keys are preferred; without a master secret the file falls back to the soft
    // pair.
    m_keys = key_pair::hard(m_path).value_or(key_pair::soft());
    write_file_hdr();
    if (m_read_only) {
        ZELT_DETAIL("No need to flush read-only keystore");
    } else if (!m_file.flush()) {
        ZELT_RAISE("sec_file::write_file_hdr: fs_fwrite error");
    }
}

void sec_file::read_file_hdr() {
    const bytes stored = read_at(0, file_hdr::stored_size);
    if (stored.size() != file_hdr::stored_size) {
        ZELT_RAISE("sec_file::read_file_hdr error: failed to read header block");
    }
    // Of the 96 bytes, the first 64 are the IV and ciphertext and the last 32 the MAC. The keys
    // must be chosen before decryption, since only the MAC tells which pair the file is under.
    const byte_view block = byte_view(stored).first(stored.size() - file_hdr::mac_size);
    choose_keys(block, byte_view(stored).last(file_hdr::mac_size));
    const secret_bytes plaintext = crypto::dec(m_keys.encryption, block);
    if (plaintext.size() != file_hdr::size) {
        ZELT_RAISE("sec_file::read_file_hdr: failed to decrypt header block");
    }
    m_header = file_hdr::decode(plaintext);
    ZELT_DETAIL("read_file_hdr: ver: %d, items: %d, item bytes: %d", static_cast<int>(m_header.version),
                static_cast<int>(m_header.items), static_cast<int>(m_header.item_bytes));
}

void sec_file::choose_keys(byte_view block, byte_view mac) {
    // The header does not say which pair protects it, so each is tried against its MAC at offset
    // 0. The hard pair is absent when the board has no master secret.
    for (const std::optional<key_pair>& keys : {{key_pair::soft()}, {key_pair{}}, key_pair::hard(m_path)}) {
        if (keys && crypto::eq_hmac_off(keys->mac, 0, mac, block)) {
            m_keys = *keys;
            return;
        }
    }
    ZELT_RAISE("sec_file::read_file_hdr: secstor corrupted: HMAC block check failed: wrong key, or file corrupted");
}

void sec_file::write_file_hdr() {
    write_block(0, 0, m_header.encode(), file_hdr::mac_size, "sec_file_util::write: fs_fwrite error");
}

std::optional<sec_file::item> sec_file::read_item(std::int32_t offset) {
    const std::optional<item_hdr> header = read_item_header(offset);
    if (!header) {
        return std::nullopt;
    }
    const std::optional<secret_bytes> plaintext = read_item_data(*header, offset + data_block_distance);
    if (!plaintext) {
        return std::nullopt;
    }
    // read_item_header has checked that name_len is at most nd_len, and read_item_data that the
    // plaintext has nd_len bytes, so the split lies within it.
    const auto name_end = plaintext->begin() + header->name_len;
    return item{*header, {plaintext->begin(), name_end}, {name_end, plaintext->end()}};
}

secret_bytes sec_file::read_data(std::int32_t offset) {
    // A negative offset has no item behind it: -1 would map to byte 95, inside the file header.
    if (offset < 0) {
        ZELT_RAISE("read at offset -1");
    }
    const std::optional<item_hdr> header = read_item_header(offset);
    if (!header) {
        ZELT_RAISE("read_data: read_item_header error");
    }
    std::optional<secret_bytes> plaintext = read_item_data(*header, offset + data_block_distance);
    if (!plaintext) {
        ZELT_RAISE("read_data: read_item_data error");
    }
    // The name stands in front of the data in the same block, so it is cut off to leave the data
    // alone.
    plaintext->erase(plaintext->begin(), plaintext->begin() + header->name_len);
    return std::move(*plaintext);
}

std::optional<item_hdr> sec_file::read_item_header(std::int32_t offset) {
    constexpr std::size_t block_size = encrypted_size(item_hdr::size);
    const bytes stored = read_at(position_of(offset), item_hdr::stored_size);
    // No bytes at all is the regular end of the file, while a partial block is an error. Callers
    // use this difference to stop reading without an item count.
    if (stored.empty()) {
        return std::nullopt;
    }
    if (stored.size() < block_size) {
        ZELT_RAISE("sec_file::read_item_header: failed to read block");
    }
    if (stored.size() < item_hdr::stored_size) {
        ZELT_RAISE("sec_file::write_item_data: HMAC read error");
    }
    const byte_view block = byte_view(stored).first(block_size);
    if (!crypto::eq_hmac_off(m_keys.mac, offset, byte_view(stored).subspan(block_size), block)) {
        ZELT_RAISE(item_header_corrupted);
    }
    const secret_bytes plaintext = crypto::dec(m_keys.encryption, block);
    const item_hdr header = item_hdr::decode(plaintext);
    // The lengths are checked before use: name_len splits the plaintext, and enc_len sets how much
    // read_at allocates.
    if (plaintext.size() != item_hdr::size || header.name_len > header.nd_len || header.enc_len > max_whole_file_size) {
        ZELT_RAISE("sec_file::read_item_header: malformed item header");
    }
    return header;
}

std::optional<secret_bytes> sec_file::read_item_data(const item_hdr& header, std::int32_t offset) {
    const bytes stored = read_at(position_of(offset), header.enc_len + item_hdr::data_mac_size);
    if (stored.empty()) {
        return std::nullopt;
    }
    if (stored.size() != header.enc_len + item_hdr::data_mac_size) {
        ZELT_RAISE("sec_file::read_item_data: failed to read block");
    }
    const byte_view block = byte_view(stored).first(header.enc_len);
    // The data block is authenticated under its own offset, not the item's, so a block copied to
    // another place fails here.
    if (!crypto::eq_hmac_off(m_keys.mac, offset, byte_view(stored).subspan(header.enc_len), block)) {
        ZELT_RAISE(
            "sec_file::read_item_data: secstor corrupted: HMAC block check failed: wrong key, or file corrupted");
    }
    secret_bytes plaintext = crypto::dec(m_keys.encryption, block);
    if (plaintext.size() != header.nd_len) {
        ZELT_RAISE("sec_file::read_item_data: failed to read data, len: %u, ih->nd_len: %u, broken keystore?",
                   length_of(plaintext), static_cast<unsigned>(header.nd_len));
    }
    return plaintext;
}

std::int32_t sec_file::write_item(st_item_type type, const std::string& name, byte_view data) {
    if (name.size() > item_hdr::max_name_length) {
        ZELT_RAISE("write_item: too long name (size: %d, start chars: %s)", static_cast<int>(name.size()),
                   name.substr(0, 20).c_str());
    }
    secret_bytes plaintext(name.begin(), name.end());
    plaintext.insert(plaintext.end(), data.begin(), data.end());
    const item_hdr header{.type = type,
                          .name_len = static_cast<std::uint16_t>(name.size()),
                          .data_len = length_of(data),
                          .nd_len = length_of(plaintext),
                          .enc_len = static_cast<std::uint32_t>(encrypted_size(plaintext.size()))};
    // The item goes at the present end of the file: with a size of 96 the offset is 0. A name of 2
    // bytes and data of 10 give an nd_len of 12 and an enc_len of 32, the IV and one padded block.
    const auto offset = static_cast<std::int32_t>(size() - file_hdr::stored_size);
    const std::int32_t data_offset = offset + data_block_distance;
    write_block(position_of(offset), offset, header.encode(), item_hdr::mac_size, "write_item_header: fs_fwrite error");
    write_block(position_of(data_offset), data_offset, plaintext, item_hdr::data_mac_size,
                "write_item_data: write error");

    ++m_header.items;
    m_header.item_bytes += header.item_size();
    // The counts stay in memory until the destructor writes them once. For a read-only file
    // nothing was written, so its header must not be marked.
    m_header_outdated = !m_read_only;
    ZELT_DETAIL("written %lu bytes, file size: %lu (offset: %lu, all item bytes written: %lu)",
                static_cast<unsigned long>(header.item_size()), static_cast<unsigned long>(size()),
                static_cast<unsigned long>(offset), static_cast<unsigned long>(m_header.item_bytes));
    return offset;
}

std::size_t sec_file::size() {
    const std::optional<std::size_t> known = m_file.size();
    if (!known) {
        ZELT_RAISE("open: fs_ftell error");
    }
    return *known;
}

bytes sec_file::read_at(std::size_t position, std::size_t count) {
    // A read-only file may have lost its handle to release_handle, so it is opened again on
    // demand.
    if (!m_null && !m_file.is_open()) {
        m_file.open(m_path, "rb");
    }
    bytes stored(count);
    // The result is cut to what was read, and is empty when the seek fails; the callers judge the
    // file by that length.
    stored.resize(m_file.seek(position) ? m_file.read(stored) : 0);
    return stored;
}

void sec_file::write_block(std::size_t position, std::int32_t offset, byte_view plaintext, std::size_t mac_size,
                           const char* failure) {
    bytes stored = crypto::enc(m_keys.encryption, plaintext);
    // The MAC covers the encrypted form, so readers can reject a block before decrypting it. Only
    // its first mac_size bytes are stored, 8 for an item header and 32 elsewhere.
    const crypto::digest mac = crypto::hmac_off_32(m_keys.mac, offset, stored);
    stored.insert(stored.end(), mac.data(), mac.data() + mac_size);
    if (m_read_only) {
        ZELT_NOTICE("Trying to write %u bytes in RO keystore\n%s", length_of(stored), hexd(stored).c_str());
    } else if (!m_file.seek(position) || !m_file.write(stored)) {
        ZELT_RAISE("%s", failure);
    }
}

}  // namespace zelt
