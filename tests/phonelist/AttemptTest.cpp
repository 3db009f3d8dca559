/*
 * Checks how a table stamps result codes with attempts, and how lists are identified. A stamper
 * function installed in PhoneTable is asked for an Attempt when a code is set or changed; the
 * stamp then lives beside the row, follows edit, post and cancel, and goes when its code is
 * cleared. Stamps supplies predictable attempts and StampedTable a one-row table that uses them.
 * Attempts read with a list come in through RowBuffer instead, which refuses values that the
 * stamping path would fit into range.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "phonelist/Attempt.h"
#include "phonelist/Error.h"
#include "phonelist/ListId.h"
#include "phonelist/NumberSlots.h"
#include "phonelist/PhoneDocument.h"
#include "phonelist/PhoneTable.h"

using namespace phonelist;

namespace {

// A stamper that hands out the attempts of a clock ticking a minute per code and counts them.
class Stamps {
public:
    // The count goes up before the time is computed, so the first attempt handed out equals
    // given(1), at 1,700,000,060,000 ms, and the n-th equals given(n).
    Attempt next() {
        ++m_given;
        return {1'700'000'000'000 + 60'000 * m_given, 180, "Анна"};
    }
    // The returned function holds a pointer to this object, so the object must stay in place for
    // as long as a table may ask for stamps.
    std::function<Attempt()> stamper() {
        return [this] { return next(); };
    }
    Attempt given(int n) const { return {1'700'000'000'000 + 60'000 * n, 180, "Анна"}; }
    int count() const { return m_given; }

private:
    int m_given = 0;
};

// A table of one row whose first slot holds a number, with the stamper installed.
class StampedTable : public ::testing::Test {
protected:
    void SetUp() override {
        Row row{};
        row[telField(1)] = std::string("44-00-01");
        row[telField(2)] = std::string("44-00-02");
        m_table.load(std::vector<Row>{row});
        m_table.setAttemptStamper(m_stamps.stamper());
    }

    // One complete edit of row 0, posted at once. Tests that need to look at an open edit or
    // cancel it call the table directly.
    void set(int field, Value value) {
        m_table.moveTo(0);
        m_table.edit();
        m_table.setValue(field, std::move(value));
        m_table.post();
    }

    PhoneTable m_table;
    Stamps m_stamps;
};

TEST_F(StampedTable, ACodeSetOrChangedIsStampedAndTheSameCodeAgainIsNot) {
    EXPECT_EQ(m_table.attempt(0, 1), std::nullopt);
    set(markField(1), 3);
    EXPECT_EQ(m_table.attempt(0, 1), m_stamps.given(1));
    set(markField(1), 3);
    EXPECT_EQ(m_table.attempt(0, 1), m_stamps.given(1));
    set(markField(1), 1);
    EXPECT_EQ(m_table.attempt(0, 1), m_stamps.given(2));
    EXPECT_EQ(m_table.attempt(0, 2), std::nullopt);
    // Three sets but two stamps: writing 3 over 3 did not even ask the stamper.
    EXPECT_EQ(m_stamps.count(), 2);
}

TEST_F(StampedTable, ANoteBelongsToTheAttemptAndKeepsItsStamp) {
    set(markField(2), 2);
    set(noteField(2), std::string("после 18"));
    set(telField(2), std::string("44-00-22"));
    // The code took the first stamp; changing the note and then the number of the same slot leaves
    // it as it was.
    EXPECT_EQ(m_table.attempt(0, 2), m_stamps.given(1));
    // A note in a slot without a code is no attempt.
    set(noteField(1), std::string("вечером"));
    EXPECT_EQ(m_table.attempt(0, 1), std::nullopt);
}

TEST_F(StampedTable, ClearingACodeTakesItsAttemptAndLeavesTheOthers) {
    // Each slot gets its own number as its code and the sets run in slot order, so slot n holds
    // stamp n. That lets the check below tell whether clearing slot 3 shifted or dropped a
    // neighbour's stamp.
    for (int slot = 1; slot <= kSlotCount; ++slot) set(markField(slot), slot);
    set(markField(3), std::monostate{});
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(m_table.attempt(0, slot),
                  slot == 3 ? std::nullopt : std::optional<Attempt>(m_stamps.given(slot)));
    }
    // The values the grid shows are untouched by the attempts beside them.
    Row expected{};
    expected[telField(1)] = std::string("44-00-01");
    expected[telField(2)] = std::string("44-00-02");
    for (int slot : {1, 2, 4, 5}) expected[markField(slot)] = slot;
    EXPECT_EQ(m_table.row(0), expected);
}

TEST_F(StampedTable, CancelRestoresTheRowWithItsStampsAsTheyWere) {
    set(markField(1), 3);
    // The open edit replaces an existing stamp in slot 1 and creates one in slot 2, so cancel has
    // to bring back the old stamp as well as remove the new one.
    m_table.edit();
    m_table.setValue(markField(1), 1);
    m_table.setValue(markField(2), 2);
    m_table.cancel();
    EXPECT_EQ(m_table.attempt(0, 1), m_stamps.given(1));
    EXPECT_EQ(m_table.attempt(0, 2), std::nullopt);
    EXPECT_EQ(m_table.valueAt(0, markField(1)), Value{3});

    m_table.edit();
    m_table.setValue(markField(1), std::monostate{});
    m_table.cancel();
    EXPECT_EQ(m_table.attempt(0, 1), m_stamps.given(1));

    // A new row given up takes its attempts with it.
    m_table.append();
    m_table.setValue(markField(1), 5);
    m_table.cancel();
    // The appended row is gone after cancel, and the single loaded row is left.
    EXPECT_EQ(m_table.rowCount(), 1);
}

TEST_F(StampedTable, AStamperThatThrowsLeavesTheRowAsItWas) {
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void and would not fit the stamper's type.
    m_table.setAttemptStamper([]() -> Attempt { throw std::runtime_error("no clock"); });
    m_table.moveTo(0);
    m_table.edit();
    EXPECT_THROW(m_table.setValue(markField(1), 3), std::runtime_error);
    // The exception must leave neither a code without its stamp nor a stamp without its code, so
    // both are looked at while the edit is still open.
    EXPECT_EQ(m_table.valueAt(0, markField(1)), Value{});
    EXPECT_EQ(m_table.attempt(0, 1), std::nullopt);
}

TEST(Attempts, WithoutAStamperACodeIsSetUnstampedAndAClearedOneStillLosesItsAttempt) {
    RowBuffer rows;
    // An attempt is added before the values of its row; the buffer holds it for the row that is
    // filled next.
    rows.addAttempt(1, {5, 0, "Олег"});
    rows.addText("44-00-01");
    for (int field = 1; field < kFieldCount; ++field) {
        if (field == markField(1)) {
            rows.addInteger(3);
        } else {
            rows.addEmpty();
        }
    }
    PhoneTable table;
    table.load(std::move(rows));
    // No moveTo is needed here: after load the table stands on the first row.
    table.edit();
    table.setValue(markField(1), 1);
    table.setValue(markField(2), 1);
    table.post();
    // The code went from 3 to 1, but with no stamper there is nothing to replace the loaded
    // attempt with, so it stays.
    EXPECT_EQ(table.attempt(0, 1), (Attempt{5, 0, "Олег"}));
    EXPECT_EQ(table.attempt(0, 2), std::nullopt);
    table.edit();
    table.setValue(markField(1), std::monostate{});
    table.post();
    EXPECT_EQ(table.attempt(0, 1), std::nullopt);
}

// Repeats whole strings because std::string(count, char) repeats single bytes, and "Я" takes two
// in UTF-8.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(Attempts, StampsAreFittedToWhatAListKeeps) {
    // The name limit counts characters, not bytes: 64 "Я" are kept although they fill 128 bytes.
    // Bad bytes are replaced before the name is cut, so 70 lone D0 bytes become 70 replacement
    // characters, of which 64 stay.
    const struct {
        const char* name;
        Attempt stamp;
        Attempt kept;
    } cases[] = {
        {"AsItIs", {1, -300, "Анна"}, {1, -300, "Анна"}},
        {"LongName", {1, 0, std::string(70, 'x')}, {1, 0, std::string(64, 'x')}},
        {"LongCyrillicName", {1, 0, repeated("Я", 70)}, {1, 0, repeated("Я", 64)}},
        // Each byte that begins no character is one, shown as U+FFFD.
        {"NotUtf8", {1, 0, "\xC0\xAFok"}, {1, 0, "\xEF\xBF\xBD\xEF\xBF\xBDok"}},
        {"NotUtf8AndLong", {1, 0, std::string(70, '\xD0')}, {1, 0, repeated("\xEF\xBF\xBD", 64)}},
        {"FarOffset", {1, 2000, ""}, {1, 1080, ""}},
        {"FarWestOffset", {1, -2000, ""}, {1, -1080, ""}},
        {"BeforeTheEpoch", {-1, 0, ""}, {0, 0, ""}},
        {"AfterTheYear9999", {kLatestUtcMilliseconds + 1, 0, ""}, {kLatestUtcMilliseconds, 0, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitted(c.stamp), c.kept);
        EXPECT_TRUE(fits(c.kept));
        // fits must agree with fitted: a stamp fits exactly when fitting would change nothing,
        // which among these cases holds for "AsItIs" alone.
        EXPECT_EQ(fits(c.stamp), c.stamp == c.kept);
        PhoneTable table;
        table.load(std::vector<Row>{Row{}});
        // The same stamp now goes through a table, to show that setValue stores the fitted form
        // and not what the stamper returned.
        table.setAttemptStamper([&] { return c.stamp; });
        table.edit();
        table.setValue(markField(4), 2);
        table.post();
        EXPECT_EQ(table.attempt(0, 4), c.kept);
    }
}

// A row of fifteen values with a code in every slot that is listed.
void addRow(RowBuffer& rows, std::initializer_list<int> codedSlots) {
    for (int field = 0; field < kFieldCount; ++field) {
        bool coded = false;
        for (int slot : codedSlots) coded = coded || field == markField(slot);
        if (coded) {
            rows.addInteger(1);
        } else {
            rows.addEmpty();
        }
    }
}

TEST(Attempts, ARowBufferTakesAttemptsOnlyForItsCodesInSlotOrder) {
    {
        RowBuffer rows;
        rows.addAttempt(2, {1, 0, "a"});
        // Slot 2 is already taken, so a second attempt for it is refused, and so is one for slot 1
        // below it: slots must rise within a row.
        EXPECT_THROW(rows.addAttempt(2, {2, 0, "b"}), Error);
        EXPECT_THROW(rows.addAttempt(1, {2, 0, "b"}), Error);
        EXPECT_THROW(rows.addAttempt(3, {1, 1081, ""}), Error);
        EXPECT_THROW(rows.addAttempt(3, {1, 0, "\xFF"}), Error);
        // A slot number outside 1 to 5 is a caller's mistake and raises std::out_of_range, unlike
        // bad list data, which raises Error.
        EXPECT_THROW(rows.addAttempt(0, {}), std::out_of_range);
        EXPECT_THROW(rows.addAttempt(6, {}), std::out_of_range);
    }
    {
        RowBuffer rows;
        rows.addAttempt(3, {1, 0, ""});
        // The attempt waits for slot 3 but the row has a code in slot 2 only, so the mismatch
        // comes out while the row's values are being added.
        EXPECT_THROW(addRow(rows, {2}), Error);
    }
    RowBuffer rows;
    rows.addAttempt(2, {1, 0, "a"});
    rows.addAttempt(5, {2, 60, "b"});
    // Both waiting attempts go to this row. The next row has a code too but starts with none
    // waiting, so its slot 1 must have no attempt.
    addRow(rows, {2, 5});
    addRow(rows, {1});
    PhoneTable table;
    table.load(std::move(rows));
    EXPECT_EQ(table.attempt(0, 2), (Attempt{1, 0, "a"}));
    EXPECT_EQ(table.attempt(0, 5), (Attempt{2, 60, "b"}));
    EXPECT_EQ(table.attempt(1, 1), std::nullopt);
    EXPECT_THROW(table.attempt(0, 0), std::out_of_range);
    EXPECT_THROW(table.attempt(2, 1), std::out_of_range);
}

TEST(Attempts, TheWalkOverNumbersAndACopyOfTheTableCarryThem) {
    Row row{};
    row[telField(1)] = std::string("44-00-01");
    row[telField(2)] = std::string("44-00-02");
    row[telField(3)] = std::string("44-00-03");
    row[markField(3)] = 2;
    PhoneTable table;
    table.load(std::vector<Row>{row, row});
    Stamps stamps;
    table.setAttemptStamper(stamps.stamper());
    for (int r = 0; r < 2; ++r) {
        table.moveTo(r);
        table.edit();
        // Row 0 gets code 1 with the first stamp and row 1 code 2 with the second, so the walk can
        // tell the rows apart by their times.
        table.setValue(markField(1), 1 + r);
        table.post();
    }

    PhoneTable copy;
    int opened = 0;
    copy.setAfterOpen([&] { ++opened; });
    copy.copyRowsFrom(table);
    // Copying counts as opening the table, and the callback runs once for the whole copy, not once
    // per row.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(copy.rows(), table.rows());
    std::vector<std::string> walked;
    forEachNumber(copy, [&](const NumberSlot& s) {
        walked.push_back(
            std::to_string(s.row) + "." + std::to_string(s.slot) + " " +
            (s.attempt ? std::to_string(s.attempt->utcMilliseconds) + " " + s.attempt->interviewer
                       : std::string("-")));
    });
    // The code loaded from rows alone has no known time.
    EXPECT_EQ(walked, (std::vector<std::string>{"0.1 1700000060000 Анна", "0.2 -", "0.3 -",
                                                "1.1 1700000120000 Анна", "1.2 -", "1.3 -"}));
}

TEST(ListIds, AreRandomNeverNilAndWrittenAsThirtyTwoHexDigits) {
    std::set<ListId> seen;
    for (int i = 0; i < 100; ++i) {
        const ListId id = ListId::random();
        EXPECT_FALSE(id.isNil());
        seen.insert(id);
        const std::string hex = id.hex();
        EXPECT_EQ(hex.size(), 32U);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
        EXPECT_EQ(ListId::fromHex(hex), id);
    }
    EXPECT_EQ(seen.size(), 100U);
    EXPECT_TRUE(ListId{}.isNil());
    const std::optional<ListId> upper = ListId::fromHex("00112233445566778899AABBCCDDEEFF");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->hex(), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(upper->bytes[15], 0xFF);
    // Refused are the empty text, a short one, one of 33 digits, one ending in "g", and one of the
    // right length that begins with a space.
    for (const char* bad :
         {"", "0011", "00112233445566778899aabbccddeeff0", "00112233445566778899aabbccddeefg",
          " 0112233445566778899aabbccddeeff"}) {
        EXPECT_EQ(ListId::fromHex(bad), std::nullopt) << bad;
    }
}

TEST(ListIds, EveryNewDocumentIsAListOfItsOwnWithoutAParent) {
    PhoneDocument first;
    PhoneDocument second;
    EXPECT_FALSE(first.listId().isNil());
    EXPECT_NE(first.listId(), second.listId());
    EXPECT_EQ(first.parentId(), std::nullopt);
    second.setParentId(first.listId());
    EXPECT_EQ(second.parentId(), first.listId());
}

}  // namespace
