#include "cmb/hsnwm/protocols/topology_pdus.h"

namespace cmb::hsnwm {
namespace {

cc::ByteWriter& writeCode(cc::ByteWriter& writer, TopologyCode code) {
    return writer.u8(static_cast<std::uint8_t>(code));
}

LinkEnd readEnd(cc::ByteReader& reader, bool hasSubPort) {
    return {hasSubPort ? reader.u8() : std::uint8_t{0}, reader.u8(), TopologyDirection{reader.u8()}};
}

void writeEnd(cc::ByteWriter& writer, const LinkEnd& end, bool hasSubPort) {
    if (hasSubPort) {
        writer.u8(end.subPort);
    }
    writer.u8(end.port).u8(static_cast<std::uint8_t>(end.direction));
}

}  // namespace

const char* nameOf(TopologyCode code) {
    switch (code) {
        case TopologyCode::ControlBroadcast: return "TOPOLOGY_CONTROL_BROADCAST";
        case TopologyCode::Control: return "TOPOLOGY_CONTROL";
        case TopologyCode::OldNeighbourRequest: return "OLD_NEIGHBOUR_REQUEST";
        case TopologyCode::OldNeighbourResponse: return "OLD_NEIGHBOUR_RESPONSE";
        case TopologyCode::OldUpdate: return "OLD_TOPOLOGY_UPDATE";
        case TopologyCode::NeighbourResponse: return "NEIGHBOUR_RESPONSE";
        case TopologyCode::Update: return "TOPOLOGY_UPDATE";
        case TopologyCode::NeighbourRequest: return "NEIGHBOUR_REQUEST";
    }
    return "UNKNOWN";
}

std::optional<NeighbourRequest> NeighbourRequest::decode(cc::ByteReader& reader) {
    return ifComplete(reader, NeighbourRequest{readUid(reader), reader.le<std::uint16_t>()});
}

void NeighbourRequest::encode(cc::ByteWriter& writer) const {
    writeUid(writeCode(writer, TopologyCode::NeighbourRequest), requester).le(sequenceNumber);
}

std::optional<NeighbourResponse> NeighbourResponse::decode(cc::ByteReader& reader) {
    return ifComplete(reader,
                      NeighbourResponse{.request = NeighbourRequest::decode(reader).value_or(NeighbourRequest{}),
                                        .responder = readUid(reader),
                                        .end = readEnd(reader, true)});
}

void NeighbourResponse::encode(cc::ByteWriter& writer) const {
    writeUid(writeCode(writer, code), request.requester).le(request.sequenceNumber);
    writeEnd(writeUid(writer, responder), end, code == TopologyCode::NeighbourResponse);
}

std::optional<TopologyUpdate> TopologyUpdate::decode(TopologyCode code, cc::ByteReader& reader) {
    const bool hasSubPorts = code == TopologyCode::Update;
    TopologyUpdate update{readUid(reader), reader.le<std::uint16_t>(), reader.u8()};
    if (update.count > kMaxEntries) {
        return std::nullopt;
    }
    std::generate_n(update.entries.begin(), update.count, [&] {
        return Entry{readUid(reader), readEnd(reader, hasSubPorts), readEnd(reader, hasSubPorts)};
    });
    return reader.remaining() == 0 ? ifComplete(reader, update) : std::nullopt;
}

void TopologyUpdate::encode(cc::ByteWriter& writer) const {
    writeUid(writeCode(writer, TopologyCode::Update), reporter).le(sequenceNumber).u8(count);
    for (const Entry& entry : links()) {
        writeEnd(writeUid(writer, entry.neighbour), entry.reporterEnd, true);
        writeEnd(writer, entry.neighbourEnd, true);
    }
}

std::optional<TopologyControl> TopologyControl::decode(TopologyCode code, cc::ByteReader& reader) {
    TopologyControl control{reader.le<std::uint16_t>()};
    reader.skip(1);
    control.requestNeighbours = reader.u8() == 1;
    control.isBroadcast = code == TopologyCode::ControlBroadcast;
    control.count = control.isBroadcast ? 0 : reader.u8();
    if (control.count > kMaxNodes) {
        return std::nullopt;
    }
    std::generate_n(control.nodes.begin(), control.count, [&] { return readUid(reader); });
    return reader.remaining() == 0 ? ifComplete(reader, control) : std::nullopt;
}

void TopologyControl::encode(cc::ByteWriter& writer) const {
    writeCode(writer, TopologyCode::Control).le(sequenceNumber).u8(0).u8(requestNeighbours ? 1 : 0).u8(count);
    for (const Uid& node : addressed()) {
        writeUid(writer, node);
    }
}

bool TopologyControl::isFor(const Uid& node) const {
    return isBroadcast || std::find(addressed().begin(), addressed().end(), node) != addressed().end();
}

}  // namespace cmb::hsnwm
