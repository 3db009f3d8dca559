/*
 * Checks which slots of a phone table count as numbers and in what order a walk over the table
 * delivers them. One test loads three rows and compares the whole walk, rendered as text, with a
 * literal listing; the other puts single values to the predicate that decides whether a slot holds
 * a number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonelist/NumberSlots.h"
#include "phonelist/PhoneTable.h"

using namespace phonelist;

namespace {

// Writes one line per visited slot, with "-" for a missing code, so that a failed comparison shows
// the whole walk at once. Rows count from 0 and slots from 1: "0.5" is the fifth slot of the first
// row.
std::string walked(const PhoneTable& table) {
    std::string out;
    forEachNumber(table, [&](const NumberSlot& s) {
        out += std::to_string(s.row) + "." + std::to_string(s.slot) + " " + std::string(s.number) +
               " " + (s.code ? std::to_string(*s.code) : std::string("-")) + " '" +
               std::string(s.note) + "'\n";
    });
    return out;
}

}  // namespace

TEST(NumberSlots, EverySlotHoldingANumberInRowThenSlotOrder) {
    Row first{};
    first[telField(1)] = std::string("44-00-01");
    first[markField(1)] = std::int32_t{3};
    first[noteField(1)] = std::string("вечером");
    // A code or note typed into a slot without a number is no number of the list, and nor
    // is a number field of blanks.
    first[markField(2)] = std::int32_t{1};
    first[noteField(2)] = std::string("x");
    first[telField(3)] = std::string("   ");
    first[markField(3)] = std::int32_t{99};
    first[telField(5)] = std::string("44-00-05");
    Row second{};
    second[telField(2)] = std::string("44-00-07");
    // Zero is a code like any other and prints as 0, while slot 5 of the first row has no code and
    // prints as "-".
    second[markField(2)] = std::int32_t{0};
    PhoneTable table;
    table.load(std::vector<Row>{first, second, Row{}});

    EXPECT_EQ(walked(table),
              "0.1 44-00-01 3 'вечером'\n"
              "0.5 44-00-05 - ''\n"
              "1.2 44-00-07 0 ''\n");
}

TEST(NumberSlots, HoldsNumberTable) {
    const struct {
        Value tel;
        bool holds;
    } cases[] = {
        {Value{}, false},
        {Value{std::string()}, false},
        {Value{std::string("  ")}, false},
        {Value{std::int32_t{5}}, false},
        {Value{std::string(" 1")}, true},
        {Value{std::string("44-25-34")}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(holdsNumber(c.tel), c.holds);
}
