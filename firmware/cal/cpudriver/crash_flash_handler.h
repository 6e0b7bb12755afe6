// Writes the text of a fatal stop into the crash area, behind the header of docs/crash-dump.md. A dump that nobody
// has read is never overwritten. The flash is first touched when the buffer is full, or at close().
#pragma once

#include <array>
#include <cstdint>

#include "cal/cpudriver/crash_dump.h"
#include "cal/cpudriver/crash_fs.h"

namespace cal::cpudriver {

class CrashFlashHandler {
public:
    class Writer final : public ICrashDump {
    public:
        explicit Writer(cc::pmr::unique_ptr<fs::CrashFs> store) : mStore(std::move(store)) {}
        ~Writer() override;

        void putc(char character) override;

        // Completes the header. False when the file was not open, or could not be closed.
        [[nodiscard]] bool close() override;
        [[nodiscard]] const char* error() const override { return mError; }

    private:
        struct Header {
            static constexpr std::size_t kSize = 9;
            static constexpr std::uint16_t kFormat = 1;
            static constexpr std::uint8_t kNotRead = 0x01;
            static constexpr std::uint8_t kIncomplete = 0x02;

            // As erased flash reads.
            std::uint16_t format = 0xFFFF;
            std::uint16_t sequence = 0xFFFF;
            std::uint32_t length = 0xFFFFFFFF;
            std::uint8_t flags = 0xFF;
        };

        void init();
        [[nodiscard]] Header readHeader();
        [[nodiscard]] bool writeHeader(const Header& header);
        void writeBuffer();
        void setError(const char* text);
        void giveUp(const char* text);

        cc::pmr::unique_ptr<fs::CrashFs> mStore;
        fs::CrashFs::CrashFile mFile;
        std::array<char, 100> mBuffer{};
        unsigned mBuffered = 0;
        bool mInitialised = false;
        const char* mError = nullptr;
        Header mHeader;
    };
};

}  // namespace cal::cpudriver
