#include "ds/operatingdata/eeprom_interface.h"

#include "cc/crc.h"
#include "cc/text.h"

namespace ds::operatingdata {
namespace {

constexpr const char* kBlockName = "tbdm";
constexpr const char* kMainCrcError = "CRC error in operating data main file!";
constexpr std::size_t kCopies = 2;

// An empty block has the erased CRC when it is new, and that of no bytes once it has been emptied.
bool matches(const cal::BlockHeader& header, const cc::Bytes& data) {
    const std::uint32_t crc = cc::Crc32::of(data);
    return data.empty() ? header.accepts(crc) : header.crc == crc;
}

}  // namespace

void createEmptyReverseBlocks(cal::IPartition& partition) {
    if (!partition.reverseBlocks().empty()) {
        throw NVMError("There are existing reverse blocks!");
    }
    if (partition.freeSpace() < kCopies * cal::BlockHeader::kSize + cal::kEndMarker.size()) {
        throw NVMError("not enough free space to create operating data file");
    }
    for (std::size_t copy = 0; copy < kCopies; ++copy) {
        partition.appendReverseBlock(kBlockName, {});
    }
}

void requireVariables(const cc::Bytes& records, std::uint32_t id) {
    if (records.size() < kRecordHeaderSize) {
        throw NotFoundError(cc::concat("No variables in operating data file. Variable ", id, " not found!"));
    }
}

OperatingDataEepromInterface::OperatingDataEepromInterface(std::shared_ptr<cc::syslog::ILogger> logger,
                                                           cal::IEeprom& storage)
    : mLogger(std::move(logger)), mStorage(storage) {
    if (mStorage.initPartitions(false).empty()) {
        throw NVMError("no partitions on eeprom");
    }
    const std::size_t count = partition().reverseBlocks().size();
    if (count > kCopies) {
        throw std::runtime_error(cc::concat("Invalid number of operating data blocks: ", count));
    }
    if (count == 0) {
        createEmptyReverseBlocks(partition());
    } else {
        checkAndRepair();
    }
}

void OperatingDataEepromInterface::checkAndRepair() {
    const bool mainIntact = isIntact(Copy::Main);
    const bool backupIntact = isIntact(Copy::Backup);
    if (!mainIntact) {
        mLogger->makeLine4() << kMainCrcError;
    }
    if (!backupIntact) {
        mLogger->makeLine4() << (exists(Copy::Backup) ? "CRC error in operating data backup file!"
                                                      : "Operating data backup block is missing!");
    }
    if (!mainIntact && !backupIntact) {
        mLogger->makeLine5() << "Unrecoverable corruption in operating data, data will be recreated from scratch!";
        mCrcMismatch = true;
    } else if (mainIntact != backupIntact && !restore(mainIntact ? Copy::Backup : Copy::Main)) {
        mLogger->makeLine5() << "Unable to restore operating data file, data will be recreated from scratch!";
        mCrcMismatch = true;
    }
}

bool OperatingDataEepromInterface::restore(Copy target) {
    const cal::IReverseBlock& source = block(target == Copy::Main ? Copy::Backup : Copy::Main);
    const cc::Bytes data = source.data();
    if (!matches(source.header(), data)) {
        mLogger->makeLine5() << "Error restoring operating data, no valid file to restore from!";
        return false;
    }
    if (!rewrite(target, data)) {
        mLogger->makeLine5() << "Error while restoring operating data file (size overflow?)";
        return false;
    }
    if (!isIntact(Copy::Main) || !isIntact(Copy::Backup)) {
        mLogger->makeLine5() << "Error restoring operating data backup, CRC still not correct!";
        return false;
    }
    return true;
}

// A failing device raises here: answering false would have the copy that is still good wiped.
bool OperatingDataEepromInterface::rewrite(Copy target, const cc::Bytes& records) {
    if (exists(target)) {
        mLogger->makeLine4() << (target == Copy::Main ? "Restoring operating data main file from backup file!"
                                                      : "Restoring operating data backup file from main file!");
        return block(target).update(records);
    }
    mLogger->makeLine4() << "Creating new operating data backup file from main file!";
    partition().appendReverseBlock(kBlockName, records);
    mStorage.initPartitions(false);
    block(target).updateCrc();
    return true;
}

void OperatingDataEepromInterface::recreate() {
    if (!partition().eraseReverseBlocks()) {
        throw NVMError("Unable to delete OperatingData file from EEPROM!");
    }
    createEmptyReverseBlocks(partition());
    mCrcMismatch = false;
}

void OperatingDataEepromInterface::findElem(std::uint32_t id, ValueElem& out) const {
    const cc::Bytes data = records();
    requireVariables(data, id);
    findElemInData(id, out, data);
}

std::size_t OperatingDataEepromInterface::findElemInData(std::uint32_t id, ValueElem& out, const cc::Bytes& data) {
    for (cc::ByteReader reader(data); reader.remaining() > 0;) {
        const std::size_t offset = reader.position();
        if (ValueElem elem = decodeRecord(reader); elem.id == id) {
            out = std::move(elem);
            return offset;
        }
    }
    throw NotFoundError(cc::concat("Counter ", id, " not found!"));
}

void OperatingDataEepromInterface::createElem(const ValueElem& elem) {
    // A file written to the partition since the last scan has taken some of the free space.
    partition().initBlocks();
    if (contains(elem.id)) {
        throw AlreadyExists(cc::concat("Id ", elem.id, " already exists in operating data file"));
    }
    const cc::Bytes record = encodeRecord(elem);
    if (kCopies * record.size() > partition().freeSpace()) {
        throw NVMError("Not enough space!");
    }
    if (elem.value.size() != dataTypeToSize(elem.type)) {
        throw InvalidParameter("data size does not match size specified by format!");
    }
    mLogger->makeLine1() << "Creating auto stored variable ID " << elem.id << " with value " << elem.toString();
    block(Copy::Main).append(record);
    block(Copy::Backup).append(record);
}

cc::Bytes OperatingDataEepromInterface::records() const {
    const cal::IReverseBlock& main = block(Copy::Main);
    cc::Bytes data = main.data();
    // What a failed write left behind must not get a valid CRC and replace the backup.
    if (!matches(main.header(), data)) {
        throw NVMError(kMainCrcError);
    }
    return data;
}

bool OperatingDataEepromInterface::replace(Copy copy, const cc::Bytes& records) {
    try {
        return block(copy).update(records);
    } catch (const cal::WriteFailed&) {
        return false;
    }
}

bool OperatingDataEepromInterface::contains(std::uint32_t id) const {
    try {
        ValueElem stored;
        findElem(id, stored);
        return true;
    } catch (const NotFoundError&) {
        return false;
    }
}

bool OperatingDataEepromInterface::exists(Copy copy) const {
    return static_cast<std::size_t>(copy) < partition().reverseBlocks().size();
}

bool OperatingDataEepromInterface::isIntact(Copy copy) const {
    return exists(copy) && matches(block(copy).header(), block(copy).data());
}

cal::IPartition& OperatingDataEepromInterface::partition() const {
    if (mStorage.partitions().size() <= cal::kGlobalPartition) {
        throw NVMError("no operating data partition on eeprom");
    }
    return *mStorage.partitions()[cal::kGlobalPartition];
}

cal::IReverseBlock& OperatingDataEepromInterface::block(Copy copy) const {
    if (!exists(copy)) {
        throw NVMError("Operating data block is missing!");
    }
    return *partition().reverseBlocks()[static_cast<std::size_t>(copy)];
}

}  // namespace ds::operatingdata
