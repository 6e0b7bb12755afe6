#include "sim/devices/hs_bus_switch.h"

#include "cc/bytes.h"

namespace sim {
namespace {

constexpr std::uint32_t kConfig = 0x04;
constexpr std::uint32_t kIrqStatus = 0x08;
constexpr std::uint32_t kBridgeStatus = 0x100;
constexpr std::uint32_t kUpStatus = 0x104;

constexpr std::uint32_t kFirstCounter = 0x0C;
constexpr std::uint32_t kSecondCounter = 0x10;
constexpr std::uint32_t kLastCounter = 0x30;

constexpr std::size_t kHopByte = 1;
constexpr unsigned kHopBits = 0x7F;

}  // namespace

unsigned destinationOf(const HsBusFrame& frame) {
    return cc::ByteReader(frame).le<std::uint32_t>() >> 16 & 0x3FF;
}

HsBusSwitch::HsBusSwitch(Machine& machine, Output output)
    : HsBusBlock(machine, 0x43C60000, 0x20000, 0x5A02), mOutput(std::move(output)) {}

void HsBusSwitch::forward(Port ingress, HsBusFrame frame) {
    const unsigned fid = destinationOf(frame);
    if (frame.size() <= kHopByte || (mBlock[fid] >> ingress & 1) != 0) {
        return;
    }
    const unsigned hops = frame[kHopByte] & kHopBits;
    frame[kHopByte] = static_cast<std::uint8_t>(hops > 0 ? hops - 1 : 0);
    for (const Port egress : {kBridge, kUp}) {
        if (egress != ingress && (mForward[fid] >> egress & 1) != 0 && (egress == kBridge || frame[kHopByte] > 0)) {
            mOutput(egress, ingress, mDecoders[egress][fid], frame);
        }
    }
}

std::uint32_t* HsBusSwitch::storageAt(std::uint32_t offset) {
    const std::pair<std::uint32_t, Table*> tables[] = {
        {0x4000, &mForward}, {0x8000, &mBlock}, {0x10000, &mDecoders[kBridge]}, {0x14000, &mDecoders[kUp]}};
    for (const auto& [start, table] : tables) {
        if (offset - start < sizeof(Table)) {
            return &(*table)[(offset - start) / 4];
        }
    }
    return offset == kConfig ? &mConfig : nullptr;
}

std::uint32_t HsBusSwitch::readRegister(std::uint32_t offset) {
    if (const std::uint32_t* word = storageAt(offset)) {
        return *word;
    }
    return offset == kIrqStatus || offset == kBridgeStatus || offset == kUpStatus ? 0 : unknownRegister(offset);
}

void HsBusSwitch::writeRegister(std::uint32_t offset, std::uint32_t value) {
    if (std::uint32_t* word = storageAt(offset)) {
        *word = value;
    } else if (offset != kIrqStatus) {
        unknownRegister(offset);
    }
}

std::uint32_t HsBusBridge::readRegister(std::uint32_t offset) {
    switch (offset) {
        case kConfig: return mConfig;
        case kFirstCounter: return mToProcessor;
        case kSecondCounter: return mFromProcessor;
        default: return offset <= kLastCounter ? 0 : unknownRegister(offset);
    }
}

void HsBusBridge::writeRegister(std::uint32_t offset, std::uint32_t value) {
    if (offset == kConfig) {
        mConfig = value;
    } else if (offset != kIrqStatus) {
        unknownRegister(offset);
    }
}

}  // namespace sim
