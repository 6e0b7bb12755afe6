// What gives a board its own keys: the secure element and the tag block, as "secure_element" and "tag" of board.json
// describe them (docs/security.md).
#pragma once

#include "sim/board/settings.h"
#include "sim/devices/i2c_bus.h"
#include "sim/devices/secure_element.h"
#include "sim/devices/tag_block.h"

namespace sim {

class SecurityParts {
public:
    SecurityParts(Machine& machine, const Settings& settings, I2cBus& bus);

    // One line for the notes.
    [[nodiscard]] std::string summary() const;

private:
    TagBlock mTag;
    SecureElement mElement;
};

}  // namespace sim
