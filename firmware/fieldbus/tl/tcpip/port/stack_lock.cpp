#include "fieldbus/tl/tcpip/port/stack_lock.h"

#include "fieldbus/tl/tcpip/port/kernel_hooks.h"

namespace fieldbus::tl::tcpip::port {
namespace {

// Never deleted: lwIP cannot be shut down, so its lock outlives every adapter.
MutexHandle mutex() {
    static MutexHandle handle = mutCreate("tcpintrn");
    return handle;
}

}  // namespace

void StackLock::acquire() {
    mutPend(mutex(), kNoTimeout);
}

void StackLock::release() {
    mutPost(mutex());
}

}  // namespace fieldbus::tl::tcpip::port
