#include "fs/crash/crash_fs_barebone.h"

#include <cerrno>
#include <cstdint>
#include <optional>

#include "cal/cpudriver/crash_flash_handler.h"
#include "fs/drivers/raw_flash.h"
#include "fs/mount/board_flash.h"
#include "fs/port/errors.h"

namespace cal::fs {
namespace {

bool succeeded(int error) {
    if (error != 0) {
        errno = error;
    }
    return error == 0;
}

class CrashFsFlashFileBarebone final : public CrashFs::FileImpl {
public:
    explicit CrashFsFlashFileBarebone(cc::pmr::memory_resource& memory) {
        const ::fs::BoardFlash& flash = ::fs::init_flash0_drivers();
        if (flash.usable && ::fs::RawFlash::canServe(*flash.driver, ::fs::kCrashFlashRegion)) {
            mDriver.emplace(mPort, flash.driver->chip());
            mDriver->takeOver();
            mArea.emplace(*mDriver, ::fs::kCrashFlashRegion, memory);
        }
    }

    [[nodiscard]] bool isOpen() const override { return mArea.has_value(); }

    int seek(long offset) override {
        const bool inRange = offset >= 0 && static_cast<unsigned long>(offset) <= size();
        return isOpen() && succeeded(inRange ? mArea->seek(static_cast<std::uint32_t>(offset)) : ::fs::kInvalid) ? 0
                                                                                                                 : -1;
    }

    unsigned read(void* buffer, unsigned size, unsigned count) override {
        return transfer(&::fs::RawFlash::read, cc::writableBytesAt(buffer, bytesOf(size, count)), size);
    }

    unsigned write(const void* data, unsigned size, unsigned count) override {
        return transfer(&::fs::RawFlash::write, cc::bytesAt(data, bytesOf(size, count)), size);
    }

    unsigned size() override { return isOpen() ? mArea->size() : 0; }
    [[nodiscard]] long tell() const override { return isOpen() ? static_cast<long>(mArea->tell()) : -1; }
    [[nodiscard]] int eof() const override { return !isOpen() ? -1 : mArea->tell() == mArea->size() ? 1 : 0; }
    int erase() override { return isOpen() && succeeded(mArea->erase()) && seek(0) == 0 ? 0 : 1; }

    int close() override {
        const bool written = isOpen() && succeeded(mArea->writeBack());
        mArea.reset();
        return written ? 0 : -1;
    }

private:
    // A product that overflows moves nothing.
    static std::size_t bytesOf(unsigned size, unsigned count) {
        unsigned bytes = 0;
        return __builtin_mul_overflow(size, count, &bytes) ? 0 : bytes;
    }

    template <typename Span>
    unsigned transfer(int (::fs::RawFlash::*move)(Span&), Span bytes, unsigned itemSize) {
        if (!isOpen() || bytes.empty()) {
            return 0;
        }
        Span rest = bytes;
        succeeded((*mArea.*move)(rest));
        return static_cast<unsigned>((bytes.size() - rest.size()) / itemSize);
    }

    ::fs::BareboneQspiPort mPort{0};
    std::optional<::fs::SpiNorFlash> mDriver;
    std::optional<::fs::RawFlash> mArea;
};

}  // namespace

CrashFs::CrashFile CrashFsBarebone::open() {
    return CrashFile(cc::pmr::make_unique<CrashFsFlashFileBarebone>(mMemory, mMemory));
}

cc::pmr::unique_ptr<cpudriver::ICrashDump> makeCrashDump(cc::pmr::memory_resource& memory) {
    return cc::pmr::make_unique<cpudriver::CrashFlashHandler::Writer>(
        memory, cc::pmr::make_unique<CrashFsBarebone>(memory, memory));
}

}  // namespace cal::fs
