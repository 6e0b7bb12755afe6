#include "fs/drivers/sd_card.h"

#include "fs/port/failure.h"

namespace fs::sd {
namespace {

constexpr std::size_t kMostBytesPerCommand = 65024 * kSectorSize;

// The bits of the card's status that no retry cures.
constexpr std::uint32_t kFatalForReading = 0x62000000;
constexpr std::uint32_t kFatalForWriting = 0xE6000000;

constexpr std::uint32_t kAsErase = 0;
constexpr std::uint32_t kAsDiscard = 1;

}  // namespace

FsLockRecord& accessLock() {
    static auto& lock = *new OwnedLock("sd acces");
    return lock;
}

Card::Card() {
    const Locked locked(accessLock());
    require(isCardPresent(), kNoDevice);
    mProperties = sd_config(mLink);
}

void Card::read(std::uint32_t firstSector, cc::ByteSpan sectors) {
    transfer(firstSector, {.in = sectors});
}

void Card::write(std::uint32_t firstSector, cc::ByteView sectors) {
    transfer(firstSector, {.out = sectors});
}

void Card::discard(std::uint32_t firstSector, std::uint32_t count) {
    const Locked locked(accessLock());
    checkRequest(firstSector, count, true);
    if (count == 0 || firstSector % mProperties.eraseUnit != 0 || count % mProperties.eraseUnit != 0) {
        return;
    }
    for (unsigned attempt = 1; !tryErase(firstSector, count); ++attempt) {
        pauseForCard();
        require(attempt < kMostAttempts, kIoError);
    }
}

void Card::checkRequest(std::uint32_t firstSector, std::size_t count, bool changesCard) const {
    require(isCardPresent(), kNoDevice);
    require(!changesCard || !mProperties.writeProtected, kReadOnly);
    require(std::uint64_t{firstSector} + count <= mProperties.sectorCount, kInvalid);
}

std::uint32_t Card::addressOf(std::uint32_t sector) const {
    return mProperties.byteAddressed ? sector * kSectorSize : sector;
}

void Card::transfer(std::uint32_t firstSector, Payload payload) {
    const Locked locked(accessLock());
    const std::size_t size = payload.bytes().size();
    const bool writes = !payload.out.empty();
    checkRequest(firstSector, size / kSectorSize, writes);
    // A card that keeps failing to answer is given up on for the whole transfer, not for each of its commands.
    unsigned timeouts = 0;
    for (std::size_t done = 0; done < size; done += kMostBytesPerCommand) {
        const std::size_t length = std::min(size - done, kMostBytesPerCommand);
        const Payload chunk = writes ? Payload{.out = payload.out.subspan(done, length)}
                                     : Payload{.in = payload.in.subspan(done, length)};
        const auto sector = static_cast<std::uint32_t>(firstSector + done / kSectorSize);
        // Whatever the cause, the volume must learn that the medium may no longer match its caches.
        require(errorOf([&] { transferChunk(sector, chunk, timeouts); }) == 0, kIoError);
    }
}

void Card::transferChunk(std::uint32_t firstSector, Payload chunk, unsigned& timeouts) {
    for (unsigned attempt = 0; attempt < kMostAttempts && timeouts <= kMostTimeouts; ++attempt) {
        const Outcome outcome = tryTransfer(firstSector, chunk);
        if (outcome == Outcome::Done) {
            return;
        }
        pauseForCard();
        if (outcome == Outcome::NoResponse && ++timeouts == kMostTimeouts) {
            mProperties.takesBlockCount = false;
        }
    }
    fail(kIoError);
}

Outcome Card::tryTransfer(std::uint32_t firstSector, Payload chunk) {
    const auto count = static_cast<std::uint32_t>(chunk.bytes().size() / kSectorSize);
    const bool writes = !chunk.out.empty();
    const bool several = count > 1;
    mLink.enterTransferState();
    if (several && mProperties.takesBlockCount) {
        mLink.sendWithRetries(kSetBlockCount, count);
    } else if (several && writes) {
        mLink.sendWithRetries(kSetPreEraseCount, count);
    }

    const Command command = writes ? (several ? kWriteBlocks : kWriteBlock) : (several ? kReadBlocks : kReadBlock);
    const Reply reply = mLink.send(command, addressOf(firstSector), chunk);
    require((reply.word() & (writes ? kFatalForWriting : kFatalForReading)) == 0, kIoError);
    if (!reply) {
        return reply.outcome;
    }
    const bool stopped = !several || mProperties.takesBlockCount || mLink.send(kStopTransmission);
    return mLink.endedWell() && stopped ? Outcome::Done : Outcome::Failed;
}

bool Card::tryErase(std::uint32_t firstSector, std::uint32_t count) {
    mLink.enterTransferState();
    return mLink.send(kEraseStart, addressOf(firstSector)) && mLink.endedWell() &&
           mLink.send(kEraseEnd, addressOf(firstSector + count - 1)) && mLink.endedWell() &&
           mLink.send(kErase, mProperties.discards ? kAsDiscard : kAsErase) && mLink.endedWell();
}

}  // namespace fs::sd
