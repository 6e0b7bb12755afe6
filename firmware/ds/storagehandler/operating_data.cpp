#include "ds/storagehandler/operating_data.h"

namespace ds::storagehandler {

using operatingdata::NVMOperationResponse;
using ErrorCode = operatingdata::NVMOperationResult::ErrorCode;

bool OperatingData::reopen() {
    mFile.reset();
    try {
        if (mEeprom.name() == cal::kControllerEepromName) {
            mFile.emplace(mLogger, mEeprom);
        }
    } catch (const std::exception& error) {
        mLogger->makeLine5() << "Operating data are not available: " << error.what();
    }
    return mFile.has_value();
}

std::unique_ptr<NVMOperationResponse> OperatingData::run(const operatingdata::NVMOperation& operation) {
    if (!mFile) {
        return NVMOperationResponse::failure(ErrorCode::NvmError, "Operating data are not available");
    }
    try {
        if (!mFile->crcMismatch()) {
            return operatingdata::OperationHandler::handle(operation, *mFile);
        }
        mFile->recreate();
        return NVMOperationResponse::failure(ErrorCode::FileRecreated,
                                             "CRC32 mismatch detected in operating data file. Recreating the file");
    } catch (const std::exception& error) {
        mLogger->makeLine5()
            << "Exception occured in StorageHandlerService Worker thread while processing operating data request: "
            << error.what();
        return NVMOperationResponse::failure(ErrorCode::UnhandledException, error.what());
    }
}

}  // namespace ds::storagehandler
