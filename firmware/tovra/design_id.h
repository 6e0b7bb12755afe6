#pragma once

#include <string>

namespace tovra {

// The console line that names the design in the programmable logic, without its line end.
std::string describeDesign();

}  // namespace tovra
