// Tests that run on the virtual board, one after the other on "Main Task", in the order of their file:
//
//     TARGET_TEST(LongHas32Bits) { CHECK_EQ(sizeof(long), 4U); }
//
// A failed check is printed and the test goes on; any task may check. An escaping exception fails the test.
#pragma once

#include <sstream>
#include <string>
#include <type_traits>

namespace test {

struct Case {
    Case(const char* caseName, void (*caseBody)());

    const char* name;
    void (*body)();
    Case* next = nullptr;
};

// Answers `passed`.
bool check(bool passed, const char* file, int line, const char* what);

// Bytes in use, to compare with an earlier figure.
std::size_t heapInUse();

template <typename T>
std::string describe(const T& value) {
    std::ostringstream text;
    if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
        text << static_cast<long long>(value);
    } else if constexpr (requires { text << value; }) {
        text << value;
    }
    return text.str();
}

template <typename Actual, typename Expected>
bool checkEqual(const Actual& actual, const Expected& expected, const char* file, int line, const char* what) {
    return actual == expected ||
           check(false, file, line, (what + (" is " + describe(actual)) + ", not " + describe(expected)).c_str());
}

}  // namespace test

#define TARGET_TEST(name)                      \
    static void name();                        \
    static test::Case name##Case(#name, name); \
    static void name()

#define CHECK(...) test::check(static_cast<bool>(__VA_ARGS__), __FILE_NAME__, __LINE__, #__VA_ARGS__)
#define CHECK_EQ(actual, ...) test::checkEqual(actual, __VA_ARGS__, __FILE_NAME__, __LINE__, #actual)
