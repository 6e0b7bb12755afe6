// The crash-dump store on the board's crash area. It reaches the chip past the volume manager and every lock.
#pragma once

#include "cal/cpudriver/crash_dump.h"
#include "cal/cpudriver/crash_fs.h"

namespace cal::fs {

class CrashFsBarebone final : public CrashFs {
public:
    using CrashFs::CrashFs;

    // The file is not open when mounting "flash0" has not identified the chip yet.
    [[nodiscard]] CrashFile open() override;
};

// The factory for cpudriver::setCrashDumpFactory: a writer on this store.
cc::pmr::unique_ptr<cpudriver::ICrashDump> makeCrashDump(cc::pmr::memory_resource& memory);

}  // namespace cal::fs
