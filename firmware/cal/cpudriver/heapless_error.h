// A standard exception that keeps its text inside itself, for code that may run on core 1, which has no heap.
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

namespace cal::cpudriver {

template <typename Base>
class HeaplessError final : public Base {
public:
    // The base allocates for any text but the empty one. A text that is too long is cut.
    HeaplessError(std::initializer_list<std::string_view> parts) : Base("") {
        std::size_t length = 0;
        for (const std::string_view part : parts) {
            length += part.copy(mText.data() + length, mText.size() - 1 - length);
        }
    }

    [[nodiscard]] const char* what() const noexcept override { return mText.data(); }

private:
    std::array<char, 80> mText{};
};

}  // namespace cal::cpudriver
