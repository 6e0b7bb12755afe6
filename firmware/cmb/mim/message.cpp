/*
 * Gives log lines the name of a message's most derived class.
 */
#include "cmb/mim/message.h"

#include "cmb/hostinfra/diagnostics.h"

namespace cmb::mim {

std::string IMessage::str() const {
    return hostinfra::typeName(typeid(*this));
}

}  // namespace cmb::mim
