#include "board/console.h"

#include <array>
#include <limits>

#include "board/interrupt_controller.h"
#include "soc/cpu.h"
#include "soc/global_timer.h"
#include "soc/register.h"

namespace {

using namespace std::chrono_literals;
using soc::bit;

enum class Offset : std::uint32_t {
    Control = 0x00,
    Mode = 0x04,
    InterruptEnable = 0x08,
    InterruptDisable = 0x0C,
    InterruptMask = 0x10,
    InterruptStatus = 0x14,
    BaudGenerator = 0x18,
    ReceiveTimeout = 0x1C,
    ReceiveTriggerLevel = 0x20,
    Status = 0x2C,
    Fifo = 0x30,
    BaudDivider = 0x34,
};

constexpr std::uint32_t kResetBothPaths = bit(0) | bit(1);
constexpr std::uint32_t kEnableBothPaths = bit(2) | bit(4);
constexpr std::uint32_t kDisableBothPaths = bit(3) | bit(5);
constexpr std::uint32_t kPathSwitches = kEnableBothPaths | kDisableBothPaths;
constexpr std::uint32_t kMode8N1 = 0x20;

// In the status register and the interrupt registers alike.
constexpr std::uint32_t kReceiveTrigger = bit(0);
constexpr std::uint32_t kTransmitEmpty = bit(3);
constexpr std::uint32_t kTransmitNearlyFull = bit(14);
constexpr std::uint32_t kTransmitterActive = bit(11);

// A full FIFO and the character on the line leave in 5.7 ms at 115200 Bd.
constexpr auto kDrainLimit = 20ms;

constexpr std::uint32_t kInputClockHz = 100'000'000;
constexpr std::uint32_t kBaudRate = 115'200;

struct BaudSetting {
    std::uint32_t generator = 0;
    std::uint32_t divider = 0;
};

constexpr BaudSetting closestBaudSetting() {
    BaudSetting best;
    std::uint32_t leastError = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t divider = 4; divider <= 254; ++divider) {
        const std::uint32_t generator = kInputClockHz / (kBaudRate * (divider + 1));
        // The generator is rounded down, so the rate is never too low.
        const std::uint32_t error = kInputClockHz / (generator * (divider + 1)) - kBaudRate;
        if (error < leastError) {
            leastError = error;
            best = {generator, divider};
        }
    }
    return best;
}

constexpr BaudSetting kBaudSetting = closestBaudSetting();

constinit std::array<Uart, 2> uarts{{{{0xE0000000}, 59}, {{0xE0001000}, 82}}};
Uart* console = nullptr;

soc::Register at(const PolledUart& uart, Offset offset) {
    return soc::Register(uart.base + static_cast<std::uint32_t>(offset));
}

bool isIdle(const PolledUart& uart) {
    const std::uint32_t status = at(uart, Offset::Status).read();
    return (status & kTransmitEmpty) != 0 && (status & kTransmitterActive) == 0;
}

// The reset of the transmit path would discard what the FIFO and the line still hold: the last words before a fatal
// stop, or those of the image that handed over.
void configure(const PolledUart& uart) {
    static_cast<void>(soc::pollUntil(kDrainLimit, [&uart] { return isIdle(uart); }));
    const soc::InterruptMask masked;
    at(uart, Offset::Control).modify(kPathSwitches, kDisableBothPaths);
    at(uart, Offset::Mode).write(kMode8N1);
    at(uart, Offset::BaudGenerator).write(kBaudSetting.generator);
    at(uart, Offset::BaudDivider).write(kBaudSetting.divider);
    at(uart, Offset::Control).write(kResetBothPaths);
    at(uart, Offset::ReceiveTimeout).write(0);
    at(uart, Offset::ReceiveTriggerLevel).write(1);
    at(uart, Offset::Control).modify(kPathSwitches, kEnableBothPaths);
}

// Each enable is good for one interrupt, so none fires without a waiter.
void serve(const PolledUart& uart, std::uint32_t source, os::Semaphore& waiter) {
    if (at(uart, Offset::InterruptMask).anySet(source)) {
        waiter.signal();
        at(uart, Offset::InterruptDisable).write(source);
        at(uart, Offset::InterruptStatus).write(source);
    }
}

void uartIsr(void* instance, unsigned /*sourceCore*/) {
    Uart& uart = *static_cast<Uart*>(instance);
    serve(uart.port, kReceiveTrigger, uart.received);
    serve(uart.port, kTransmitEmpty, uart.transmitted);
}

bool isNearlyFull(const PolledUart& uart) {
    return at(uart, Offset::Status).anySet(kTransmitNearlyFull);
}

void sleepUntilRoom(Uart& uart) {
    while (isNearlyFull(uart.port)) {
        at(uart.port, Offset::InterruptEnable).write(kTransmitEmpty);
        if (uart.transmitted.wait() != os::Error::None) {
            return;
        }
    }
}

// A writer that sleeps on a full FIFO keeps the lock, so that no other task's characters come between its own.
void writeWhole(Uart& uart, std::string_view text, bool returnBeforeLineFeed) {
    const bool locked = soc::coreId() == 0 && uart.transmitLock.lock() == os::Error::None;
    const auto put = [&](char character) {
        if (locked) {
            sleepUntilRoom(uart);
        }
        consolePutc(uart.port, character);
    };
    for (const char character : text) {
        if (returnBeforeLineFeed && character == '\n' && !uart.afterReturn) {
            put('\r');
        }
        put(character);
        uart.afterReturn = character == '\r';
        uart.midLine = character != '\n';
    }
    if (locked) {
        static_cast<void>(uart.transmitLock.unlock());
    }
}

}  // namespace

Uart* uartInitPort(unsigned port) {
    if (port >= uarts.size()) {
        return nullptr;
    }
    Uart& uart = uarts[port];
    gicRegisterVector(uart.interruptId, 0, 0, uartIsr, &uart);
    gicEnable(uart.interruptId);
    configure(uart.port);
    return &uart;
}

const PolledUart* uartPanicInit(unsigned port) {
    if (port >= uarts.size()) {
        return nullptr;
    }
    configure(uarts[port].port);
    return &uarts[port].port;
}

void uartWriteString(Uart& uart, std::string_view text) {
    writeWhole(uart, text, false);
}

void uartPutc(Uart& uart, char character) {
    uartWriteString(uart, {&character, 1});
}

void consolePutc(const PolledUart& uart, char character) {
    while (isNearlyFull(uart)) {
    }
    at(uart, Offset::Fifo).write(static_cast<unsigned char>(character));
}

void uartWaitUntilSent(const PolledUart& uart) {
    while (!at(uart, Offset::Status).anySet(kTransmitEmpty)) {
    }
}

void consoleWaitUntilSent() {
    if (console != nullptr) {
        static_cast<void>(soc::pollUntil(kDrainLimit, [] { return isIdle(console->port); }));
    }
}

bool consoleIsMidLine() {
    return console != nullptr && console->midLine;
}

void uartInit() {
    console = uartInitPort(0);
}

void consoleWriteString(std::string_view text) {
    if (console != nullptr) {
        uartWriteString(*console, text);
    }
}

void consoleWriteLines(std::string_view text) {
    if (console != nullptr) {
        writeWhole(*console, text, true);
    }
}

void consoleWriteChar(char character) {
    consoleWriteString({&character, 1});
}
