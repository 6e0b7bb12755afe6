// The 96-bit identifier of a node, or of a service on a node.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <string>

#include "cc/text_stream.h"
#include "cmb/serialize/record.h"

namespace cmb {

class Uid final : public serialize::Record<Uid> {
public:
    static constexpr std::size_t kSize = 12;

    constexpr Uid() = default;
    constexpr Uid(std::uint32_t upper, std::uint64_t lower) : mUpper(upper), mLower(lower) {}

    // Throws std::invalid_argument unless `text` is 24 hexadecimal digits.
    explicit Uid(const std::string& text);

    std::uint32_t upper() const { return mUpper; }
    std::uint64_t lower() const { return mLower; }

    // 24 upper-case hexadecimal digits.
    std::string str() const;

    bool operator==(const Uid& other) const { return mUpper == other.mUpper && mLower == other.mLower; }
    std::strong_ordering operator<=>(const Uid& other) const {
        return std::tie(mUpper, mLower) <=> std::tie(other.mUpper, other.mLower);
    }

    // The lower part travels first.
    static auto fields(auto& self) { return std::tie(self.mLower, self.mUpper); }

private:
    std::uint32_t mUpper = 0;
    std::uint64_t mLower = 0;
};

cc::TextStream& operator<<(cc::TextStream& stream, const Uid& uid);

inline constinit const Uid UID_ZERO;
inline constinit const Uid UID_ALL_ONES{0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF};
inline constinit const Uid UID_DEFAULT_NODE{0, 0xDEADBEEF02ADF00D};

// This node; `UID_ZERO` until it is loaded, which must happen before the middleware is built.
inline constinit Uid UID_LOCAL_NODE;

// Sets `UID_LOCAL_NODE` from the board's identity value "NodeUID" (big-endian; all zeros give `UID_DEFAULT_NODE`).
// A Uid that was set earlier stays.
void loadLocalNodeUid(std::span<const std::uint8_t, Uid::kSize> identity);

}  // namespace cmb
