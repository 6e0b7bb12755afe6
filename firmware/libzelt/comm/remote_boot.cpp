/*
 * Greets a boot server and then obeys its commands one at a time, until it quits or one fails.
 * Each command is a frame with a FlatBuffers message, and a file command is followed by the file's
 * raw bytes, which the release receiver reads before the reply goes out. An error while a command
 * is carried out is reported to the server and ends the loop. An error while the command itself is
 * read goes to the caller as an exception. The entry address is handed out only after a successful
 * quit.
 */
#include "libzelt/comm/remote_boot.h"

#include "libzelt/comm/boot_messages_generated.h"
#include "libzelt/comm/release_receiver.h"
#include "libzelt/comm/tls_comm.h"
#include "libzelt/core/error.h"
#include "libzelt/core/flatbuffer.h"

namespace zelt {
namespace {

enum class outcome { go_on, succeeded, failed };

// The generated verifier lets unknown kinds and a missing body pass.
const boot_message* verify_boot_message(const bytes& buffer) {
    const auto* const message = flatbuffer::verified_root<boot_message>(buffer);
    if (message == nullptr || message->body_type() > boot_body::MAX) {
        return nullptr;
    }
    // A message of kind NONE passes here and is refused by serve, so the server gets a reply to
    // it. A null result raises without one.
    return message->body_type() == boot_body::NONE || message->body() != nullptr ? message : nullptr;
}

void reply(framed_connection& server, std::int8_t status, const char* text) {
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(Createboot_replyDirect(builder, status, status == 0 ? "ok" : "ERROR", text));
    server.send({builder.GetBufferPointer(), builder.GetSize()});
}

// The low byte of many of the TLS library's codes is 0, which the server would take for success.
std::int8_t status_of(const error& failure) {
    // For example, -0x6800 has the low byte 0 and is sent as -1, while -0x0050 fits and is sent as
    // -80.
    const auto status = static_cast<std::int8_t>(failure.code);
    return status != 0 ? status : std::int8_t{-1};
}

// An empty text still makes a reply with status 0; only a null one suppresses it.
struct answer {
    outcome next;
    const char* text;  ///< Null for no reply.
};

answer serve_quit(const boot_quit& quit, const release_receiver& release) {
    ZELT_DETAIL("Quit config server");
    // Both checks raise instead of answering, so the server hears of an unusable release even if
    // its quit asked for no response.
    release.finish();
    // A release without a flat binary at an address, or at 0, would be answered as started and then not be.
    if (release.entry() == nullptr) {
        ZELT_RAISE("Release has no firmware to start");
    }
    if (!quit.respond()) {
        ZELT_DETAIL("Don't send response to quit");
    }
    return {outcome::succeeded, quit.respond() ? "Quit OK" : nullptr};
}

answer serve_file(const boot_file& file, release_receiver& release) {
    // The verifier accepts a table whose name field is absent.
    if (file.name() == nullptr) {
        ZELT_RAISE("File command without a name");
    }
    switch (release.receive(file.name()->str(), static_cast<std::uint32_t>(file.size()))) {
        case release_receiver::result::kept: return {outcome::go_on, ""};
        case release_receiver::result::loaded: return {outcome::go_on, "ok"};
        // Ends the session without a reply. The file's bytes are still on the connection, where
        // the next command would be expected.
        case release_receiver::result::no_manifest: break;
    }
    ZELT_DETAIL("ERROR: Expected to get manifest first, quit");
    return {outcome::failed, nullptr};
}

answer serve(const boot_message& message, release_receiver& release) {
    if (const auto* const quit = message.body_as_boot_quit()) {
        return serve_quit(*quit, release);
    }
    if (const auto* const file = message.body_as_boot_file()) {
        return serve_file(*file, release);
    }
    ZELT_RAISE("Invalid command");
}

outcome serve_next_command(framed_connection& server, release_receiver& release) {
    // `message` points into this buffer, which therefore has to live until the command has been
    // served.
    const bytes buffer = receive_whole(server, server.receive_len());
    const boot_message* const message = verify_boot_message(buffer);
    if (message == nullptr) {
        ZELT_RAISE("Broken message");
    }
    answer served{};
    // Covers the command alone. The reply in the handler may itself raise, which then reaches the
    // caller.
    try {
        served = serve(*message, release);
    } catch (const error& failure) {
        ZELT_NOTICE("ERROR: %s (%d)", failure.what(), static_cast<int>(failure.code));
        reply(server, status_of(failure), failure.what());
        // No further command is read, because a refused file may have left unread bytes on the
        // connection.
        return outcome::failed;
    }
    if (served.text != nullptr) {
        reply(server, 0, served.text);
    }
    return served.next;
}

}  // namespace

bool remote_boot(storage& store, const char* host, int port, void** entry, bitstream_callback configure) {
    *entry = nullptr;
    // `*entry` is cleared before this, so it is null even when the connection cannot be made. The
    // transport lives until the exchange is over, and its destructor disconnects.
    tls_comm server(store);
    server.connect(host, port, nullptr);
    return remote_boot(store, server, entry, configure);
}

bool remote_boot(storage& store, framed_connection& server, void** entry, bitstream_callback configure) {
    *entry = nullptr;
    server.send(cc::asBytes("BOOTING"));

    release_receiver release(store, server, configure);
    outcome state = outcome::go_on;
    while (state == outcome::go_on) {
        state = serve_next_command(server, release);
    }
    ZELT_DETAIL("Remote boot finished");
    if (state == outcome::succeeded) {
        *entry = release.entry();
    }
    return state == outcome::succeeded;
}

}  // namespace zelt
