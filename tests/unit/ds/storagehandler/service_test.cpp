#include <map>

#include "cc/text.h"
#include "tests/unit/ds/storagehandler/storage_host.h"

namespace ds::storagehandler {
namespace {

using StorageService = StorageHost;

TEST_F(StorageService, AFileCanBeWrittenAgainHoweverItsTransferEnded) {
    start();
    const std::function<void()> endings[] = {
        [&] {
            threadSleep(14000);
            EXPECT_EQ(state(), RC_NODE_STATE_WRITING);
            threadSleep(1100);
        },
        [&] { EXPECT_EQ(ask(PREPARE_REQUEST).functionCode, PROTOCOL_ERROR_RESPONSE); },
        [&] { EXPECT_EQ(ask(NEXT_WRITE_REQUEST, chunk(1, "b")).returnCode, RC_ERROR_INVALID_OFFSET); },
        [&] { EXPECT_EQ(ask(CLOSE_FILE_WRITE_REQUEST, chunk()).returnCode, RC_ERROR_INVALID_OFFSET); },
        [&] {
            ask(NEXT_WRITE_REQUEST, chunk(2, "cd"));
            files->closeFails = true;
            EXPECT_EQ(ask(CLOSE_FILE_WRITE_REQUEST, chunk()).returnCode, RC_ERROR_FILE_API_FAILED);
            files->closeFails = false;
        },
    };
    for (const Fpi id : {fpi::kReleaseModels, fpi::kBootFlash}) {
        for (const auto& end : endings) {
            ASSERT_EQ(open(id, 1, "a", 4), RC_OK);
            ask(NEXT_WRITE_REQUEST, chunk(0, "ab"));
            end();
            EXPECT_EQ(state(), RC_NODE_STATE_UPDATABLE);
        }
    }
}

// The open of the boot flash measures it with five calls after the file is open; whichever fails, the file is closed
// before the refusal, and the next open finds the device free.
TEST_F(StorageService, AnOpenOfTheBootFlashThatFailsAfterItsFileIsOpenClosesItAtOnce) {
    start();
    node.log().syslog().setLevel(1);
    for (int failing = 0; failing < 5; ++failing) {
        node.log().takeLines();
        files->positionCalls = 0;
        files->failingPositionCall = failing;
        EXPECT_EQ(open(fpi::kBootFlash, 1, "a", 2), RC_ERROR_FILE_API_FAILED) << failing;
        files->failingPositionCall = -1;
        const std::vector<std::string> lines = node.log().takeLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Write File Open: close response: 0"), 1) << failing;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "close response: 0"), 0) << failing;
        EXPECT_EQ(state(), RC_NODE_STATE_UPDATABLE);
        EXPECT_EQ(write(fpi::kBootFlash, 1, "a", "ab"), RC_OK) << failing;
    }
    EXPECT_EQ(files->positionCalls, 5 + 5);
}

TEST_F(StorageService, PublishesEachStateOnceAndKeepsAWaitingHostInformed) {
    start();
    std::vector<ServiceState> states;
    const auto watcher = node.mim().listen<MsgStorageHandlerServiceState>(
        replies, [&](const auto& message) { states.push_back(message.state); });
    state();
    test::settle();
    node.mim().ship(management, MsgRequestStorageHandlerServiceState::make(replies->id()));
    files->closeMilliseconds = 2500;
    EXPECT_EQ(write(98, 1, "a", "data"), RC_OK);
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(answers[0].functionCode, CLOSE_FILE_WRITE_RESPONSE);
    EXPECT_EQ(ask(FINALIZE_REQUEST).returnCode, RC_POSTPONED_REBOOT_REQUIRED);
    threadSleep(20000);
    EXPECT_EQ(answers.size(), 1);
    EXPECT_EQ(states, (std::vector{ServiceState::Updatable, ServiceState::Writing, ServiceState::Updatable}));
}

TEST_F(StorageService, RefusesAtOnceWhatFindsSixteenRequestsWaiting) {
    using Tally = std::map<std::pair<FunctionCode, ReturnCode>, int>;
    const auto tally = [&] {
        Tally counts;
        for (const Response& answer : answers) {
            if (answer.returnCode != RC_PROGRESS_0) {
                ++counts[{answer.functionCode, answer.returnCode}];
            }
        }
        return counts;
    };
    start();
    ASSERT_EQ(open(98, 1, "a", 0), RC_OK);
    files->closeMilliseconds = 5000;
    answers.clear();
    send(CLOSE_FILE_WRITE_REQUEST, chunk());
    test::settle();
    for (int i = 0; i < 40; ++i) {
        send(GENERIC_STATE_QUERY_REQUEST);
    }
    test::settle();
    const Tally refused{{{PROTOCOL_ERROR_RESPONSE, RC_ERROR_ACTION_FAILED}, 24}};
    EXPECT_EQ(tally(), refused);
    threadSleep(6000);
    Tally all = refused;
    all[{CLOSE_FILE_WRITE_RESPONSE, RC_OK}] = 1;
    all[{GENERIC_STATE_QUERY_RESPONSE, static_cast<ReturnCode>(RC_NODE_STATE_UPDATABLE)}] = 16;
    EXPECT_EQ(tally(), all);
}

TEST_F(StorageService, GeneratesARegisteredReportWhenItIsOpened) {
    start();
    EXPECT_EQ(read(352, 5), "RC_ERROR_FILE_NOT_FOUND");
    auto registration = std::make_unique<RegisterCallback>();
    registration->index = 5;
    registration->callback = [] { return "abc"; };
    node.mim().ship(management, std::move(registration));
    EXPECT_EQ(read(352, 5), "abc");
}

TEST_F(StorageService, ServesABlankEepromAndHasOperatingDataOnceItIsFormatted) {
    using namespace operatingdata;
    using ErrorCode = NVMOperationResult::ErrorCode;
    start({});
    const auto create = [&] {
        auto result = ErrorCode::Other;
        const auto watcher = node.mim().listen<NVMOperationResponse>(
            replies, [&](const auto& answer) { result = answer.results.at(0).errorCode; });
        auto operation = NVMOperation::make(replies->id(), std::vector{ValueElem{.id = 1, .type = 3, .value = {7, 0}}});
        operation->operation = NVMOperation::Operation::Create;
        node.mim().ship(serviceChannel, std::move(operation));
        test::settle();
        return result;
    };
    EXPECT_EQ(create(), ErrorCode::NvmError);
    EXPECT_EQ(open(101, 1, "a", 1), RC_ERROR_INVALID_PARTITION_COUNT);

    Request format = about(410);
    format.partitionCount = 2;
    format.partitionSizes = {8192, 8192};
    EXPECT_EQ(ask(FORMAT_REQUEST, format).returnCode, RC_ERROR_STORAGE_SIZE_MISMATCH);
    format.partitionSizes = {8192, 8180};
    EXPECT_EQ(ask(FORMAT_REQUEST, format).partitionSizes, format.partitionSizes);
    EXPECT_EQ(create(), ErrorCode::Ok);
    EXPECT_EQ(read(203, 1), std::string("\1\0\0\0\3\xFF\1\0\7\0", 10));
    EXPECT_EQ(erase(203), RC_OK);
    EXPECT_EQ(create(), ErrorCode::Ok);

    Request journal = about(204);
    journal.partitionCount = 1;
    journal.partitionSizes = {1024};
    EXPECT_EQ(ask(FORMAT_PARTITION_REQUEST, journal).partitionCount, 3);
    EXPECT_EQ(create(), ErrorCode::AlreadyExists);
}

// Records what the erase of a slot asks of the data model.
struct NodeTable : nodemappinghelper::NodeMappingHelper, IDataModelAccess {
    [[nodiscard]] std::uint16_t slotOf(const cmb::Uid& node) const override {
        return node == cmb::UID_DEFAULT_NODE ? 7 : 0;
    }
    void updateFile(const std::string& path, std::uint16_t slot, std::uint16_t ownSlot) override {
        updates->push_back(cc::concat(path, ' ', slot, ' ', ownSlot));
    }

    std::shared_ptr<std::vector<std::string>> updates = std::make_shared<std::vector<std::string>>();
};

struct Backup : IFileBackup {
    void run() override { ran->signal(); }

    std::shared_ptr<cmb::hostinfra::Semaphore> ran = std::make_shared<cmb::hostinfra::Semaphore>(0, "backup");
};

TEST_F(StorageService, AnnouncesTheSavedValuesOfAnErasedSlotAndUpdatesTheNodeList) {
    using Deletion = variable::async::DeleteNodeFromSavedValuesMessage;
    std::vector<std::uint16_t> deleted;
    const auto watcher =
        node.mim().listen<Deletion>(node.mim().allocChannel(Deletion::kChannel, ""), [&](const Deletion& message) {
            EXPECT_EQ(message.identifiers, (std::vector<std::uint32_t>{0x0E71D0B3, 0x0B3150A1}));
            deleted.push_back(message.slot);
        });
    auto table = std::make_unique<NodeTable>();
    const auto updates = table->updates;
    collaborators.nodeMappingHelper = std::move(table);
    auto access = std::make_unique<NodeTable>();
    access->updates = updates;
    collaborators.dataModelAccess = std::move(access);
    auto backup = std::make_unique<Backup>();
    const auto backupRan = backup->ran;
    collaborators.fileBackup = std::move(backup);
    start();
    backupRan->wait();

    test::writeFile("/flash0/startup_cfg.mon", "1");
    EXPECT_EQ(erase(1005), RC_OK);
    EXPECT_EQ(test::readFile("/flash0/startup_cfg.mon"), std::nullopt);
    test::writeFile("/flash0/nodes/nodes.json", "{}");
    EXPECT_EQ(erase(1000), RC_OK);
    EXPECT_EQ(erase(321), RC_OK);
    EXPECT_EQ(erase(321, 1), RC_ERROR_INVALID_FILE_PATH_IDENTIFIER);
    EXPECT_EQ(read(321, 1), "RC_ERROR_INVALID_FILE_INDEX");
    test::settle();
    EXPECT_EQ(deleted, (std::vector<std::uint16_t>{5, 1000}));
    EXPECT_EQ(*updates, std::vector<std::string>{"/flash0/nodes/nodes.json 7 7"});
}

TEST_F(StorageService, ErasesNoSlotWithoutANodeMapAndRefusesHalfADataModel) {
    using Deletion = variable::async::DeleteNodeFromSavedValuesMessage;
    int deletions = 0;
    const auto watcher = node.mim().listen<Deletion>(node.mim().allocChannel(Deletion::kChannel, ""),
                                                     [&](const Deletion&) { ++deletions; });
    start();
    test::writeFile("/flash0/startup_cfg.mon", "1");
    EXPECT_EQ(erase(1005), RC_OK);
    test::settle();
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(test::readFile("/flash0/startup_cfg.mon"), "1");

    Collaborators half;
    half.nodeMappingHelper = std::make_unique<NodeTable>();
    EXPECT_THROW(
        StorageHandlerService("half", node.mim(), management, node.timers(),
                              {node.logger(), node.logger(), std::make_unique<cal::MemoryEeprom>(),
                               std::make_unique<filesystem::OstrelFileSystem>(), files, Volumes{}, std::move(half)}),
        std::invalid_argument);
}

}  // namespace
}  // namespace ds::storagehandler
