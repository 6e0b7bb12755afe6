// The card in the SD socket, as sectors. Failures: kNoDevice without a card, kInvalid for sectors beyond its end,
// kReadOnly for changing a protected card, and kIoError for a transfer that retries did not save.
#pragma once

#include "fs/drivers/sd_setup.h"
#include "fs/port/lock.h"
#include "fs/volume/sector_device.h"

namespace fs::sd {

// Serialises all use of the socket. The card's volume uses it as its own lock.
[[nodiscard]] FsLockRecord& accessLock();

class Card final : public SectorDevice {
public:
    // Initialises the card. Throws Failure.
    Card();

    [[nodiscard]] const CardProperties& properties() const { return mProperties; }

    void read(std::uint32_t firstSector, cc::ByteSpan sectors) override;
    void write(std::uint32_t firstSector, cc::ByteView sectors) override;

    // Does nothing unless the range is made of whole erase units.
    void discard(std::uint32_t firstSector, std::uint32_t count) override;

private:
    void checkRequest(std::uint32_t firstSector, std::size_t count, bool changesCard) const;
    [[nodiscard]] std::uint32_t addressOf(std::uint32_t sector) const;
    void transfer(std::uint32_t firstSector, Payload payload);
    void transferChunk(std::uint32_t firstSector, Payload chunk, unsigned& timeouts);
    [[nodiscard]] Outcome tryTransfer(std::uint32_t firstSector, Payload chunk);
    [[nodiscard]] bool tryErase(std::uint32_t firstSector, std::uint32_t count);

    Link mLink;
    CardProperties mProperties;
};

}  // namespace fs::sd
