/*
 * Every record is built in a FlatBufferBuilder that is local to the call and leaves as a copy of
 * the finished bytes, so nothing is kept between calls. The two manifest functions share a writer
 * that gathers item offsets until the record is closed. Requests go the other way:
 * `appendRequestedCodes` verifies one and expands its ranges into single codes, the form in which
 * `access` looks them up.
 */
#include "tovra/update/records.h"

#include "libzelt/core/flatbuffer.h"
#include "tovra/update/records_generated.h"

namespace tovra::records {
namespace {

using Builder = flatbuffers::FlatBufferBuilder;

constexpr std::uint16_t kProtocolMajor = 1;
constexpr std::uint16_t kProtocolMinor = 15;
constexpr std::uint16_t kBootLoaderState = 255;
constexpr std::uint32_t kReadable = 4;
constexpr std::uint32_t kCodeWithoutAccess = 410100002;
constexpr std::size_t kMaxPendingCodes = 4096;

template <typename Table>
cc::Bytes finish(Builder& builder, flatbuffers::Offset<Table> root) {
    builder.Finish(root);
    // A copy, because the buffer belongs to the builder, which is gone once the calling function
    // returns.
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

class ManifestWriter {
public:
    void add(std::uint32_t code, const InfoElem& entry, std::uint32_t accessCode) {
        mItems.push_back(CreateItemDirect(mBuilder, entry.name.c_str(), accessCode, entry.value.c_str(), code));
    }

    cc::Bytes record() {
        // The count is cast to 16 bits, which a list held to 4096 codes fits.
        return finish(mBuilder, CreateManifestDirect(mBuilder, &mItems, static_cast<std::uint16_t>(mItems.size())));
    }

private:
    Builder mBuilder;
    std::vector<flatbuffers::Offset<Item>> mItems;
};

}  // namespace

cc::Bytes version() {
    Builder builder;
    return finish(builder, CreateVersionDirect(builder, kProtocolMajor, kProtocolMinor, 0, ""));
}

cc::Bytes hmiStatus(bool flashPrepared) {
    Builder builder;
    HmiStatusBuilder status(builder);
    status.add_state(kBootLoaderState);
    status.add_updating(flashPrepared ? 1 : 0);
    return finish(builder, status.Finish());
}

cc::Bytes updateStatus(bool flashPrepared, bool failed) {
    Builder builder;
    const UpdateState unlessFailed = flashPrepared ? UpdateState::Written : UpdateState::Idle;
    return finish(builder, CreateUpdateStatus(builder, failed ? UpdateState::Failed : unlessFailed));
}

cc::Bytes provideAboutImplementation(const OrderNumberMap& orderNumbers, EntryFilter filter) {
    ManifestWriter manifest;
    for (const auto& entry : orderNumbers) {
        if (filter(entry)) {
            manifest.add(entry.first, entry.second, 0);
        }
    }
    return manifest.record();
}

cc::Bytes access(const OrderNumberMap& orderNumbers, const std::vector<std::uint32_t>& codes) {
    ManifestWriter manifest;
    // A code without an entry still gets an item, with empty name and value, and a code listed
    // twice gets two.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        const auto entry = orderNumbers.find(*code);
        manifest.add(*code, entry != orderNumbers.end() ? entry->second : InfoElem{},
                     *code == kCodeWithoutAccess ? 0 : kReadable);
    }
    return manifest.record();
}

bool appendRequestedCodes(cc::ByteView request, std::vector<std::uint32_t>& codes) {
    // FlatBuffers reads its fields in place and wants them aligned, which a view into a larger
    // buffer need not be.
    const cc::Bytes aligned(request.begin(), request.end());
    const auto* root = zelt::flatbuffer::verified_root<AccessRequest>(aligned);
    if (root == nullptr) {
        return false;
    }
    const std::size_t before = codes.size();
    for (flatbuffers::uoffset_t i = 0; i < flatbuffers::VectorLength(root->ranges()); ++i) {
        const CodeRange& range = *root->ranges()->Get(i);
        // The counter is wider than the codes: with 32 bits, a range ending at 0xFFFFFFFF would
        // wrap to 0 and never end. A range whose first code lies above its last adds nothing.
        for (std::uint64_t code = range.first(); code <= range.last(); ++code) {
            if (codes.size() == kMaxPendingCodes) {
                // With 4090 codes held and a range of ten, six go in, the seventh meets the limit,
                // and the list is cut back to 4090.
                codes.resize(before);
                return false;
            }
            codes.push_back(static_cast<std::uint32_t>(code));
        }
    }
    return true;
}

}  // namespace tovra::records
