// Numbers re-called in a survey, held for one login at a time on a real server: two logins
// never both get a number, a hold runs out or ends with the attempt's upload, and the tables
// of the version before take the holds after an upgrade.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <thread>

#include "ServerFixture.h"
#include "phonelist/PhoneNumber.h"
#include "team/Error.h"
#include "team/Schema.h"
#include "team/TeamServer.h"

namespace {

using teamtest::Cluster;

std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> written;
    for (int n = from; n < to; ++n) written.push_back(phonelist::writtenForm(44, n / 100, n % 100));
    return written;
}

std::vector<std::string> common(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
    std::vector<std::string> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
}

class RecallHoldTest : public teamtest::ServerTest {
protected:
    void SetUp() override {
        teamtest::ServerTest::SetUp();
        if (IsSkipped()) return;
        Cluster::addSurvey(m_database, "s");
    }

    /// Enters the numbers in the survey's register as issued to the login.
    void issue(const std::string& login, const std::vector<std::string>& written) {
        Cluster::admin(m_database)
            .exec(
                "INSERT INTO quorlen.issued (survey, station, number, interviewer, login, list_id) "
                "SELECT 's', 44, n, $1, $1, 'register' FROM unnest($2::text[]) AS n",
                {login, team::arrayLiteral({written.begin(), written.end()})});
    }
};

TEST_F(RecallHoldTest, TwoLoginsAskingForOverlappingNumbersNeverBothGetOne) {
    team::TeamServer alice(Cluster::as("alice", m_database));
    team::TeamServer bob(Cluster::as("bob", m_database));
    EXPECT_EQ(alice.holdRecalls("s", numbers(0, 3), 60), numbers(0, 3));
    EXPECT_EQ(bob.holdRecalls("s", numbers(1, 5), 60), numbers(3, 5));
    // Her own holds are made afresh, and a number asked twice is held once.
    std::vector<std::string> twice = numbers(0, 1);
    twice.push_back(twice.front());
    EXPECT_EQ(alice.holdRecalls("s", twice, 60), numbers(0, 1));
    EXPECT_TRUE(alice.holdRecalls("s", {}, 60).empty());

    // At once, each over its own connection, from opposite ends.
    std::vector<std::string> many = numbers(100, 1100);
    std::vector<std::string> reversed(many.rbegin(), many.rend());
    std::vector<std::string> gotAlice, gotBob;
    std::thread first([&] { gotAlice = alice.holdRecalls("s", many, 60); });
    std::thread second([&] { gotBob = bob.holdRecalls("s", reversed, 60); });
    first.join();
    second.join();
    EXPECT_TRUE(common(gotAlice, gotBob).empty());
    EXPECT_EQ(gotAlice.size() + gotBob.size(), many.size());
}

TEST_F(RecallHoldTest, AHoldEndsWhenItRunsOutOrTheAttemptIsUploaded) {
    const std::vector<std::string> mine = numbers(0, 3);
    issue("alice", mine);
    team::TeamServer alice(Cluster::as("alice", m_database));
    team::TeamServer bob(Cluster::as("bob", m_database));
    ASSERT_EQ(alice.holdRecalls("s", mine, 60), mine);
    ASSERT_TRUE(bob.holdRecalls("s", mine, 60).empty());

    // Her hold of the first number runs out.
    Cluster::admin(m_database)
        .exec(
            "UPDATE quorlen.recall_hold SET until = now() - interval '1 second' WHERE number = $1",
            {mine[0]});
    EXPECT_EQ(bob.holdRecalls("s", mine, 60), numbers(0, 1));

    // An attempt made before she held the second one leaves it held; the one made since
    // frees it; a slot not worked on frees nothing.
    team::ResultRow before{mine[1], 3, "", 0, 1, phonelist::Attempt{0, 180, "Алиса"}};
    team::ResultRow untouched{mine[2], std::nullopt, "", 0, 2, std::nullopt};
    alice.uploadResults("s", "Алиса", teamtest::uploadOf("a.tel", {before, untouched}));
    EXPECT_EQ(bob.holdRecalls("s", numbers(1, 3), 60), std::vector<std::string>{});
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    team::ResultRow since{mine[1], 3, "", 0, 1, phonelist::Attempt{now + 60'000, 180, "Алиса"}};
    alice.uploadResults("s", "Алиса", teamtest::uploadOf("a.tel", {since, untouched}));
    EXPECT_EQ(bob.holdRecalls("s", numbers(1, 3), 60), numbers(1, 2));

    // Giving up one's holds frees them; another's stay.
    EXPECT_EQ(bob.releaseRecalls("s", mine), 2);
    EXPECT_EQ(alice.releaseRecalls("s", mine), 1);
    EXPECT_EQ(bob.holdRecalls("s", mine, 60), mine);
}

TEST_F(RecallHoldTest, OnlyWhichNumbersHaveAFinalResultInTheSurveyIsTold) {
    // Each number's slots over the logins' lists, as codes at minutes after kMorning: the
    // deciding one (an interview first, else the latest code that is not a no-answer, else
    // the latest no-answer) says whether the case is resolved.
    struct Case {
        const char* number;
        std::vector<std::pair<const char*, std::optional<int>>> slots;  // login, code
        bool resolved;
    };
    const std::vector<Case> cases = {
        {"44-00-01", {{"alice", 3}, {"bob", 1}}, true},
        {"44-00-02", {{"alice", 2}, {"bob", 3}}, true},
        {"44-00-03", {{"bob", 3}, {"alice", 3}}, false},
        {"44-00-04", {{"alice", 99}}, true},
        {"44-00-05", {{"bob", 7}, {"alice", 3}}, false},  // an added code: not known to end it
        {"44-00-06", {{"bob", std::nullopt}}, false},
        {"44-00-07", {}, false},
        {"44-00-08", {{"bob", 4}, {"alice", 5}}, true},
    };
    team::Connection admin = Cluster::admin(m_database);
    int minute = 0;
    std::vector<std::string> asked;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        asked.push_back(c.number);
        if (c.resolved) expected.push_back(c.number);
        int row = 0;
        for (const auto& [login, code] : c.slots) {
            admin.exec(
                "INSERT INTO quorlen.results (survey, login, list_id, \"row\", slot, number, code, "
                "attempted_at, interviewer) VALUES ('s', $1, md5($1)::uuid, $2::int, 1, $3, "
                "$4::int, timestamptz 'epoch' + $5::bigint * interval '1 millisecond', $1)",
                {login, std::to_string(row++ + 10 * minute), c.number,
                 code ? team::Parameter(std::to_string(*code)) : std::nullopt,
                 std::to_string(teamtest::kMorning + 60'000 * ++minute)});
        }
    }
    // Another survey's result counts nothing here.
    Cluster::addSurvey(m_database, "other");
    admin.exec(
        "INSERT INTO quorlen.results (survey, login, list_id, \"row\", slot, number, code) "
        "VALUES ('other', 'bob', md5('x')::uuid, 0, 1, '44-00-03', 1)");
    team::TeamServer alice(Cluster::as("alice", m_database));
    EXPECT_EQ(alice.resolvedNumbers("s", asked), expected);
    EXPECT_TRUE(alice.resolvedNumbers("s", {}).empty());
    EXPECT_THROW(alice.resolvedNumbers("nobody's", asked), team::Error);
    // No more at once than a list holds.
    EXPECT_THROW(alice.resolvedNumbers("s", numbers(0, team::kMaxListNumbers + 1)), team::Error);
}

TEST_F(RecallHoldTest, TheTablesOfTheVersionBeforeTakeHoldsOnceUpgraded) {
    const std::string database = Cluster::emptyDatabase();
    team::Connection admin = Cluster::admin(database);
    team::setUpSchema(admin, 5);
    team::setUpSchema(admin);
    Cluster::addLogins(database);
    Cluster::addSurvey(database, "s");
    EXPECT_EQ(team::schemaVersion(admin), team::kSchemaVersion);
    team::TeamServer alice(Cluster::as("alice", database));
    EXPECT_EQ(alice.holdRecalls("s", numbers(0, 2), 60), numbers(0, 2));
}

}  // namespace
