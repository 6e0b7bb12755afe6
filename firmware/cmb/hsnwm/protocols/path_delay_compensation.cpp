#include "cmb/hsnwm/protocols/path_delay_compensation.h"

namespace cmb::hsnwm {
namespace {

constexpr std::uint8_t kUnknownTimeLevel = 255;
constexpr unsigned kSequenceNumbers = 16;

}  // namespace

struct PathDelayCompensation::Pdu {
    enum class Code : std::uint8_t { Request = 1, Response = 2 };

    static constexpr std::size_t kReserved = 3;
    static constexpr soc::Field kSequenceNumber{7, 4};
    static constexpr soc::Field kRestart{1, 0};

    // A request may end after the time level.
    static std::optional<Pdu> decode(cc::ByteReader reader) {
        Pdu pdu{Code{reader.u8()}};
        const std::uint8_t sequenceByte = reader.u8();
        pdu.sequenceNumber = static_cast<std::uint8_t>(kSequenceNumber.of(sequenceByte));
        pdu.restart = kRestart.of(sequenceByte) != 0;
        pdu.timeLevel = reader.u8();
        if (pdu.code == Code::Response) {
            pdu.timeStamp = reader.le<std::uint32_t>();
            pdu.port = reader.u8();
            reader.skip(kReserved);
        }
        return ifComplete(reader, pdu);
    }

    void encode(cc::ByteWriter& writer) const {
        writer.u8(static_cast<std::uint8_t>(code)).u8(static_cast<std::uint8_t>(kSequenceNumber(sequenceNumber)));
        writer.u8(timeLevel).le(timeStamp).u8(port).fill(kReserved, 0);
    }

    Code code;
    std::uint8_t sequenceNumber = 0;
    std::uint8_t timeLevel = 0;
    // In a response: when and where the request arrived.
    std::uint32_t timeStamp = 0;
    CalHsBusPortId_t port = 0;
    bool restart = false;
};

PathDelayCompensation::PathDelayCompensation(const ProtocolContext& context, TimeSyncControl& timeSync)
    : NetworkManagementProtocol(context, "PathDelayCompensation", kFidPathDelay,
                                hostinfra::link::L3ProtocolId_t::PathDelayCompensation),
      mTimeSync(timeSync),
      mTimeLevel(isAllocator(mRole) ? 0 : kUnknownTimeLevel) {
    mTimeSync.resetPathDelay();
    mTimeSync.setPdcFid(kFidPathDelay);
}

void PathDelayCompensation::setPdcPrivateFid(std::uint16_t fid) {
    setSourceFid(fid);
    setHandledFids({fid, kFidPathDelay});
    mPrivateFidSet = true;
}

void PathDelayCompensation::restartMeasurement() {
    if (mMayMeasure && !isRoot(mRole)) {
        mTimeLevel = kUnknownTimeLevel;
        mTimeSync.resetPathDelay();
        startTimer();
    }
}

void PathDelayCompensation::onStart() {
    mLogger->makeLine2() << "Path Delay Compensation start";
    mMayMeasure = true;
}

void PathDelayCompensation::onStop() {
    mMayMeasure = false;
    stopMeasurement();
}

void PathDelayCompensation::stopMeasurement() {
    mLogger->makeLine2() << "Path Delay Compensation stop";
    stopTimer();
}

void PathDelayCompensation::handleTimeout() {
    if (mPrivateFidSet && mTimeSync.isSyncReceived()) {
        mSequenceNumber = static_cast<std::uint8_t>((mSequenceNumber + 1U) % kSequenceNumbers);
        sendPdcMessage({Pdu::Code::Request, mSequenceNumber, mTimeLevel}, kFidPathDelay, Priority::PathDelayRequest);
    }
}

void PathDelayCompensation::handleMessage(const Header& header, cc::ByteView payload) {
    const auto pdu = Pdu::decode(cc::ByteReader(payload));
    if (pdu && pdu->code == Pdu::Code::Request) {
        handleRequest(*pdu, header);
    } else if (pdu && pdu->code == Pdu::Code::Response) {
        handleResponse(*pdu);
    }
}

void PathDelayCompensation::handleRequest(const Pdu& request, const Header& header) {
    if (mTimeLevel < request.timeLevel && mTimeSync.isPathDelayCompensated()) {
        sendPdcMessage({Pdu::Code::Response, request.sequenceNumber, mTimeLevel,
                        mTimeSync.getPortRxTimeStamp(header.ingressPort), header.ingressPort},
                       header.srcFid, Priority::Default);
    }
}

void PathDelayCompensation::handleResponse(const Pdu& response) {
    if (isRoot(mRole) || response.timeLevel >= mTimeLevel) {
        return;
    }
    if (response.restart) {
        restartMeasurement();
        return;
    }
    if (response.sequenceNumber != mSequenceNumber) {
        mLogger->makeLine1() << "PathDelayCompensation: PDC_RESP sequence number did not match expected";
        return;
    }
    // The stamps in a second copy of the response are from before the correction, which they would add again.
    if (mTimeSync.isPathDelayCompensated()) {
        return;
    }
    mTimeSync.compensatePathDelay(response.timeStamp);
    if (mTimeSync.isPathDelayCompensated()) {
        stopMeasurement();
        mTimeLevel = static_cast<std::uint8_t>(response.timeLevel + 1);
        mLogger->makeLine1() << "PathDelayCompensation: Path delay compensated. Time level is now " << +mTimeLevel;
    }
}

void PathDelayCompensation::sendPdcMessage(const Pdu& pdu, std::uint16_t dstFid, Priority priority) {
    if (isBusy()) {
        mLogger->makeLine4() << (pdu.code == Pdu::Code::Request ? "PathDelayCompensation: Failed to send PDC_REQ"
                                                                : "PathDelayCompensation: Failed to send PDC_RESP");
        return;
    }
    sendMessage(pdu, dstFid, hostinfra::link::kHopNeighbours, priority);
}

}  // namespace cmb::hsnwm
