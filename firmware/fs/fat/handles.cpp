// Open files and listings.
#include "fs/fat/fat_volume.h"

namespace fs::fat {

// One opening of a file. Handles of the same file share its File, which holds the slot, the writer
// mark and the count of truncations, while flags and position are each handle's own. Writes,
// resizing and status changes run through change(), which notes the store's commit count so that
// flush() and close() can tell whether a commit is still due.
class FatVolume::Handle final : public OpenObject {
public:
    Handle(FatVolume& volume, std::shared_ptr<File> file, OpenFlags flags)
        : mVolume(volume), mStore(*volume.mStore), mFile(std::move(file)), mFlags(flags) {
        mFile->hasWriter = mFile->hasWriter || flags.write;
    }
    // openItem() admits one writer at a time, so the writing handle can clear the mark without
    // asking for others.
    ~Handle() override { mFile->hasWriter = mFile->hasWriter && !mFlags.write; }

    void close() override {
        if (hasUncommittedData() && !mVolume.latch().isSet()) {
            mStore.commitPoint();
        }
    }
    // Compares counts, so a commit from anywhere settles every handle at once: a change noted at 7
    // commits is pending while the count is 7 and done when it reaches 8. An empty mChangedBefore
    // equals no count.
    [[nodiscard]] bool hasUncommittedData() const override { return mChangedBefore == mStore.commits; }

    bool read(cc::ByteSpan& rest) override {
        require(mFlags.read, kAccessDenied);
        return file().read(position(), rest);
    }

    void write(cc::ByteView& rest) override {
        const Entry entry = file().entry();
        require(mFlags.write && !entry.isReadOnly(), kAccessDenied);
        // Appending moves to the present end before each write, whatever a seek left behind.
        position() = mFlags.append ? entry.size : position();
        change([&] { mFile->write(position(), rest); });
    }

    void flush() override {
        if (hasUncommittedData()) {
            mStore.commit();
        }
    }

    void seek(std::int64_t offset, SeekOrigin origin) override {
        const std::uint32_t size = file().entry().size;
        // The target is worked out and checked before the position is touched, so a failed seek
        // leaves it alone. On a read-only volume the target may not lie past the end.
        const std::uint32_t target = seekTarget(offset, origin, tell(), size, File::kLargestSize);
        require(target <= size || !mVolume.isReadOnly(), kReadOnly);
        position() = target;
    }

    // A position counts only for the truncation count it was stored with. With 500 stored at count
    // 2, a truncating open raises the count to 3 and this gives 0.
    [[nodiscard]] std::uint32_t tell() const override { return mTruncations == mFile->truncations ? mPosition : 0; }

    void setLength(std::uint32_t length) override {
        require(mFlags.write, kAccessDenied);
        resize(length);
    }

    // Asks for no write flag, since open() also uses it on a new file whose handle may only read.
    void resize(std::uint32_t length) {
        change([&] { file().setLength(length); });
        mStore.commitPoint();
    }

    [[nodiscard]] filestat_FS status(DirectorySize /*size*/) override { return mVolume.statusOf(file().entry()); }

    void setStatus(const filestat_FS& status) override {
        change([&] { mVolume.changeEntry(file().slot, [&](Entry& entry) { entry.setStatus(status); }); });
    }

    void removeEntry() override {
        // The volume holds its files weakly, so a count of 1 means that no other handle has this
        // one open.
        require(mFile.use_count() == 1, kBusy);
        const Slot slot = file().slot;
        const std::vector<Item> items = Directory(mStore, slot.directory).children();
        const auto item = std::ranges::find(items, slot, &Item::slot);
        require(item != items.end(), kNoEntry);
        mVolume.removeItem(*item);
        // From here file() fails with kInvalid, so the handle cannot touch a later entry that
        // takes over the old slot.
        mFile->slot = {};
        mStore.commitPoint();
    }

private:
    [[nodiscard]] File& file() const {
        require(mFile->slot != Slot{}, kInvalid);
        return *mFile;
    }

    std::uint32_t& position() {
        // tell() has to run before the count is renewed, or a position from before a truncation
        // would count again.
        mPosition = tell();
        mTruncations = mFile->truncations;
        return mPosition;
    }

    // A full volume commits in the middle of a change, so what counts is the commit that was due when it ended.
    template <typename Action>
    void change(Action action) {
        // The error waits until the count is noted, because an action that fails halfway may leave
        // changes that a commit still has to cover.
        const int error = errorOf(action);
        mChangedBefore = mStore.isClean() ? std::nullopt : std::optional(mStore.commits);
        require(error == 0, error);
    }

    FatVolume& mVolume;
    Store& mStore;
    std::shared_ptr<File> mFile;
    OpenFlags mFlags;
    std::uint32_t mPosition = 0;
    std::uint32_t mTruncations = mFile->truncations;
    std::optional<std::uint32_t> mChangedBefore;
};

// An open directory, entered in the volume's mListed for as long as it lives, which is how
// isOpen() and isInUse() see it. The iterator lets the destructor remove its own entry even when a
// directory is listed twice.
class FatVolume::Listing final : public OpenObject {
public:
    Listing(FatVolume& volume, Cluster directory)
        : mVolume(volume), mDirectory(volume.mListed.insert(volume.mListed.end(), directory)) {}
    ~Listing() override { mVolume.mListed.erase(mDirectory); }

    [[nodiscard]] bool isDirectory() const override { return true; }

    bool readEntry(dirent_FS& entry, filestat_FS* status) override {
        // Once the end is reached past position 0, reading on fails with kNoEntry until the
        // listing is rewound.
        require(mPosition == 0 || mCurrent.has_value(), kNoEntry);
        Store& store = *mVolume.mStore;
        // The first read of a pass stamps the access date; the root has no entry of its own to
        // stamp.
        if (mPosition == 0 && *mDirectory != kRoot && *mDirectory != kNoDirectory) {
            Item own = mVolume.ownItem(*mDirectory);
            store.stampAccess(own.entry);
            store.update(own.slot, own.entry);
        }
        mCurrent = entries(store).next(mPosition);
        if (!mCurrent) {
            return false;
        }
        setEntryName(entry, mCurrent->text());
        if (status != nullptr) {
            *status = mVolume.statusOf(mCurrent->entry);
        }
        return true;
    }

    void rewindListing() override {
        mPosition = 0;
        mCurrent.reset();
    }

    [[nodiscard]] std::unique_ptr<OpenObject> openCurrentEntry(OpenFlags flags) override {
        if (!mCurrent) {
            fail(kNoEntry);
        }
        return mVolume.openItem(mVolume.itemAt({*mDirectory, mCurrent->text()}), flags);
    }

    [[nodiscard]] filestat_FS status(DirectorySize size) override {
        return mVolume.status({.entry = *mDirectory}, size);
    }

private:
    // It remembers how far it has followed the chain, unless the chain may have been cut since.
    Directory& entries(Store& store) {
        if (!mEntries || mReleasesSeen != store.table.releases()) {
            mEntries.emplace(store, *mDirectory);
            mReleasesSeen = store.table.releases();
        }
        return *mEntries;
    }

    FatVolume& mVolume;
    std::list<Cluster>::iterator mDirectory;
    std::uint32_t mPosition = 0;
    std::optional<Item> mCurrent;
    std::optional<Directory> mEntries;
    std::uint32_t mReleasesSeen = 0;
};

std::unique_ptr<OpenObject> FatVolume::open(const Place& place, OpenFlags flags, std::uint16_t /*mode*/) {
    if (place.name.empty()) {
        require(!flags.write, kIsADirectory);
        return openDirectory(place.entry);
    }
    const Name name = Name::of(place.name);
    Directory directory(*mStore, place.entry);
    if (const std::optional<Item> item = directory.find(name)) {
        require(!place.trailingSlash || item->entry.isDirectory(), kInvalid);
        require(!flags.create || !flags.exclusive, kExists);
        return openItem(*item, flags);
    }
    require(flags.create, kNoEntry);
    require(!place.trailingSlash, kInvalid);
    const Entry entry = Entry::create(flags.write || flags.truncate ? 0 : kReadOnlyAttribute);
    const Slot slot = directory.add(directory.makeRoom(name.slots()), name, entry);
    auto handle = std::make_unique<Handle>(*this, fileAt(slot), flags);
    // So that flushing the handle commits the new entry.
    handle->resize(0);
    return handle;
}

std::unique_ptr<OpenObject> FatVolume::openDirectory(EntryId directory) {
    return std::make_unique<Listing>(*this, directory);
}

void FatVolume::setLength(const Place& place, std::uint32_t length) {
    const Item item = itemAt(place);
    require(!item.entry.isDirectory(), kIsADirectory);
    fileAt(item.slot)->setLength(length);
    mStore->commitPoint();
}

std::unique_ptr<OpenObject> FatVolume::openItem(const Item& item, OpenFlags flags) {
    if (item.entry.isDirectory()) {
        require(!flags.write, kIsADirectory);
        return openDirectory(directoryOf(item));
    }
    require(!flags.write || !item.entry.isReadOnly(), kNotPermitted);
    const std::shared_ptr<File> file = fileAt(item.slot);
    require(!flags.write || !file->hasWriter, kAccessDenied);
    auto handle = std::make_unique<Handle>(*this, file, flags);
    if (flags.truncate && item.entry.size != 0) {
        handle->resize(0);
        // Sends every handle of this file, the new one included, back to position 0.
        ++file->truncations;
    }
    return handle;
}

// Keeps to one File per slot: two would each carry a hasWriter of their own, and a second writer
// would get in.
std::shared_ptr<File> FatVolume::fileAt(const Slot& slot) {
    std::shared_ptr<File> file = findOpen(slot);
    if (!file) {
        file = std::make_shared<File>(*mStore, slot);
        mFiles.push_back(file);
    }
    return file;
}

}  // namespace fs::fat
