#include "tovra/image_loader.h"

#include <gmock/gmock.h>

#include "libzelt/core/state.h"
#include "sim/devices/device_configuration.h"
#include "tests/unit/support/console.h"
#include "tests/unit/support/mounted_volumes.h"
#include "tovra/bitstream_loader.h"

namespace {

using testing::HasSubstr;

constexpr std::uint32_t kAddress = 0x100000;
constexpr const char* kManifestPath = "/flash0/META/Ostrel.mf";

TEST(ImageLoader, AcceptsAnEntryInTheFirst8MiBOtherThan0) {
    test::consoleOf([] {
        EXPECT_FALSE(tovra::acceptEntry(nullptr));
        for (const auto& [address, accepted] :
             {std::pair{1U, true}, {0x7FFFFFU, true}, {0x800000U, false}, {0xFFFFFFFFU, false}}) {
            EXPECT_EQ(tovra::acceptEntry(reinterpret_cast<const void*>(std::uintptr_t{address})), accepted) << address;
        }
    });
}

class ImageLoaderOnFlash : public testing::Test {
protected:
    ImageLoaderOnFlash() {
        // Unsigned, which only the enforced mode refuses.
        zelt::security_mode = zelt::security_mode_t::hardware;
        test::writeFile("/flash0/firmware.bin", "firmware");
    }

    bool load() { return loadImagesFromFlash(keyStore, entry); }

    sim::NativeMachine machine;
    test::MountedVolumes volumes{machine};
    sim::DeviceConfiguration logic{machine, {}};
    zelt::storage keyStore{"null", false};
    void* entry = nullptr;
};

// The hash is that of `openssl dgst -sha256 -binary | base64`.
constexpr const char* kFirmwareOnly = R"({"version": "1.0", "components": [{"name": "firmware.bin", "type": "bin",
    "address": 1048576, "size": 8, "compression": "none", "phash": "SHA256-none",
    "ehash": "SHA256-w79H6h9KSmBUcDE8rLOkT0pGH2jG+uqwfnN2EMtayDU="}]})";

TEST_F(ImageLoaderOnFlash, StartsAReleaseWithoutABitstreamInLogicThatNoEarlierAttemptLoaded) {
    test::writeFile(kManifestPath, kFirmwareOnly);
    std::uint32_t word = 0;
    // As a network release that was not started would have done.
    test::consoleOf([&] { ASSERT_TRUE(PcapLoadBitstream(&word, 1)); });

    const std::string console = test::consoleOf([&] { EXPECT_TRUE(load()); });
    EXPECT_EQ(entry, reinterpret_cast<void*>(kAddress));
    EXPECT_FALSE(logic.isConfigured());
    EXPECT_THAT(console, HasSubstr("Clearing the logic that an earlier attempt loaded"));
}

// An earlier attempt began to configure the logic, and the logic cannot be reset since: what it holds is unknown.
TEST(ImageLoader, StartsNothingWhileTheLogicThatAnEarlierAttemptLoadedCannotBeCleared) {
    zelt::security_mode = zelt::security_mode_t::hardware;
    sim::NativeMachine machine;
    test::MountedVolumes volumes{machine};
    const sim::DeviceConfiguration logic{machine, {}, sim::DeviceConfiguration::Fault::InitStuckHigh};
    zelt::storage keyStore{"null", false};
    test::writeFile("/flash0/firmware.bin", "firmware");
    test::writeFile(kManifestPath, kFirmwareOnly);
    std::uint32_t word = 0;
    test::consoleOf([&] { ASSERT_FALSE(PcapLoadBitstream(&word, 1)); });

    void* entry = nullptr;
    const std::string console = test::consoleOf([&] { EXPECT_FALSE(loadImagesFromFlash(keyStore, entry)); });
    EXPECT_EQ(entry, nullptr);
    EXPECT_THAT(console, HasSubstr("FabricInit() failed"));
}

TEST_F(ImageLoaderOnFlash, AManifestThatTheLibraryRejectsIsLoggedAndGivesFalseAndNoEntry) {
    for (const char* manifest : {"", "{\"components\": [{\"name\": 7}]}", "{"}) {
        test::writeFile(kManifestPath, manifest);
        entry = this;
        const std::string console = test::consoleOf([&] { EXPECT_FALSE(load()); });
        EXPECT_EQ(entry, nullptr);
        EXPECT_THAT(console, HasSubstr("TOVRA - Exception occured in zelt::load_manifest\n\t(")) << manifest;
    }
}

}  // namespace
