// The contents of a file. All handles of the file share one such object.
#pragma once

#include "fs/fat/store.h"
#include "fs/volume/chain_walker.h"

namespace fs::fat {

class File {
public:
    static constexpr std::uint32_t kLargestSize = 0x7FFFFFFF;

    File(Store& store, const Slot& where);
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    [[nodiscard]] Entry entry() const { return mStore.entryAt(slot); }

    // Both advance the position and shorten the span as they go. read() tells whether it wanted more than there is.
    bool read(std::uint32_t& position, cc::ByteSpan& rest);
    void write(std::uint32_t& position, cc::ByteView& rest);
    // A file with the read-only attribute may only shrink: kNotPermitted.
    void setLength(std::uint32_t length);

    Slot slot;  // of its short entry; a rename changes it
    bool hasWriter = false;
    std::uint32_t truncations = 0;  // by opening, which takes the other handles back to the start

private:
    struct Run {
        std::uint32_t sector;
        std::uint32_t offset;
        std::uint32_t size;
    };
    // The longest stretch from a position on that lies in consecutive clusters. Clusters are added as needed.
    [[nodiscard]] Run runAt(std::uint32_t position, std::size_t most);
    [[nodiscard]] Cluster clusterAt(std::uint32_t index);
    void addCluster();
    void put(std::uint32_t& position, cc::ByteView& rest);
    void fillUpTo(std::uint32_t length);

    Store& mStore;
    ChainWalker mWalker;
    Cluster mFirst;
    std::uint32_t mClusters;
};

}  // namespace fs::fat
