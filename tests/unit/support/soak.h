#pragma once

#include <cstdlib>

namespace test {

// True under `make soak`, where a sweep tries every case in place of a seeded sample.
inline bool soaking() {
    return std::getenv("TOVRA_SOAK") != nullptr;
}

}  // namespace test
