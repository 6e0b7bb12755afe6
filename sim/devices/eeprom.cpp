#include "sim/devices/eeprom.h"

#include <stdexcept>

namespace sim {
namespace {

constexpr std::size_t kPageSize = 64;
constexpr unsigned kAddressBytes = 2;

}  // namespace

Eeprom::Eeprom(Machine& machine, std::span<std::uint8_t> cells) : mMachine(machine), mCells(cells) {
    if (cells.size() != kCapacity) {
        throw std::invalid_argument("the EEPROM's image must have " + std::to_string(kCapacity) + " bytes");
    }
}

bool Eeprom::start(std::uint8_t address, bool reading, Time /*bitTime*/) {
    mPageLatch.clear();
    mAddressBytesDue = reading ? 0 : kAddressBytes;
    return address == kAddress && mMachine.now() >= mBusyUntil;
}

bool Eeprom::receive(std::uint8_t byte) {
    if (mAddressBytesDue > 0) {
        --mAddressBytesDue;
        mPointer = (mPointer << 8 | byte) % mCells.size();
    } else {
        mPageLatch[mPointer] = byte;
        mPointer = mPointer - mPointer % kPageSize + (mPointer + 1) % kPageSize;
    }
    return true;
}

std::uint8_t Eeprom::transmit() {
    const std::uint8_t byte = mCells[mPointer];
    mPointer = (mPointer + 1) % mCells.size();
    return byte;
}

void Eeprom::stop() {
    if (mPageLatch.empty()) {
        return;
    }
    for (const auto& [address, byte] : mPageLatch) {
        mCells[address] = byte;
    }
    mPageLatch.clear();
    mBusyUntil = mMachine.now() + writeCycle;
}

}  // namespace sim
