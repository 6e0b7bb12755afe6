// The storage handler's hold on the operating-data file. An EEPROM that cannot hold the file must not end the service,
// since the service is how a host repairs it.
#pragma once

#include <optional>

#include "ds/operatingdata/operation_handler.h"

namespace ds::storagehandler {

class OperatingData {
public:
    OperatingData(std::shared_ptr<cc::syslog::ILogger> logger, cal::IEeprom& eeprom)
        : mLogger(std::move(logger)), mEeprom(eeprom) {}

    // Checks, repairs or creates the file. When that fails it logs why, and operations fail until it has succeeded.
    bool reopen();

    [[nodiscard]] std::unique_ptr<operatingdata::NVMOperationResponse> run(
        const operatingdata::NVMOperation& operation);

private:
    std::shared_ptr<cc::syslog::ILogger> mLogger;
    cal::IEeprom& mEeprom;
    std::optional<operatingdata::OperatingDataEepromInterface> mFile;
};

}  // namespace ds::storagehandler
