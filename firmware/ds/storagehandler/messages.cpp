#include "ds/storagehandler/messages.h"

#include <algorithm>

#include "cc/text.h"

namespace ds::storagehandler {
namespace {

using cmb::serialize::InArchive;
using cmb::serialize::OutArchive;

// Each layout is written once, over one of these two.
struct Reading {
    void operator()(auto&... fields) { (archive >> ... >> fields); }

    void reserved() { archive.read<std::uint8_t>(); }

    void chunk(cc::Bytes& data) {
        const auto length = archive.read<std::uint16_t>();
        archive.checkSize(length);
        data.resize(length);
        archive.loadBytes(data);
    }

    void filter(FileHeader& header) { archive >> header; }

    void listing(Response& response) {
        response.listing.resize(archive.read<std::uint8_t>());
        for (ListingEntry& entry : response.listing) {
            archive >> entry;
        }
    }

    InArchive& archive;
};

struct Writing {
    void operator()(const auto&... fields) { (archive << ... << fields); }

    void reserved() { archive << std::uint8_t{0}; }

    void chunk(const cc::Bytes& data) {
        archive << static_cast<std::uint16_t>(data.size());
        archive.store(cc::ByteView(data));
    }

    void filter(const FileHeader& header) { archive << FileHeader{.extension = header.extension}; }

    // An empty listing carries a placeholder, which repeats what was asked.
    void listing(const Response& response) {
        archive << static_cast<std::uint8_t>(response.listing.size());
        for (const ListingEntry& entry : response.listing) {
            archive << entry;
        }
        if (response.listing.empty()) {
            archive << ListingEntry{response.fpi, 0, response.fileIndex, {.extension = response.fileHeader.extension}};
        }
    }

    OutArchive& archive;
};

void fileAddress(auto& wire, auto& message) {
    wire(message.fpi);
    wire.reserved();
    wire(message.fileIndex);
}

void requestLayout(auto wire, auto& request) {
    wire(request.functionCode, request.replyCh);
    switch (request.functionCode) {
        case SERVICE_CHANNEL_REQUEST: return wire(request.serviceChannelFields);
        case OPEN_FILE_WRITE_REQUEST: fileAddress(wire, request); return wire(request.fileHeader);
        case NEXT_WRITE_REQUEST: wire(request.fileHandle, request.fileOffset); return wire.chunk(request.data);
        case CLOSE_FILE_WRITE_REQUEST:
        case CLOSE_FILE_READ_REQUEST: return wire(request.fileHandle);
        case OPEN_FILE_READ_REQUEST:
        case ERASE_REQUEST: return wire(request.fpi, request.fileIndex);
        case NEXT_READ_REQUEST: return wire(request.fileHandle, request.fileOffset);
        case LIST_REQUEST:
            wire(request.listingOffset);
            fileAddress(wire, request);
            return wire.filter(request.fileHeader);
        case FORMAT_REQUEST: return wire(request.fpi, request.partitionCount, request.partitionSizes);
        default: return;
    }
}

void responseLayout(auto wire, auto& response) {
    wire(response.functionCode, response.returnCode);
    switch (response.functionCode) {
        case SERVICE_CHANNEL_RESPONSE: return wire(response.serviceChannel, response.serviceChannelFields);
        case OPEN_FILE_WRITE_RESPONSE:
            wire(response.fileHandle);
            wire.reserved();
            return wire(response.maxDataLength, response.openWriteTrailer);
        case NEXT_WRITE_RESPONSE: return wire(response.fileHandle, response.fileOffset);
        case CLOSE_FILE_WRITE_RESPONSE:
        case CLOSE_FILE_READ_RESPONSE: return wire(response.fileHandle);
        case OPEN_FILE_READ_RESPONSE:
            wire(response.fileHandle);
            wire.reserved();
            fileAddress(wire, response);
            return wire(response.fileHeader);
        case NEXT_READ_RESPONSE: wire(response.fileHandle, response.fileOffset); return wire.chunk(response.data);
        case LIST_RESPONSE: return wire.listing(response);
        case FORMAT_RESPONSE: return wire(response.fpi, response.partitionCount, response.partitionSizes);
        default: return;
    }
}

}  // namespace

std::string FileHeader::extensionText() const {
    std::array<std::uint8_t, sizeof(extension)> bytes{};
    cc::storeLe(bytes, extension);
    return {bytes.begin(), std::find(bytes.begin(), bytes.end(), 0)};
}

void Request::load(InArchive& archive, std::uint8_t /*version*/) {
    requestLayout(Reading{archive}, *this);
}

void Request::store(OutArchive& archive) const {
    requestLayout(Writing{archive}, *this);
}

std::vector<std::uint32_t> Request::getPartitionData() const {
    return {partitionSizes.begin(),
            partitionSizes.begin() + std::min<std::size_t>(partitionCount, partitionSizes.size())};
}

void Response::load(InArchive& archive, std::uint8_t /*version*/) {
    responseLayout(Reading{archive}, *this);
}

void Response::store(OutArchive& archive) const {
    responseLayout(Writing{archive}, *this);
}

std::string MsgRequestStorageHandlerServiceState::str() const {
    return cc::concat("MsgRequestStorageHandlerServiceState(replyCh=", replyCh, ")");
}

std::string MsgStorageHandlerServiceState::str() const {
    return "MsgStorageHandlerServiceState(state=" + to_string(state) + ")";
}

}  // namespace ds::storagehandler
