// The C interface between the QEMU machine and the library of device models that it loads.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// What QEMU does for the models. Times are nanoseconds of board time.
struct TovraHost {
    void (*map)(uint32_t base, uint32_t size);
    int64_t (*now)(void);
    void (*skip)(int64_t duration);
    // A negative time cancels it.
    void (*setAlarm)(int64_t time);
    void (*setInterrupt)(unsigned id, bool level);
    void (*readMemory)(uint32_t address, void* bytes, size_t size);
    void (*writeMemory)(uint32_t address, const void* bytes, size_t size);
    uint32_t (*systemControl)(uint32_t offset);
    void (*resetBoard)(void);
    void (*watch)(int descriptor, bool watched);
};

// What the models do for QEMU, which calls them under its global lock.
struct TovraDevices {
    uint32_t (*read)(uint32_t address);
    void (*write)(uint32_t address, uint32_t value);
    uint16_t (*mdioRead)(unsigned phy, unsigned reg);
    void (*mdioWrite)(unsigned phy, unsigned reg, uint16_t value);
    void (*systemControlWritten)(uint32_t offset);
    void (*console)(const char* text, size_t size);
    void (*alarm)(void);
    void (*readable)(int descriptor);
    void (*reset)(void);
    void (*powerOff)(void);
};

// The library's one export. It ends the process when the settings are bad.
#define TOVRA_DEVICES_ENTRY "tovraCreateDevices"
typedef const struct TovraDevices* TovraCreateDevices(const struct TovraHost* host, const char* settingsPath);
