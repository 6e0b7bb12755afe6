#pragma once

#include "fs/flash_volume/handle.h"
#include "fs/volume/chain_walker.h"

namespace fs::fvol {

// An open file. It keeps only its position: size and chain are read from the record, which other handles change too.
class File final : public Handle {
public:
    File(FlashVolume& volume, const Node& node, OpenFlags flags);

    bool read(cc::ByteSpan& rest) override;
    void write(cc::ByteView& rest) override;
    void flush() override;
    void seek(std::int64_t offset, SeekOrigin origin) override;
    [[nodiscard]] std::uint32_t tell() const override { return mPosition; }
    void setLength(std::uint32_t length) override;

    // Empties the file, and takes all of its handles back to the start.
    void truncateOnOpen();

    [[nodiscard]] bool writes() const override { return mFlags.write; }
    void fileShrank(bool rewind) override;

private:
    // Bytes of the file that lie next to each other on the device.
    struct Extent {
        DataAddress start;
        std::uint32_t size;
    };

    // What a change did: all that was asked of it, or as much as the free blocks allowed.
    struct Outcome {
        bool complete = false;
        bool wroteData = false;  // the record need not show that
    };

    template <typename Change>
    void modify(Change change);
    [[nodiscard]] std::uint32_t sizeOf(const FileRecord& file) const { return file.size(mStore.geometry()); }
    Extent extentAt(const FileRecord& file, std::uint32_t position, std::size_t wanted);
    [[nodiscard]] bool put(FileRecord& file, std::uint32_t& position, cc::ByteView& rest);
    [[nodiscard]] bool padTo(FileRecord& file, std::uint32_t length);
    [[nodiscard]] bool grow(FileRecord& file, std::uint32_t length);
    void shrink(FileRecord& file, std::uint32_t length, bool rewind);

    OpenFlags mFlags;
    std::uint32_t mPosition = 0;
    ChainWalker mChain;
};

}  // namespace fs::fvol
