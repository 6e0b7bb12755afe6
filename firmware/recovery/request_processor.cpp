#include "recovery/request_processor.h"

#include <algorithm>

#include "libzelt/core/flatbuffer.h"

namespace tovra {
namespace {

using ludrin::RequestKind;

constexpr std::uint32_t kMaxReadTotal = 0x2000;

// Error numbers travel in a byte.
int errorOf(int result) {
    return result < 0 ? static_cast<std::int8_t>(result) : 0;
}

}  // namespace

const ludrin::LudrinRequest* RequestProcessor::verified(const cc::Bytes& message) {
    return zelt::flatbuffer::verified_root<ludrin::LudrinRequest>(message);
}

cc::ByteView RequestProcessor::processRequest(const cc::Bytes& message) {
    const auto* request = verified(message);
    return request != nullptr ? answer(*request) : refusal();
}

cc::ByteView RequestProcessor::answer(const ludrin::LudrinRequest& request) {
    mAnswered = true;
    mBuilder.Clear();
    mReadTotal = 0;
    std::vector<Offset<ludrin::ReplyItem>> items;
    for (const ludrin::RequestItem* item : *request.items()) {
        items.push_back(processItem(*item));
    }
    return finish(CreateLudrinReplyDirect(mBuilder, request.id(), ludrin::ReplyStatus::Answered, &items));
}

cc::ByteView RequestProcessor::refusal() {
    mBuilder.Clear();
    return finish(CreateLudrinReply(mBuilder, 0, ludrin::ReplyStatus::Refused));
}

cc::ByteView RequestProcessor::finish(Offset<ludrin::LudrinReply> reply) {
    mBuilder.FinishSizePrefixed(reply);
    return {mBuilder.GetBufferPointer(), mBuilder.GetSize()};
}

auto RequestProcessor::processItem(const ludrin::RequestItem& item) -> Offset<ludrin::ReplyItem> {
    // Only the low byte of the kind counts; an unknown one gets an empty answer.
    const auto kind = static_cast<RequestKind>(static_cast<std::uint8_t>(item.kind()));
    const auto reply = [this, kind](auto add, auto result) {
        ludrin::ReplyItemBuilder answer(mBuilder);
        answer.add_kind(kind);
        (answer.*add)(result);
        return answer.Finish();
    };
    using Answer = ludrin::ReplyItemBuilder;
    switch (kind) {
        case RequestKind::Open: return reply(&Answer::add_open, processOpen(item.open()));
        case RequestKind::Close: return reply(&Answer::add_close, processClose(item.close()));
        case RequestKind::Read: return reply(&Answer::add_read, processRead(item.read()));
        case RequestKind::Write: return reply(&Answer::add_write, processWrite(item.write()));
        case RequestKind::Reserved:
            return reply(&Answer::add_reserved, ludrin::CreatePathResult(mBuilder, -fs::kNoEntry));
        case RequestKind::PathOperation:
            return reply(&Answer::add_path_operation, processPathOperation(item.path_operation()));
    }
    return ludrin::CreateReplyItem(mBuilder);
}

template <typename Params, typename Operation>
int RequestProcessor::onDescriptor(const Params* request, Operation operation) {
    if (request == nullptr) {
        return -fs::kInvalid;
    }
    const int fd = request->fd() != 0 ? request->fd() : mCurrentFd;
    return fd < 0 ? -fs::kBadHandle : operation(fd);
}

auto RequestProcessor::processOpen(const ludrin::OpenParams* request) -> Offset<ludrin::OpenResult> {
    const bool complete = request != nullptr && request->path() != nullptr;
    const int fd =
        complete ? mFiles.open(request->path()->str(), static_cast<std::uint8_t>(request->mode())) : -fs::kInvalid;
    mCurrentFd = std::max(fd, kNoDescriptor);
    return ludrin::CreateOpenResult(mBuilder, errorOf(fd), std::max(fd, 0));
}

auto RequestProcessor::processClose(const ludrin::CloseParams* request) -> Offset<ludrin::CloseResult> {
    const int result = onDescriptor(request, [this](int fd) {
        mSizes.erase(fd);
        return mFiles.close(fd);
    });
    if (result >= 0) {
        mCurrentFd = kNoDescriptor;
    }
    return ludrin::CreateCloseResult(mBuilder, errorOf(result));
}

auto RequestProcessor::processRead(const ludrin::ReadParams* request) -> Offset<ludrin::ReadResult> {
    if (request != nullptr && request->length() > kMaxReadTotal - mReadTotal) {
        return ludrin::CreateReadResult(mBuilder, -fs::kOutOfMemory);
    }
    const int fd = onDescriptor(request, [](int valid) { return valid; });
    const int size = fd < 0 ? fd : sizeForRead(fd, request->offset());
    if (size < 0) {
        return ludrin::CreateReadResult(mBuilder, errorOf(size));
    }
    if (size == 0) {
        return readPiece(fd, request->length(), request->offset());
    }
    if (request->offset() >= static_cast<std::uint32_t>(size)) {
        return ludrin::CreateReadResult(mBuilder);
    }
    return readPiece(fd, std::min(request->length(), size - request->offset()), request->offset());
}

int RequestProcessor::sizeForRead(int fd, std::uint32_t offset) {
    if (const auto known = mSizes.find(fd); offset != 0 && known != mSizes.end()) {
        return known->second;
    }
    const int size = mFiles.size(fd);
    if (size > 0) {
        mSizes[fd] = size;
    }
    return size;
}

// Only what was really read enters the reply, so that a thousand empty reads cannot blow it up.
auto RequestProcessor::readPiece(int fd, std::uint32_t length, std::uint32_t offset) -> Offset<ludrin::ReadResult> {
    cc::Bytes piece(length);
    const int count = mFiles.read(fd, piece, offset);
    if (count < 0) {
        return ludrin::CreateReadResult(mBuilder, errorOf(count));
    }
    piece.resize(count);
    mReadTotal += count;
    return ludrin::CreateReadResultDirect(mBuilder, 0, count, &piece);
}

auto RequestProcessor::processWrite(const ludrin::WriteParams* request) -> Offset<ludrin::WriteResult> {
    const int count = onDescriptor(request != nullptr && request->data() != nullptr ? request : nullptr, [&](int fd) {
        return mFiles.write(fd, zelt::flatbuffer::view(request->data()), request->offset());
    });
    return ludrin::CreateWriteResult(mBuilder, errorOf(count), std::max(count, 0));
}

auto RequestProcessor::processPathOperation(const ludrin::PathParams* request) -> Offset<ludrin::PathResult> {
    const bool complete = request != nullptr && request->path() != nullptr;
    return ludrin::CreatePathResult(mBuilder,
                                    errorOf(complete ? mFiles.pathOperation(request->path()->str()) : -fs::kInvalid));
}

}  // namespace tovra
