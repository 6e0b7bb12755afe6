// Answers the requests of one client through its file session.
#pragma once

#include <cstdint>
#include <map>

#include "recovery/ludrin_generated.h"
#include "tovra/update/flash_session.h"

namespace tovra {

namespace ludrin = fieldbus::tl::ludrin;

class RequestProcessor {
public:
    explicit RequestProcessor(IFlashSession& files) : mFiles(files) {}

    // The request that `message` holds, or null for a malformed one, which gets the refusal. Points into `message`.
    [[nodiscard]] static const ludrin::LudrinRequest* verified(const cc::Bytes& message);

    // These answer a reply with its length in front, valid until the next call. A malformed message gets the refusal.
    // What the file session raises is passed on.
    [[nodiscard]] cc::ByteView processRequest(const cc::Bytes& message);
    [[nodiscard]] cc::ByteView answer(const ludrin::LudrinRequest& request);
    [[nodiscard]] cc::ByteView refusal();
    // A message that was not refused has been answered.
    [[nodiscard]] bool hasAnswered() const { return mAnswered; }

private:
    template <typename Table>
    using Offset = flatbuffers::Offset<Table>;

    Offset<ludrin::ReplyItem> processItem(const ludrin::RequestItem& item);
    Offset<ludrin::OpenResult> processOpen(const ludrin::OpenParams* request);
    Offset<ludrin::CloseResult> processClose(const ludrin::CloseParams* request);
    Offset<ludrin::ReadResult> processRead(const ludrin::ReadParams* request);
    Offset<ludrin::ReadResult> readPiece(int fd, std::uint32_t length, std::uint32_t offset);
    Offset<ludrin::WriteResult> processWrite(const ludrin::WriteParams* request);
    Offset<ludrin::PathResult> processPathOperation(const ludrin::PathParams* request);

    template <typename Params, typename Operation>
    int onDescriptor(const Params* request, Operation operation);
    int sizeForRead(int fd, std::uint32_t offset);
    cc::ByteView finish(Offset<ludrin::LudrinReply> reply);

    static constexpr int kNoDescriptor = -1;

    IFlashSession& mFiles;
    flatbuffers::FlatBufferBuilder mBuilder;
    int mCurrentFd = kNoDescriptor;
    // Of the records being read: asking the session again would make it generate another.
    std::map<int, int> mSizes;
    std::uint32_t mReadTotal = 0;
    bool mAnswered = false;
};

}  // namespace tovra
