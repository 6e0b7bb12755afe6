/*
 * Models an I2C EEPROM on cells that the caller owns. A write sends two address bytes and then
 * data, which receive() only collects in mPageLatch; stop() puts it into the cells, and the chip
 * then ignores its address until the write cycle is over.
 */
#include "sim/devices/eeprom.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace sim {
namespace {

constexpr std::size_t kPageSize = 64;
constexpr unsigned kAddressBytes = 2;

}  // namespace

Eeprom::Eeprom(Machine& machine, std::span<std::uint8_t> cells, PowerSupply* supply)
    : mMachine(machine), mCells(cells), mSupply(supply) {
    if (cells.size() != kCapacity) {
        throw std::invalid_argument("the EEPROM's image must have " + std::to_string(kCapacity) + " bytes");
    }
}

bool Eeprom::start(std::uint8_t address, bool reading, Time /*bitTime*/) {
    // Data that a repeated start follows without a stop is dropped here and never written.
    mPageLatch.clear();
    mAddressBytesDue = reading ? 0 : kAddressBytes;
    return address == kAddress && mMachine.now() >= mBusyUntil;
}

bool Eeprom::receive(std::uint8_t byte) {
    if (mAddressBytesDue > 0) {
        --mAddressBytesDue;
        mPointer = (mPointer << 8 | byte) % mCells.size();
    } else {
        const auto latched = std::ranges::find(mPageLatch, mPointer, &std::pair<std::size_t, std::uint8_t>::first);
        if (latched != mPageLatch.end()) {
            latched->second = byte;
        } else {
            mPageLatch.emplace_back(mPointer, byte);
        }
        // The pointer wraps within its page: 127 goes back to 64. Later bytes replace latched
        // ones, so the latch never exceeds a page.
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
    ++mPageWrites;
    if (mSupply != nullptr && mSupply->failsDuring()) {
        writePartly(mSupply->cutAt);
        mMachine.cutPower();
    }
    for (const auto& [address, byte] : mPageLatch) {
        mCells[address] = byte;
    }
    mPageLatch.clear();
    mBusyUntil = mMachine.now() + writeCycle;
}

// The same seed damages the page in the same way. The latch must not be empty, which stop()
// ensures.
void Eeprom::writePartly(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    const std::size_t written = random() % mPageLatch.size();
    for (std::size_t i = 0; i < written; ++i) {
        mCells[mPageLatch[i].first] = mPageLatch[i].second;
    }
    // The border cell takes new bits where the mask is 1: old 0xF0, new 0x0F and mask 0x3C give
    // 0xCC.
    const auto newBits = static_cast<std::uint8_t>(random());
    std::uint8_t& border = mCells[mPageLatch[written].first];
    border = static_cast<std::uint8_t>((border & ~newBits) | (mPageLatch[written].second & newBits));
    mPageLatch.clear();
}

}  // namespace sim
