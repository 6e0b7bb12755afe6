// A link that is opened, closed, and configured and queried through numbered keys.
#pragma once

#include <cstdint>

namespace cal {

// Every operation answers false for a key that the link does not serve, a null pointer or a failure of the device.
template <typename Parameter, typename Diagnostic>
class ICalExtendedLink {
public:
    virtual ~ICalExtendedLink() = default;

    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual bool setParameter(Parameter key, std::uint32_t value) = 0;
    virtual bool getParameter(Parameter key, std::uint32_t* value) = 0;
    virtual bool getDiagnostic(Diagnostic key, std::uint32_t* value) = 0;
};

}  // namespace cal
