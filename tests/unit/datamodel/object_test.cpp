/*
 * Checks the container side of the data model: arrays and id maps reached through
 * Property::Object, and the iterators over them. Indexing can create an element, so reading and
 * growing share one operator, and the tests pin where that growth stops.
 */
#include "datamodel/object.h"

#include <gtest/gtest.h>

#include "datamodel/generic_object.h"
#include "datamodel/v1/component.h"
#include "kernel/kernel.h"
#include "tests/support/datamodel_reference/describe.h"
#include "tests/unit/support/heap.h"

namespace dataModel {
namespace {

TEST(Object, ArraysGrowByOneElementAtATime) {
    std::vector<long long> numbers;
    for (const Property::Object& array :
         {Property::Object(numbers), Property::Object(std::make_shared<GenericObject>())}) {
        (*array)[0].setInteger(1);
        (*array)["1"].setInteger(2);
        // Only the index just past the end creates an element. Index 5 in an array of two gives
        // the invalid property and leaves the size alone.
        EXPECT_EQ((*array)[5].getName(), "INVALID");
        EXPECT_EQ(describe(*array), "[1,2]");
        EXPECT_FALSE(array->isDefault(1));
        EXPECT_TRUE(array->isDefault(2));
    }
    // An index with a leading zero is not accepted as a number.
    EXPECT_EQ((*Property::Object(numbers))["01"].getName(), "INVALID");
}

TEST(Object, IdMapIteratesByKeyAndKeepsEqualKeysInOrder) {
    IdMap<v1::DataElement> elements;
    const Property::Object map(elements);
    for (const auto& entry : {std::pair(5, "first"), {2, "low"}, {5, "second"}}) {
        // The Id is set inside the callback because it decides where the new element is placed.
        const Property element =
            map.create_new_element([&](Property& fresh) { (*fresh.asObject())["Id"].setInteger(entry.first); });
        (*element.asObject())["Name"].setString(entry.second);
    }
    (*(*map)[3].asObject())["Name"].setString("inserted");
    (*(*map)["5"].asObject())["Type"].setString("!");

    std::string walk;
    for (const Property& element : map) {
        IObject& fields = *element.asObject();
        walk += element.getName() + '=' + fields["Name"].toString() + fields["Type"].toString() + ' ';
    }
    // Indexing goes by key: 3 was missing and is inserted between 2 and 5, while "5" finds the
    // first of the equal keys. The names seen during iteration are positions instead.
    EXPECT_EQ(walk, "0=low 1=inserted 2=first! 3=second ");
}

TEST(Object, IteratorsAreIndependentCopiesAndTakeNoHeap) {
    IdMap<v1::DataElement> elements{{1, {}}, {2, {}}};
    std::vector<long long> numbers{1, 2};
    v1::Argument argument;
    os::delay(1);  // the kernel's own threads use the heap while they start
    for (const auto& object : {Property::Object(elements), Property::Object(numbers), Property::Object(argument)}) {
        // Measured after the objects in the list exist, so that only the iterators can change the
        // figure.
        const std::size_t before = test::heapInUse();
        const PropertyIterator first = object.begin();
        PropertyIterator walker = object.end();
        walker = first;
        const PropertyIterator second = ++walker;
        ++walker;
        ASSERT_EQ(test::heapInUse(), before);
        // walker has moved two steps to the end, while first and second stay where they were
        // copied.
        EXPECT_TRUE(first == object.begin() && second != first && second != walker && walker == object.end());
    }
}

}  // namespace
}  // namespace dataModel
