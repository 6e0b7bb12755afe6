// A board in the hardware mode with an unsigned release on flash0, for the tests of the boot decision.
#pragma once

#include "libzelt/core/state.h"
#include "libzelt/store/syskeystore.h"
#include "sim/devices/device_configuration.h"
#include "tests/unit/support/console.h"
#include "tests/unit/support/mounted_volumes.h"

namespace test {

inline constexpr const char* kCounterPath = "/flash0/startup.mon";

// An unsigned release without a bitstream, which the hardware mode starts; the hash is that of
// `openssl dgst -sha256 -binary | base64`.
inline constexpr const char* kFirmwareOnly =
    R"({"version": "1.0", "components": [{"name": "firmware.bin", "type": "bin",
    "address": 1048576, "size": 8, "compression": "none", "phash": "SHA256-none",
    "ehash": "SHA256-w79H6h9KSmBUcDE8rLOkT0pGH2jG+uqwfnN2EMtayDU="}]})";
// The same with a bitstream ahead of it.
inline constexpr const char* kWithBitstream = R"({"version": "1.0", "components": [{"name": "logic.bit", "type": "bit",
    "size": 5, "compression": "none", "phash": "SHA256-none",
    "ehash": "SHA256-COThw04ojHGMVoihrVm03k5LkvlAdOSZ1pYN3rqcZy0="}, {"name": "firmware.bin", "type": "bin",
    "address": 1048576, "size": 8, "compression": "none", "phash": "SHA256-none",
    "ehash": "SHA256-w79H6h9KSmBUcDE8rLOkT0pGH2jG+uqwfnN2EMtayDU="}]})";
// The same, at an address beyond the memory that a firmware may take.
inline constexpr const char* kOutOfReach = R"({"version": "1.0", "components": [{"name": "firmware.bin", "type": "bin",
    "address": 8388608, "size": 8, "compression": "none", "phash": "SHA256-none",
    "ehash": "SHA256-w79H6h9KSmBUcDE8rLOkT0pGH2jG+uqwfnN2EMtayDU="}]})";
inline constexpr int kReturned = 3;

// A board in the hardware mode, which starts the unsigned releases above, with a release of that manifest on flash0.
struct BoardWithRelease {
    explicit BoardWithRelease(const char* manifest,
                              sim::DeviceConfiguration::Fault fault = sim::DeviceConfiguration::Fault::None)
        : logic(machine, {}, fault) {
        zelt::security_mode = zelt::security_mode_t::hardware;
        zelt::open_syskeystore();
        test::writeFile("/flash0/firmware.bin", "firmware");
        test::writeFile("/flash0/META/Ostrel.mf", manifest);
    }

    sim::NativeMachine machine;
    test::MountedVolumes volumes{machine};
    sim::DeviceConfiguration logic;
};

}  // namespace test
