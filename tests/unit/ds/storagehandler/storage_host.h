// The storage handler on the real volumes and an EEPROM in memory, and a host that talks to it.
#pragma once

#include <gtest/gtest.h>

#include "ds/filesystem/ostrel_file_system.h"
#include "ds/storagehandler/service.h"
#include "tests/support/mim_node.h"
#include "tests/unit/cal/eeprom/memory_eeprom.h"
#include "tests/unit/support/mounted_volumes.h"

namespace ds::storagehandler {

// The real volumes, with a close that is slow or fails when told to, and a seek, flush or tell that fails when its
// number comes.
struct FaultyFiles : CalFSFacade {
    int seek(file_FS* file, long offset, int whence) override {
        return failsNow() ? -1 : CalFSFacade::seek(file, offset, whence);
    }
    int flush(file_FS* file) override { return failsNow() ? -1 : CalFSFacade::flush(file); }
    long tell(file_FS* file) override { return failsNow() ? -1 : CalFSFacade::tell(file); }

    int closeFile(file_FS* file) override {
        if (closeMilliseconds != 0) {
            threadSleep(closeMilliseconds);
        }
        return CalFSFacade::closeFile(file) != 0 || closeFails ? -1 : 0;
    }

    bool failsNow() { return positionCalls++ == failingPositionCall; }

    std::uint32_t closeMilliseconds = 0;
    bool closeFails = false;
    // Seeks, flushes and tells, counted from 0.
    int positionCalls = 0;
    int failingPositionCall = -1;
};

class StorageHost : public testing::Test {
protected:
    // Without sizes the EEPROM is blank.
    void start(const cal::PartitionSizes& sizes = {8192, 8180}) {
        auto storage = std::make_unique<cal::MemoryEeprom>();
        eeprom = storage.get();
        if (!sizes.empty()) {
            eeprom->createPartitions(sizes);
        }
        service.emplace("storage", node.mim(), management, node.timers(),
                        StorageHandlerService::Parts{node.logger(), node.logger(), std::move(storage),
                                                     std::make_unique<filesystem::OstrelFileSystem>(), files, Volumes{},
                                                     std::move(collaborators)});
        service->start();
        serviceChannel = management;
        serviceChannel = node.mim().allocChannel(ask(SERVICE_CHANNEL_REQUEST).serviceChannel, "");
        ASSERT_EQ(ask(PREPARE_REQUEST).returnCode, RC_OK);
    }

    // The last answer. Those before it are in `answers`.
    Response ask(FunctionCode code, Request request = {}) {
        answers.clear();
        send(code, std::move(request));
        answered.wait();
        return answers.back();
    }

    // Without waiting for the answer.
    void send(FunctionCode code, Request request = {}) {
        request.functionCode = code;
        request.replyCh = replies->id();
        node.mim().ship(serviceChannel, std::make_unique<Request>(std::move(request)));
    }

    static Request about(Fpi id, std::uint8_t index = 0, std::string_view extension = {}, std::uint32_t size = 0) {
        Request request;
        request.fpi = id;
        request.fileIndex = index;
        request.fileHeader = {cal::blockTag(extension), FileHeader::kUnknownCrc, size};
        return request;
    }

    static Request chunk(std::size_t offset = 0, std::string_view data = {}) {
        Request request;
        request.fileHandle = 1;
        request.fileOffset = static_cast<std::uint32_t>(offset);
        request.data.assign(data.begin(), data.end());
        return request;
    }

    ReturnCode open(Fpi id, std::uint8_t index, std::string_view extension, std::size_t size) {
        return ask(OPEN_FILE_WRITE_REQUEST, about(id, index, extension, static_cast<std::uint32_t>(size))).returnCode;
    }

    ReturnCode write(Fpi id, std::uint8_t index, std::string_view extension, std::string_view data) {
        if (const ReturnCode opened = open(id, index, extension, data.size()); opened != RC_OK) {
            return opened;
        }
        EXPECT_EQ(ask(NEXT_WRITE_REQUEST, chunk(0, data)).returnCode, RC_OK);
        return ask(CLOSE_FILE_WRITE_REQUEST, chunk()).returnCode;
    }

    // The contents, or the name of the refusal.
    std::string read(Fpi id, std::uint8_t index) {
        Response answer = ask(OPEN_FILE_READ_REQUEST, about(id, index));
        std::string text;
        while (answer.returnCode == RC_OK) {
            answer = ask(NEXT_READ_REQUEST, chunk(text.size()));
            if (answer.returnCode == RC_OK && answer.data.empty()) {
                EXPECT_EQ(ask(CLOSE_FILE_READ_REQUEST, chunk()).returnCode, RC_OK);
                return text;
            }
            text += cc::asText(answer.data);
        }
        return to_string(answer.returnCode);
    }

    ReturnCode erase(Fpi id, std::uint8_t index = 0) { return ask(ERASE_REQUEST, about(id, index)).returnCode; }
    ReturnCode state() { return ask(GENERIC_STATE_QUERY_REQUEST).returnCode; }

    test::MountedVolumes volumes;
    test::MimNode node;
    cmb::mim::ChannelPtr management = node.mim().allocChannel("management");
    cmb::mim::ChannelPtr replies = node.mim().allocChannel("replies");
    cmb::mim::ChannelPtr serviceChannel;
    std::vector<Response> answers;
    cmb::hostinfra::Semaphore answered{0, "answered"};
    std::unique_ptr<cmb::mim::ISubscriber> listener =
        node.mim().listen<Response>(replies, [this](const Response& answer) {
            answers.push_back(answer);
            if (answer.returnCode != RC_PROGRESS_0) {
                answered.signal();
            }
        });
    std::shared_ptr<FaultyFiles> files = std::make_shared<FaultyFiles>();
    // What a node with a data model would give the service.
    Collaborators collaborators;
    cal::MemoryEeprom* eeprom = nullptr;
    std::optional<StorageHandlerService> service;
};

}  // namespace ds::storagehandler
