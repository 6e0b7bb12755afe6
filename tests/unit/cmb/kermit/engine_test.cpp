/*
 * Checks the Kermit code from single packets up to whole transfers. The first tests compare
 * encoded packets, data fields and parsed offers with fixed bytes. The engine tests then join two
 * Side objects without a line between them: kermitStartSending leaves a packet in the sender's
 * buffer, kermitRun hands it to the receiver, and the receiver's reply goes back the same way
 * until the result is no longer Continue. Each side keeps only its latest packet, so the two must
 * take strict turns.
 */
#include <gmock/gmock.h>

#include "cmb/kermit/engine.h"
#include "cmb/kermit/kermit.h"
#include "tests/unit/cmb/matchers.h"

namespace cmb::hostinfra {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

std::string text(cc::ByteView bytes) {
    return std::string(cc::asText(bytes));
}

// Cuts off the start mark and the end character, which the decoder and kermitRun do not expect.
// The result is a view into the packet, which must outlive it and hold at least two bytes.
cc::ByteView withoutDelimiters(const cc::Bytes& packet) {
    return cc::ByteView(packet).subspan(1, packet.size() - 2);
}

TEST(KermitPacket, HasTheBytesThatTheHostToolComputes) {
    const auto wire = [](PacketType type, std::uint8_t sequence, const std::string& data) {
        return text(KermitPacket{type, sequence, cc::asBytes(data)}.encode(CheckType::Crc16, kKermitEnd));
    };
    // Lengths and sequence numbers are sent with 32 added. Here 1 for the sequence, 1 for the
    // type, 13 of data and 3 of check make 18, and 18 + 32 is '2'.
    EXPECT_EQ(wire(PacketType::SendInit, 0, "~H @-#Y5~&?K+"), "\0012 S~H @-#Y5~&?K+)\"C\r");
    // 89 bytes of data make a length of 94, sent as '~', the most that a short packet can state.
    EXPECT_EQ(wire(PacketType::Data, 2, std::string(89, 'a')), "\001~\"D" + std::string(89, 'a') + "$4,\r");
    // One byte more needs the long form: the length field is a space, and ' ' and '}' after the
    // type state 0 * 95 + 93, which is 90 of data and 3 of check. The 'A' is the check of the
    // header itself.
    EXPECT_EQ(wire(PacketType::Data, 63, std::string(90, 'a')), "\001 _D }A" + std::string(90, 'a') + "*]X\r");
}

TEST(KermitPacket, IsDamagedByAnyChangedOrMissingByte) {
    // One size for the short form of a packet and one for the long.
    for (const std::size_t size : {5, 200}) {
        const cc::Bytes packet = KermitPacket{PacketType::Data, 7, cc::Bytes(size, 'x')}.encode(CheckType::Crc16, '\r');
        const cc::ByteView sound = withoutDelimiters(packet);
        for (std::size_t i = 0; i < sound.size(); ++i) {
            cc::Bytes changed(sound.begin(), sound.end());
            changed[i] ^= 0x21;
            EXPECT_NE(KermitPacket::decode(changed, CheckType::Crc16).damage, KermitPacket::Damage::None);
            // A cut never goes below the smallest size, but it is always shorter than the packet,
            // as i stays below its size.
            const cc::ByteView cut = sound.first(std::max(i, KermitPacket::kMinSize));
            EXPECT_NE(KermitPacket::decode(cut, CheckType::Crc16).damage, KermitPacket::Damage::None);
        }
    }
}

TEST(KermitData, QuotesAndCompresses) {
    const KermitPrefixes prefixes{.repeatOn = true};
    for (const auto& [content, field] : std::vector<std::pair<std::string, std::string>>{
             {std::string(200, 'x'), "~~x~~x~,x"}, {"aabbb", "aa~#b"}, {"#~\r\x7F\x8D\0"s, "###~#M#?#\xCD#@"}}) {
        cc::ByteView input = cc::asBytes(content);
        EXPECT_EQ(text(fillDataField(prefixes, input, 4090)), field);
    }
    // Each field breaks off where another byte is due: after a quote, after the repeat prefix,
    // after the count, and after a quote that follows a count.
    for (const char* unfinished : {"a#", "a~", "a~$", "~$#"}) {
        EXPECT_FALSE(kermitDecodeData(prefixes, cc::asBytes(unfinished), [](std::uint8_t) { return true; }));
    }
}

TEST(KermitSendInit, TakesOverWhatThePeerOffers) {
    struct Case {
        const char* offer;
        std::size_t sendMaximum;
        int retryLimit;
    };
    // In the first offer 'K' and '+' stand for 43 and 11, and 43 * 95 + 11 = 4096; the '?' offers
    // a window of 31, and the retry limit is one more. "p" gives 112 - 32 = 80, and "!", which
    // gives 1, is raised to 20. Without the capability bits, the window and long length after them
    // are ignored.
    for (const Case& row : {Case{"~H @-#Y5~&?K+", 4096, 32},
                            {"p", 80, 10},
                            {"!", 20, 10},
                            {"~H @-#Y5~&   ", 60, 10},
                            {"~H @-#Y5~'! 4!%", 100, 21},
                            {"~H @-#Y5~ ?K+", 94, 10},
                            {"~H @-#Y5~'", 94, 10}}) {
        KermitSettings settings;
        KermitParameters parameters;
        kermitParseSendInit(cc::asBytes(row.offer), settings, parameters);
        EXPECT_EQ(parameters.sendMaximum, row.sendMaximum) << row.offer;
        EXPECT_EQ(parameters.retryLimit, row.retryLimit) << row.offer;
    }
}

struct Side final : IKermitOwner {
    bool onSendPacket(cc::ByteView packet) override {
        sent.assign(packet.begin(), packet.end());
        return true;
    }
    bool onOpenFile(IKermitIO::OpenFileMode /*mode*/) override {
        // Remembers where this file begins, so that a discard removes it and leaves the files
        // received before it.
        opened = file.size();
        return true;
    }
    bool onFileInfo(KermitAttributes& attributes) override {
        attributes = {static_cast<std::uint32_t>(file.size()), "20240229 12:00:00", false};
        return true;
    }
    bool onReadFile(cc::Bytes& content) override {
        content = file;
        return true;
    }
    bool onWriteFile(const cc::Bytes& bytes) override {
        file.insert(file.end(), bytes.begin(), bytes.end());
        return true;
    }
    // A discarded file leaves nothing behind, as on the board.
    bool onCloseFile(bool discard) override {
        if (discard) {
            file.resize(opened);
        }
        return true;
    }

    // kermitRun gets only the engine, which reaches the callbacks through this reference. A Side
    // must therefore stay where it is and not be copied.
    KermitState engine{*this};
    cc::Bytes sent;
    cc::Bytes file;  ///< What was read, or what was kept of the files received one after the other.
    std::size_t opened = 0;
};

TEST(KermitEngine, TransfersAFileWithItsAttributesUnderEverySetting) {
    for (const KermitSettings& settings : {KermitSettings{},
                                           {.checkType = CheckType::Sum6, .forceCrc = false, .parity = true},
                                           {.checkType = CheckType::Sum12, .forceCrc = false}}) {
        Side sender;
        Side receiver;
        sender.engine.settings = settings;
        receiver.engine.settings.forceCrc = false;
        // Enough packets for the sequence number to wrap.
        for (unsigned i = 0; i < 300000; ++i) {
            // The product wraps round for large i, which is well defined for unsigned, and the
            // bytes cover control characters and values above 0x7F, so quoting is put to use.
            sender.file.push_back(static_cast<std::uint8_t>(i * i >> 5));
        }
        KermitResult result = kermitStartSending(sender.engine, {"a name"});
        // The limit ends a transfer that stalls. Even at 4096 bytes a packet, the file needs more
        // than 73 of them, past the 64 sequence numbers.
        for (int packets = 0; result == KermitResult::Continue && packets < 1000; ++packets) {
            // With parity on, the eighth bit is not free for data, so no byte of a packet may
            // reach 0x80.
            EXPECT_TRUE(!settings.parity || *std::ranges::max_element(sender.sent) < 0x80);
            ASSERT_NE(kermitRun(receiver.engine, withoutDelimiters(sender.sent)), KermitResult::Error);
            result = kermitRun(sender.engine, withoutDelimiters(receiver.sent));
        }
        EXPECT_EQ(result, KermitResult::Done);
        EXPECT_EQ(receiver.file, sender.file);
        EXPECT_EQ(receiver.engine.progress.fileName, "a name");
        EXPECT_EQ(receiver.engine.progress.attributes.fileSize, 300000);
        EXPECT_EQ(receiver.engine.progress.attributes.fileDate, "20240229 12:00:00");
        EXPECT_FALSE(receiver.engine.settings.binary);
    }
}

TEST(KermitEngine, EndsAFileOrTheBatchThatEitherSideCancels) {
    using Cancel = KermitSettings::Cancel;
    struct Case {
        Cancel bySender;
        Cancel byReceiver;
        const char* sent;
    };
    // Each letter is the type of one packet from the sender. A receiver that cancels a file does
    // so in its reply to the first D, so one D still appears; a sender that cancels goes from A
    // straight to Z. Cancelling the batch also skips the second file.
    for (const Case& row : {Case{Cancel::None, Cancel::None, "SFADDDZFADDDZB"},
                            {Cancel::None, Cancel::File, "SFADZFADZB"},
                            {Cancel::None, Cancel::Batch, "SFADZB"},
                            {Cancel::File, Cancel::None, "SFAZFAZB"}}) {
        Side sender;
        Side receiver;
        // Three data packets of letters, which need neither quotes nor repeat counts.
        for (int i = 0; i < 10000; ++i) {
            sender.file.push_back(static_cast<std::uint8_t>('a' + i % 26));
        }
        sender.engine.settings.cancel = row.bySender;
        receiver.engine.settings.cancel = row.byReceiver;
        std::string sent;
        KermitResult result = kermitStartSending(sender.engine, {"one", "two"});
        while (result == KermitResult::Continue && sent.size() < 100) {
            const cc::ByteView packet = withoutDelimiters(sender.sent);
            // Without the start mark, the type follows the length and the sequence number.
            sent.push_back(static_cast<char>(packet[2]));
            ASSERT_NE(kermitRun(receiver.engine, packet), KermitResult::Error);
            result = kermitRun(sender.engine, withoutDelimiters(receiver.sent));
        }
        EXPECT_EQ(result, KermitResult::Done);
        EXPECT_EQ(sent, row.sent) << static_cast<int>(row.bySender) << static_cast<int>(row.byReceiver);
    }
}

// A sender may end a file with a Z packet that says "D": the receiver drops what it has written of it.
TEST(KermitEngine, DropsAFileThatTheSenderDiscards) {
    for (const bool discarded : {false, true}) {
        Side sender;
        Side receiver;
        sender.file = cc::Bytes(5000, 'x');
        KermitResult result = kermitStartSending(sender.engine, {"one"});
        while (result == KermitResult::Continue) {
            cc::Bytes packet = sender.sent;
            const CheckType check = sender.engine.settings.checkType;
            if (const KermitPacket sent = KermitPacket::decode(withoutDelimiters(packet), check);
                discarded && sent.type == PacketType::EndOfFile) {
                // The replacement keeps the sequence number and check type of the original, so the
                // receiver takes it as the packet it is waiting for.
                packet = KermitPacket{PacketType::EndOfFile, sent.sequence, cc::asBytes("D")}.encode(check, kKermitEnd);
            }
            ASSERT_NE(kermitRun(receiver.engine, withoutDelimiters(packet)), KermitResult::Error);
            result = kermitRun(sender.engine, withoutDelimiters(receiver.sent));
        }
        EXPECT_EQ(result, KermitResult::Done);
        EXPECT_EQ(receiver.file.size(), discarded ? 0 : 5000) << discarded;
    }
}

TEST(KermitTimeout, IsAWholeNumberOfUnits) {
    // One unit is 50 ms, and 255 units, the most that fit in a byte, make 12750 ms.
    EXPECT_EQ(Kermit::getTimeoutScaled(50ms), 1);
    EXPECT_EQ(Kermit::getTimeoutScaled(500ms), 10);
    EXPECT_EQ(Kermit::getTimeoutScaled(12750ms), 255);
    for (const auto& refused : {std::pair{49ms, "Kermit::getTimeout: timeout(49ms) min is 50ms"},
                                {12751ms, "Kermit::getTimeout: timeout(12751ms) max is 12750ms"},
                                {75ms, "Kermit::getTimeout: timeout(75ms) must be divisible by 50"}}) {
        EXPECT_THAT([&] { Kermit::getTimeoutScaled(refused.first); },
                    test::throwsText<std::invalid_argument>(refused.second));
    }
}

}  // namespace
}  // namespace cmb::hostinfra
