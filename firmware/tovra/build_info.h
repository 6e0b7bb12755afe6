// What the build knows about itself. scripts/build-info writes the definitions.
#pragma once

#include <cstdint>

#include "cc/bytes.h"

namespace tovra {

// 40 hexadecimal digits; zeros when the sources are not a git checkout.
extern const char* const kSourceRevision;

// The boot loader's own version manifest (docs/version-metadata.md) as an LZMA-alone stream, and the size of its text.
extern const cc::ByteView kBuiltInManifest;
extern const std::uint32_t kBuiltInManifestTextSize;

}  // namespace tovra
