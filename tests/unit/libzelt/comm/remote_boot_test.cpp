// The exchange by itself, with unsigned releases and one signed release. TLS has its tests on the virtual board.
#include "libzelt/comm/remote_boot.h"

#include <gmock/gmock.h>

#include "libzelt/comm/boot_messages_generated.h"
#include "libzelt/core/flatbuffer.h"
#include "libzelt/core/state.h"
#include "libzelt/core/text.h"
#include "soc/register.h"
#include "tests/support/recorded_server.h"
#include "tests/unit/libzelt/support.h"

namespace zelt {
namespace {

using flatbuffers::FlatBufferBuilder;
using testing::HasSubstr;

// From sha256sum.
constexpr const char* hash_of_abcd = "SHA256-iNQmb9TmM40TuEX88olXnSCciXgjuSF9o+Fhk28DFYk=";
// The manifest below uses it as the hash that a component with the contents "abcd" fails to match.
constexpr const char* hash_of_nothing = "SHA256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";

// Frames a message as the server does: the size of the buffer in four bytes, high byte first, and
// then the buffer, so 40 bytes are preceded by 00 00 00 28. The kind is a bare number so that a
// test can pair it with a body that does not belong to it, or with none. The body is built before
// the message around it, as FlatBuffers requires of nested tables.
std::string message(std::uint8_t kind, const std::function<flatbuffers::Offset<void>(FlatBufferBuilder&)>& body) {
    FlatBufferBuilder builder;
    builder.Finish(Createboot_message(builder, static_cast<boot_body>(kind), body ? body(builder) : 0));
    std::array<std::uint8_t, 4> length{};
    cc::storeBe<std::uint32_t>(length, builder.GetSize());
    return std::string(cc::asText(length)).append(cc::asText({builder.GetBufferPointer(), builder.GetSize()}));
}

// The contents follow the message directly, with no length of their own, so the receiver depends
// on the announced size. A test can announce another size than it sends: 400 with the contents
// "ab" makes the receiver wait for bytes that do not come. A null name leaves the field out of the
// message.
std::string file_of(const char* name, const std::string& contents, std::optional<std::int64_t> size = {}) {
    const auto announced = size.value_or(contents.size());
    return message(3, [&](auto& builder) { return Createboot_fileDirect(builder, name, announced).Union(); }) +
           contents;
}

// Kind 5 is the real quit. Another kind sends the same body under a number that does not fit it.
std::string quit(bool respond = true, std::uint8_t kind = 5) {
    return message(kind, [&](auto& builder) { return Createboot_quit(builder, respond).Union(); });
}

// A component's name tells what is special about it: "bad-p" and "bad-e" have one wrong hash each,
// "notes" has a type that a network boot does not load, and "zero" is a binary at address 0. All
// are four bytes long, so "abcd" matches wherever the hashes are right. The order of the entries
// counts, as it decides which binary is entered.
std::string manifest_file() {
    const auto entry = [](const char* name, const char* type, int address, const char* phash, const char* ehash) {
        return fmt(R"({"name":"%s","type":"%s","address":%d,"size":4,"compression":"none","phash":"%s","ehash":"%s"})",
                   name, type, address, phash, ehash);
    };
    return file_of("/flash0/META/Ostrel.mf", R"({"version":"1","components":[)" +
                                                 entry("a", "bin", 0x100000, hash_of_abcd, hash_of_abcd) + "," +
                                                 entry("b", "bin", 0x200000, hash_of_abcd, hash_of_abcd) + "," +
                                                 entry("bad-p", "bin", 0x300000, hash_of_nothing, hash_of_abcd) + "," +
                                                 entry("bad-e", "bin", 0x300000, hash_of_abcd, hash_of_nothing) + "," +
                                                 entry("logic", "bit", 0, hash_of_abcd, hash_of_abcd) + "," +
                                                 entry("notes", "data", 0, hash_of_abcd, hash_of_abcd) + "," +
                                                 entry("zero", "bin", 0, hash_of_abcd, hash_of_abcd) + "]}");
}

// One whole boot, run by the constructor. The script holds all that the server will send, prepared
// in advance, so nothing in it can react to a reply. The outcome is kept as text: "true" or
// "false" as returned, or the message of the error that ended the exchange, so that a test
// compares one string in all three cases.
struct exchange {
    explicit exchange(const std::string& script, bitstream_callback configure = nullptr) {
        storage store("null", false);
        test::RecordedServer server(cc::asBytes(script));
        try {
            result = remote_boot(store, server, &entry, configure) ? "true" : "false";
        } catch (const error& failure) {
            result = failure.what();
        }
        // The client speaks first, with this greeting. It is no boot_reply, so the loop below
        // starts behind it.
        EXPECT_EQ(cc::asText(server.received.at(0)), "BOOTING");
        for (const bytes& frame : std::span(server.received).subspan(1)) {
            const auto* const reply = flatbuffer::verified_root<boot_reply>(frame);
            replies.push_back(fmt("%d %s %s", reply->status(), reply->result()->c_str(), reply->text()->c_str()));
        }
    }

    std::string result;
    std::vector<std::string> replies;
    // Starts as a pointer that is neither null nor an address from a manifest. A test that finds
    // null afterwards thus knows that remote_boot() cleared it, and did not merely leave it alone.
    // The initialiser runs before the constructor's body, although the member stands below it.
    void* entry = this;
};

// The signed release of make_fixtures.py, as `tovractl serve` sends it.
std::string signed_file(const std::string& name) {
    return file_of(("/" + name).c_str(), std::string(cc::asText(test::fixture("several/" + name))));
}

// The manifest and the files that vouch for it go first, because the first component already needs
// the verdict on them. An empty name omits nothing and gives the whole release.
std::string signed_release_without(const std::string& omitted) {
    std::string script;
    for (const std::string name : {"META/Ostrel.mf", "META/Ostrel.sig", "META/Ostrel.crt", "META/Ostrel.cpol",
                                   "logic.tbit", "first.bin", "second.bin"}) {
        script += name == omitted ? "" : signed_file(name);
    }
    return script;
}

// As on flash, the manifest's last flat binary is the entry, whichever the server sends last.
TEST(RemoteBoot, LoadsComponentsInAnyOrderAndEntersTheManifestsLastBinary) {
    // Static, so that the callback can set it without capturing anything.
    static std::uint32_t configured = 0;
    // "/b" is sent before "/a", yet has to be the entry. "/a" is announced with 0x700000004 bytes,
    // whose low 32 bits are 4, and is loaded with its four.
    const exchange boot(manifest_file() + file_of("/flash0/META/Ostrel.key", "dropped") + file_of("/b", "abcd") +
                            file_of("/a", "abcd", 0x700000004) + file_of("/logic", "abcd") + quit(),
                        [](std::uint32_t* words, std::uint32_t) { return configured = *words, true; });
    EXPECT_EQ(boot.result, "true");
    EXPECT_THAT(boot.replies, testing::ElementsAre("0 ok ", "0 ok ", "0 ok ok", "0 ok ok", "0 ok ok", "0 ok Quit OK"));
    // The address of "b". The later binaries of the manifest were not sent, so they do not count.
    EXPECT_EQ(boot.entry, reinterpret_cast<void*>(0x200000));
    EXPECT_EQ(cc::asText(cc::bytesAt(soc::pointerAt(0x200000), 4)), "abcd");
    // The bytes 61 62 63 64 of "abcd" read as one little-endian word.
    EXPECT_EQ(configured, 0x64636261U);
}

TEST(RemoteBoot, AFailedCommandGetsItsReasonAndTakesBackTheEntry) {
    // Each command is the first to fail after a manifest and a good binary. Where the reason is
    // empty, only the start of the reply is checked. In the case with 400 announced bytes, the
    // quit behind "ab" is taken for contents, and then the script ends.
    const std::pair<std::string, const char*> cases[] = {
        {file_of("/bad-p", "abcd"), "Load of '/bad-p' failed, hash mismatch"},
        {file_of("/bad-e", "abcd"), "hash mismatch on 'bad-e'"},
        {file_of("/b", "abcde"), "hash mismatch on 'b'"},
        {file_of("/b", "abc"), ""},
        {file_of("/b", "ab", 400), "hung up"},
        {file_of("/logic", "abcd"), "not configured"},
        {file_of("/notes", "abcd"), "Only flat binaries and bitstreams supported in network boot"},
        {file_of("/flash0/META/Other.sig", "x"), "Manifest 'Ostrel.mf' does not contain file 'flash0/META/Other.sig'"},
        {file_of("", "x"), "does not contain file ''"},
        {file_of(nullptr, "x"), "without a name"},
        {file_of("/flash0/META/Ostrel.crt", "", 0xFFFFFFFF), "the limit is"},
        {file_of("/META/Second.mf", "{"), ""},
        {quit(true, 1), "Invalid command"},
        {message(0, nullptr), "Invalid command"},
    };
    for (const auto& [command, reason] : cases) {
        const exchange boot(manifest_file() + file_of("/a", "abcd") + command + quit(),
                            [](std::uint32_t*, std::uint32_t) { return false; });
        // One reply each for the manifest, for "/a" and for the failed command. The quit behind
        // them gets none, so the exchange ended at the failure.
        ASSERT_EQ(boot.replies.size(), 3U) << reason;
        EXPECT_THAT(boot.replies.back(), testing::AllOf(testing::StartsWith("-1 ERROR "), HasSubstr(reason)));
        EXPECT_EQ(boot.result, "false");
        // "/a" had been loaded and could have been started at 0x100000; the failure has to take
        // that back.
        EXPECT_EQ(boot.entry, nullptr);
    }
}

// Nothing would start: the quit is refused, with its reason, whether or not it asks for an answer. (In the enforced
// mode an unsigned manifest is refused before that.)
TEST(RemoteBoot, AQuitWithNoFirmwareAtAnAddressIsRefused) {
    // From nothing at all to nearly enough: a manifest alone, a bitstream, which is no firmware,
    // and a binary at address 0, which does not count as something to start.
    const std::pair<security_mode_t, std::string> loaded_before_the_quit[] = {
        {security_mode_t::hardware, ""},
        {security_mode_t::enforced, ""},
        {security_mode_t::hardware, manifest_file()},
        {security_mode_t::hardware, manifest_file() + file_of("/logic", "abcd")},
        {security_mode_t::hardware, manifest_file() + file_of("/zero", "abcd")},
    };
    for (const auto& [mode, loaded] : loaded_before_the_quit) {
        security_mode = mode;
        for (const bool respond : {true, false}) {
            const exchange boot(loaded + quit(respond), [](std::uint32_t*, std::uint32_t) { return true; });
            EXPECT_EQ(boot.result, "false");
            ASSERT_FALSE(boot.replies.empty());
            EXPECT_THAT(boot.replies.back(),
                        testing::AllOf(testing::StartsWith("-1 ERROR "), HasSubstr("no firmware to start")));
            EXPECT_EQ(boot.entry, nullptr);
        }
    }
    // The mode is global and would otherwise carry over into the tests that follow.
    security_mode = security_mode_t::hardware;
}

TEST(RemoteBoot, SomeExchangesEndWithoutAReply) {
    // A quit that asks for no answer still starts the firmware; only its reply is missing.
    const exchange unanswered(manifest_file() + file_of("/a", "abcd") + quit(false));
    EXPECT_EQ(unanswered.result, "true");
    EXPECT_THAT(unanswered.replies, testing::ElementsAre("0 ok ", "0 ok ok"));
    EXPECT_EQ(unanswered.entry, reinterpret_cast<void*>(0x100000));

    // In order: a file with no manifest before it and no quit after it, a quit's body under a
    // wrong kind, a quit without a body, a length of 0, and a length of 4,294,967,295. The last
    // has to be refused by the number alone, before anything is read or reserved for it.
    const std::pair<std::string, const char*> cases[] = {
        {file_of("/a", "abcd"), "false"},         {quit(true, 6), "Broken message"},
        {message(5, nullptr), "Broken message"},  {std::string(4, '\0'), "Broken message"},
        {std::string(4, '\xFF'), "the limit is"},
    };
    for (const auto& [script, result] : cases) {
        const exchange boot(script);
        EXPECT_THAT(boot.result, HasSubstr(result));
        EXPECT_THAT(boot.replies, testing::IsEmpty());
        EXPECT_EQ(boot.entry, nullptr);
    }
}

TEST(RemoteBoot, StartsInTheEnforcedModeOnlyTheWholeOfOneSignedRelease) {
    static unsigned configured = 0;
    const bitstream_callback configure = [](std::uint32_t*, std::uint32_t) { return ++configured, true; };
    // Sets the mode and the count afresh for each boot. The mode stays set afterwards; the last
    // call in this test asks for hardware, which is what the other tests start from.
    const auto boot_in = [&](security_mode_t mode, const std::string& script) {
        security_mode = mode;
        configured = 0;
        return exchange(script, configure);
    };

    const exchange whole = boot_in(security_mode_t::enforced, signed_release_without("") + quit());
    EXPECT_EQ(whole.result, "true");
    EXPECT_EQ(whole.entry, reinterpret_cast<void*>(0x200000));
    EXPECT_EQ(configured, 1U);

    // A missing component can only be noticed at the quit, when nothing more will come. A second
    // manifest is refused even after a complete release, since it would change what the components
    // were checked against.
    const std::pair<std::string, const char*> refused[] = {
        {signed_release_without("logic.tbit") + quit(), "incomplete: 'logic.tbit' was not sent"},
        {signed_release_without("first.bin") + quit(), "incomplete: 'first.bin' was not sent"},
        {signed_release_without("") + signed_file("META/Ostrel.mf") + quit(), "'Ostrel.mf' cannot follow"},
    };
    for (const auto& [script, reason] : refused) {
        const exchange boot = boot_in(security_mode_t::enforced, script);
        EXPECT_EQ(boot.result, "false") << reason;
        EXPECT_THAT(boot.replies.back(), testing::AllOf(testing::StartsWith("-1 ERROR "), HasSubstr(reason)));
        EXPECT_EQ(boot.entry, nullptr);
    }

    // The first component asks for the verdict on the manifest: none that fails it reaches the memory or the logic.
    const std::pair<std::string, const char*> unverified[] = {
        {signed_release_without("META/Ostrel.sig") + quit(), "do not allow remote booting"},
        {signed_release_without("META/Ostrel.crt") + quit(), "do not allow remote booting"},
        {signed_release_without("META/Ostrel.cpol") + quit(), "Boot authorization failed"},
        {manifest_file() + file_of("/logic", "abcd") + file_of("/a", "abcd") + quit(), "do not allow remote booting"},
    };
    for (const auto& [script, reason] : unverified) {
        const exchange boot = boot_in(security_mode_t::enforced, script);
        EXPECT_EQ(boot.result, "false") << reason;
        EXPECT_THAT(boot.replies.back(), testing::AllOf(testing::StartsWith("-1 ERROR "), HasSubstr(reason)));
        EXPECT_EQ(boot.entry, nullptr);
        // The bitstream is the first component in these scripts, so a verdict that came too late
        // would show here as a configured logic.
        EXPECT_EQ(configured, 0U) << reason;
    }

    // Outside the enforced mode the server could as well send a manifest of its own.
    const exchange partial = boot_in(security_mode_t::hardware, signed_release_without("logic.tbit") + quit());
    // The same gap that is refused in the enforced mode: the bitstream is missing, so the callback
    // is not called, and the firmware starts all the same.
    EXPECT_EQ(partial.result, "true");
    EXPECT_EQ(partial.entry, reinterpret_cast<void*>(0x200000));
    EXPECT_EQ(configured, 0U);
}

}  // namespace
}  // namespace zelt
