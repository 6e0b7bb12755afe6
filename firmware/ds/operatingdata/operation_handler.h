// Runs an operation on the operating-data file.
#pragma once

#include "ds/operatingdata/eeprom_interface.h"
#include "ds/operatingdata/messages.h"

namespace ds::operatingdata {

class OperationHandler {
public:
    // One result for each element; a failure of one does not stop the others. A failure that belongs to no element
    // gives a single result. The caller has dealt with `file.crcMismatch()`.
    static std::unique_ptr<NVMOperationResponse> handle(const NVMOperation& operation,
                                                        OperatingDataEepromInterface& file);
};

}  // namespace ds::operatingdata
