/*
 * Throws codes as Failures, and ranks the errors that a latch is given.
 */
#include "fs/port/failure.h"

#include <initializer_list>

namespace fs {

void fail(int code) {
    throw Failure{code};
}

void ErrorLatch::record(int code) {
    // Listed gravest first, so a latched kInconsistent survives a later kIoError.
    for (const int gravest : {kOutOfMemory, kInconsistent, kIoError}) {
        if (code == gravest || mCode == gravest) {
            mCode = gravest;
            return;
        }
    }
}

}  // namespace fs
