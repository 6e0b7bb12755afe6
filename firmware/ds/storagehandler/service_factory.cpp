#include "ds/storagehandler/service_factory.h"

#include "cal/eeprom/eeprom_storage.h"
#include "ds/filesystem/ostrel_file_system.h"
#include "ds/storagehandler/service.h"

namespace ds::storagehandler {

std::unique_ptr<cmb::async::IService> StorageHandlerServiceMinCodeFactory::create(
    cmb::mim::IMim& mim, cc::syslog::ISyslog& syslog, const cmb::mim::ChannelPtr& managementChannel,
    cmb::async::IAsyncTimerProvider& timers, const std::string& name) {
    const auto logger = syslog.getLogger(name);
    StorageHandlerService::Parts parts{
        .logger = logger,
        .startLogger = logger,
        .eeprom = cal::makeControllerEeprom(),
        .fileSystem = std::make_unique<filesystem::OstrelFileSystem>(),
        .files = std::make_shared<CalFSFacade>(),
    };
    return std::make_unique<StorageHandlerService>(name, mim, managementChannel, timers, std::move(parts));
}

}  // namespace ds::storagehandler
