// The registers of the L2 cache controller.
#pragma once

#include "soc/register.h"

namespace soc::l2 {

constexpr Register kControl(0xF8F02100);
constexpr Register kAuxiliaryControl(0xF8F02104);
constexpr Register kTagRamLatency(0xF8F02108);
constexpr Register kDataRamLatency(0xF8F0210C);
constexpr Register kSync(0xF8F02730);
constexpr Register kInvalidateLine(0xF8F02770);
constexpr Register kCleanLine(0xF8F027B0);
constexpr Register kPrefetchControl(0xF8F02F60);

}  // namespace soc::l2
