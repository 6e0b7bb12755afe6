/*
 * Keeps the private channel range in a small file with a checksum. `store` encodes the contents
 * twice, once to compute the checksum and once to include it. `load` checks the checksum, the
 * version and the range in this order, and falls back to the default range if the file is missing,
 * a check fails or a standard exception is thrown on the way.
 */
#include "cmb/mim/channel_range_storage.h"

#include <cinttypes>

#include "cc/crc.h"
#include "cc/text.h"
#include "cmb/hostinfra/file.h"
#include "cmb/mim/channel_provider.h"
#include "cmb/serialize/archive_bin.h"
#include "fs/wrappers/cal_fs.h"

namespace cmb::mim {
namespace {

using hostinfra::fs::CmbFile;
using hostinfra::fs::CmbPath;

// The order of `fields` is the order in the file, and `kSize` is the sum of their sizes: 1 + 4 + 4
// + 4 bytes.
struct RangeFile {
    static constexpr std::uint8_t kVersion = 0;
    static constexpr std::size_t kSize = 13;

    static auto fields(auto& self) { return std::tie(self.version, self.range, self.crc); }

    // Covers everything before the checksum itself, which is the first 9 of 13 bytes, so `crc` has
    // to remain the last field.
    static std::uint32_t crcOf(cc::ByteView file) { return cc::Crc32::of(file.first(file.size() - sizeof(crc))); }

    static RangeFile decode(cc::ByteView bytes) {
        ByteRing ring = makeByteRing(bytes.size());
        ring.insert(ring.end(), bytes.begin(), bytes.end());
        return serialize::InputArchiveBin(ring).read<RangeFile>();
    }

    [[nodiscard]] cc::Bytes encode() const {
        ByteRing ring = makeByteRing(kSize);
        serialize::OutputArchiveBin(ring) << *this;
        return {ring.begin(), ring.end()};
    }

    std::uint8_t version = kVersion;
    MimChannelRange range;
    std::uint32_t crc = 0;
};

}  // namespace

MimChannelRangeStorage::MimChannelRangeStorage(std::shared_ptr<cc::syslog::ILogger> logger,
                                               MimChannelRange defaultRange, std::string path)
    : mLogger(std::move(logger)), mDefaultRange(defaultRange), mPath(std::move(path)) {}

void MimChannelRangeStorage::store(const MimChannelRange& range) {
    RangeFile contents{.range = range};
    // The checksum is still 0 in this first encoding, which does no harm because `crcOf` leaves
    // those bytes out.
    contents.crc = RangeFile::crcOf(contents.encode());
    const cc::Bytes bytes = contents.encode();

    CmbPath(CalDirName(mPath)).mkdirRecursive();
    CmbFile file(CmbPath(mPath), cal::fs::OpenMode::Write);
    file.write(bytes.data(), 1, bytes.size());
    file.close();
    mLogger->makeLine2() << "MimChannelRangeStorage::store(" << range.str() << ") to " << mPath;
}

MimChannelRange MimChannelRangeStorage::load() const {
    // A node that was never given a range has no file, so this case logs no warning.
    if (CmbPath(mPath).type() == cal::fs::PathType::Missing) {
        return mDefaultRange;
    }
    // `Mim` loads the range while it is being constructed, so an exception that got out of here
    // would keep the node from starting.
    try {
        return readFile();
    } catch (const std::exception& error) {
        mLogger->makeLine4() << "MimChannelRangeStorage::load() returning  " << mDefaultRange.str() << ", exception!: '"
                             << error.what() << "'";
        return mDefaultRange;
    }
}

MimChannelRange MimChannelRangeStorage::readFile() const {
    const auto refuse = [this](const std::string& reason) {
        mLogger->makeLine4() << "MimChannelRangeStorage::load() returning " << mDefaultRange.str() << reason;
        return mDefaultRange;
    };

    const cc::Bytes bytes = hostinfra::fs::readFile(CmbPath(mPath));
    mLogger->makeLine2() << "MimChannelRangeStorage::load from " << mPath;
    const RangeFile contents = RangeFile::decode(bytes);
    // Comes before the other checks, so that a damaged version or range is reported as damage and
    // not as a wrong value.
    if (const std::uint32_t crc = RangeFile::crcOf(bytes); crc != contents.crc) {
        return refuse(cc::format(", failed crc check!, was: 0x%08" PRIx32 ", expected: %" PRIx32, contents.crc, crc));
    }
    if (contents.version != RangeFile::kVersion) {
        return refuse(
            cc::format(", failed version check!, was: %d, expected: %d", contents.version, RangeFile::kVersion));
    }
    // The middleware could not start with too small a range, nor be reached on public channels that it took as private.
    if (const MimChannelRange& range = contents.range; !MimChannelProvider::isAssignablePrivateRange(range)) {
        return refuse(cc::concat(", failed range check!, was: ", range.first, "-", range.last));
    }
    return contents.range;
}

}  // namespace cmb::mim
