/*
 * Routes register accesses by address to the mapped devices and keeps the alarms in order of time.
 * An access first has to pass the guards that cover its address, then goes to the mapping that
 * contains it, as an offset from the base; a read that fails yields 0. Machine and Alarm share the
 * map of alarms: a set alarm holds the iterator of its own entry, and ringDueAlarms() works from
 * the front.
 */
#include "sim/devices/machine.h"

#include <sstream>

namespace sim {
namespace {

std::string hex(std::uint32_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

}  // namespace

void Machine::map(std::uint32_t base, std::uint32_t size, Device& device) {
    mMappings.push_back({base, size, &device});
}

void Machine::guard(std::uint32_t base, std::uint32_t size, std::function<bool()> answers, std::string what) {
    mGuards.push_back({base, size, std::move(answers), std::move(what)});
}

void Machine::onSystemControlWrite(std::function<void()> listener) {
    mSystemControlListeners.push_back(std::move(listener));
}

void Machine::systemControlWritten() {
    // A listener must not add another one, since growing the vector would invalidate this loop.
    for (const auto& listener : mSystemControlListeners) {
        listener();
    }
}

void Machine::watch(int /*descriptor*/, std::function<void()> /*readable*/) {
    report("this machine has no event loop");
}

void Machine::reportUnknownRegister(const char* device, std::uint32_t offset) {
    report(std::string(device) + " has no register at offset " + hex(offset));
}

const Machine::Mapping* Machine::find(std::uint32_t address) {
    for (const Mapping& mapping : mMappings) {
        // Unsigned subtraction wraps below the base, so one comparison checks both ends: with base
        // 0xE0004000, address 0xE0003FFC gives 0xFFFFFFFC, which is beyond the size.
        if (address - mapping.base < mapping.size) {
            return &mapping;
        }
    }
    report("nothing serves the address " + hex(address));
    return nullptr;
}

bool Machine::answers(std::uint32_t address) {
    for (const Guard& guard : mGuards) {
        if (address - guard.base < guard.size && !guard.answers()) {
            report(guard.what + " does not answer at " + hex(address));
            return false;
        }
    }
    return true;
}

std::uint32_t Machine::readRegister(std::uint32_t address) {
    if (!answers(address)) {
        return 0;
    }
    const Mapping* mapping = find(address);
    return mapping != nullptr ? mapping->device->read(address - mapping->base) : 0;
}

void Machine::writeRegister(std::uint32_t address, std::uint32_t value) {
    if (!answers(address)) {
        return;
    }
    if (const Mapping* mapping = find(address)) {
        mapping->device->write(address - mapping->base, value);
    }
}

void Machine::resetDevices() {
    for (const Mapping& mapping : mMappings) {
        mapping.device->reset();
    }
}

std::optional<Time> Machine::nextAlarm() const {
    return mAlarms.empty() ? std::nullopt : std::optional(mAlarms.begin()->first);
}

void Machine::ringDueAlarms() {
    while (!mAlarms.empty() && mAlarms.begin()->first <= now()) {
        Alarm& alarm = *mAlarms.begin()->second;
        // Cancelled before the call, so that the function may set its alarm again; the other order
        // would wipe out the new setting. The front entry and the time are looked up afresh in
        // each round, as the function may change both.
        alarm.cancel();
        alarm.mRing();
    }
}

void Alarm::setAt(Time time) {
    if (mEntry) {
        mMachine.mAlarms.erase(*mEntry);
    }
    mEntry = mMachine.mAlarms.emplace(time, this);
    mMachine.nextAlarmChanged();
}

void Alarm::cancel() {
    if (mEntry) {
        mMachine.mAlarms.erase(*mEntry);
        mEntry.reset();
        mMachine.nextAlarmChanged();
    }
}

}  // namespace sim
