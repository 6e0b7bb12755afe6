#include "cal/hsbus/switch.h"

#include <optional>

namespace {

constexpr std::uint32_t kBase = 0x43C60000;
constexpr std::uint32_t kPortStatus = 0x100;
constexpr std::uint32_t kForwardTable = 0x4000;
constexpr std::uint32_t kBlockTable = 0x8000;

constexpr std::uint32_t decoderTable(std::uint32_t portIndex) {
    return 0x10000 + 0x4000 * portIndex;
}

constexpr std::uint32_t entry(std::uint32_t table, std::uint32_t index) {
    return table + 4 * index;
}

std::optional<std::uint32_t> indexOf(CalHsBusPortId_t port) {
    for (std::uint32_t index = 0; index < CalHsBusSwitch::kPorts.size(); ++index) {
        if (CalHsBusSwitch::kPorts[index] == port) {
            return index;
        }
    }
    return std::nullopt;
}

}  // namespace

CalHsBusSwitch::CalHsBusSwitch() : Block(kBase, hasAnyId) {}

bool CalHsBusSwitch::setForwardMask(std::uint16_t fid, std::uint32_t ports) {
    return setMask(kForwardTable, fid, ports);
}

bool CalHsBusSwitch::setBlockMask(std::uint16_t fid, std::uint32_t ports) {
    return setMask(kBlockTable, fid, ports);
}

bool CalHsBusSwitch::setFidDecoder(std::uint16_t fid, CalHsBusPortId_t port, std::uint32_t value) {
    const auto index = indexOf(port);
    if (!isPresent() || !index || fid >= kFidCount) {
        return false;
    }
    write(entry(decoderTable(*index), fid), value);
    return true;
}

std::uint32_t CalHsBusSwitch::getForwardMask(std::uint16_t fid) const {
    return getMask(kForwardTable, fid);
}

std::uint32_t CalHsBusSwitch::getBlockMask(std::uint16_t fid) const {
    return getMask(kBlockTable, fid);
}

std::uint32_t CalHsBusSwitch::getFidDecoder(std::uint16_t fid, CalHsBusPortId_t port) const {
    const auto index = indexOf(port);
    return index && fid < kFidCount ? read(entry(decoderTable(*index), fid)) : 0;
}

void CalHsBusSwitch::clearFidTables() {
    for (const std::uint32_t table : {kForwardTable, kBlockTable, decoderTable(0), decoderTable(1)}) {
        for (std::uint32_t fid = 0; fid < kFidCount; ++fid) {
            write(entry(table, fid), 0);
        }
    }
}

CalHsBusSwitch::Counters CalHsBusSwitch::getCounters() const {
    return {{getPortStatus2(kPorts[0]), getPortStatus2(kPorts[1])}, mCounters.irqStatus};
}

std::uint32_t CalHsBusSwitch::portStatus(CalHsBusPortId_t port, soc::Field field) const {
    const auto index = indexOf(port);
    return index ? field.of(read(entry(kPortStatus, *index))) : 0;
}

bool CalHsBusSwitch::setMask(std::uint32_t table, std::uint16_t fid, std::uint32_t ports) {
    std::uint32_t word = 0;
    for (unsigned index = 0; index < kPorts.size(); ++index) {
        word |= (ports >> kPorts[index] & 1) << index;
        ports &= ~soc::bit(kPorts[index]);
    }
    if (!isPresent() || ports != 0 || fid >= kFidCount) {
        return false;
    }
    write(entry(table, fid), word);
    return true;
}

std::uint32_t CalHsBusSwitch::getMask(std::uint32_t table, std::uint16_t fid) const {
    const std::uint32_t word = fid < kFidCount ? read(entry(table, fid)) : 0;
    std::uint32_t ports = 0;
    for (unsigned index = 0; index < kPorts.size(); ++index) {
        ports |= (word >> index & 1) << kPorts[index];
    }
    return ports;
}
