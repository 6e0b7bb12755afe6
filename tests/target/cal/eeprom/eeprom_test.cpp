// Each power-on prints what the EEPROM holds, and makes the next change to it.
#include <cstdio>

#include "cal/eeprom/eeprom_storage.h"
#include "cc/text.h"
#include "tests/support/eeprom_blocks.h"
#include "tests/target/support/target_test.h"

namespace {

using namespace cal;

void fillAndAddAJournal(IEeprom& eeprom) {
    CHECK_EQ(eeprom.createPartitions({1000, 12}).size(), 2U);
    CHECK(append(*eeprom.partitions()[0], blockImage("file", cc::Bytes(700, 'x'))));
    CHECK(append(*eeprom.partitions()[1], blockImage("json", bytesOf("odd"))));
    eeprom.partitions()[1]->appendReverseBlock("tbdm", bytesOf("top"));
    eeprom.partitions()[1]->appendReverseBlock("tbdm", bytesOf("low"));
    eeprom.partitions()[1]->reverseBlocks()[0]->append(bytesOf("grown-"));
    CHECK(eeprom.addPartition(kJournalPartition, 64));
    for (int number = 0; number < 5; ++number) {
        CHECK(append(*eeprom.partitions()[2], blockImage(cc::format("j%03d", number), bytesOf("12345678"))));
    }
    CHECK(eeprom.resizePartition(kLocalPartition, 724));
}

}  // namespace

TARGET_TEST(TakesTheNextStep) {
    CalI2CInit(0);
    const auto eeprom = makeControllerEeprom();
    std::printf("contents: %s\n", contentsOf(*eeprom).c_str());
    switch (eeprom->partitions().size()) {
        case 0: fillAndAddAJournal(*eeprom); break;
        case 3: CHECK(eeprom->removePartition(kJournalPartition)); break;
        default:
            CHECK(!eeprom->resizePartition(kLocalPartition, 723));
            CHECK(!eeprom->addPartition(kJournalPartition, 15600));
            break;
    }
}
