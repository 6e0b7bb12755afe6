/*
 * Exercises the key store on files in mounted volumes: reading items, choosing keys, stopping at
 * damage, adding the default root, following the security mode and restoring from a backup. A test
 * writes a fixture to the store's path, opens a storage on it and looks at the names, the items or
 * the captured log. The board's two keys, the security mode and the system store are global state,
 * so the order of setting them and opening a store matters. Keys have to be present before a file
 * sealed under them is opened.
 */
#include "libzelt/store/storage.h"

#include <functional>

#include "libzelt/config/secrets.h"
#include "libzelt/core/state.h"
#include "libzelt/crypto/key_area.h"
#include "libzelt/pki/pkey.h"
#include "libzelt/store/sec_file_format.h"
#include "libzelt/store/sec_file_keys.h"
#include "libzelt/store/secmod.h"
#include "libzelt/store/security_mode.h"
#include "libzelt/store/syskeystore.h"
#include "tests/unit/libzelt/support.h"
#include "tests/unit/support/mounted_volumes.h"

namespace zelt {
namespace {

using test::fixture;
using test::writeFile;
using testing::ElementsAre;

constexpr const char* path = storage::hardware_path;
constexpr const char* backup_path = "/flash1/hwkeys.kdb.backup";
// The order is that of the items in the fixtures, so an index here is also a position in the
// store. Certificate, private key and request share the name "device" at positions 0, 1 and 2, and
// only their type tells them apart.
const std::vector<std::string> all_names{"device", "device", "device", "k", "module", "granted", "foreign"};

struct KeyStore : testing::Test {
    static void give_board_its_keys() {
        premaster_key().set(test::fixtureKey("premaster"));
        master_secret().set(test::fixtureKey("master"));
    }

    // Replaces the file and opens it anew. Damage behind the file header shows as a shorter list,
    // while a file that no key fits throws.
    static std::vector<std::string> names_in(byte_view content) {
        writeFile(path, content);
        return storage(path, true).names();
    }

    test::MountedVolumes volumes;
    test::ZeltLog log;
};

TEST_F(KeyStore, GivesEveryKindOfItem) {
    writeFile(path, fixture("soft.kdb"));
    // Another spelling of the place that was just written: the items below can only be found if it
    // leads to the same file.
    storage store("/flash0/keystore.hw", true);
    const certificate device = store.get<certificate>(store.find("device", st_item_type::certificate));
    EXPECT_EQ(store.int_item<pkey>(store.find("device", st_item_type::private_key))->pubkey_fp(), device.key_fp);
    EXPECT_EQ(dynamic_cast<srequest&>(*store.get(2)).cn, "device");
    EXPECT_EQ(store.get(3)->as_string(), "<secret>");
    EXPECT_THAT(secmod(store.get(4)->as_bin()).texts, ElementsAre("first", "", "", "", "", "last"));
    EXPECT_EQ(store.policies().at(0)->holder, device.fp);
    EXPECT_EQ(store.filter(storage::roots).at(0)->short_name(), "foreign root");
    EXPECT_RAISES(store.get<certificate>(1), "type mismatch in keystore at 1");
    EXPECT_RAISES(store.int_item<certificate>(1), "wrong type at pos 1");
    // Seven items take the positions 0 to 6, so 7 is the first one outside.
    EXPECT_RAISES(store.get(7), "out of bounds (7)");
}

TEST_F(KeyStore, FindsSymmetricKeysByNameAndNumber) {
    writeFile(path, fixture("soft.kdb"));
    storage store(path, true);
    // One item can hold several keys of 32 bytes one after another, and the number after the colon
    // picks one. Without a number it is key 0, and k:1 starts at byte 32; the bytes in the fixture
    // count upwards, so the first byte tells which key came back.
    EXPECT_EQ(store.get_symkey("k").front(), 0);
    EXPECT_EQ(store.get_symkey("k:1").front(), 32);
    EXPECT_TRUE(std::ranges::equal(store.get_symkey(""), secrets::default_key));
    // The same address twice: the second call returns the key that the first one made, not a new
    // one.
    EXPECT_EQ(store.get_symkey("generate").data(), store.get_symkey("generate").data());
    // k:2 lies behind the last key. The number 134217728 is 2^27, and times 32 that is 2^32, which
    // becomes 0 in 32 bits, so without a range check it would pass for key 0.
    for (const char* identifier : {"k:2", "k:x", "k:", "k:-1", "k:134217728"}) {
        EXPECT_RAISES(store.get_symkey(identifier), "invalid key identifier");
    }
    // An absent name and a present item of another type give different errors.
    EXPECT_RAISES(store.get_symkey("none:0"), "enckey 'none' is not present");
    EXPECT_RAISES(store.get_symkey("granted"), "get_blob: type mismatch");
}

TEST_F(KeyStore, OpensWithTheKeysThatWroteIt) {
    EXPECT_EQ(names_in(fixture("wide_offsets.kdb")), all_names);
    EXPECT_EQ(names_in(fixture("zero.kdb")), all_names);
    // Must run before the board gets its keys, since the same file opens two lines further down.
    EXPECT_RAISES(names_in(fixture("hwkeys.kdb")), "wrong key, or file corrupted");
    give_board_its_keys();
    EXPECT_EQ(names_in(fixture("hwkeys.kdb")), all_names);
    // Same bytes and same keys, but another file name: the name has a part in whether a file
    // opens.
    writeFile("/flash0/renamed.kdb", fixture("hwkeys.kdb"));
    EXPECT_RAISES(storage("/flash0/renamed.kdb", true), "wrong key");
}

TEST_F(KeyStore, KeepsTheItemsBeforeADamagedOne) {
    const bytes genuine = fixture("soft.kdb");
    std::size_t kept = 0;
    // Starts behind the file header, because damage there concerns the whole file. The step of 47
    // bytes samples every item without visiting each byte.
    for (std::size_t place = file_hdr::stored_size; place < genuine.size(); place += 47) {
        bytes damaged = genuine;
        damaged[place] ^= 1;
        const std::size_t count = names_in(damaged).size();
        // As the damage moves on, the number of readable items may stay or grow by one, but never
        // fall or jump.
        EXPECT_TRUE(count == kept || count == kept + 1) << place;
        // Cutting the file at a place has to leave the same items as a changed bit there.
        EXPECT_EQ(names_in(byte_view(genuine).first(place)).size(), count) << place;
        kept = count;
    }
    // The last places visited lie in the last item, so all the items but that one are kept.
    EXPECT_EQ(kept, all_names.size() - 1);
    // The second copy of a certificate stops the reading just as damage does, and the first copy
    // stays.
    EXPECT_THAT(names_in(fixture("twice.kdb")), ElementsAre("device"));
    EXPECT_THAT(*log.text, testing::ContainsRegex("Keystore init error: .*Duplicate certificate fp"));
}

// The lengths in an item's header are authentic only as far as its writer was honest: anybody can seal a file under the
// zero pair. A header whose lengths do not fit what follows stops the reading there, with its reason, and the items
// before it stay.
TEST_F(KeyStore, RefusesAnItemWhoseStoredLengthsDoNotFitAndKeepsTheOnesBefore) {
    const bytes genuine = fixture("zero.kdb");
    const secret_key zero;
    // Offsets count from the end of the file header. The zero pair makes it possible to open a
    // header here, and to seal it again below.
    const auto header_at = [&](const bytes& file, std::uint32_t offset) {
        const byte_view block = byte_view(file).subspan(file_hdr::stored_size + offset, encrypted_size(item_hdr::size));
        return item_hdr::decode(crypto::dec(zero, block));
    };
    std::vector<std::uint32_t> offsets{0};
    // Each header tells the size of its whole item, so the next offset is known only after the
    // header before it was decoded.
    for (std::size_t item = 1; item < all_names.size(); ++item) {
        offsets.push_back(offsets.back() + header_at(genuine, offsets.back()).item_size());
    }
    // Gives a copy of the file in which one item's header is changed and authentic again. The
    // authentication code covers the encrypted block together with the item's offset, so it has to
    // be computed after the encryption. The inner copy returns the place behind the block, which
    // is where the code goes. Nothing else moves, so the offsets of the other items still hold.
    const auto sealed = [&](std::size_t item, const std::function<void(item_hdr&)>& change) {
        item_hdr header = header_at(genuine, offsets[item]);
        change(header);
        const bytes block = crypto::enc(zero, header.encode());
        const crypto::digest mac = crypto::hmac_off_32(zero, static_cast<std::int32_t>(offsets[item]), block);
        bytes file = genuine;
        const auto at = file.begin() + static_cast<std::ptrdiff_t>(file_hdr::stored_size + offsets[item]);
        std::copy(mac.begin(), mac.begin() + item_hdr::mac_size, std::copy(block.begin(), block.end(), at));
        return file;
    };
    // The three stages at which a length can fail, in the order in which the reader meets them:
    // limits in the header, reading the block, and authenticating it.
    const char* const malformed = "read_item_header: malformed item header";
    const char* const unreadable = "read_item_data: failed to read block";
    const char* const unauthentic = "read_item_data: secstor corrupted: HMAC block check failed";
    struct Case {
        const char* what;
        std::size_t item;
        std::function<void(item_hdr&)> change;
        const char* failure;
    };
    // max_whole_file_size still passes the header check and fails on reading; one more is
    // malformed. Sixteen bytes more reach into the next item when there is one, where the block
    // can be read but does not authenticate; in the last item they pass the end of the file.
    const Case cases[] = {
        {"no data block", 1, [](item_hdr& h) { h.enc_len = 0; }, unauthentic},
        {"the most that a file may hold", 1, [](item_hdr& h) { h.enc_len = max_whole_file_size; }, unreadable},
        {"one byte more", 1, [](item_hdr& h) { h.enc_len = max_whole_file_size + 1; }, malformed},
        {"huge", 1, [](item_hdr& h) { h.enc_len = 0xFFFFFFFF; }, malformed},
        {"into the next item", 1, [](item_hdr& h) { h.enc_len += 16; }, unauthentic},
        {"past the end of the file", all_names.size() - 1, [](item_hdr& h) { h.enc_len += 16; }, unreadable},
        {"a plaintext longer than the block", 1, [](item_hdr& h) { h.nd_len = 0xFFFFFFFF; },
         "read_item_data: failed to read data"},
        {"a name longer than name and data", 1, [](item_hdr& h) { h.name_len = 0xFFFF; }, malformed},
    };
    // The control: a header sealed again without a change must read as before, or the failures
    // below could come from the sealing itself.
    ASSERT_EQ(names_in(sealed(1, [](item_hdr&) {})), all_names);
    for (const Case& each : cases) {
        const bytes file = sealed(each.item, each.change);
        // Empties the log so that the reason found below belongs to this case.
        log.text->clear();
        const std::vector<std::string> kept(all_names.begin(),
                                            all_names.begin() + static_cast<std::ptrdiff_t>(each.item));
        EXPECT_EQ(names_in(file), kept) << each.what;
        EXPECT_THAT(*log.text, testing::ContainsRegex(std::string("Keystore init error: .*sec_file::") + each.failure))
            << each.what;
        // Opening a damaged file must leave its bytes alone, neither repairing it nor cutting it
        // off.
        EXPECT_EQ(test::readFile(path), std::string(file.begin(), file.end())) << each.what;
    }
}

TEST_F(KeyStore, SaysWhichPartOfAnItemIsGoneWhenItsFileIsCutAfterReading) {
    const bytes genuine = fixture("soft.kdb");
    // The first length keeps the file header alone; the second also keeps the header of item 0 but
    // not its data.
    const std::pair<std::size_t, const char*> cases[] = {
        {file_hdr::stored_size, "read_data: read_item_header error"},
        {file_hdr::stored_size + item_hdr::stored_size, "read_data: read_item_data error"},
    };
    for (const auto& [kept, failure] : cases) {
        writeFile(path, genuine);
        storage store(path, true);
        // The file shrinks under an open store. Opening has already listed the item, and get goes
        // back to the file for its content.
        writeFile(path, byte_view(genuine).first(kept));
        EXPECT_RAISES(store.get(0), failure);
    }
}

TEST_F(KeyStore, CreatesAFileAndKeepsTheDefaultRootInIt) {
    give_board_its_keys();
    // The temporary store is gone at the end of this statement, so the one opened next can know
    // the root only from the file.
    const certificate root = storage(path, false).add_default_root_ca();
    storage reopened(path, true);
    EXPECT_THAT(reopened.names(), ElementsAre("root-ca"));
    EXPECT_TRUE(reopened.has_root(root.fp));
    EXPECT_THAT(*log.text, testing::HasSubstr("read_file_hdr: ver: 3, items: 1"));
    // Without the master secret the new file no longer opens, which shows that it was sealed under
    // the board's keys.
    master_secret().erase();
    EXPECT_RAISES(storage(path, true), "wrong key");
}

TEST_F(KeyStore, ServesTheDefaultRootFromMemoryWhereItCannotWrite) {
    const fingerprint root = fingerprint::of(secrets::root_certificate);
    EXPECT_EQ(storage("null", false).get<certificate>(0).fp, root);
    // No file exists here: the store still offers the default root and does not create one.
    EXPECT_TRUE(storage(path, true).has_root(root));
    EXPECT_FALSE(exists(path));

    writeFile(path, fixture("soft.kdb"));
    storage store(path, true);
    store.add_default_root_ca();
    EXPECT_TRUE(store.has_root(root));
    EXPECT_EQ(readfile(path), fixture("soft.kdb"));
    // Setting the store to null leaves the default root alone in view. Turning that off brings
    // back the items of the file, without the root that was added in memory before.
    store.set_null(true);
    EXPECT_THAT(store.names(), ElementsAre("root-ca"));
    store.set_null(false);
    EXPECT_EQ(store.names(), all_names);
}

// Whoever has read the image knows the soft pair, and everybody the zero pair.
TEST_F(KeyStore, TakesRootsAndPoliciesOnlyFromAFileUnderTheBoardsKeysInTheEnforcedMode) {
    give_board_its_keys();
    security_mode = security_mode_t::enforced;
    // Compared with all_names, the policy "granted" and the root "foreign" are left out, and the
    // default root takes their place.
    const std::vector<std::string> untrusted{"device", "device", "device", "k", "module", "root-ca"};
    for (const auto& [file, names] :
         {std::pair{"zero.kdb", untrusted}, {"soft.kdb", untrusted}, {"hwkeys.kdb", all_names}}) {
        writeFile(path, fixture(file));
        open_syskeystore();
        EXPECT_EQ(syskeystore().names(), names) << file;
    }
    // In the hardware mode the same soft file gives all its items, policy and root included.
    security_mode = security_mode_t::hardware;
    EXPECT_EQ(names_in(fixture("soft.kdb")), all_names);
}

// The started firmware finds the keys in memory: leaving the enforced mode wipes them, and no other change does.
TEST_F(KeyStore, OnlyLeavingTheEnforcedModeWipesTheKeyArea) {
    using enum security_mode_t;
    struct Case {
        security_mode_t from;
        security_mode_t to;
        bool kept;
    };
    for (const Case& row :
         {Case{enforced, hardware, false}, Case{enforced, software, false}, Case{hardware, enforced, true},
          Case{software, hardware, true}, Case{enforced, enforced, true}}) {
        // The row before may have wiped the keys, so each row starts by setting them again.
        give_board_its_keys();
        // Assigned directly, because set_security_mode is what is being tested and could wipe the
        // keys already here.
        security_mode = row.from;
        set_security_mode(row.to);
        EXPECT_EQ(security_mode, row.to);
        EXPECT_EQ(master_secret().present(), row.kept) << static_cast<int>(row.from) << static_cast<int>(row.to);
        EXPECT_EQ(premaster_key().present(), row.kept) << static_cast<int>(row.from) << static_cast<int>(row.to);
    }
}

TEST_F(KeyStore, FallsBackByModeWhenTheSystemStoreIsNotAuthentic) {
    EXPECT_RAISES(syskeystore(), "Cannot use syskeystore yet!");
    writeFile(storage::hardware_path, bytes(200));
    writeFile(storage::software_path, bytes(200));

    security_mode = security_mode_t::enforced;
    // In the enforced mode a broken file does not lower the mode; the store then offers nothing
    // but the default root.
    open_syskeystore();
    EXPECT_TRUE(is_enforced());
    EXPECT_THAT(syskeystore().names(), ElementsAre("root-ca"));

    security_mode = security_mode_t::hardware;
    // In the hardware mode the same situation ends in the software mode. The broken hardware file
    // stays in place, while the broken software file is removed.
    open_syskeystore();
    EXPECT_EQ(security_mode, security_mode_t::software);
    EXPECT_TRUE(exists(storage::hardware_path));
    EXPECT_FALSE(exists(storage::software_path));
}

TEST_F(KeyStore, IsRestoredOnlyFromASoundBackupThatIsNotOlder) {
    give_board_its_keys();
    storage store(path, true);
    ASSERT_EQ(store.filter(storage::roots).size(), 1U);
    // Opening did not create the store's folder, and the restoring needs it to write the file.
    mkdir_for_path(path);
    EXPECT_FALSE(store.restore_from_backup());
    writeFile(backup_path, bytes(200));
    EXPECT_FALSE(store.restore_from_backup());

    writeFile(backup_path, fixture("hwkeys.kdb"));
    EXPECT_TRUE(store.restore_from_backup());
    EXPECT_EQ(store.names(), all_names);
    EXPECT_EQ(store.int_item<certificate>(0)->short_name(), "device");
    // The same backup is accepted a second time, so one of equal age counts as not older.
    EXPECT_TRUE(store.restore_from_backup());

    writeFile(backup_path, fixture("twice.kdb"));
    EXPECT_FALSE(store.restore_from_backup());
    // A refused backup leaves the store as it was, with the keys of the last good one.
    EXPECT_EQ(store.get_symkey("k:1").front(), 32);
}

TEST_F(KeyStore, SaysWhyItRestoresNoBackup) {
    give_board_its_keys();
    const bytes sound = fixture("hwkeys.kdb");
    bytes forged = sound;
    // Changes the last byte of the file header, so that the backup as a whole cannot be opened.
    forged.at(file_hdr::stored_size - 1) ^= 1;
    bytes grown = sound;
    grown.resize(sound.size() + 100);
    const std::string none = "There is no backup '/flash1/hwkeys.kdb.backup'";
    const std::string unopened = "The backup file '/flash1/hwkeys.kdb.backup' cannot be opened, don't use it (";
    // An empty optional means that the file does not exist. In the last row the store is the sound
    // file with 100 bytes more: the backup opens but is not used, so the message about an unopened
    // one must not appear.
    const struct {
        std::optional<bytes> store;
        std::optional<bytes> backup;
        std::vector<std::string> lines;
    } cases[] = {
        {std::nullopt, std::nullopt, {"Backup file '/flash1/hwkeys.kdb.backup' doesn't exist", none}},
        {std::nullopt, forged, {unopened, none}},
        {grown, sound, {none}},
    };
    for (const auto& [content, backup, lines] : cases) {
        // Both files are left over from the row before, and a row may need either of them to be
        // absent.
        std::remove(backup_path);
        std::remove(path);
        if (content) {
            writeFile(path, *content);
        }
        if (backup) {
            writeFile(backup_path, *backup);
        }
        storage store(path, true);
        // Cleared after the opening, so that only what the restoring logs is compared.
        log.text->clear();
        EXPECT_FALSE(store.restore_from_backup());
        EXPECT_THAT(*log.text, testing::HasSubstr("/flash0/keystore/hwkeys.kdb -> /flash1/hwkeys.kdb.backup"));
        for (const std::string& line : lines) {
            EXPECT_THAT(*log.text, testing::HasSubstr(line));
        }
        EXPECT_EQ(log.text->find(unopened) != std::string::npos, backup == forged);
    }
}

TEST_F(KeyStore, IsMarkedRestoringWhileItsFileIsReplaced) {
    give_board_its_keys();
    mkdir_for_path(path);
    writeFile(backup_path, fixture("hwkeys.kdb"));
    storage store(path, true);
    // The log callback captures nothing, so it gets the store through this context and notes its
    // state at every message.
    struct Seen {
        storage* store;
        std::vector<bool> restoring;
    };
    const auto seen = std::make_shared<Seen>(Seen{&store, {}});
    zelt_log_context = seen;
    zelt_log_callback = [](std::shared_ptr<void> context, std::uint8_t, const char*) {
        auto& watcher = *static_cast<Seen*>(context.get());
        watcher.restoring.push_back(watcher.store->restoring());
    };
    EXPECT_TRUE(store.restore_from_backup());
    EXPECT_THAT(seen->restoring, testing::Each(true));
    // Each(true) also holds for an empty list, so at least one message has to have been seen.
    EXPECT_FALSE(seen->restoring.empty());
    EXPECT_FALSE(store.restoring());
    // The context points to the local store, so the callback has to be off before the store is
    // destroyed.
    zelt_log_callback = nullptr;
}

}  // namespace
}  // namespace zelt
