// What the operating data throw. Each has a result code of its own in the answer to an operation.
#pragma once

#include <stdexcept>

namespace ds::operatingdata {

// The EEPROM or the file in it is unusable or full.
class NVMError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

class NotFoundError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

class AlreadyExists : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

class InvalidParameter : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

class NotSupported : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

}  // namespace ds::operatingdata
