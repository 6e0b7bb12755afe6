// The device-configuration block: the fuse states, and the port (PCAP) through which the programmable logic is loaded.
#pragma once

#include <cstdint>

#include "soc/register.h"

namespace soc::devcfg {

constexpr Register kControl(0xF8007000);
constexpr std::uint32_t kSecureBootFuses = bit(7);
constexpr std::uint32_t kKeyFromFuses = bit(12);
// Low resets the logic.
constexpr std::uint32_t kProgramNot = bit(30);

// Written ones clear.
constexpr Register kInterruptStatus(0xF800700C);
constexpr std::uint32_t kLogicDone = bit(2);
constexpr std::uint32_t kDmaDone = bit(13);
// Bus errors and time-outs, FIFO and queue overflow, a bad DMA command or length, a failed authentication.
constexpr std::uint32_t kErrors = 0x0074C840;

constexpr Register kStatus(0xF8007014);
constexpr std::uint32_t kJtagDisabledFuse = bit(1);
// Low while the logic clears its configuration.
constexpr std::uint32_t kLogicInitialised = bit(4);
constexpr std::uint32_t kDmaDoneCount = bit(28) | bit(29);
constexpr std::uint32_t kQueueEmpty = bit(30);
constexpr std::uint32_t kQueueFull = bit(31);

constexpr Register kWriteCount(0xF8007088);
constexpr Register kReadCount(0xF800708C);

// Gives the logic's configuration to the PCAP. False when the block does not follow.
[[nodiscard]] bool init();

enum class TransferStatus { Started = 0, LogicNotInitialised = 1, QueueFull = 21 };

// Starts the DMA of a plain bitstream, which must have been cleaned out of the caches.
[[nodiscard]] TransferStatus startTransfer(const std::uint32_t* words, std::uint32_t count);

}  // namespace soc::devcfg
