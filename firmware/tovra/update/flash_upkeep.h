// While the board waits for a host, flash0 is made ready for the next update: the blocks that its medium marked as
// needing an erase are erased, and stale data is collected, one block's work at a time. An update then spends its
// time writing, where it would otherwise erase first.
#pragma once

#include <functional>

namespace tovra {

// Takes steps until `arrived` gives true, there is nothing left to do, or a step fails; the one line it logs tells
// which, and how many steps it took. `arrived` is asked before each step, and a step holds flash0's lock for one
// block's work alone, so whatever the wait is for waits no longer than that. A failed step latches flash0's failure,
// as a failed write would. True when `arrived` ended it.
bool prepareFlash0Until(const std::function<bool()>& arrived);

}  // namespace tovra
