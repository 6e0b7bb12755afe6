/*
 * Interprets a flash chip's serial traffic byte by byte. select() opens a transfer, the first
 * exchange() has begin() choose the command, later ones collect arguments and return answer(), and
 * deselect() runs execute(), when the number of bytes is known. Programs and erases pass
 * mayChangeCells() and reach carryOut(), which alters the cells at once; the busy time is only a
 * deadline compared with the machine's clock. The write latch, the failure bits and that deadline
 * decide which later commands take effect.
 */
#include "sim/devices/nor_chip.h"

#include <algorithm>
#include <span>

namespace sim {
namespace {

using enum NorPart::Dialect;

enum Command : std::uint8_t {
    Ignored = 0x00,
    WriteStatus = 0x01,
    WriteDisable = 0x04,
    ReadStatus = 0x05,
    WriteEnable = 0x06,
    WriteThird = 0x11,
    ReadThird = 0x15,
    ClearErrors = 0x30,
    WriteSecond = 0x31,
    ProgramQuadData = 0x32,
    ReadSecond = 0x35,
    ProgramQuadAddress = 0x38,
    EraseChip = 0x60,
    ReadIdentifier = 0x9F,
    WriteExtendedAddress = 0xC5,
    ReadExtendedAddress = 0xC8,
    EraseBlock = 0xD8,
    QuadRead = 0xEB,
};

constexpr std::uint8_t kBusy = 0x01;
constexpr std::uint8_t kLatch = 0x02;
constexpr std::uint8_t kEraseError = 0x20;
constexpr std::uint8_t kProgramError = 0x40;
constexpr std::uint8_t kIdleLine = 0xFF;

constexpr std::size_t kAddressBytes = 3;
constexpr std::uint32_t kPageSize = 256;
constexpr std::uint32_t kBankSize = 1 << 24;

std::uint32_t fastestClock(std::uint8_t command, NorPart::Dialect dialect) {
    if (command == QuadRead) {
        return 84'000'000;
    }
    return command == ProgramQuadData && dialect == ErrorBits ? 80'000'000 : 133'000'000;
}

}  // namespace

NorChip::NorChip(Machine& machine, const NorPart& part, std::span<std::uint8_t> cells, PowerSupply& supply)
    : timing(part.typical), mMachine(machine), mPart(part), mCells(cells), mSupply(supply) {
    // One count for each 64 KiB block, so 256 of them for a 16 MiB part.
    mCounters.erasesOfBlock.resize(part.size() / kBlockSize);
}

void NorChip::select(std::uint32_t clockHertz) {
    mClock = clockHertz;
    mCommand = Ignored;
    mPosition = 0;
    mArguments.clear();
}

unsigned NorChip::lanes() const {
    const bool quadAddress = mCommand == QuadRead || mCommand == ProgramQuadAddress;
    // ProgramQuadData sends its address, positions 1 to 3, on one line and switches to four from
    // position 4 on.
    return quadAddress || (mCommand == ProgramQuadData && mPosition > kAddressBytes) ? 4 : 1;
}

std::uint8_t NorChip::exchange(std::uint8_t in) {
    std::uint8_t out = kIdleLine;
    if (mPosition == 0) {
        begin(in);
    } else {
        out = answer();
        // A read needs only its three address bytes; keeping the rest would let the vector grow
        // with the length of the read.
        if (mCommand != QuadRead || mPosition <= kAddressBytes) {
            mArguments.push_back(in);
        }
    }
    ++mPosition;
    return out;
}

void NorChip::deselect() {
    // The position also counts the command byte, so it exceeds the identifier's size once the last
    // identifier byte has been clocked out.
    if (mCommand == ReadIdentifier && mPosition > mPart.identifier.size() && mBreaksDownOnceIdentified) {
        mBroken = true;
    }
    execute();
    mCommand = Ignored;
}

void NorChip::powerCycle() {
    mWriteEnabled = false;
    mExtendedAddress = 0;
    mFailure = 0;
    mBusyUntil = {};
    mCommand = Ignored;
    // Damage from a program or erase lasts. A chip that breaks down on identification works again
    // until it is next asked for its identifier.
    mBroken = mBroken && !mBreaksDownOnceIdentified;
}

void NorChip::breakDownAt(std::uint64_t operations) {
    // Turned into an absolute count: after 5 operations, an argument of 1 gives 6, which the next
    // program or erase reaches.
    mBreakDownAt = mCounters.programs + mCounters.erases + operations;
}

void NorChip::breakDownOnceIdentified() {
    mBreaksDownOnceIdentified = true;
}

bool NorChip::knows(std::uint8_t command) const {
    switch (command) {
        case WriteStatus:
        case WriteDisable:
        case ReadStatus:
        case WriteEnable:
        case EraseChip:
        case ReadIdentifier:
        case EraseBlock:
        case QuadRead: return true;
        case WriteSecond:
        case WriteThird: return is(Winbond);
        case ReadSecond: return is(Winbond) || is(ErrorBits);
        case ReadThird: return is(Winbond) || is(Macronix);
        case ClearErrors: return is(ErrorBits);
        case ProgramQuadData: return !is(Macronix);
        case ProgramQuadAddress: return is(Macronix);
        case WriteExtendedAddress:
        // Three address bytes reach 16 MiB, so only larger parts have the extended address.
        case ReadExtendedAddress: return mPart.size() > kBankSize;
        default: return false;
    }
}

bool NorChip::quadIsEnabled() const {
    return is(Macronix) || is(Issi) ? (registers.status & 0x40) != 0 : (registers.second & 0x02) != 0;
}

// Coarser than a real chip: any block-protect bit, and a Winbond chip's individual locks, protect all of it.
bool NorChip::isProtected() const {
    const std::uint8_t protectBits = is(Macronix) || is(Issi) ? 0x3C : 0x1C;
    const bool inverted = is(Winbond) && (registers.second & 0x40) != 0;
    // The first inequality acts as an exclusive or: with the inverting bit set, protect bits of
    // zero protect the chip and any other value frees it.
    return ((registers.status & protectBits) != 0) != inverted || (is(Winbond) && (registers.third & 0x04) != 0);
}

// The command, the address and six dummy cycles; a Macronix chip can be configured for two more.
std::size_t NorChip::bytesBeforeReadData() const {
    const std::uint8_t dummyCycleBits = mPart.size() >= kBankSize ? 0xC0 : 0x40;
    // Counted in bytes from the command at position 0. On four lines a byte takes two cycles, so
    // six dummy cycles fill positions 4 to 6 and data starts at 7; two more cycles move it to 8.
    return is(Macronix) && (registers.third & dummyCycleBits) != 0 ? 8 : 7;
}

std::uint32_t NorChip::address() const {
    // Needs three collected arguments, which the callers make sure of. An address past the end
    // wraps round to the start of the part.
    return static_cast<std::uint32_t>(mExtendedAddress << 24 | mArguments[0] << 16 | mArguments[1] << 8 |
                                      mArguments[2]) %
           mPart.size();
}

// Unknown and overclocked commands are reported. One that meets a busy chip, or needs quad mode
// while that is off, silently leaves mCommand at Ignored, as select() set it. ClearErrors gets
// through to a busy chip because failure bits themselves count as busy, and apart from it only a
// power cycle clears them.
void NorChip::begin(std::uint8_t command) {
    const auto name = [&] { return std::string(mPart.name) + ": command " + std::to_string(command); };
    const bool quad = command == QuadRead || command == ProgramQuadData || command == ProgramQuadAddress;
    if (!knows(command)) {
        mMachine.report(name() + " is unknown");
    } else if (mClock > fastestClock(command, mPart.dialect)) {
        mMachine.report(name() + " is clocked too fast");
    } else if ((!isBusy() || command == ReadStatus || command == ClearErrors) && (!quad || quadIsEnabled())) {
        mCommand = command;
    }
}

std::uint8_t NorChip::answer() {
    switch (mCommand) {
        case QuadRead: {
            if (mPosition < bytesBeforeReadData()) {
                return kIdleLine;
            }
            // A read wraps round within the half that the extended address selects.
            const std::uint32_t start = address();
            // On a 32 MiB part, a read from 0x1FFFFFE returns two bytes and then goes on at
            // 0x1000000, not at 0. On a part below 16 MiB it wraps at the part's size.
            const std::size_t inBank = (start + mPosition - bytesBeforeReadData()) % std::min(kBankSize, mPart.size());
            const auto cell = static_cast<std::uint32_t>(start - start % kBankSize + inBank);
            // Blurring works on a copy, so it affects what this read returns and not the stored
            // cell.
            std::uint8_t value = mCells[cell];
            unstable.blur(cell, std::span(&value, 1));
            return value;
        }
        // The latch shows as set while the chip is busy, although beBusyFor() has already cleared
        // it. After a failed erase with an otherwise zero register this gives 0x20 | 0x03 = 0x23.
        case ReadStatus: return registers.status | mFailure | (isBusy() ? kBusy | kLatch : mWriteEnabled ? kLatch : 0);
        case ReadSecond: return registers.second;
        case ReadThird: return registers.third;
        case ReadExtendedAddress: return mExtendedAddress;
        case ReadIdentifier: return mPosition <= mPart.identifier.size() ? mPart.identifier[mPosition - 1] : kIdleLine;
        default: return kIdleLine;
    }
}

// A command with more or fewer bytes than it takes is ignored.
void NorChip::execute() {
    const std::size_t count = mArguments.size();
    // The order matters: the commands that can work without the write latch come before the test
    // that turns the others away.
    if ((mCommand == WriteEnable || mCommand == WriteDisable) && count == 0) {
        mWriteEnabled = mCommand == WriteEnable;
    } else if (mCommand == ClearErrors) {
        mFailure = 0;
    } else if (mCommand == WriteExtendedAddress && count == 1 && (mWriteEnabled || is(Issi))) {
        mExtendedAddress = mArguments[0] & 1;
        mWriteEnabled = false;
    } else if (!mWriteEnabled) {
        return;
    } else if ((mCommand == WriteStatus || mCommand == WriteSecond || mCommand == WriteThird) && count != 0) {
        writeRegisters();
    } else if ((mCommand == ProgramQuadData || mCommand == ProgramQuadAddress) && count > kAddressBytes) {
        program();
    } else if (mCommand == EraseBlock && count == kAddressBytes) {
        erase(address() - address() % kBlockSize, kBlockSize, timing.block);
    } else if (mCommand == EraseChip && count == 0) {
        erase(0, mPart.size(), timing.chip);
    }
}

void NorChip::writeRegisters() {
    ++mCounters.registerWrites;
    // Comes before the protection test, so a write that the pin blocks still uses up the latch and
    // takes its time.
    beBusyFor(timing.registerWrite);
    if (registers.writeProtected) {
        return;
    }
    if (mCommand != WriteStatus) {
        (mCommand == WriteSecond ? registers.second : registers.third) = mArguments[0];
        return;
    }
    // The mask drops the bits that answer() works out itself: busy and latch, 0x03, and with error
    // bits also 0x60, which leaves 0x9C.
    registers.status = mArguments[0] & (is(ErrorBits) ? 0x9C : 0xFC);
    if (mArguments.size() > 1) {
        (is(Macronix) ? registers.third : registers.second) = mArguments[1];
    }
}

void NorChip::program() {
    if (!mayChangeCells(kProgramError)) {
        return;
    }
    const std::span<const std::uint8_t> data = std::span(mArguments).subspan(kAddressBytes);
    const std::uint32_t offset = address() % kPageSize;
    NorOperation operation{address(), static_cast<std::uint32_t>(data.size()), {data.begin(), data.end()}};
    // Four bytes at page offset 0xFE land at 0xFE, 0xFF, 0x00 and 0x01. The operation then covers
    // the whole page, with 0xFF, the erased value, where nothing was sent. Of more than 256 bytes,
    // the later ones replace the earlier.
    if (offset + data.size() > kPageSize) {
        // What passes the end of the page goes on at its start.
        operation = {address() - offset, kPageSize, std::vector<std::uint8_t>(kPageSize, 0xFF)};
        for (std::size_t i = 0; i < data.size(); ++i) {
            operation.data[(offset + i) % kPageSize] = data[i];
        }
    }
    ++mCounters.programs;
    mCounters.bytesProgrammed += data.size();
    carryOut(operation, timing.program(data.size()));
}

void NorChip::erase(std::uint32_t address, std::uint32_t size, Time duration) {
    if (!mayChangeCells(kEraseError)) {
        return;
    }
    ++mCounters.erases;
    // A chip erase counts once in the total but adds one to every block.
    for (std::uint32_t& erases : std::span(mCounters.erasesOfBlock).subspan(address / kBlockSize, size / kBlockSize)) {
        ++erases;
    }
    carryOut({address, size, {}}, duration);
}

// A protected chip ignores the command and leaves its latch set, unless it has error bits to tell with.
bool NorChip::mayChangeCells(std::uint8_t failure) {
    if (isProtected() && is(ErrorBits)) {
        // Stays set, and keeps the chip busy, until ClearErrors or a power cycle.
        mFailure = failure;
    }
    return !isProtected();
}

void NorChip::carryOut(const NorOperation& operation, Time duration) {
    if (onOperation) {
        onOperation(operation);
    }
    const bool cut = mSupply.failsDuring();
    // The callers have already counted this operation, so the sum is at least 1 and a limit of 0
    // never matches. A breakdown takes precedence over a power cut in the same operation.
    if (mCounters.programs + mCounters.erases == mBreakDownAt) {
        operation.applyPartly(mCells, mBreakDownAt, unstable);
        mBroken = true;
        return;
    }
    if (cut) {
        operation.applyPartly(mCells, mSupply.cutAt, unstable);
        // cutPower() does not return, so deselect() cannot reset the command afterwards. The cells
        // are changed first for the same reason.
        mCommand = Ignored;
        mMachine.cutPower();
    }
    operation.apply(mCells, unstable);
    beBusyFor(duration);
}

void NorChip::beBusyFor(Time duration) {
    mCounters.busy += duration;
    mWriteEnabled = false;
    mBusyUntil = mMachine.now() + duration;
}

}  // namespace sim
