#include "tovra/boot_counter.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "cc/crc.h"
#include "cc/text.h"
#include "fs/wrappers/cal_fs.h"
#include "tovra/log.h"

namespace tovra {
namespace {

constexpr const char* kPath = "/flash0/startup.mon";
constexpr std::uint16_t kDefaultCount = 5;
constexpr unsigned kFormatVersion = 0;
constexpr long kMaxLength = 15;

struct Closer {
    void operator()(file_FS* file) const {
        if (fcloseFlushed(file) != 0) {
            log("Failed to close Boot Monitor file");
        }
    }
};

using File = std::unique_ptr<file_FS, Closer>;

std::uint16_t crcOf(std::string_view text) {
    return cc::Crc16CcittFalse::of(cc::asBytes(text));
}

std::string encode(std::uint16_t count) {
    const std::string fields = cc::format("%hu %u ", count, kFormatVersion);
    return fields + std::to_string(crcOf(fields));
}

std::optional<std::uint16_t> decode(const std::string& text) {
    std::array<std::size_t, 3> starts{};
    std::size_t end = 0;
    for (std::size_t& start : starts) {
        start = text.find_first_not_of(' ', end);
        if (start == std::string::npos) {
            return std::nullopt;
        }
        end = text.find(' ', start);
    }
    const auto numberAt = [&text](std::size_t start) {
        return static_cast<std::uint16_t>(std::strtoll(&text[start], nullptr, 10));
    };
    if (numberAt(starts[2]) != crcOf(std::string_view(text).substr(0, starts[2]))) {
        return std::nullopt;
    }
    return numberAt(starts[0]);
}

std::nullopt_t unreadable(const char* failure) {
    log("%s", failure);
    return std::nullopt;
}

std::optional<std::string> readText() {
    const File file(fopen_FS(kPath, "r"));
    if (!file) {
        return unreadable("Failed to open Boot Monitor file");
    }
    if (fseek_FS(file.get(), 0, SEEK_END) != 0) {
        return unreadable("Failed to find end of Boot Monitor file");
    }
    const long size = ftell_FS(file.get());
    if (size < 0) {
        return unreadable("Failed to find size of Boot Monitor file");
    }
    if (fseek_FS(file.get(), 0, SEEK_SET) != 0) {
        return unreadable("Failed to find beginning of Boot Monitor file");
    }
    std::string text(std::min(size, kMaxLength), '\0');
    if (fread_FS(text.data(), 1, text.size(), file.get()) != text.size()) {
        return unreadable("Failed to read Boot Monitor file");
    }
    return text.substr(0, text.find('\0'));
}

// The failure is logged.
bool writeText(const std::string& text) {
    File file(fopen_FS(kPath, "w"));
    if (!file) {
        log("Failed to create Boot Monitor file");
        return false;
    }
    const bool written = fwrite_FS(text.data(), 1, text.size(), file.get()) == text.size();
    if (!written) {
        log("Failed to Write Monitor File.");
    }
    const bool closed = fcloseFlushed(file.release()) == 0;
    if (!closed) {
        log("Failed to close Boot Monitor file");
    }
    return written && closed;
}

}  // namespace

std::optional<std::uint16_t> readBootCounter() {
    if (filestat_FS status; stat_FS(kPath, &status) != 0 || status.isDirectory()) {
        log("Monitor file not found");
        return kDefaultCount;
    }
    const auto text = readText();
    if (!text) {
        return std::nullopt;
    }
    const auto count = decode(*text);
    if (!count) {
        log("Boot Monitor file corrupted");
        return kDefaultCount;
    }
    log("Read boot counter: %s and converted to: %d", text->c_str(), *count);
    return count;
}

bool writeBootCounter(std::uint16_t count) {
    const std::string text = encode(count);
    const bool written = writeText(text);
    if (written) {
        log("Decremented boot counter to %d and converted to (count version crc)%s", count, text.c_str());
    } else {
        log("Boot counter not decremented to %d: the write failed", count);
    }
    return written;
}

}  // namespace tovra
