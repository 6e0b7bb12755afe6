// Switches that are files under /flash0/keystore/: "debug", "netboot" and "secmodesimu".
#pragma once

#include <string>
#include <string_view>

namespace zelt {

/// Whether the switch's file exists. The first answer holds for the rest of the run.
/// Takes no lock: ask for each topic once before a second task uses the library.
[[nodiscard]] bool debug(const char* topic);

[[nodiscard]] std::string switch_path(std::string_view topic);

}  // namespace zelt
