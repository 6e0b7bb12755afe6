#include "fs/flash_volume/medium.h"

#include "fs/port/failure.h"

namespace fs::fvol {
namespace {

// Whatever a device refuses leaves a change half made, so every refusal must be one that the volume latches.
template <typename Call>
void callDevice(Call&& call) {
    if (const int error = errorOf(call)) {
        fail(error == kOutOfMemory || error == kInconsistent ? error : kIoError);
    }
}

bool isOdd(std::uint32_t sequence) {
    return sequence % 2 != 0;
}

}  // namespace

Medium::Medium(SectorDevice& device, const Geometry& installed)
    : mDevice(device), mGeometry(installed), mSector(installed.sectorSize) {}

void Medium::loadControl() {
    const Copies copies = readCopies();
    require(copies.odd || copies.even, kInvalid);
    const bool evenIsNewer =
        copies.even && (!copies.odd || copies.odd->isPreviousLayout() ||
                        static_cast<std::int32_t>(copies.even->sequence - copies.odd->sequence) > 0);
    mControl = evenIsNewer ? *copies.even : *copies.odd;
    require(mControl.state != ControlState::Formatting, kInvalid);
    adoptGeometry();
}

void Medium::beginFormat(FormatDepth depth) {
    mControl = {.sectorSize = mGeometry.sectorSize,
                .sectorsPerBlock = mGeometry.sectorsPerBlock,
                .sectorsBeforeData = mGeometry.dataStart - mGeometry.firstSector,
                .blockCount = mGeometry.blockCount};
    // An even copy that is left would outrank the sequence number that starts again.
    const Copies copies = readCopies();
    if (copies.even) {
        std::ranges::fill(mSector.bytes(), std::uint8_t{0});
        callDevice([&] { mDevice.write(copies.evenSector, mSector.bytes()); });
    }
    advanceControl(ControlState::Formatting);
    callDevice([&] { mDevice.format(depth); });
}

void Medium::invalidateControl() {
    const Copies copies = readCopies();
    std::ranges::fill(mSector.bytes(), std::uint8_t{0});
    callDevice([&] {
        if (copies.odd) {
            mDevice.write(mGeometry.firstSector, mSector.bytes());
        }
        if (copies.even) {
            mDevice.write(copies.evenSector, mSector.bytes());
        }
        mDevice.flush();
    });
}

void Medium::writeControl(ControlState state, const VolumeRoots& roots) {
    callDevice([&] { mDevice.flush(); });
    mControl.roots = roots;
    advanceControl(state);
    mChanged = state != ControlState::Clean;
}

void Medium::read(std::uint32_t firstSector, cc::ByteSpan sectors) {
    callDevice([&] { mDevice.read(firstSector, sectors); });
}

void Medium::write(std::uint32_t firstSector, cc::ByteView sectors) {
    markChanged();
    if (mControl.state == ControlState::Clean) {
        advanceControl(ControlState::Changing);
    }
    callDevice([&] { mDevice.write(firstSector, sectors); });
}

void Medium::discard(Block first, std::uint32_t blocks) {
    callDevice([&] { mDevice.discard(mGeometry.sectorOf(first), blocks * mGeometry.sectorsPerBlock); });
}

Medium::Copies Medium::readCopies() {
    Copies copies;
    copies.odd = readCopy(mGeometry.firstSector, true);
    const std::uint32_t dataStart =
        copies.odd ? mGeometry.firstSector + copies.odd->sectorsBeforeData : mGeometry.dataStart;
    if (dataStart > mGeometry.tablesEnd()) {
        copies.evenSector = dataStart - 1;
        copies.even = readCopy(copies.evenSector, false);
    }
    return copies;
}

std::optional<ControlSector> Medium::readCopy(std::uint32_t sector, bool odd) {
    read(sector, mSector.bytes());
    const auto control = ControlSector::decode(mSector.bytes(), mGeometry);
    const bool belongsHere = control && odd == (control->isPreviousLayout() || isOdd(control->sequence));
    return belongsHere ? control : std::nullopt;
}

// The tables keep the size that the installation gave them, so the stored layout must not need more.
void Medium::adoptGeometry() {
    require(mControl.blockCount <= mGeometry.blockCount, kInconsistent);
    mGeometry.blockCount = mControl.blockCount;
    mGeometry.dataStart = mGeometry.firstSector + mControl.sectorsBeforeData;
    require(mGeometry.dataStart >= mGeometry.tablesEnd() + (mControl.isPreviousLayout() ? 0 : 1), kInconsistent);
}

void Medium::advanceControl(ControlState state) {
    if (mControl.isPreviousLayout() && mGeometry.dataStart > mGeometry.tablesEnd()) {
        mControl.format = ControlSector::kCurrentFormat;
        mControl.sequence = 0;
    }
    mControl.state = state;
    ++mControl.sequence;
    mControl.encode(mSector.bytes());
    const bool atStart = mControl.isPreviousLayout() || isOdd(mControl.sequence);
    callDevice([&] {
        mDevice.write(atStart ? mGeometry.firstSector : mGeometry.dataStart - 1, mSector.bytes());
        mDevice.flush();
    });
}

}  // namespace fs::fvol
