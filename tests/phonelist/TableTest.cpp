/*
 * Exercises the phone table through its field layout, its cursor and edit cycle, its
 * notifications, bulk loading and the column headings of its grid. Most table tests open with
 * create() or load(), start a change with insert(), append() or edit(), set values on the current
 * row and end with post() or cancel(). Access by index, through row() and valueAt(), works beside
 * the cursor and is used to compare stored rows. Observer tests register a recorder that logs
 * events as text, and clear its log after the setup so that just the steps under test are
 * compared.
 */
#include <gtest/gtest.h>

#include "phonelist/Error.h"
#include "phonelist/GridColumns.h"
#include "phonelist/PhoneTable.h"

using namespace phonelist;

namespace {

// Records each notification with the number of rows the table has at that moment.
struct RecordingObserver : TableObserver {
    explicit RecordingObserver(const PhoneTable& observed) : table(observed) {}
    // A reference and not a copy, so record() reads the row count of the live table in the middle
    // of a change.
    const PhoneTable& table;
    std::vector<std::string> events;
    void record(const std::string& what, int row) {
        events.push_back(what + " " + std::to_string(row) + " of " +
                         std::to_string(table.rowCount()));
    }
    void rowsReset() override { events.push_back("reset"); }
    void rowAboutToBeInserted(int row) override { record("inserting", row); }
    void rowInserted(int row) override { record("inserted", row); }
    void rowChanged(int row) override { record("changed", row); }
    void rowAboutToBeRemoved(int row) override { record("removing", row); }
    void rowRemoved(int row) override { record("removed", row); }
};

// Tel1 of the row must hold text: std::get throws on an empty or integer value, so call this just
// for rows whose number was set.
std::string tel1(const PhoneTable& table, int row) {
    return std::get<std::string>(table.row(row)[telField(1)]);
}

}  // namespace

TEST(Fields, FifteenFieldsInFixedOrderAddressedByName) {
    const char* names[] = {"Tel1",  "Tel2",  "Tel3",  "Tel4",  "Tel5",  "Mark1", "Mark2", "Mark3",
                           "Mark4", "Mark5", "Note1", "Note2", "Note3", "Note4", "Note5"};
    // The names array needs an entry for each of the kFieldCount fields; with fewer, names[i]
    // would read past its end.
    for (int i = 0; i < kFieldCount; ++i) {
        EXPECT_EQ(fieldIndex(names[i]), i);
    }
    // Names match by exact case, and an unknown one gives -1 instead of throwing.
    EXPECT_EQ(fieldIndex("tel1"), -1);
    // Slots count from 1 and fields from 0, grouped by kind: Tel is 0 to 4, Mark 5 to 9, Note 10
    // to 14. So markField(3) is 5 + 3 - 1 = 7.
    EXPECT_EQ(markField(3), 7);
    EXPECT_EQ(noteField(5), 14);
}

TEST(Table, InsertGoesBeforeTheCurrentRowSoRowsComeOutReversed) {
    PhoneTable table;
    table.create();
    for (const char* number : {"1", "2", "3"}) {
        // After post() the cursor stays on the new row, so the next insert lands in front of it:
        // "1", then "2 1", then "3 2 1".
        table.insert();
        table.setValue(telField(1), std::string(number));
        table.post();
    }
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(tel1(table, 0), "3");
    EXPECT_EQ(tel1(table, 1), "2");
    EXPECT_EQ(tel1(table, 2), "1");
}

TEST(Table, AppendAddsAtTheEndAndCancelDropsThePendingRow) {
    PhoneTable table;
    table.create();
    table.append();
    table.setValue("Tel1", std::string("a"));
    table.post();
    table.append();
    // A pending row counts at once, before any post(); cancel() takes it out again.
    EXPECT_EQ(table.rowCount(), 2);
    table.cancel();
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(tel1(table, 0), "a");
}

TEST(Table, CancelledEditRestoresTheRow) {
    PhoneTable table;
    table.create();
    table.append();
    table.setValue(markField(1), std::int32_t{3});
    table.post();
    table.first();
    table.edit();
    table.setValue(markField(1), std::int32_t{99});
    table.cancel();
    EXPECT_EQ(table.integer(markField(1)), 3);
}

TEST(Table, EmptyResultCodeReadsAsZero) {
    PhoneTable table;
    table.create();
    table.append();
    // integer() turns an empty code into 0, so it can't tell a missing code from a stored 0;
    // value() can.
    EXPECT_EQ(table.integer(markField(2)), 0);
    EXPECT_EQ(table.text(noteField(2)), "");
}

TEST(Table, RefusesValuesThatDoNotFitTheirField) {
    struct Case {
        int field;
        Value value;
        bool accepted;
    };
    // Tel fields take 20 characters and Note fields 10, counted as characters and not bytes:
    // "Перезвонит" fits although it is 20 bytes long in UTF-8. The smallest integer is written as
    // a subtraction because 2147483648 doesn't fit an int.
    const Case cases[] = {
        {telField(1), std::string(20, '9'), true},
        {telField(1), std::string(21, '9'), false},
        {noteField(1), std::string("Перезвонит"), true},  // ten Cyrillic letters
        {noteField(1), std::string("Перезвонить"), false},
        {noteField(1), std::string(11, 'x'), false},
        // A byte that is no UTF-8 takes a character's room, as the grid shows it.
        {noteField(1), std::string("Перезвонит\x80"), false},
        {noteField(1), std::string(10, '\x80'), true},
        {markField(1), std::int32_t{-2147483647 - 1}, true},
        {markField(1), std::string("99"), false},
        {telField(1), std::int32_t{5}, false},
        {noteField(5), Value{}, true},
    };
    for (const Case& c : cases) {
        PhoneTable table;
        table.create();
        table.append();
        if (c.accepted) {
            EXPECT_NO_THROW(table.setValue(c.field, c.value)) << c.field;
            EXPECT_EQ(table.value(c.field), c.value);
        } else {
            EXPECT_THROW(table.setValue(c.field, c.value), Error) << c.field;
            // The row was just appended with all fields empty, so an empty value here shows that
            // the refusal came before anything was stored.
            EXPECT_TRUE(isEmpty(table.value(c.field))) << "a refused value was stored";
        }
    }
}

// Calls out of turn are the caller's fault, never a message for the user.
TEST(Table, CallsOutOfTurnAreLogicErrors) {
    PhoneTable table;
    EXPECT_THROW(table.append(), std::logic_error) << "closed";
    table.create();
    table.append();
    table.post();
    EXPECT_THROW(table.setValue(telField(1), std::string("1")), std::logic_error)
        << "not being edited";
    table.edit();
    EXPECT_THROW(table.setValue("Tel6", std::string("1")), std::logic_error) << "no such field";
    EXPECT_THROW(table.moveTo(2), std::logic_error) << "no such row";
    // Stepping off the only row is allowed and leaves the cursor at the end; it is reading a value
    // there that throws.
    table.next();
    EXPECT_THROW(table.value(telField(1)), std::logic_error) << "no current row";
}

TEST(Table, AfterOpenAndAfterPostNotify) {
    PhoneTable table;
    int opened = 0;
    int posted = 0;
    table.setAfterOpen([&] { ++opened; });
    table.setAfterPost([&] { ++posted; });
    table.create();
    table.append();
    table.post();
    table.post();  // nothing pending: no second notification
    table.load({Row{}, Row{}});
    // One opening comes from create() and one from load(), which replaces the posted row with two
    // new ones and doesn't count as a post.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(table.rowCount(), 2);
}

TEST(Table, CursorWalksEveryRow) {
    PhoneTable table;
    table.load(std::vector<Row>(3));
    int seen = 0;
    for (table.first(); !table.eof(); table.next()) ++seen;
    EXPECT_EQ(seen, 3);
    table.create();
    // On an empty table first() is already at the end, so the loop above would run no pass.
    table.first();
    EXPECT_TRUE(table.eof());
}

// A view moves from the old layout to the new one: it hears of a row while the table still
// has the rows as they were, and again once the row is in or out.
TEST(Table, ObserversHearOfARowBeforeAndAfterItIsInsertedOrRemoved) {
    PhoneTable table;
    RecordingObserver observer(table);
    table.addObserver(&observer);
    table.load(std::vector<Row>(2));
    observer.events.clear();

    // With the cursor on row 1, insert() takes index 1; append() ignores the cursor and takes
    // index 2, the row count. "inserting" therefore reports 2 rows and "inserted" 3, and the
    // removal by cancel() runs the same way back.
    table.moveTo(1);
    table.insert();
    table.setValue(telField(1), std::string("x"));
    table.cancel();
    table.append();
    table.cancel();
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"inserting 1 of 2", "inserted 1 of 3", "changed 1 of 3",
                                        "removing 1 of 3", "removed 1 of 2", "inserting 2 of 2",
                                        "inserted 2 of 3", "removing 2 of 3", "removed 2 of 2"}));
}

TEST(Table, DisabledControlsHearNothingAndOneResetAfterwards) {
    PhoneTable table;
    RecordingObserver observer(table);
    table.addObserver(&observer);
    table.create();
    observer.events.clear();
    table.disableControls();
    // Disabling nests: two calls need two enableControls(), and the first of them must still send
    // nothing.
    table.disableControls();
    table.append();
    table.setValue(telField(1), std::string("x"));
    table.post();
    table.enableControls();
    EXPECT_TRUE(observer.events.empty());
    table.enableControls();
    EXPECT_EQ(observer.events, std::vector<std::string>{"reset"});

    observer.events.clear();
    table.disableControls();
    table.first();
    table.enableControls();
    EXPECT_TRUE(observer.events.empty()) << "a walk that changes nothing needs no reset";
}

// A run of changes that fails halfway must not leave the grid deaf to the table for good.
TEST(Table, ControlsComeBackWhenTheDisabledRunEndsByAnError) {
    PhoneTable table;
    RecordingObserver observer(table);
    table.addObserver(&observer);
    table.create();
    observer.events.clear();
    try {
        // The guard lifts the disabling in its destructor. The note of 11 characters makes
        // setValue() throw, and unwinding destroys the guard before the handler is entered.
        const ControlsDisabled quiet(table);
        table.append();
        table.setValue(noteField(1), std::string(11, 'x'));
    } catch (const Error&) {
    }
    EXPECT_FALSE(table.controlsDisabled());
    // The append had already changed the table when the value was refused, so a reset is still
    // owed.
    EXPECT_EQ(observer.events, std::vector<std::string>{"reset"});
}

TEST(Table, LoadRefusesRowsThatDoNotFitAndKeepsTheOldRows) {
    PhoneTable table;
    table.load(std::vector<Row>(2));
    Row bad{};
    bad[noteField(1)] = std::string(11, 'x');
    // One note of 11 characters fails the whole load, and the two rows loaded earlier must survive
    // it.
    EXPECT_THROW(table.load({bad}), Error);
    EXPECT_EQ(table.rowCount(), 2);
}

// Rows are kept packed; every kind of value, in every position, must come back as it went in.
TEST(Table, RowsComeBackExactlyAsTheyWentIn) {
    Row mixed{};
    mixed[telField(1)] = std::string("44-07-93");
    mixed[telField(2)] = std::string();  // an empty text is not an empty value
    mixed[telField(5)] = std::string(20, '9');
    mixed[markField(1)] = std::int32_t{-2147483647 - 1};
    mixed[markField(2)] = std::int32_t{0};
    mixed[markField(5)] = std::int32_t{2147483647};
    mixed[noteField(1)] = std::string("Перезвонит");
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after "a".
    mixed[noteField(3)] = std::string("a\0b", 3);
    // Bytes that are no UTF-8 stay as they are, each a character of its own.
    mixed[noteField(5)] = std::string(10, '\x80');
    Row full{};
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        // Each slot gets its own digit, and below its own negative code, so a value that comes
        // back from the wrong slot shows up. The texts fill their fields to the full 20 and 10
        // characters.
        full[telField(slot)] = std::string(20, static_cast<char>('0' + slot));
        full[markField(slot)] = std::int32_t{-slot};
        full[noteField(slot)] = std::string("Ёлка ёлка.");
    }
    // Empty rows at both ends check that rows without values keep their place and don't shift
    // their neighbours.
    const std::vector<Row> rows{Row{}, mixed, full, Row{}};
    PhoneTable table;
    table.load(rows);
    EXPECT_EQ(table.rows(), rows);
    for (int field = 0; field < kFieldCount; ++field) {
        EXPECT_EQ(table.valueAt(1, field), mixed[static_cast<std::size_t>(field)]) << field;
    }
    table.moveTo(1);
    EXPECT_EQ(table.text(telField(1)), "44-07-93");
    EXPECT_EQ(table.text(markField(1)), "-2147483648");
    EXPECT_EQ(table.integer(markField(5)), 2147483647);
    // Four rows have indexes 0 to 3, so 4 is the first one refused.
    EXPECT_THROW(table.row(4), std::out_of_range);
    EXPECT_THROW(table.valueAt(-1, 0), std::out_of_range);
    EXPECT_THROW(table.valueAt(0, kFieldCount), std::out_of_range);
}

TEST(Table, ChangingOneValueLeavesTheOthersOfTheRow) {
    PhoneTable table;
    table.create();
    table.append();
    Row expected{};
    const std::pair<int, Value> steps[] = {
        {telField(3), std::string("1")},
        {noteField(5), std::string("конец")},
        {telField(3), std::string(20, 'x')},  // longer in place
        {markField(1), std::int32_t{99}},
        {telField(3), Value{}},  // shorter in place
        {markField(1), std::string()} /* refused */,
        {telField(1), std::string(300, '\x80')},
        {telField(1), std::string("2")},
    };
    // The row stays pending through all steps, and row(0) shows the pending values. Tel3 grows and
    // shrinks while values before and after it must stay intact.
    for (const auto& [field, value] : steps) {
        try {
            table.setValue(field, value);
            // Reached just when setValue() didn't throw, so after a refused step the row is
            // compared with its state before that step.
            expected[static_cast<std::size_t>(field)] = value;
        } catch (const Error&) {
        }
        EXPECT_EQ(table.row(0), expected) << "after setting field " << field;
    }
}

TEST(RowBuffer, GathersRowsThatTheTableTakesOver) {
    RowBuffer buffer;
    // Values go in by position, with no field named by addText() or addEmpty(), so they must come
    // in field order. Each non-empty value is its own field index: Tel2 gets "1" and Mark2 gets 6.
    for (int field = 0; field < kFieldCount; ++field) {
        if (kFields[static_cast<std::size_t>(field)].type == FieldType::Integer) {
            buffer.addInteger(field);
        } else {
            buffer.addText(std::to_string(field));
        }
    }
    for (int field = 0; field < kFieldCount; ++field) buffer.addEmpty();
    EXPECT_EQ(buffer.rowCount(), 2);
    // Two full rows are in, so the next value belongs to Tel1 again. Both refused values must
    // leave nothing behind, or the load below would meet a half-gathered row.
    EXPECT_THROW(buffer.addInteger(1), Error) << "Tel1 takes text only";
    EXPECT_THROW(buffer.addText(std::string(21, '9')), Error) << "wider than Tel1";

    PhoneTable table;
    int opened = 0;
    table.setAfterOpen([&] { ++opened; });
    table.load(std::move(buffer));
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.valueAt(0, telField(2)), Value{std::string("1")});
    EXPECT_EQ(table.valueAt(0, markField(2)), Value{std::int32_t{6}});
    EXPECT_EQ(table.row(1), Row{});
}

TEST(RowBuffer, AHalfGatheredRowIsRefusedAndTheTableKept) {
    PhoneTable table;
    table.load(std::vector<Row>(3));
    RowBuffer buffer;
    buffer.addText("44-07-93");
    // One value of the fifteen is in. This is a logic error, unlike a value that doesn't fit its
    // field, which throws Error.
    EXPECT_THROW(table.load(std::move(buffer)), std::logic_error);
    EXPECT_EQ(table.rowCount(), 3);
}

TEST(GridColumns, FiveSeparateHeadingsOverFifteenColumns) {
    const auto& columns = gridColumns();
    ASSERT_EQ(columns.size(), 15U);
    const auto title = [&columns](int c) { return columns[c].upper + "|" + columns[c].lower; };
    // The trailing space belongs to the heading: the first and fifth groups have it and the second
    // doesn't, so trimming would break these checks.
    EXPECT_EQ(title(0), "Телефон |Номер");
    EXPECT_EQ(title(4), "Телефон|Код рез.");
    EXPECT_EQ(title(14), "Телефон |Примеч.");
    // Columns run slot by slot, three to a slot, while fields run kind by kind: column 3 opens
    // slot 2 and shows telField(2), which is field 1.
    EXPECT_EQ(columns[3].field, telField(2));
    EXPECT_TRUE(columns[3].readOnly);
    EXPECT_FALSE(columns[4].readOnly);
    const auto spans = upperTitleSpans(columns);
    ASSERT_EQ(spans.size(), 5U);
    // A span is the first column and the number of columns: 0, 3, 6, 9 and 12, each three wide.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(spans[i], std::make_pair(i * 3, 3));
}
