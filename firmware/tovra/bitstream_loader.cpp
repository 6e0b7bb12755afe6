#include "tovra/bitstream_loader.h"

#include <cstdint>

#include "soc/cache.h"
#include "soc/device_configuration.h"
#include "soc/global_timer.h"
#include "soc/slcr.h"
#include "tovra/log.h"
#include "tovra/logic_state.h"

namespace {

using namespace std::chrono_literals;
namespace devcfg = soc::devcfg;

constexpr soc::Register kIoPllControl = soc::slcr::at(0x108);
constexpr soc::Register kPcapClockControl = soc::slcr::at(0x168);
constexpr soc::Register kLevelShifters = soc::slcr::at(0x900);
constexpr std::uint32_t kShiftTowardsLogic = 0xA;
constexpr std::uint32_t kShiftBothWays = 0xF;

constexpr int kResetAttempts = 2;
constexpr auto kInitLimit = 30ms;
constexpr auto kFuseKeyPause = 5ms;
constexpr std::uint32_t kMaxPolls = 1'000'000;

// Passes the outcome of a step on, with a line for a failure.
bool step(bool succeeded, const char* failure) {
    if (!succeeded) {
        print_syncro("%s\r\n", failure);
    }
    return succeeded;
}

bool isFreeOfErrors(std::uint32_t interrupts) {
    if ((interrupts & devcfg::kErrors) != 0) {
        print_syncro("FATAL errors in PCAP %lx\r\n", static_cast<unsigned long>(interrupts));
    }
    return (interrupts & devcfg::kErrors) == 0;
}

bool clearPortState() {
    devcfg::kInterruptStatus.write(~std::uint32_t{0});
    if (!isFreeOfErrors(devcfg::kInterruptStatus.read())) {
        return false;
    }
    const std::uint32_t status = devcfg::kStatus.read();
    print_syncro("PCAP:StatusReg = 0x%.8lx\r\n", static_cast<unsigned long>(status));
    if (!step((status & devcfg::kQueueFull) == 0, "PCAP_DEVICE_BUSY")) {
        return false;
    }
    print_syncro("PCAP:device ready\r\n");

    if ((status & devcfg::kQueueEmpty) == 0) {
        if (!step(devcfg::kInterruptStatus.anySet(devcfg::kDmaDone), "PCAP:IntStatus indicates error")) {
            return false;
        }
        devcfg::kInterruptStatus.write(devcfg::kDmaDone);
    }
    if ((status & devcfg::kDmaDoneCount) != 0) {
        devcfg::kStatus.write(status | devcfg::kDmaDoneCount);
    }
    print_syncro("PCAP:Clear done\r\n");
    return true;
}

void setLevelShifters(std::uint32_t directions) {
    const soc::slcr::Unlocked unlocked;
    kLevelShifters.write(directions);
}

bool waitForInitLine(bool level) {
    return soc::pollUntil(kInitLimit, [level] { return devcfg::kStatus.anySet(devcfg::kLogicInitialised) == level; });
}

bool pullProgramLow(std::uint32_t control) {
    const auto pause = (control & devcfg::kKeyFromFuses) != 0 ? kFuseKeyPause : 0ms;
    devcfg::kControl.write(control | devcfg::kProgramNot);
    soc::busyWait(pause);
    devcfg::kControl.write(control & ~devcfg::kProgramNot);
    soc::busyWait(pause);
    return waitForInitLine(false);
}

bool pulseProgram() {
    const std::uint32_t control = devcfg::kControl.read();
    for (int attempt = 0; attempt < kResetAttempts; ++attempt) {
        if (pullProgramLow(control)) {
            devcfg::kControl.write(control | devcfg::kProgramNot);
            return waitForInitLine(true);
        }
    }
    return false;
}

bool mayResetLogic() {
    return step(tovra::logicMayBeReset(), "The logic is kept as it is");
}

bool resetLogic() {
    tovra::noteLogicReset();
    setLevelShifters(kShiftTowardsLogic);
    print_syncro("Level Shifter Value = 0x%lx\r\n", static_cast<unsigned long>(kLevelShifters.read()));
    if (!step(pulseProgram(), "Fabric Init failed")) {
        return false;
    }
    print_syncro("Devcfg Status register = 0x%lx\r\n", static_cast<unsigned long>(devcfg::kStatus.read()));
    print_syncro("PCAP:Fabric is Initialized done\r\n");
    return true;
}

bool waitForInterrupt(std::uint32_t awaited) {
    for (std::uint32_t poll = 0; poll < kMaxPolls; ++poll) {
        const std::uint32_t interrupts = devcfg::kInterruptStatus.read();
        if ((interrupts & awaited) != 0) {
            devcfg::kInterruptStatus.write(awaited);
            return true;
        }
        if (!isFreeOfErrors(interrupts)) {
            return false;
        }
    }
    return step(false, "PCAP transfer timed out");
}

bool transfer(const std::uint32_t* bitstream, std::uint32_t words) {
    if (const auto status = devcfg::startTransfer(bitstream, words); status != devcfg::TransferStatus::Started) {
        print_syncro("Status of XDcfg_Transfer = %d\r\n", static_cast<int>(status));
        return false;
    }
    if (!step(waitForInterrupt(devcfg::kDmaDone), "PCAP_DMA_DONE_FAIL")) {
        return false;
    }
    print_syncro("DMA Done ! \n\r");
    if (!step(waitForInterrupt(devcfg::kLogicDone), "PCAP_FPGA_DONE_FAIL")) {
        return false;
    }
    print_syncro("FPGA Done !\r\n");
    return step(!devcfg::kInterruptStatus.anySet(devcfg::kErrors), "Errors in PCAP");
}

}  // namespace

bool PcapLoadBitstream(std::uint32_t* bitstream, std::uint32_t words) {
    const std::uint32_t bytes = words * 4;
    print_syncro("IO_PLL_CTRL    %08lx\r\n", static_cast<unsigned long>(kIoPllControl.read()));
    print_syncro("PCAP_CLK_CTRL  %08lx\r\n", static_cast<unsigned long>(kPcapClockControl.read()));
    print_syncro("Load bitstream at %p of %lu bytes\r\n", static_cast<void*>(bitstream),
                 static_cast<unsigned long>(bytes));
    soc::cleanDataCache(bitstream, bytes);

    const bool loaded = step(devcfg::init(), "XDcfg_CfgInitialize failed\r\nPCAP init fail") &&
                        step(clearPortState(), "PCAP_CLEAR_STATUS_FAIL") && mayResetLogic() &&
                        step(resetLogic(), "FabricInit() failed") && transfer(bitstream, words);
    if (loaded) {
        setLevelShifters(kShiftBothWays);
        tovra::noteLogicConfigured();
    }

    print_syncro("FPGA loaded, rc = %d\r\n", loaded ? 0 : -1);
    print_syncro("write count %lu\r\n", static_cast<unsigned long>(devcfg::kWriteCount.read()));
    print_syncro("read  count %lu\r\n", static_cast<unsigned long>(devcfg::kReadCount.read()));
    return loaded;
}

bool tovra::clearLogicOfEarlierAttempt() {
    if (!logicHoldsDesignOfAnAttempt()) {
        return true;
    }
    print_syncro("Clearing the logic that an earlier attempt loaded\r\n");
    if (!mayResetLogic() || !step(resetLogic(), "FabricInit() failed")) {
        return false;
    }
    noteLogicCleared();
    return true;
}
