// The operating-data file: a main copy and a backup in the reverse blocks of the EEPROM's global partition
// (docs/operating-data.md). Only the task that owns the storage may use it. A failing device raises cal::ReadFailed or
// cal::WriteFailed from any operation.
#pragma once

#include <memory>

#include "cal/eeprom/eeprom_interface.h"
#include "cc/syslog/logger.h"
#include "ds/operatingdata/errors.h"
#include "ds/operatingdata/record.h"

namespace ds::operatingdata {

// The index of each copy among the reverse blocks.
enum class Copy { Main = 0, Backup = 1 };

// Throws NVMError when the partition has reverse blocks already, or no room.
void createEmptyReverseBlocks(cal::IPartition& partition);

class OperatingDataEepromInterface {
public:
    // Creates a missing file, and repairs a damaged copy from the other. Throws NVMError without a global partition,
    // and std::runtime_error when that has more than two reverse blocks.
    OperatingDataEepromInterface(std::shared_ptr<cc::syslog::ILogger> logger, cal::IEeprom& storage);

    // The file was found damaged beyond repair, and is of no use until recreate().
    [[nodiscard]] bool crcMismatch() const { return mCrcMismatch; }

    // Replaces the file by an empty one. Throws NVMError.
    void recreate();

    // Both throw NotFoundError. The second answers the offset of the record in `data`.
    void findElem(std::uint32_t id, ValueElem& out) const;
    static std::size_t findElemInData(std::uint32_t id, ValueElem& out, const cc::Bytes& data);

    // Throws AlreadyExists, NVMError for lack of room, NotSupported or InvalidParameter, with nothing changed.
    void createElem(const ValueElem& elem);

    // The records of the main copy. Throws NVMError when it has been damaged since the start.
    [[nodiscard]] cc::Bytes records() const;

    // False when the records do not fit or the device failed.
    [[nodiscard]] bool replace(Copy copy, const cc::Bytes& records);

    [[nodiscard]] cc::syslog::ILogger& logger() const { return *mLogger; }

private:
    void checkAndRepair();
    [[nodiscard]] bool restore(Copy target);
    [[nodiscard]] bool rewrite(Copy target, const cc::Bytes& records);
    [[nodiscard]] bool contains(std::uint32_t id) const;
    [[nodiscard]] bool exists(Copy copy) const;
    [[nodiscard]] bool isIntact(Copy copy) const;

    // Looked up each time: any scan of the storage replaces these objects.
    cal::IPartition& partition() const;
    cal::IReverseBlock& block(Copy copy) const;

    std::shared_ptr<cc::syslog::ILogger> mLogger;
    cal::IEeprom& mStorage;
    bool mCrcMismatch = false;
};

// Throws the NotFoundError for variable `id` when `records` holds none at all.
void requireVariables(const cc::Bytes& records, std::uint32_t id);

}  // namespace ds::operatingdata
