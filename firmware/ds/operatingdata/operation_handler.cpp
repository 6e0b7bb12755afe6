#include "ds/operatingdata/operation_handler.h"

#include "cc/text.h"
#include "soc/global_timer.h"

namespace ds::operatingdata {
namespace {

using ErrorCode = NVMOperationResult::ErrorCode;
using Elements = std::vector<ValueElem>;
using Results = std::vector<NVMOperationResult>;
using File = OperatingDataEepromInterface;

template <typename Error>
bool is(const std::exception& error) {
    return dynamic_cast<const Error*>(&error) != nullptr;
}

ErrorCode codeOf(const std::exception& error) {
    return is<NotSupported>(error)       ? ErrorCode::NotSupported
           : is<NVMError>(error)         ? ErrorCode::NvmError
           : is<NotFoundError>(error)    ? ErrorCode::NotFound
           : is<AlreadyExists>(error)    ? ErrorCode::AlreadyExists
           : is<InvalidParameter>(error) ? ErrorCode::InvalidParameter
                                         : ErrorCode::Other;
}

bool succeeded(const NVMOperationResult& result) {
    return result.errorCode == ErrorCode::Ok;
}

// `work` gets the element that its result will carry.
template <typename Work>
Results forEach(const Elements& elements, Work work) {
    Results results;
    for (const ValueElem& requested : elements) {
        try {
            ValueElem elem = requested;
            work(elem);
            results.push_back({.element = std::move(elem)});
        } catch (const std::exception& error) {
            results.push_back({codeOf(error), error.what(), requested});
        }
    }
    return results;
}

// Answers the microseconds that it took. Throws NVMError.
std::int64_t writeCopy(File& file, Copy copy, const cc::Bytes& records) {
    const char* const name = copy == Copy::Main ? "main" : "backup";
    const auto start = soc::uptime();
    const bool written = file.replace(copy, records);
    const std::int64_t elapsed = (soc::uptime() - start).count();
    if (!written) {
        const std::string text = cc::concat("Could not write operating data ", name, " file!");
        file.logger().makeLine5() << text;
        throw NVMError(text);
    }
    file.logger().makeLine1() << "Wrote operating data " << name << " file in " << elapsed << " us";
    return elapsed;
}

// The backup is touched only once the main copy is whole again.
void writeBothCopies(File& file, const cc::Bytes& records) {
    const std::int64_t mainTime = writeCopy(file, Copy::Main, records);
    const std::int64_t backupTime = writeCopy(file, Copy::Backup, records);
    file.logger().makeLine2() << "Operating data written in " << mainTime + backupTime << " us";
}

void overwriteValue(File& file, cc::Bytes& records, ValueElem elem) {
    requireVariables(records, elem.id);
    ValueElem stored;
    const std::size_t offset = File::findElemInData(elem.id, stored, records);
    if (elem.value.size() != stored.value.size()) {
        throw NotSupported("Changing datatype for operating data not supported yet");
    }
    if (elem.type == 0) {
        elem.type = stored.type;
    }
    file.logger().makeLine1() << "Updating auto stored variable ID " << elem.id << ": old = " << stored.toString()
                              << ", new = " << elem.toString();
    cc::ByteWriter(cc::ByteSpan(records).subspan(offset + kRecordHeaderSize)).bytes(elem.value);
}

Results update(File& file, const Elements& elements) {
    cc::Bytes records = file.records();
    Results results = forEach(elements, [&](const ValueElem& elem) { overwriteValue(file, records, elem); });
    try {
        if (std::ranges::any_of(results, succeeded)) {
            writeBothCopies(file, records);
        }
    } catch (const NVMError& error) {
        for (NVMOperationResult& result : results) {
            if (succeeded(result)) {
                result.errorCode = ErrorCode::NvmError;
                result.message = error.what();
            }
        }
    }
    return results;
}

Results readAll(const File& file) {
    const cc::Bytes records = file.records();
    if (records.size() < kRecordHeaderSize) {
        throw NotFoundError("No variables in operating data file!");
    }
    Results results;
    for (cc::ByteReader reader(records); reader.remaining() > 0;) {
        results.push_back({.element = decodeRecord(reader)});
    }
    return results;
}

void remove(File& file, std::uint32_t id) {
    cc::Bytes records = file.records();
    ValueElem stored;
    const auto record = records.begin() + File::findElemInData(id, stored, records);
    records.erase(record, record + kRecordHeaderSize + stored.value.size());
    file.logger().makeLine1() << "Removing auto stored variable ID " << id;
    writeBothCopies(file, records);
}

Results run(const NVMOperation& request, File& file) {
    using Operation = NVMOperation::Operation;
    const Elements& elements = request.elements;
    switch (request.operation) {
        case Operation::Create: return forEach(elements, [&](const ValueElem& elem) { file.createElem(elem); });
        case Operation::Update: return update(file, elements);
        case Operation::Read: return forEach(elements, [&](ValueElem& elem) { file.findElem(elem.id, elem); });
        case Operation::ReadAll: return readAll(file);
        case Operation::Remove: return forEach(elements, [&](const ValueElem& elem) { remove(file, elem.id); });
        default: throw NotSupported("Operation not supported");
    }
}

}  // namespace

std::unique_ptr<NVMOperationResponse> OperationHandler::handle(const NVMOperation& operation, File& file) {
    try {
        return NVMOperationResponse::make(run(operation, file));
    } catch (const std::exception& error) {
        return NVMOperationResponse::failure(codeOf(error), error.what());
    }
}

}  // namespace ds::operatingdata
