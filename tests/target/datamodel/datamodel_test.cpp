// The reference cases again, where `long` has 32 bits, `char` is unsigned and another library reads the numbers; and
// the stack that the deepest document takes, which only the real processor's frames show.
#include <string>

#include "datamodel/json.h"
#include "datamodel/v1/configuration_project.h"
#include "kernel/kernel.h"
#include "tests/support/datamodel_reference/cases.h"
#include "tests/support/thread.h"
#include "tests/target/support/target_test.h"

namespace {

// The networking thread reads the version manifests from the EEPROM on a stack of this size.
constexpr std::size_t kReaderStackBytes = 16 * 1024;

// Words of stack used by a task that reads `text` into a configuration, the root with the deepest classes.
std::size_t stackWordsToRead(const std::string& text) {
    volatile bool read = false;
    test::Thread reader(
        [&] {
            dataModel::v1::ConfigurationProject project;
            static_cast<void>(dataModel::Json::deserialize(text, project));
            read = true;
            while (read) {
                threadSleep(1);
            }
        },
        5, "reader", kReaderStackBytes);
    while (!read) {
        threadSleep(1);
    }
    const std::size_t used = os::stackWordsUsed(threadTask(reader.handle()));
    read = false;
    return used;
}

std::string repeated(const std::string& part, unsigned times) {
    std::string text;
    for (unsigned i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

}  // namespace

TARGET_TEST(ConversionsAgreeWithExactArithmetic) {
    CHECK_EQ(reference::conversionMismatches(), "");
}

TARGET_TEST(ValidDocumentsAreReadAsPythonReadsThem) {
    CHECK_EQ(reference::jsonMismatches(), "");
}

TARGET_TEST(TheDeepestDocumentsTakeLessThanHalfOfTheReadersStack) {
    constexpr unsigned kBeyondTheLimit = 2 * dataModel::Json::kMaxDepth;
    constexpr std::size_t kHalf = kReaderStackBytes / sizeof(std::uint32_t) / 2;
    // Renamed keys, rows by position, id-map elements and the rows of typed arrays each take their own frames.
    for (const std::string& text : {repeated("{VersionInfos:", kBeyondTheLimit), repeated("[", kBeyondTheLimit),
                                    "{Services:" + repeated("[{Order:", kBeyondTheLimit),
                                    "{Occurrences:[{Responses:" + repeated("[1,", kBeyondTheLimit)}) {
        CHECK(stackWordsToRead(text) < kHalf);
    }
}
