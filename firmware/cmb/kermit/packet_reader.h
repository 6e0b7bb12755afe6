// Puts packets together from chunks. A packet starts with a chunk whose first byte is the mark, and ends with one
// whose last byte is CR or LF.
#pragma once

#include <optional>
#include <string>

#include "cc/syslog/drop_report.h"
#include "cc/syslog/logger.h"
#include "cmb/kermit/kermit_io.h"

namespace cmb::hostinfra {

// A summary of `packet`, which starts with its mark, at level 1; at level 0 with all its bytes.
void logDebugOrTrace(cc::syslog::ILogger& logger, const std::string& name, const char* event, cc::ByteView packet);

class KermitPacketReader {
public:
    static constexpr std::size_t kLongestPacket = 4104;

    // The logger must outlive the reader, which tells at its end the drops that no line has counted yet.
    KermitPacketReader(std::string name, cc::syslog::ILogger& logger);
    KermitPacketReader(const KermitPacketReader&) = delete;
    KermitPacketReader& operator=(const KermitPacketReader&) = delete;
    ~KermitPacketReader();

    // Reads what is there, and gives the latest whole packet from LEN through the check. Whatever came before and
    // after it is forgotten, and so is everything when `io` throws.
    [[nodiscard]] std::optional<cc::Bytes> read(IKermitIO& io, bool stripParity);

private:
    struct Bounds {
        std::size_t start;
        std::size_t end;
    };

    void findBoundaries(std::size_t chunkStart);
    void keepIncomplete();
    std::optional<cc::Bytes> takeComplete();
    void clear();
    // The line for one more drop of that kind, when one is due.
    cc::syslog::DropReport::Line warn(cc::syslog::DropReport& drops);
    // The line of the drops of that kind that no line has counted yet, if there are any.
    cc::syslog::DropReport::Line end(cc::syslog::DropReport& drops);

    std::string mName;
    cc::syslog::ILogger& mLogger;
    cc::Bytes mBuffer;
    std::optional<std::size_t> mMark;
    // The positions of the two delimiters.
    std::optional<Bounds> mComplete;
    cc::syslog::DropReport mSecondMarks;
    cc::syslog::DropReport mSecondEnds;
    cc::syslog::DropReport mTooLong;
    cc::syslog::DropReport mSeveralInOneRead;
};

}  // namespace cmb::hostinfra
