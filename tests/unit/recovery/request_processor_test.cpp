#include "recovery/request_processor.h"

#include <gtest/gtest.h>

#include "tests/unit/support/update_board.h"
#include "tovra/update/records_generated.h"

namespace {

using namespace fieldbus::tl::ludrin;
using Item = flatbuffers::Offset<RequestItem>;

struct Requests : testing::Test, test::UpdateBoard {
    Item open(const char* path, std::uint32_t mode = 0) {
        return CreateRequestItem(builder, RequestKind::Open, CreateOpenParamsDirect(builder, path, mode));
    }

    Item close(int fd) { return CreateRequestItem(builder, RequestKind::Close, 0, CreateCloseParams(builder, fd)); }

    Item read(std::uint32_t length, std::uint32_t offset = 0) {
        return CreateRequestItem(builder, RequestKind::Read, 0, 0, CreateReadParams(builder, 0, length, offset));
    }

    Item write(const cc::Bytes* data) {
        return CreateRequestItem(builder, RequestKind::Write, 0, 0, 0, CreateWriteParamsDirect(builder, 0, data));
    }

    Item bare(unsigned kind) { return CreateRequestItem(builder, static_cast<RequestKind>(kind)); }

    const LudrinReply& answerTo(const cc::Bytes& message) {
        return *flatbuffers::GetSizePrefixedRoot<LudrinReply>(processor.processRequest(message).data());
    }

    const flatbuffers::Vector<flatbuffers::Offset<ReplyItem>>& ask(const std::vector<Item>& items) {
        builder.Finish(CreateLudrinRequestDirect(builder, 77, &items));
        const LudrinReply& reply =
            answerTo({builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()});
        builder.Clear();
        EXPECT_EQ(reply.id(), 77U);
        EXPECT_EQ(reply.items()->size(), items.size());
        return *reply.items();
    }

    flatbuffers::FlatBufferBuilder builder;
    tovra::FlashSession files{status};
    tovra::RequestProcessor processor{files};
};

TEST_F(Requests, AMessageThatIsNoRequestIsRefused) {
    const cc::Bytes withoutItems{8, 0, 0, 0, 4, 0, 4, 0, 4, 0, 0, 0};
    for (const cc::Bytes& message : {cc::Bytes{}, cc::Bytes(4), cc::Bytes(64, 0xFF), withoutItems}) {
        const LudrinReply& reply = answerTo(message);
        EXPECT_EQ(reply.status(), ReplyStatus::Refused);
        EXPECT_EQ(reply.items(), nullptr);
    }
    ask({});
}

TEST_F(Requests, AnItemWithAMissingPartGetsItsOwnAnswer) {
    const auto& items =
        ask({bare(0), open(nullptr), bare(1), bare(2), bare(0x103), write(nullptr), bare(4), bare(5), bare(6)});
    for (const int result : {items[0]->open()->result(), items[1]->open()->result(), items[2]->close()->result(),
                             items[3]->read()->result(), items[4]->write()->result(), items[5]->write()->result(),
                             items[7]->path_operation()->result()}) {
        EXPECT_EQ(result, -22);
    }
    EXPECT_EQ(items[6]->reserved()->result(), -2);
    EXPECT_TRUE(items[8]->kind() == RequestKind::Open && items[8]->open() == nullptr);
}

TEST_F(Requests, TheCurrentDescriptorEndsWithAFailedOpenAndWithAnyClose) {
    const auto& items =
        ask({open("/hmi/status"), open("/nowhere"), read(1), open("/hmi/status"), read(1), close(1), read(1)});
    EXPECT_EQ(items[1]->open()->result(), -2);
    EXPECT_EQ(items[2]->read()->result(), -9);
    EXPECT_EQ(items[3]->open()->fd(), 2);
    EXPECT_EQ(items[4]->read()->count(), 1U);
    EXPECT_EQ(items[6]->read()->result(), -9);
}

TEST_F(Requests, ARecordIsReadInPiecesOfOneGenerationAndWithinTheReplysLimit) {
    const std::vector<tovra::records::CodeRange> ranges{{1, 400}};
    flatbuffers::FlatBufferBuilder inner;
    inner.Finish(tovra::records::CreateAccessRequestDirect(inner, 0, 0, 0, &ranges));
    const cc::Bytes request(inner.GetBufferPointer(), inner.GetBufferPointer() + inner.GetSize());
    const auto& first =
        ask({open("/manifest/access", 0x120), write(&request), read(0x2000), read(1, 1), read(0xFFFFE000, 1)});
    EXPECT_EQ(first[3]->read()->result(), -12);
    EXPECT_EQ(first[4]->read()->result(), -12);
    cc::Bytes record(first[2]->read()->data()->begin(), first[2]->read()->data()->end());

    const auto& second = ask({read(1, 0xFFFFFFFF), read(0x2000, 0x2000)});
    EXPECT_TRUE(second[0]->read()->result() == 0 && second[0]->read()->data() == nullptr);
    record.insert(record.end(), second[1]->read()->data()->begin(), second[1]->read()->data()->end());
    flatbuffers::Verifier verifier(record.data(), record.size());
    ASSERT_TRUE(verifier.VerifyBuffer<tovra::records::Manifest>(nullptr));
    EXPECT_EQ(flatbuffers::GetRoot<tovra::records::Manifest>(record.data())->count(), 400);

    // At the end, as beyond it, there is nothing to read.
    const auto& third = ask({read(1, static_cast<std::uint32_t>(record.size()))});
    EXPECT_TRUE(third[0]->read()->result() == 0 && third[0]->read()->data() == nullptr);
}

}  // namespace
