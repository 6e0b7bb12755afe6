#include "recovery/owned_socket.h"

#include <cerrno>

#include "fieldbus/tl/tcpip/sockets/sockets.h"
#include "tovra/log.h"

namespace tovra {

void OwnedSocket::close(const char* failure) {
    const int descriptor = release();
    if (descriptor != kNone && fieldbus::tl::tcpip::sockets::close(descriptor) != 0) {
        print_syncro(failure, errno);
    }
}

}  // namespace tovra
