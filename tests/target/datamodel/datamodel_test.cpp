// The reference cases again, where `long` has 32 bits, `char` is unsigned and another library reads the numbers.
#include "tests/support/datamodel_reference/cases.h"
#include "tests/target/support/target_test.h"

TARGET_TEST(ConversionsAgreeWithExactArithmetic) {
    CHECK_EQ(reference::conversionMismatches(), "");
}

TARGET_TEST(ValidDocumentsAreReadAsPythonReadsThem) {
    CHECK_EQ(reference::jsonMismatches(), "");
}
