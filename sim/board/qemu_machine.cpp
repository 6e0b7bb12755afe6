// The library's side of tovra_devices.h: QEMU as the machine, with the board on it.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "sim/board/board.h"
#include "sim/board/console.h"
#include "sim/qemu/tovra_devices.h"

namespace sim {
namespace {

// The statuses of `tovractl board run`.
enum class Ending { TextSeen = 0, BadSettings = 2, PowerCut = 3 };

// Joins the devices to QEMU: their requests go out through the callbacks of mHost, and QEMU's
// calls come in through kDevices below. The order of the members matters, since mConsole and
// mBoard are built from mSettings, and devices that map themselves while mBoard is built already
// use mHost.
class QemuMachine final : public Machine {
public:
    QemuMachine(const TovraHost& host, const char* settingsPath)
        : mHost(host),
          mSettings(settingsPath),
          mConsole(*this, mSettings, [this] { end(Ending::TextSeen); }),
          mBoard(*this, mSettings) {}

    void map(std::uint32_t base, std::uint32_t size, Device& device) override {
        Machine::map(base, size, device);
        mHost.map(base, size);
    }

    [[nodiscard]] Time now() const override { return Time(mHost.now()); }

    void pollingUntil(Time time) override {
        // With now() at 100 and a time of 250 the host skips 150; a time that has been reached or
        // passed skips nothing.
        if (const Time wait = time - now(); wait > Time::zero()) {
            mHost.skip(wait.count());
        }
    }

    void setInterrupt(unsigned id, bool level) override { mHost.setInterrupt(id, level); }

    void readMemory(std::uint32_t address, std::span<std::uint8_t> bytes) override {
        mHost.readMemory(address, bytes.data(), bytes.size());
    }

    void writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes) override {
        mHost.writeMemory(address, bytes.data(), bytes.size());
    }

    std::uint32_t systemControl(std::uint32_t offset) override { return mHost.systemControl(offset); }
    void resetBoard() override { mHost.resetBoard(); }
    [[noreturn]] void cutPower() override {
        // Said before the counts that power-off notes, so that a timeline shows the cut and not only its end.
        note("power cut during operation " + std::to_string(mSettings.number("/run/cut_power_at")));
        end(Ending::PowerCut);
    }
    void report(const std::string& problem) override { std::fprintf(stderr, "%s\n", problem.c_str()); }
    void note(const std::string& event) override { mConsole.record("board", event); }

    void watch(int descriptor, std::function<void()> readable) override {
        // An empty function ends the watch: the host is told false, and the stored entry becomes
        // empty.
        mHost.watch(descriptor, static_cast<bool>(readable));
        mWatchers[descriptor] = std::move(readable);
    }

    void serveAlarm() {
        // Due alarms ring first, and then the host gets the time of the next one that is still
        // set.
        ringDueAlarms();
        nextAlarmChanged();
    }

    // A descriptor without a watcher finds an empty function and is ignored, so a call that comes
    // after the watch has ended does no harm.
    void serveReadable(int descriptor) {
        // A copy, since the watcher may end its own watch.
        if (const auto readable = mWatchers[descriptor]) {
            readable();
        }
    }

    Board& board() { return mBoard; }
    Console& console() { return mConsole; }

private:
    // A time of -1 tells the host that no alarm is set.
    void nextAlarmChanged() override { mHost.setAlarm(nextAlarm().value_or(Time(-1)).count()); }

    [[noreturn]] void end(Ending ending) {
        // The board has to be powered off here, because _Exit runs no destructors and no exit
        // handlers.
        mBoard.powerOff();
        std::_Exit(static_cast<int>(ending));
    }

    const TovraHost& mHost;
    std::map<int, std::function<void()>> mWatchers;
    Settings mSettings;
    Console mConsole;
    Board mBoard;
};

// The callbacks in kDevices are plain function pointers that can carry no object, so they reach
// the machine through this pointer. It stays null until the constructor has returned, and the
// table is handed out only after that.
QemuMachine* machine = nullptr;

constexpr TovraDevices kDevices{
    .read = [](std::uint32_t address) { return machine->readRegister(address); },
    .write = [](std::uint32_t address, std::uint32_t value) { machine->writeRegister(address, value); },
    .mdioRead = [](unsigned phy, unsigned reg) -> std::uint16_t {
        // A board without an MDIO bus reads as all ones, like a pulled-up line that no PHY drives,
        // and writes to it are dropped.
        MdioBus* bus = machine->board().mdio();
        return bus != nullptr ? bus->read(phy, reg) : 0xFFFF;
    },
    .mdioWrite =
        [](unsigned phy, unsigned reg, std::uint16_t value) {
            if (MdioBus* bus = machine->board().mdio()) {
                bus->write(phy, reg, value);
            }
        },
    .systemControlWritten = [](std::uint32_t /*offset*/) { machine->systemControlWritten(); },
    .console =
        [](const char* text, std::size_t size) {
            machine->console().receive({text, size});
        },
    .alarm = [] { machine->serveAlarm(); },
    .readable = [](int descriptor) { machine->serveReadable(descriptor); },
    .reset = [] { machine->resetDevices(); },
    .powerOff = [] { machine->board().powerOff(); },
};

}  // namespace
}  // namespace sim

// The machine is never deleted and keeps a reference to the host, which must therefore live as
// long as the process.
extern "C" const TovraDevices* tovraCreateDevices(const TovraHost* host, const char* settingsPath) {
    // No exception may leave through the C interface, so a failure to build the board is printed
    // and ends the process with status 2.
    try {
        sim::machine = new sim::QemuMachine(*host, settingsPath);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::_Exit(static_cast<int>(sim::Ending::BadSettings));
    }
    return &sim::kDevices;
}
