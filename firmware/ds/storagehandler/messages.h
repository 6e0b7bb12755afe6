// The messages of the storage handler (docs/storage-protocol.md). The function code of a request or a response decides
// which of its fields travel.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "cmb/mim/message.h"
#include "ds/storagehandler/codes.h"

namespace ds::storagehandler {

struct FileHeader {
    static constexpr std::uint32_t kUnknownCrc = 0xFFFFFFFF;
    static auto fields(auto& self) { return std::tie(self.extension, self.crc, self.size); }

    // Up to the first zero byte.
    [[nodiscard]] std::string extensionText() const;

    bool operator==(const FileHeader&) const = default;

    // Four characters, the first in the lowest byte.
    std::uint32_t extension = 0;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
};

struct ListingEntry {
    static auto fields(auto& self) { return std::tie(self.fpi, self.reserved, self.fileIndex, self.header); }

    bool operator==(const ListingEntry&) const = default;

    std::uint16_t fpi = 0;
    std::uint8_t reserved = 0;
    std::uint8_t fileIndex = 0;
    FileHeader header;
};

using Listing = std::vector<ListingEntry>;
using PartitionSizeFields = std::array<std::uint32_t, 5>;
// Carried when the service channel is asked for. The node gives them no meaning.
using ServiceChannelFields = std::tuple<std::uint8_t, std::uint8_t, std::uint16_t>;

struct Request : cmb::mim::Message<Request> {
    static constexpr std::string_view kTypeName = "ds::storagehandler::Request";

    using Message::load;
    void load(cmb::serialize::InArchive& archive, std::uint8_t version) override;
    void store(cmb::serialize::OutArchive& archive) const override;

    // The first `partitionCount` sizes, as far as there are any.
    [[nodiscard]] std::vector<std::uint32_t> getPartitionData() const;

    FunctionCode functionCode{};
    std::uint32_t replyCh = 0;
    std::uint16_t fpi = 0;
    std::uint8_t fileIndex = 0;
    FileHeader fileHeader;
    std::uint32_t fileHandle = 0;
    std::uint32_t fileOffset = 0;
    cc::Bytes data;
    ServiceChannelFields serviceChannelFields;
    std::uint16_t listingOffset = 0;
    std::uint8_t partitionCount = 0;
    PartitionSizeFields partitionSizes{};
};

struct Response : cmb::mim::Message<Response> {
    static constexpr std::string_view kTypeName = "ds::storagehandler::Response";

    Response() = default;
    Response(FunctionCode function, ReturnCode result) : functionCode(function), returnCode(result) {}

    using Message::load;
    void load(cmb::serialize::InArchive& archive, std::uint8_t version) override;
    void store(cmb::serialize::OutArchive& archive) const override;

    FunctionCode functionCode{};
    ReturnCode returnCode = RC_OK;
    std::uint32_t fileHandle = 0;
    // The bytes written or read so far.
    std::uint32_t fileOffset = 0;
    std::uint16_t fpi = 0;
    std::uint8_t fileIndex = 0;
    FileHeader fileHeader;
    cc::Bytes data;
    std::uint32_t serviceChannel = 0;
    ServiceChannelFields serviceChannelFields{1, 6, 0};
    std::uint16_t maxDataLength = 0;
    std::uint8_t openWriteTrailer = 1;
    Listing listing;
    std::uint8_t partitionCount = 0;
    PartitionSizeFields partitionSizes{};
};

// On the management channel. The state is sent to `replyCh` at once, and again after every change.
struct MsgRequestStorageHandlerServiceState : cmb::mim::Message<MsgRequestStorageHandlerServiceState> {
    static constexpr std::string_view kTypeName = "ds::storagehandler::MsgRequestStorageHandlerServiceState";
    static auto fields(auto& self) { return std::tie(self.replyCh); }

    [[nodiscard]] std::string str() const override;

    std::uint32_t replyCh = 0;
};

struct MsgStorageHandlerServiceState : cmb::mim::Message<MsgStorageHandlerServiceState> {
    static constexpr std::string_view kTypeName = "ds::storagehandler::MsgStorageHandlerServiceState";
    static auto fields(auto& self) { return std::tie(self.state); }

    [[nodiscard]] std::string str() const override;

    ServiceState state = ServiceState::Idle;
};

using ReportCallback = std::function<std::string()>;

// Offers a report file that is generated when a host opens it. It has no body and no factory, so it stays on the node.
struct RegisterCallback : cmb::mim::Message<RegisterCallback> {
    static constexpr std::string_view kTypeName = "ds::storagehandler::RegisterCallback";

    std::uint16_t fpi = 0;
    std::uint8_t index = 0;
    ReportCallback callback;
};

}  // namespace ds::storagehandler

namespace ds::variable::async {

// Tells whoever keeps saved values that those of a node slot are to go.
struct DeleteNodeFromSavedValuesMessage : cmb::mim::Message<DeleteNodeFromSavedValuesMessage> {
    static constexpr std::string_view kTypeName = "ds::variable::async::DeleteNodeFromSavedValuesMessage";
    static constexpr std::uint32_t kChannel = 510;
    static auto fields(auto& self) { return std::tie(self.slot, self.identifiers); }

    std::uint16_t slot = 0;
    std::vector<std::uint32_t> identifiers;
};

}  // namespace ds::variable::async
