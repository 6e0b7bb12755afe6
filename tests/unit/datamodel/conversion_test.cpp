/*
 * Checks the conversion of values between the data types, their text output and the table of unit
 * factors. The full matrix of type pairs is left to a reference that reports mismatches as text,
 * so an empty string means agreement. The other tests pin what a caller relies on at the edges:
 * which error wins, what is written after a failure and what stays untouched.
 */
#include <gtest/gtest.h>

#include <array>
#include <iomanip>
#include <sstream>

#include "datamodel/typeconversion/printers.h"
#include "datamodel/typeconversion/type_converter.h"
#include "datamodel/unitconversion/built_in_unit_converter.h"
#include "tests/support/datamodel_reference/cases.h"

namespace typeConversion {
namespace {

constexpr Type kUndefined{22};

TEST(TypeConverter, AgreesWithExactArithmeticForEveryPairOfTypes) {
    EXPECT_EQ(reference::conversionMismatches(), "");
}

TEST(TypeConverter, WritesEveryElementAndReportsTheWorst) {
    const std::string texts[] = {"300", "abc", "-7"};
    std::array<std::int16_t, 3> numbers{1, 1, 1};
    // A failing element does not stop the loop: "abc" is stored as 0 and -7 is still converted.
    // The result is the worst of the three.
    EXPECT_EQ(StringConverter().convert(texts, Type::INT, numbers.data(), 0, 3), Result::NotConvertible);
    EXPECT_EQ(numbers, (std::array<std::int16_t, 3>{300, 0, -7}));

    std::array<std::int8_t, 4> narrow{1, 1, 1, 1};
    // 300 is clipped to 127, which counts as Adjusted. The fourth element keeps its 1 because the
    // count is 3.
    EXPECT_EQ(IntConverter().convert(numbers.data(), Type::SINT, narrow.data(), 0, 3), Result::Adjusted);
    EXPECT_EQ(narrow, (std::array<std::int8_t, 4>{127, 0, -7, 1}));
}

TEST(TypeConverter, ChecksTheSourceTypeThenTheDestinationTypeThenTheCount) {
    const ITypeConverter& converter = typeConverter();
    EXPECT_EQ(converter.convert(kUndefined, nullptr, kUndefined, nullptr, 0, 0), Result::UndefinedSource);
    EXPECT_EQ(converter.convert(Type::NONE, nullptr, kUndefined, nullptr, 0, 0), Result::UndefinedDestination);
    // With a count of 0 the null pointers are never read, but both types are still checked first,
    // as the two lines above show.
    EXPECT_EQ(converter.convert(Type::INT, nullptr, Type::STRING, nullptr, 0, 0), Result::Exact);
}

TEST(TypeConverter, ReportsSizesAndAlignments) {
    // LREAL is 8 bytes long but aligned to 4. An undefined type gives -1 for both questions.
    const std::tuple<Type, int, int> cases[] = {{Type::NONE, 4, 4},
                                                {Type::BOOL, 1, 1},
                                                {Type::WORD, 2, 2},
                                                {Type::LREAL, 8, 4},
                                                {Type::STRING, sizeof(std::string), 4},
                                                {kUndefined, -1, -1}};
    for (const auto& [type, size, alignment] : cases) {
        EXPECT_EQ(typeConverter().sizeOf(type), size);
        EXPECT_EQ(typeConverter().alignmentOf(type), alignment);
    }
}

TEST(Printers, NeitherUseNorChangeTheFormatOfTheStream) {
    std::ostringstream stream;
    stream << std::hex << std::setfill('*');
    printTime(stream, 59'010) << ' ';
    printDateAndTime(stream, 4'294'967'295) << ' ';
    printAny(stream, Any{0x0A, 0xFF}) << std::setw(4) << 171;
    // The printers write decimal times and zero-padded bytes although the stream is set to hex and
    // '*'. Those settings must survive, so 171 then appears as **ab.
    EXPECT_EQ(stream.str(), "59s10ms 2106-02-07-06:28:15 0AFF**ab");
}

TEST(UnitConverter, KnowsTheAssignedFactorsToTheLastBit) {
    using unitConversion::BuiltInUnitConverter;
    EXPECT_EQ(BuiltInUnitConverter::ConversionFactorInit().size(), 59U);
    // The comparison has no tolerance, so a factor that is computed in another way and differs in
    // the last bit fails.
    EXPECT_EQ(BuiltInUnitConverter::factor(-15), 1e-15);
    EXPECT_EQ(BuiltInUnitConverter::factor(15), 1e15);
    EXPECT_EQ(BuiltInUnitConverter::factor(80), 0.017453292519943278);
    EXPECT_EQ(BuiltInUnitConverter::factor(-92), 1.736111111111111e-05);
    EXPECT_EQ(BuiltInUnitConverter::factor(69), std::nullopt);
}

}  // namespace
}  // namespace typeConversion
