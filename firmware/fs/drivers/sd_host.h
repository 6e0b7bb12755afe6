// SD host controller 0: sends one command at a time and moves its data by SDMA. It polls; no interrupt handler runs.
// The caller serialises all use.
#pragma once

#include <array>
#include <cstdint>

#include "cc/bytes.h"

namespace fs::sd {

constexpr std::uint32_t kSectorSize = 512;

enum class Response {
    None,
    Status,      // R1
    StatusBusy,  // R1b
    Word,        // R6, R7
    Unchecked,   // R3, which carries neither index nor CRC
    Register,    // R2
};

struct Command {
    std::uint8_t index;
    Response response = Response::Status;
    bool application = false;  // CMD55 goes first
};

// At most one is not empty. It holds one short block, or up to 65535 whole sectors.
struct Payload {
    cc::ByteSpan in = {};
    cc::ByteView out = {};

    [[nodiscard]] cc::ByteView bytes() const { return in.empty() ? out : in; }
};

enum class Outcome { Done, NoResponse, Failed };

struct Reply {
    Outcome outcome = Outcome::Failed;
    std::array<std::uint32_t, 4> words{};  // the least significant first; a register lacks its CRC byte

    [[nodiscard]] std::uint32_t word() const { return words[0]; }
    explicit operator bool() const { return outcome == Outcome::Done; }
};

// What the socket tells without the controller.
[[nodiscard]] bool isCardPresent();

namespace host {

// These two throw Failure when the controller does not react.
void resetAndPowerUp();
void setClock(std::uint32_t highestHz);

void useFourBitBus();
[[nodiscard]] bool supportsHighSpeed();
void useHighSpeed();

[[nodiscard]] bool isCardBusy();

// After a failure the controller is ready for the next command.
[[nodiscard]] Reply execute(Command command, std::uint32_t argument, Payload payload);

}  // namespace host
}  // namespace fs::sd
