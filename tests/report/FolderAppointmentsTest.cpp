/*
 * Checks how the appointments of several phone lists are counted together, and how a folder scan
 * avoids reading files again. A list is first boiled down to a ListAppointments for a set of asked
 * numbers; countAppointments then joins these for one interviewer and one moment. The asked
 * numbers matter because a call saved in one list can keep an appointment made in another. The
 * folder tests hand each scan the result of an earlier one and go by filesRead to see what was
 * read again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "files/TelFile.h"
#include "phonelist/Fields.h"
#include "report/FolderAppointments.h"

namespace report {
namespace {

constexpr std::int64_t kMinute = 60'000;
// Noon of some day, UTC.
constexpr std::int64_t kNoon = 1'750'000'000'000 - 1'750'000'000'000 % 86'400'000 + 43'200'000;

// By default the appointment belongs to anna, for whom the tests count, and was made at 11:00, an
// hour before kNoon. The cases rely on that: a call earlier than this cannot have kept it.
phonelist::Appointment appointmentAt(std::int64_t at, std::string interviewer = "anna",
                                     bool onlyMine = false,
                                     std::int64_t madeAt = kNoon - 60 * kMinute) {
    phonelist::Appointment appointment;
    appointment.utcMilliseconds = at;
    appointment.interviewer = std::move(interviewer);
    appointment.onlyMine = onlyMine;
    appointment.madeAt = madeAt;
    return appointment;
}

/// A list of one row: the numbers, each with its appointment if any, coded 3 at tried when
/// tried is given.
struct Number {
    std::string tel;
    std::optional<phonelist::Appointment> appointment;
    std::optional<std::int64_t> tried;
};

// The position of a number is its slot, so a case must not give more numbers than a row has slots.
phonelist::PhoneTable listOf(const std::vector<Number>& numbers) {
    phonelist::PhoneTable table;
    table.create();
    table.append();
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        const int slot = static_cast<int>(k) + 1;
        table.setValue(phonelist::telField(slot), numbers[k].tel);
        if (numbers[k].tried) {
            const std::int64_t at = *numbers[k].tried;
            // Replaced for each tried number before its code is set, since the code is recorded
            // with the time the stamper gives at that moment.
            table.setAttemptStamper([at] { return phonelist::Attempt{at, 0, "anna"}; });
            table.setValue(phonelist::markField(slot), 3);
        }
    }
    table.post();
    // Appointments go by number and not by slot, and are set once the row with the numbers is
    // posted.
    for (const Number& number : numbers) {
        if (number.appointment) table.setAppointment(number.tel, number.appointment);
    }
    return table;
}

// Reckoned from kNoon as 12:00, the appointment is at 13:00. Another's becomes due for anna at
// 13:30 unless it is only his. A call at 12:55 in another list keeps it, one at 10:30 does not. Of
// two for the same number the one made at 12:00 replaces the one made at 11:00, so 15:00 is the
// nearest and nothing is due at 13:00.
TEST(FolderAppointments, CountsTheAppointmentsOfTheListsTogether) {
    struct Case {
        const char* what;
        std::vector<std::vector<Number>> lists;
        std::int64_t now;
        int due;
        std::optional<std::int64_t> nearest;
    };
    const std::int64_t at = kNoon + 60 * kMinute;
    const std::vector<Case> cases = {
        {"before its time", {{{"44-00-01", appointmentAt(at), {}}}}, kNoon, 0, at},
        {"at its time", {{{"44-00-01", appointmentAt(at), {}}}}, at, 1, {}},
        {"another's, half an hour on",
         {{{"44-00-01", appointmentAt(at, "boris"), {}}}},
         at,
         0,
         at + 30 * kMinute},
        {"another's only", {{{"44-00-01", appointmentAt(at, "boris", true), {}}}}, at, 0, {}},
        {"kept by a call in another list",
         {{{"44-00-01", appointmentAt(at), {}}}, {{"44-00-01", {}, at - 5 * kMinute}}},
         at,
         0,
         {}},
        {"a call long before keeps nothing",
         {{{"44-00-01", appointmentAt(at), {}}}, {{"44-00-01", {}, kNoon - 90 * kMinute}}},
         at,
         1,
         {}},
        {"the one made last holds",
         {{{"44-00-01", appointmentAt(at), {}}},
          {{"44-00-01", appointmentAt(at + 120 * kMinute, "anna", false, kNoon), {}}}},
         at,
         0,
         at + 120 * kMinute},
        {"two numbers",
         {{{"44-00-01", appointmentAt(at), {}}, {"44-00-02", appointmentAt(at + kMinute), {}}}},
         at + kMinute,
         2,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gathered from all the lists before any is looked through: the list that holds the call
        // may have no appointment of its own and would not report the call unless asked about that
        // number.
        NumberSet asked;
        std::vector<phonelist::PhoneTable> tables;
        for (const auto& numbers : c.lists) tables.push_back(listOf(numbers));
        for (const auto& table : tables) {
            for (const auto& [number, appointment] : table.appointments()) asked.insert(number);
        }
        std::vector<ListAppointments> found;
        for (const auto& table : tables) found.push_back(appointmentsOf(table, asked));
        // Filled only after the vector it points into is complete, so that no pointer is left
        // behind when that vector grows.
        std::vector<const ListAppointments*> lists;
        for (const auto& list : found) lists.push_back(&list);
        const AppointmentCount count = countAppointments(lists, c.now, "anna");
        EXPECT_EQ(count.due, c.due);
        EXPECT_EQ(count.nearest, c.nearest);
    }
}

class FolderScanTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Encoded the way Qt names files on disk, so that the result can be compared with the path a
    // scan reports.
    std::string pathOf(const char* name) const {
        return QFile::encodeName(m_dir.filePath(QString::fromUtf8(name))).toStdString();
    }
    void save(const char* name, const std::vector<Number>& numbers) {
        files::saveTelFile(pathOf(name), listOf(numbers));
    }
    // With the defaults nothing is known from before, so every list file in the folder is read.
    FolderAppointments scan(const FolderAppointments& before = {}, const NumberSet& openAsked = {},
                            const std::vector<std::string>& openPaths = {}) {
        return scanFolderAppointments(folder(), before, openAsked, openPaths);
    }
    std::string folder() const { return QFile::encodeName(m_dir.path()).toStdString(); }

    static AppointmentCount countOf(const FolderAppointments& scan, std::int64_t now,
                                    const std::vector<std::string>& openPaths = {}) {
        std::vector<const ListAppointments*> lists;
        for (const auto& list : scan.lists) {
            // A file that could not be read as a list still has an entry, but its found may be
            // null, so this is tested before it is followed. The pointers are used only while the
            // scan passed in is alive.
            if (list.found != nullptr && !scan.isOpen(list, openPaths))
                lists.push_back(&*list.found);
        }
        return countAppointments(lists, now, "anna");
    }

    QTemporaryDir m_dir;
};

// The steps build on one another: each scan takes the result of an earlier one, so the expected
// filesRead depends on their order.
TEST_F(FolderScanTest, ReadsAgainOnlyTheFilesThatChangedOrLackANumberNowAppointed) {
    const std::int64_t at = kNoon + 60 * kMinute;
    save("a.tel", {{"44-00-01", appointmentAt(at), {}}});
    save("b.tel", {{"44-00-02", {}, {}}});
    FolderAppointments first = scan();
    EXPECT_EQ(first.lists.size(), 2u);
    EXPECT_EQ(countOf(first, at).due, 1);

    // Nothing changed: nothing is read.
    const FolderAppointments again = scan(first);
    EXPECT_EQ(again.filesRead, 0);
    EXPECT_EQ(countOf(again, at).due, 1);

    // A call saved in another list keeps the appointment; that list alone is read.
    save("b.tel", {{"44-00-02", {}, {}}, {"44-00-01", {}, at}});
    const FolderAppointments called = scan(again);
    EXPECT_EQ(called.filesRead, 1);
    EXPECT_EQ(countOf(called, at).due, 0);

    // A number appointed in an open list is looked for in the files that were not asked
    // about it: a call of it saved there keeps the open list's appointment.
    save("c.tel", {{"44-00-03", {}, at}});
    const FolderAppointments withC = scan(called);
    EXPECT_EQ(withC.filesRead, 1);
    // All three files were read before without this number in question, so none of the kept
    // results can answer for it and each is read once more.
    const FolderAppointments asked = scan(withC, {"44-00-03"});
    EXPECT_EQ(asked.filesRead, 3);
    const auto c = std::find_if(asked.lists.begin(), asked.lists.end(),
                                [this](const auto& list) { return list.path == pathOf("c.tel"); });
    ASSERT_NE(c, asked.lists.end());
    EXPECT_EQ(c->found->latestAttempts.at("44-00-03"), at);
    // The same question again costs nothing, because the kept results now cover the number.
    EXPECT_EQ(scan(asked, {"44-00-03"}).filesRead, 0);

    // A list gone takes its appointment with it; a damaged one tells nothing.
    ASSERT_EQ(std::remove(pathOf("a.tel").c_str()), 0);
    save("a2.tel", {{"44-00-05", appointmentAt(at), {}}});
    {
        QFile damaged(m_dir.filePath(QStringLiteral("d.tel")));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("no list");
    }
    const FolderAppointments changed = scan(asked);
    // The four are b.tel, c.tel, a2.tel and the damaged d.tel, which keeps its entry. The one
    // appointment due is that of a2.tel; the one for 44-00-01 went with a.tel.
    EXPECT_EQ(changed.lists.size(), 4u);
    EXPECT_EQ(countOf(changed, at).due, 1);

    // The file of a list open in a window is left to the window's count.
    EXPECT_EQ(countOf(changed, at, {pathOf("a2.tel")}).due, 0);
    // What was kept of another folder is no help: every file is read.
    FolderAppointments elsewhere = first;
    elsewhere.folder = "/nonexistent";
    EXPECT_GE(scan(elsewhere).filesRead, 4);
}

}  // namespace
}  // namespace report
