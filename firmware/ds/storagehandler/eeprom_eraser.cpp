#include "ds/storagehandler/eeprom_eraser.h"

#include "ds/storagehandler/catalogue.h"

namespace ds::storagehandler {

bool EepromEraser::handles(Fpi id) {
    return isErasableFromEeprom(id);
}

ReturnCode EepromEraser::erase(Fpi id, std::uint8_t index) {
    const bool isOperatingData = id == fpi::kOperatingData;
    if (index == 0 && !isOperatingData) {
        return mStores.refuse(RC_ERROR_INVALID_FILE_INDEX, "Invalid File index requested");
    }
    const auto file = Catalogue(mStores).find(id, index);
    if (!file) {
        mStores.log.makeLine2() << "File Not Found";
        return RC_ERROR_FILE_NOT_FOUND;
    }
    const FileLocation& location = file->location;
    cal::IPartition& partition = *location.partition;
    if (mStores.eeprom.isEraseRestricted() || (!isOperatingData && index != partition.blocks().size())) {
        return mStores.refuse(RC_ERROR_ERASE_PERMISSION_DENIED, "Erase Permission Denied: File not Last valid index");
    }
    // The main copy of the operating data has its record above its data, and the backup's record lies below them.
    const bool erased =
        (!isOperatingData || partition.writeEndMarker(location.dataOffset() + file->entry.header.size)) &&
        partition.writeEndMarker(location.blockOffset);
    partition.initBlocks();
    const bool usable = !isOperatingData || mOperatingData.reopen();
    return erased && usable ? RC_OK : mStores.refuse(RC_ERROR_ACTION_FAILED, "Erase Failed");
}

Response EepromEraser::format(const Request& request) {
    mStores.log.makeLine1() << "Storage Handler: Started FPI Format.";
    return answer(request, createPartitions(request));
}

Response EepromEraser::formatPartition(const Request& request) {
    mStores.log.makeLine1() << "Storage Handler: Started FPI Format Partition.";
    return answer(request, changePartition(request));
}

ReturnCode EepromEraser::createPartitions(const Request& request) {
    cal::IEeprom& eeprom = mStores.eeprom;
    const cal::PartitionSizes sizes = request.getPartitionData();
    if (!eeprom.isSupportedFilePathIdentifier(request.fpi)) {
        return mStores.refuse(RC_ERROR_INVALID_FILE_PATH_IDENTIFIER, "FORMAT_REQUEST: FilePathIdentifier ", request.fpi,
                              " not supported");
    }
    if (!eeprom.isSupportedPartitionCount(request.partitionCount)) {
        return mStores.refuse(RC_ERROR_INVALID_PARTITION_COUNT, "FORMAT_REQUEST: partition count ",
                              unsigned{request.partitionCount}, " not supported");
    }
    if (!eeprom.areSizesValid(request.partitionCount, sizes)) {
        return mStores.refuse(RC_ERROR_INVALID_PARTITION_SIZE, "FORMAT_REQUEST: partition size not supported");
    }
    if (!eeprom.sizesFillCapacity(request.partitionCount, sizes)) {
        return mStores.refuse(RC_ERROR_STORAGE_SIZE_MISMATCH,
                              "FORMAT_REQUEST: partition sizes sum does not match EEPROM allocation");
    }
    const bool created = !eeprom.createPartitions(sizes).empty();
    mOperatingData.reopen();
    return created ? RC_OK : mStores.refuse(RC_ERROR_ACTION_FAILED, "FORMAT_REQUEST: partitioning operation failed");
}

ReturnCode EepromEraser::changePartition(const Request& request) {
    const cal::PartitionSizes sizes = request.getPartitionData();
    if (sizes.size() != 1) {
        return mStores.refuse(RC_ERROR_INVALID_PARTITION_COUNT,
                              "FORMAT_PARTITION_REQUEST: Partition count must be one, but given: ", sizes.size());
    }
    const auto index = partitionOf(request.fpi);
    if (!index) {
        return mStores.refuse(RC_ERROR_INVALID_FILE_PATH_IDENTIFIER, "FORMAT_PARTITION_REQUEST: FilePathIdentifier ",
                              request.fpi, " not supported");
    }
    const ReturnCode result =
        mStores.partition(*index) != nullptr ? formatExisting(*index, sizes[0]) : addMissing(*index, sizes[0]);
    mOperatingData.reopen();
    return result;
}

ReturnCode EepromEraser::formatExisting(std::uint8_t index, std::uint32_t size) {
    const auto fail = [&](const char* line) { return mStores.refuse(RC_ERROR_ACTION_FAILED, line); };
    if (size == mStores.partition(index)->size()) {
        mStores.log.makeLine1() << "FORMAT_PARTITION_REQUEST: Partition existing, will be formatted";
        return mStores.eeprom.formatPartition(index) ? RC_OK
                                                     : fail("FORMAT_PARTITION_REQUEST: Error formatting partition");
    }
    if (size == 0) {
        mStores.log.makeLine4() << "FORMAT_PARTITION_REQUEST: Partition existing but will be removed";
        // Only the journal can go, and a refusal must not cost the files of another.
        if (index != cal::kJournalPartition) {
            return fail("FORMAT_PARTITION_REQUEST: Error removing partition");
        }
        if (!mStores.eeprom.formatPartition(index)) {
            return fail("FORMAT_PARTITION_REQUEST: Error formatting partition before removal");
        }
        return mStores.eeprom.removePartition(index) ? RC_OK
                                                     : fail("FORMAT_PARTITION_REQUEST: Error removing partition");
    }
    mStores.log.makeLine4()
        << "FORMAT_PARTITION_REQUEST: Partition existing but with different size, will be resized and formatted";
    if (!mStores.eeprom.resizePartition(index, size)) {
        return fail("FORMAT_PARTITION_REQUEST: Error resizing partition");
    }
    return mStores.eeprom.formatPartition(index)
               ? RC_OK
               : fail("FORMAT_PARTITION_REQUEST: Error formatting partition after resize");
}

ReturnCode EepromEraser::addMissing(std::uint8_t index, std::uint32_t size) {
    if (size == 0) {
        mStores.log.makeLine1()
            << "FORMAT_PARTITION_REQUEST: Partition to remove does not exist, operation considered successful";
        return RC_OK;
    }
    mStores.log.makeLine4() << "FORMAT_PARTITION_REQUEST: Partition not existing, will be added";
    if (!mStores.eeprom.addPartition(index, size)) {
        return mStores.refuse(RC_ERROR_ACTION_FAILED, "FORMAT_PARTITION_REQUEST: Error adding partition ",
                              unsigned{index}, " with size ", size);
    }
    return RC_OK;
}

Response EepromEraser::answer(const Request& request, ReturnCode result) const {
    Response response(responseTo(request.functionCode), result);
    const cal::PartitionList& partitions = mStores.eeprom.partitions();
    response.fpi = request.fpi;
    response.partitionCount = static_cast<std::uint8_t>(partitions.size());
    for (std::size_t i = 0; i < std::min(partitions.size(), response.partitionSizes.size()); ++i) {
        response.partitionSizes[i] = partitions[i]->size();
    }
    return response;
}

}  // namespace ds::storagehandler
