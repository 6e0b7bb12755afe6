// All that a device model knows of the world: time, interrupts, memory, power. QEMU implements it for the virtual
// board, and NativeMachine for native programs. Everything happens on one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

// Board time since power-on. It runs on through a reset.
using Time = std::chrono::nanoseconds;

// A block of 32-bit registers.
class Device {
public:
    virtual ~Device() = default;

    virtual std::uint32_t read(std::uint32_t offset) = 0;
    virtual void write(std::uint32_t offset, std::uint32_t value) = 0;
    // The board's reset line. A newly constructed device is in its reset state already.
    virtual void reset() = 0;
};

// What hangs on the Ethernet MAC's management lines. An address that nobody answers reads 0xFFFF.
class MdioBus {
public:
    virtual ~MdioBus() = default;

    virtual std::uint16_t read(unsigned phyAddress, unsigned reg) = 0;
    virtual void write(unsigned phyAddress, unsigned reg, std::uint16_t value) = 0;
};

class Alarm;

class Machine {
public:
    virtual ~Machine() = default;

    // The device must outlive the machine's last access.
    virtual void map(std::uint32_t base, std::uint32_t size, Device& device);
    // Whatever is mapped in the range answers only while `answers` says so. At other times an access is reported, since
    // the bus would wait for an answer for ever, and a read gives 0. `what` names the range in the report.
    void guard(std::uint32_t base, std::uint32_t size, std::function<bool()> answers, std::string what);

    [[nodiscard]] virtual Time now() const = 0;
    // Says that the core is polling a state that will not change before `time`. Emulating the loop would only cost
    // wall-clock time, so the clock may jump, at most to the next timer event. Call it for a repeated poll only.
    virtual void pollingUntil(Time time) = 0;

    virtual void setInterrupt(unsigned id, bool level) = 0;

    // DMA.
    virtual void readMemory(std::uint32_t address, std::span<std::uint8_t> bytes) = 0;
    virtual void writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes) = 0;
    // A system-level control register, by its offset: pin multiplexing, clocks and peripheral resets.
    virtual std::uint32_t systemControl(std::uint32_t offset) = 0;
    // Called after each write to one of them.
    void onSystemControlWrite(std::function<void()> listener);

    virtual void resetBoard() = 0;
    // Ends the run at once: QEMU exits, and natively PowerCut is thrown. Storage must be up to date before the call.
    [[noreturn]] virtual void cutPower() = 0;
    // Something that the hardware would not have tolerated, or that the model does not have. It fails a test.
    virtual void report(const std::string& problem) = 0;
    void reportUnknownRegister(const char* device, std::uint32_t offset);
    // An event or a count for the run's timeline, where tests and benchmarks read it.
    virtual void note(const std::string& /*event*/) {}
    // Calls `readable` while a descriptor of the host has something to read; an empty function ends that.
    virtual void watch(int descriptor, std::function<void()> readable);

    // For the machine's own side.
    void systemControlWritten();
    std::uint32_t readRegister(std::uint32_t address);
    void writeRegister(std::uint32_t address, std::uint32_t value);
    void resetDevices();
    [[nodiscard]] std::optional<Time> nextAlarm() const;
    void ringDueAlarms();

protected:
    virtual void nextAlarmChanged() {}

private:
    friend class Alarm;

    struct Mapping {
        std::uint32_t base;
        std::uint32_t size;
        Device* device;
    };

    struct Guard {
        std::uint32_t base;
        std::uint32_t size;
        std::function<bool()> answers;
        std::string what;
    };

    const Mapping* find(std::uint32_t address);
    [[nodiscard]] bool answers(std::uint32_t address);

    std::vector<Mapping> mMappings;
    std::vector<Guard> mGuards;
    std::vector<std::function<void()>> mSystemControlListeners;
    std::multimap<Time, Alarm*> mAlarms;
};

// Calls its function at a given board time, once for each setting.
class Alarm {
public:
    Alarm(Machine& machine, std::function<void()> ring) : mMachine(machine), mRing(std::move(ring)) {}
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;
    ~Alarm() { cancel(); }

    void setAt(Time time);
    void setAfter(Time delay) { setAt(mMachine.now() + delay); }
    void cancel();
    [[nodiscard]] bool isSet() const { return mEntry.has_value(); }

private:
    friend class Machine;

    Machine& mMachine;
    std::function<void()> mRing;
    std::optional<std::multimap<Time, Alarm*>::iterator> mEntry;
};

}  // namespace sim
