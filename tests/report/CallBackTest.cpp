/*
 * Checks which slots of a phone table go into a call-back list, how they are packed into new rows
 * and what is counted on the way. Tables are built from braced rows by tableOf, passed to
 * callBackList with an exchange and perhaps a filter, and the result is flattened by numbersOf
 * into strings that compare in one step. The last test covers reading the exchange from a number
 * by itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "phonelist/DoNotCallList.h"
#include "report/CallBack.h"

namespace report {
namespace {

using phonelist::markField;
using phonelist::noteField;
using phonelist::Row;
using phonelist::telField;

// A slot of a fixture row: number, code (0 for none) and note (none when empty).
struct Slot {
    std::string tel;
    std::int32_t code = 0;
    std::string note;
};

// Field numbers count from 1 and the slots vector from 0, hence k - 1. A row may give fewer slots
// than a table row has; the rest stay empty.
phonelist::PhoneTable tableOf(const std::vector<std::vector<Slot>>& rows) {
    std::vector<Row> values;
    for (const auto& slots : rows) {
        Row row;
        for (int k = 1; k <= static_cast<int>(slots.size()); ++k) {
            const Slot& slot = slots[k - 1];
            // Empty parts are skipped, so the field stays unset and does not hold an empty string
            // or a zero.
            if (!slot.tel.empty()) row[telField(k)] = slot.tel;
            if (slot.code != 0) row[markField(k)] = slot.code;
            if (!slot.note.empty()) row[noteField(k)] = slot.note;
        }
        values.push_back(row);
    }
    phonelist::PhoneTable table;
    table.load(values);
    return table;
}

// The numbers of the list, each with its note after a "|" when it has one; no code is set.
std::vector<std::string> numbersOf(const CallBackList& list) {
    std::vector<std::string> numbers;
    for (const Row& row : list.rows) {
        for (int k = 1; k <= phonelist::kSlotCount; ++k) {
            const auto* tel = std::get_if<std::string>(&row[telField(k)]);
            const auto* note = std::get_if<std::string>(&row[noteField(k)]);
            if (tel != nullptr) numbers.push_back(*tel + (note ? "|" + *note : std::string()));
            // A note may stand only beside a number; one left behind in an empty slot fails here.
            EXPECT_TRUE(tel != nullptr || note == nullptr);
            EXPECT_TRUE(phonelist::isEmpty(row[markField(k)]));
        }
    }
    return numbers;
}

TEST(CallBack, TakesCodeThreeInRowThenSlotOrderFiveToARowWithTheirNotes) {
    // The first row gives slots 1, 3 and 5, the second 44-00-07 and 44-00-08, the third 44-00-09.
    // Codes 99 and 33 are not 3, and an empty or blank number is passed over even with code 3. Of
    // the six numbers five fill the first row and the sixth opens the second.
    const phonelist::PhoneTable table = tableOf({
        {{"44-00-01", 3, "после 18"},
         {"44-00-02", 1, "опрошен"},
         {"44-00-03", 3},
         {"44-00-04"},
         {"44-00-05", 3, "сб"}},
        {{"44-00-06", 99}, {"44-00-07", 3}, {"44-00-08", 3, "утром"}, {"", 3, "x"}, {"   ", 3}},
        {{"44-00-09", 3, "в 9 утра"}, {"44-00-10", 33}},
    });
    const CallBackList list = callBackList(table, 44);
    EXPECT_EQ(numbersOf(list),
              (std::vector<std::string>{"44-00-01|после 18", "44-00-03", "44-00-05|сб", "44-00-07",
                                        "44-00-08|утром", "44-00-09|в 9 утра"}));
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.numbers, 6);
    EXPECT_EQ(list.rows[1][telField(1)], phonelist::Value(std::string("44-00-09")));
    EXPECT_TRUE(phonelist::isEmpty(list.rows[1][telField(2)]));
}

TEST(CallBack, LeavesOutTheNumbersNeverToBeCalledAgainAndCountsThem) {
    phonelist::DoNotCallList neverCall;
    neverCall.add("44-00-01");
    neverCall.add("44-00-04");
    const phonelist::PhoneTable table = tableOf({
        {{"44-00-01", 3}, {"144-00-01", 3}, {"44-00-02", 3}, {"44-00-04", 1}},
    });
    // Exchange 0 means none is given, so the station has to come from the numbers.
    const CallBackList list =
        callBackList(table, 0, [&](std::string_view number) { return neverCall.contains(number); });
    // A longer number that holds a listed one is another number.
    EXPECT_EQ(numbersOf(list), (std::vector<std::string>{"144-00-01", "44-00-02"}));
    EXPECT_EQ(list.numbers, 2);
    // 44-00-04 is on the list too, but its code is 1, so it was no candidate and does not count as
    // left out.
    EXPECT_EQ(list.leftOut, 1) << "only numbers with code 3 count";
    EXPECT_EQ(list.station, 144) << "read from the first number that stays";
}

TEST(CallBack, AListWithoutCodeThreeGivesNoRows) {
    const CallBackList list = callBackList(tableOf({{{"44-00-01", 1}, {"44-00-02"}}}), 44);
    EXPECT_TRUE(list.rows.empty());
    EXPECT_EQ(list.numbers, 0);
}

TEST(CallBack, TheExchangeIsTheListsOwnOrReadFromTheFirstNumber) {
    const phonelist::PhoneTable table = tableOf({{{"244-10-20", 3}, {"5-10-20", 3}}});
    // A given exchange wins over the numbers; without one the first number decides, 244 and not
    // the 5 of the second.
    EXPECT_EQ(callBackList(table, 7).station, 7);
    EXPECT_EQ(callBackList(table).station, 244);
}

TEST(CallBack, StationOfNumberReadsTheDigitsBeforeTheFirstDash) {
    // Station 0 means that none could be read: no dash, nothing before it, a character other than
    // a digit, or a value such as 99999999999 that does not fit 32 bits.
    const struct {
        const char* number;
        std::int32_t station;
    } cases[] = {
        {"44-12-34", 44}, {"1234-00-00", 1234},   {"-12-34", 0}, {"4a-12-34", 0}, {"441234", 0},
        {"", 0},          {"99999999999-1-1", 0}, {"+7-1-1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(stationOfNumber(c.number), c.station) << c.number;
}

}  // namespace
}  // namespace report
