// A request for work on the operating data, and its answer (docs/operating-data.md).
#pragma once

#include <vector>

#include "cmb/mim/message.h"
#include "ds/variable/datacontainer/value_elem.h"

namespace ds::operatingdata {

struct NVMOperation : cmb::mim::Message<NVMOperation> {
    enum class Operation : std::uint8_t { Create = 0, Update = 1, Read = 2, ReadAll = 3, Remove = 4, None = 5 };

    static constexpr std::string_view kTypeName = "ds::operatingdata::NVMOperation";
    static auto fields(auto& self) { return std::tie(self.replyCh, self.elements); }

    // It does not travel, so only a component on this node can ask for anything.
    Operation operation = Operation::None;
    std::vector<variable::datacontainer::ValueElem> elements;
    std::uint32_t replyCh = 0;
};

struct NVMOperationResult {
    enum class ErrorCode : std::uint32_t {
        Ok = 0,
        AlreadyExists = 1,
        NotFound = 2,
        NotSupported = 4,
        Other = 5,
        // The file was damaged and is now empty; the operation was not run.
        FileRecreated = 6,
        NvmError = 7,
        InvalidParameter = 8,
        UnhandledException = 9,
    };

    static auto fields(auto& self) { return std::tie(self.errorCode, self.message, self.element); }

    ErrorCode errorCode = ErrorCode::Ok;
    std::string message{};
    variable::datacontainer::ValueElem element{};
};

struct NVMOperationResponse : cmb::mim::Message<NVMOperationResponse> {
    static constexpr std::string_view kTypeName = "ds::operatingdata::NVMOperationResponse";
    static auto fields(auto& self) { return std::tie(self.results); }

    // The answer to an operation that failed as a whole.
    static std::unique_ptr<NVMOperationResponse> failure(NVMOperationResult::ErrorCode code, std::string message) {
        return make(std::vector{NVMOperationResult{code, std::move(message)}});
    }

    std::vector<NVMOperationResult> results;
};

}  // namespace ds::operatingdata
