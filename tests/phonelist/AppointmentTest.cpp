/*
 * Checks when an appointment falls due and for whom, which calls keep it, and how PhoneTable
 * stores appointments by phone number. RowsHeard is registered as an observer to show which rows a
 * change announces, and rowOf builds rows that hold only numbers. Appointments reach a table by
 * two paths that treat bad values differently: setAppointment fits them into range, while
 * RowBuffer::addAppointment throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonelist/Appointment.h"
#include "phonelist/Error.h"
#include "phonelist/PhoneTable.h"

using namespace phonelist;

namespace {

constexpr std::int64_t kAt = 1'719'849'600'000;  // 1 July 2024, 16:00 UTC

class RowsHeard : public TableObserver {
public:
    void rowChanged(int row) override { rows.push_back(row); }
    std::vector<int> rows;
};

// Numbers go to slots 1, 2, 3 in the order given. A slot is passed over with "", which is stored
// as an empty string rather than left unset, so {"", "44-07-93"} puts the number in slot 2.
Row rowOf(std::initializer_list<const char*> numbers) {
    Row row{};
    int slot = 1;
    for (const char* number : numbers)
        row[static_cast<std::size_t>(telField(slot++))] = std::string(number);
    return row;
}

TEST(AppointmentTest, ItIsDueForItsInterviewerAtItsTimeAndForAnyoneHalfAnHourLater) {
    const Appointment anyone{kAt, 180, false, "Анна", kAt - 1};
    EXPECT_EQ(dueFrom(anyone, "Анна"), kAt);
    EXPECT_EQ(dueFrom(anyone, "Олег"), kAt + 30 * 60'000);
    const Appointment onlyMine{kAt, 180, true, "Анна", kAt - 1};
    EXPECT_EQ(dueFrom(onlyMine, "Анна"), kAt);
    EXPECT_EQ(dueFrom(onlyMine, "Олег"), std::nullopt);
    // Kept by a call at its time or after, or a quarter of an hour early at most.
    EXPECT_TRUE(keeps(kAt, anyone));
    EXPECT_TRUE(keeps(kAt - 15 * 60'000, anyone));
    // The quarter of an hour is inclusive: 900,000 ms early still keeps the appointment, 900,001
    // ms does not.
    EXPECT_FALSE(keeps(kAt - 15 * 60'000 - 1, anyone));
}

TEST(AppointmentTest, ATableKeepsOnePerNumberAndTellsTheRowsThatHoldIt) {
    PhoneTable table;
    // 44-07-93 stands in slot 1 of row 0 and slot 2 of row 2, so a change to its appointment must
    // be told for rows 0 and 2, whatever the slot.
    table.load({rowOf({"44-07-93", "44-12-01"}), rowOf({"44-12-02"}), rowOf({"", "44-07-93"})});
    RowsHeard heard;
    table.addObserver(&heard);
    const Appointment first{kAt, 180, false, "Анна", kAt - 10};
    table.setAppointment("44-07-93", first);
    EXPECT_EQ(heard.rows, (std::vector<int>{0, 2}));
    ASSERT_NE(table.appointment("44-07-93"), nullptr);
    EXPECT_EQ(*table.appointment("44-07-93"), first);
    EXPECT_EQ(table.appointment("44-12-01"), nullptr);

    // A name too long and a time out of range are fitted as an attempt's are.
    Appointment odd{-5, 2000, true, std::string(70, 'x'), kAt};
    table.setAppointment("44-12-02", odd);
    const Appointment* kept = table.appointment("44-12-02");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->utcMilliseconds, 0);
    EXPECT_EQ(kept->offsetMinutes, kMaxOffsetMinutes);
    EXPECT_EQ(kept->interviewer, std::string(64, 'x'));

    PhoneTable copy;
    copy.copyRowsFrom(table);
    EXPECT_EQ(copy.appointments(), table.appointments());

    heard.rows.clear();
    table.setAppointment("44-07-93", std::nullopt);
    EXPECT_EQ(heard.rows, (std::vector<int>{0, 2}));
    table.setAppointment("44-07-93", std::nullopt);  // none left: nothing to tell
    EXPECT_EQ(heard.rows.size(), 2U);
    table.create();
    EXPECT_TRUE(table.appointments().empty());
    // The observer is declared after the table and so is destroyed before it; it is taken off
    // while both still exist.
    table.removeObserver(&heard);
}

TEST(AppointmentTest, RowsGatheredRefuseAnAppointmentTheListCannotKeep) {
    RowBuffer rows;
    EXPECT_THROW(rows.addAppointment("44-07-93", {-1, 0, false, "", 0}), Error);
    EXPECT_THROW(rows.addAppointment("44-07-93", {kAt, 1081, false, "", 0}), Error);
    // C3 opens a two-byte UTF-8 character but 28 is no continuation byte, so the name is not valid
    // UTF-8.
    EXPECT_THROW(rows.addAppointment("44-07-93", {kAt, 0, false, "\xC3\x28", 0}), Error);
    rows.addAppointment("44-07-93", {kAt, 0, false, "", 0});
    rows.addAppointment("44-07-93", {kAt + 1, 0, true, "", 1});  // the later one holds
    rows.addText("44-07-93");
    // addText filled field 0; the remaining kFieldCount - 1 fields must follow to complete the
    // row.
    for (int f = 1; f < kFieldCount; ++f) rows.addEmpty();
    PhoneTable table;
    table.load(std::move(rows));
    ASSERT_NE(table.appointment("44-07-93"), nullptr);
    EXPECT_EQ(table.appointment("44-07-93")->utcMilliseconds, kAt + 1);
    EXPECT_TRUE(table.appointment("44-07-93")->onlyMine);
}

}  // namespace
