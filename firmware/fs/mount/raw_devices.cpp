/*
 * Lets the file API read, write and erase two flash regions as devices. The module picks a device
 * by name, the device checks the chip and creates a RawFile, and that file passes each call to its
 * RawFlash, with error codes turned into Failures by check(). Both devices share one claim, which
 * a RawFile holds for its whole life.
 */
#include "fs/mount/raw_devices.h"

#include <atomic>

#include "fs/drivers/raw_flash.h"
#include "fs/mount/board_flash.h"

namespace fs {
namespace {

void check(int error) {
    require(error == 0, error);
}

// The right to have a raw device open.
class Claim {
public:
    // The exchange tests and sets in one step, so two tasks cannot both succeed. When it throws,
    // the destructor does not run, and the flag stays with its holder.
    Claim() { require(!sTaken.exchange(true), kBusy); }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim() { sTaken = false; }

private:
    static inline std::atomic<bool> sTaken = false;
};

class RawFile final : public OpenObject {
public:
    RawFile(FlashChip& chip, const FlashRegion& region, OpenFlags flags)
        : mFlash(chip, region, cc::pmr::heapResource()), mFlags(flags) {}

    bool read(cc::ByteSpan& rest) override {
        require(mFlags.read, kInvalid);
        check(mFlash.read(rest));
        return mFlash.tell() == mFlash.size();
    }

    void write(cc::ByteView& rest) override {
        require(mFlags.write, kInvalid);
        check(mFlash.write(rest));
    }

    void flush() override { check(mFlash.writeBack()); }
    void close() override { flush(); }

    void seek(std::int64_t offset, SeekOrigin origin) override {
        // Size and limit are both the region's size: with 1000 bytes, -10 from the end gives 990,
        // while +1 fails with kInvalid.
        check(mFlash.seek(seekTarget(offset, origin, mFlash.tell(), mFlash.size(), mFlash.size())));
    }

    [[nodiscard]] std::uint32_t tell() const override { return mFlash.tell(); }

    void setLength(std::uint32_t length) override {
        // The length of a region is fixed, so 0 is the only one accepted, and it means erase.
        require(length == 0 && mFlags.write, kInvalid);
        check(mFlash.erase());
    }

private:
    // Must stay the first member: it is then taken before mFlash exists and given back after
    // mFlash is destroyed.
    Claim mClaim;
    RawFlash mFlash;
    OpenFlags mFlags;
};

class RawDevice final : public PathOwner {
public:
    explicit RawDevice(const FlashRegion& region) : mRegion(region) {}

    [[nodiscard]] std::string_view name() const { return mRegion.name; }

    std::unique_ptr<OpenObject> open(const Place&, OpenFlags flags, std::uint16_t /*mode*/) override {
        BoardFlash& flash = init_flash0_drivers();
        require(flash.usable, kNoDevice);
        require(RawFlash::canServe(*flash.driver, mRegion), kIoError);
        return std::make_unique<RawFile>(*flash.driver, mRegion, flags);
    }

private:
    FlashRegion mRegion;
};

class RawDevices final : public Module {
public:
    PathOwner* findDevice(std::string_view name) override {
        return name == mBoot.name() ? &mBoot : name == mCrash.name() ? &mCrash : nullptr;
    }

private:
    RawDevice mBoot{kBootFlashRegion};
    RawDevice mCrash{kCrashFlashRegion};
};

}  // namespace

Module& DvrsModule() {
    static RawDevices module;
    return module;
}

}  // namespace fs
