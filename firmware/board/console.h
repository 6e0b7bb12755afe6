// The two UARTs, for output only, at 115200 Bd 8N1. UART 0 is the console.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernel/mutex.h"
#include "kernel/semaphore.h"

// A port that writes without locks or interrupts, for the way down.
struct PolledUart {
    std::uint32_t base;
};

// A port whose writers take turns, and sleep while its FIFO drains.
struct Uart {
    PolledUart port;
    std::uint32_t interruptId;
    os::Semaphore transmitted{"UARTPS Tx Semaphore"};
    os::Semaphore received{"UARTPS Rx Semaphore"};
    os::Mutex transmitLock{"UARTPS Tx Mutex"};
    // Output only, so nothing takes it; it is made with the others so that the port's lock list is whole.
    os::Mutex receiveLock{"UARTPS Rx Mutex"};
    // Under `transmitLock`. The last character sent was a CR: a line that ends CR LF already gets no second one.
    bool afterReturn = false;
    // A line has been begun and not ended.
    bool midLine = false;
};

// Both answer null for a port other than 0 or 1.
Uart* uartInitPort(unsigned port);
const PolledUart* uartPanicInit(unsigned port);

// No other task's characters come between those of one call. A caller that may not block polls.
void uartWriteString(Uart& uart, std::string_view text);
void uartPutc(Uart& uart, char character);

void consolePutc(const PolledUart& uart, char character);
void uartWaitUntilSent(const PolledUart& uart);
// Polls, for at most the time that a full FIFO takes, until the console's last character has left the line, so that a
// reset that follows loses none of the last words. Does nothing before `uartInit`.
void consoleWaitUntilSent();
// A task's line was begun on the console and not ended: the way down starts its own on a new line.
bool consoleIsMidLine();

// What is written to the console before this is dropped.
void uartInit();
void consoleWriteString(std::string_view text);
// As consoleWriteString, with each LF that no CR comes before sent as CR LF, as a terminal wants the C library's lines.
void consoleWriteLines(std::string_view text);
void consoleWriteChar(char character);
// Knows %c, %d, %x (upper case), %s and %%, with '-', a width and a precision. It needs nothing of the C library.
void consolePrintf(const char* format, ...);
