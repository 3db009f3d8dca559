// The survey's sample on a real server: a supervisor stores the plan with its drawn sample and
// releases it replicate by replicate; interviewers take the next numbers of the released ones
// for their lists, never one number twice, never one not released; a hostile interviewer can
// neither change the plan nor release nor take what is not theirs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "ServerFixture.h"
#include "phonelist/PhoneNumber.h"
#include "sample/PlanError.h"
#include "team/Error.h"
#include "team/Schema.h"
#include "team/TeamClient.h"
#include "team/TeamServer.h"

namespace {

using teamtest::Cluster;

// The defaults give two exchanges, so a stratum can be swapped for the other one; tests that need
// a single frame pass {44}. The seed is the same in each plan, so plans differ by size, replicates
// and exchanges alone.
sample::SamplePlan planOf(std::uint32_t size, std::uint16_t replicates,
                          std::vector<std::int32_t> stations = {44, 45}) {
    sample::SamplePlan plan;
    for (std::int32_t station : stations) plan.exchanges.push_back({station});
    plan.size = size;
    plan.replicates = replicates;
    // 18e18 lies above the largest signed 64-bit value, about 9.22e18, and below 2^64, about
    // 18.45e18. A seed squeezed through a signed column or parameter would come back changed, and
    // the comparison of the whole plan with the supervisor's state would catch it.
    plan.seed = 18'000'000'000'000'000'000ull;
    return plan;
}

// Keeps the order of the answer, which the tests comparing against the sample's own order rely on.
std::vector<std::string> written(const std::vector<team::TeamSampleNumber>& numbers) {
    std::vector<std::string> out;
    for (const team::TeamSampleNumber& n : numbers) out.push_back(n.number);
    return out;
}

// The written numbers of the sample's replicates from..to-1.
std::set<std::string> replicates(const sample::Sample& drawn, std::uint16_t from,
                                 std::uint16_t to) {
    std::set<std::string> numbers;
    for (const sample::SampledNumber& n : drawn.numbers) {
        // The upper bound is left out: (drawn, 0, 1) gives replicate 0 alone. A set hides repeats,
        // so callers that must rule out a number given twice also count a multiset or check each
        // insertion.
        if (n.replicate >= from && n.replicate < to) numbers.insert(drawn.writtenForm(n));
    }
    return numbers;
}

// Runs a call that must fail and returns the problem it failed with. Only team::Error is caught;
// another exception leaves the helper and fails the test under its own message.
team::Problem problemOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const team::Error& e) {
        return e.problem();
    }
    // A value has to be returned even when nothing was thrown. The failure recorded here keeps a
    // caller that expects Problem::Server from passing by accident.
    ADD_FAILURE() << "the call succeeded";
    return team::Problem::Server;
}

class SampleTest : public teamtest::ServerTest {
protected:
    void SetUp() override {
        teamtest::ServerTest::SetUp();
        // A skip in the base SetUp ends only that function, so control comes back here. Without
        // this check the survey would be added on a server the test was skipped for.
        if (IsSkipped()) return;
        Cluster::addSurvey(m_database, "s");
    }

    /// The plan drawn over the server's frame and stored by the supervisor.
    sample::Sample store(const sample::SamplePlan& plan, bool replace = false) {
        // Draws first and stores the result, since the server is handed both the plan and the
        // numbers and checks one against the other. The returned sample is the reference for what
        // may be handed out and in which order.
        team::TeamServer boss(Cluster::as("boss", m_database));
        sample::Sample drawn = boss.drawSample(plan);
        boss.storeSamplePlan("s", plan, drawn, replace);
        return drawn;
    }

    std::uint16_t release() {
        // The result is the index of the replicate just released, counted from 0, whereas the
        // state's `released` is a count: after the release that returns 2, `released` is 3. With
        // no replicate left the call throws SampleGivenOut.
        return team::TeamServer(Cluster::as("boss", m_database)).releaseReplicate("s");
    }
};

TEST_F(SampleTest, InterviewersTakeTheReleasedReplicatesInOrderAndNothingElse) {
    team::TeamServer alice(Cluster::as("alice", m_database));
    EXPECT_EQ(problemOf([&] { alice.takeSampleNumbers("s", "", "a1", 10); }),
              team::Problem::NoSamplePlan);
    // A survey without a plan has an empty state, not an error, unlike the take just above.
    EXPECT_FALSE(alice.sampleState("s"));

    // 301 does not divide by 3, so the remainder shows: the replicates hold 101, 100 and 100
    // numbers. The later figures follow from it: 60 + 41 taken from the first, 200 left in the
    // other two.
    const sample::SamplePlan plan = planOf(301, 3);
    const sample::Sample drawn = store(plan);
    // Stored, nothing is out yet.
    EXPECT_EQ(problemOf([&] { alice.takeSampleNumbers("s", "", "a1", 10); }),
              team::Problem::SampleGivenOut);
    EXPECT_EQ(release(), 0);

    // The first replicate, 101 numbers, in its own order, with their replicate, stratum and
    // chance.
    const std::vector<team::TeamSampleNumber> first =
        alice.takeSampleNumbers("s", "Алиса", "a1", 60);
    ASSERT_EQ(first.size(), 60u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        // The sample lists its numbers replicate by replicate, so the first 60 places all lie in
        // replicate 0 and the i-th number handed out is compared directly with the i-th place.
        const sample::SampledNumber& expected = drawn.numbers[i];
        EXPECT_EQ(first[i].number, drawn.writtenForm(expected));
        EXPECT_EQ(first[i].replicate, 0);
        EXPECT_EQ(first[i].stratum, expected.stratum);
        EXPECT_DOUBLE_EQ(first[i].probability, drawn.probability(expected));
    }
    // The answer lost and the call made again: the same numbers, none more.
    EXPECT_EQ(alice.takeSampleNumbers("s", "Алиса", "a1", 60), first);
    // The rest of the replicate, and not one number beyond it.
    const std::vector<team::TeamSampleNumber> rest = alice.takeSampleNumbers("s", "", "a2", 100);
    // 100 were asked for and 101 - 60 = 41 remained. A take that can be met in part returns what
    // there is; SampleGivenOut comes only once nothing is left, as the take for "a3" shows.
    EXPECT_EQ(rest.size(), 41u);
    std::set<std::string> taken;
    for (const auto& list : {first, rest}) {
        // insert().second is false for a number already seen, so this rules out a repeat across
        // the two lists; the set comparison after it rules out a missing or foreign number.
        for (const std::string& n : written(list)) EXPECT_TRUE(taken.insert(n).second) << n;
    }
    EXPECT_EQ(taken, replicates(drawn, 0, 1));
    EXPECT_EQ(problemOf([&] { alice.takeSampleNumbers("s", "", "a3", 1); }),
              team::Problem::SampleGivenOut);

    // The numbers are in the register under her login: no list of an exchange is drawn with
    // them.
    team::TeamServer bob(Cluster::as("bob", m_database));
    for (const team::TeamSampleNumber& n : first) {
        // The exchange is the part before the first hyphen, 44 in "44-12-34". It selects the
        // register's bit set, and numberIndex gives the number's bit in it.
        const std::int32_t station = std::stoi(n.number.substr(0, n.number.find('-')));
        EXPECT_TRUE(bob.issuedNumbers("s", station)
                        .test(static_cast<std::size_t>(team::numberIndex(station, n.number))));
    }

    EXPECT_EQ(release(), 1);
    EXPECT_EQ(release(), 2);
    EXPECT_EQ(problemOf([&] { release(); }), team::Problem::SampleGivenOut);
    const std::optional<team::TeamSampleState> state = bob.sampleState("s");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->released, 3);
    EXPECT_EQ(state->given, (std::vector<std::int64_t>{101, 0, 0}));
    // 301 - 101 = 200: what remains counts the released replicates, less the numbers given or
    // passed over.
    EXPECT_EQ(state->left(), 200);
    EXPECT_EQ(state->plan.exchanges, plan.exchanges);
    EXPECT_EQ(state->plan.size, 301u);
    EXPECT_EQ(state->strata, drawn.strata);
    // The seed would give the whole sample away: a supervisor's to know.
    EXPECT_FALSE(state->seedKnown);
    // When the seed is withheld the field reads 0, which alone could be taken for a real seed;
    // seedKnown is what tells the two apart.
    EXPECT_EQ(state->plan.seed, 0u);
    const std::optional<team::TeamSampleState> boss =
        team::TeamServer(Cluster::as("boss", m_database)).sampleState("s");
    ASSERT_TRUE(boss);
    EXPECT_TRUE(boss->seedKnown);
    EXPECT_EQ(boss->plan, plan);
}

// 2000 numbers in two replicates with one released leave exactly 1000 to share. Lists of 60 do not
// divide that evenly, so the end of the replicate is also met by a take that can be filled only in
// part.
TEST_F(SampleTest, TakersAtOnceNeverShareANumber) {
    const sample::Sample drawn = store(planOf(2000, 2));
    release();
    // Two lines of each login at once.
    const std::vector<std::string> logins = {"alice", "bob", "alice", "bob"};
    // Sized before the threads start, and each thread appends to its own element only, so no lock
    // is needed. Growing this vector while they run would move the elements under them.
    std::vector<std::vector<std::string>> got(logins.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < logins.size(); ++i) {
        // The index is copied because the loop variable changes while the thread runs; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            team::TeamServer server(Cluster::as(logins[i], m_database));
            for (int list = 0;; ++list) {
                try {
                    // The thread's index has to be part of the id, since threads 0 and 2 are both
                    // alice. With the same id under one login, the second would be answered as a
                    // repeat and get the first one's numbers: "0-3" and "2-3" keep them apart.
                    const std::string id = std::to_string(i) + "-" + std::to_string(list);
                    for (const std::string& n :
                         written(server.takeSampleNumbers("s", "", id, 60))) {
                        got[i].push_back(n);
                    }
                } catch (const team::Error& e) {
                    // Running out is the expected way out of the endless loop. Any other
                    // team::Error is reported and also ends the thread; an exception of another
                    // type would end the whole process, as it does in any std::thread.
                    EXPECT_EQ(e.problem(), team::Problem::SampleGivenOut) << e.what();
                    return;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // The multiset keeps repeats, so 1000 entries that collapse to exactly the 1000 numbers of
    // replicate 0 prove both that none was shared and that none was lost.
    std::multiset<std::string> all;
    for (const auto& list : got) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 1000u);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), replicates(drawn, 0, 1));
}

TEST_F(SampleTest, ANumberNobodyMayCallByItsTurnIsPassedOver) {
    const sample::Sample drawn = store(planOf(50, 1, {44}));
    release();
    // Both numbers are already in the stored sample when they become unavailable, so it is the
    // take, not the draw, that has to notice. They stand second and third, before the place where
    // a list of three would otherwise end.
    const std::string doNotCall = drawn.writtenForm(drawn.numbers[1]);
    const std::string inRegister = drawn.writtenForm(drawn.numbers[2]);
    team::TeamServer bob(Cluster::as("bob", m_database));
    EXPECT_TRUE(bob.addDoNotCallNumbers({doNotCall}).empty());
    EXPECT_TRUE(bob.registerOffline("s", 44, "Боб", "b", {inRegister}).empty());

    team::TeamServer alice(Cluster::as("alice", m_database));
    const std::vector<std::string> got = written(alice.takeSampleNumbers("s", "", "a", 3));
    // Passed-over places do not count towards the three asked for: places 1 and 2 are skipped and
    // the list is filled from 0, 3 and 4.
    EXPECT_EQ(got, (std::vector<std::string>{drawn.writtenForm(drawn.numbers[0]),
                                             drawn.writtenForm(drawn.numbers[3]),
                                             drawn.writtenForm(drawn.numbers[4])}));
    const std::optional<team::TeamSampleState> state = alice.sampleState("s");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->given, std::vector<std::int64_t>{3});
    EXPECT_EQ(state->passed, std::vector<std::int64_t>{2});
    // 50 - 3 given - 2 passed over = 45.
    EXPECT_EQ(state->left(), 45);

    // The next draw leaves the do-not-call number out of the frame.
    team::TeamServer boss(Cluster::as("boss", m_database));
    const sample::Sample again = boss.drawSample(planOf(50, 1, {44}));
    // An exchange has 10000 numbers, 00-00 to 99-99, and one of them is now on the do-not-call
    // list. The numbers in the register, bob's and the three alice took, stay in the frame;
    // otherwise this would be lower.
    EXPECT_EQ(again.strata[0].frameSize, 9999u);
}

TEST_F(SampleTest, APlanWithNumbersOutIsReplacedOnlyWhenAskedAndItsNumbersStayTaken) {
    store(planOf(20, 2, {44}));
    // Not released yet: a second plan simply takes its place.
    const sample::Sample drawn = store(planOf(20, 2, {44}));
    release();
    team::TeamServer alice(Cluster::as("alice", m_database));
    const std::vector<std::string> mine = written(alice.takeSampleNumbers("s", "", "a", 5));
    ASSERT_EQ(mine.size(), 5u);

    team::TeamServer boss(Cluster::as("boss", m_database));
    // The refusal must leave the old plan whole, so the state is read again afterwards and still
    // shows its one released replicate.
    EXPECT_EQ(problemOf([&] { boss.storeSamplePlan("s", planOf(20, 2, {44}), drawn, false); }),
              team::Problem::Server);
    ASSERT_TRUE(boss.sampleState("s"));
    EXPECT_EQ(boss.sampleState("s")->released, 1);

    // Replaced, the same numbers drawn: the five handed out are in the register and passed
    // over; nobody is given them again.
    EXPECT_EQ(boss.storeSamplePlan("s", planOf(20, 2, {44}), drawn, true),
              team::PlanStored::Replaced);
    // Replacing starts the releases over, so the new plan needs its own release before anything
    // can be taken from it.
    EXPECT_EQ(boss.sampleState("s")->released, 0);
    boss.releaseReplicate("s");
    const std::vector<std::string> again = written(alice.takeSampleNumbers("s", "", "b", 10));
    // Each replicate holds 10 of the 20 numbers. The new plan has the same sample, so 5 of the
    // first 10 places are already in the register, and asking for 10 gives the other 5.
    EXPECT_EQ(again.size(), 5u);
    for (const std::string& n : again) {
        EXPECT_EQ(std::count(mine.begin(), mine.end(), n), 0) << n;
    }
}

TEST_F(SampleTest, AListDrawnByExchangeBesideThePlanLeavesTheSamplesNumbersToIt) {
    const sample::Sample drawn = store(planOf(200, 2, {44}));
    team::TeamServer alice(Cluster::as("alice", m_database));
    const std::bitset<phonelist::kNumbersPerExchange> taken = alice.issuedNumbers("s", 44);
    // Released or not, every number of the sample is kept from a draw of its exchange.
    EXPECT_EQ(taken.count(), drawn.numbers.size());
    for (const sample::SampledNumber& n : drawn.numbers) {
        const std::string number = drawn.writtenForm(n);
        // Works out the bit from the written digits instead of calling team::numberIndex, so the
        // two are checked against each other: "44-12-34" has 1, 2, 3, 4 at positions 3, 4, 6 and
        // 7, which gives 1234. The fixed positions hold for a two-digit exchange only.
        const auto digit = [&](std::size_t at) {
            return static_cast<std::size_t>(number[at] - '0');
        };
        EXPECT_TRUE(taken[digit(3) * 1000 + digit(4) * 100 + digit(6) * 10 + digit(7)]) << number;
    }
    // An exchange outside the plan has no number marked.
    EXPECT_TRUE(alice.issuedNumbers("s", 45).none());
}

TEST_F(SampleTest, TheTeamsFiguresCountTheReleasedReplicatesCasesAlone) {
    const sample::Sample drawn = store(planOf(20, 2, {44}));
    team::TeamServer alice(Cluster::as("alice", m_database));
    // A list of an exchange, made beside the plan, of numbers the sample lacks.
    std::vector<std::string> own;
    for (int n = 0; own.size() < 3; ++n) {
        // Exchange 46 is not in the plan, so these numbers cannot be in the sample, whatever was
        // drawn.
        const std::string number = phonelist::writtenForm(46, 0, n);
        own.push_back(number);
    }
    alice.registerOffline("s", 46, "", "own", own);
    alice.uploadResults(
        "s", "",
        teamtest::uploadOf("own.tel", {{own[0], 1, ""}, {own[1], 2, ""}, {own[2], 1, ""}}));
    // Nothing released: the survey counts as without a plan, and the figures say it has one.
    const team::TeamCaseFigures before = alice.caseFigures("s");
    // With a plan stored but nothing released, the three cases of the list made beside it are
    // counted.
    EXPECT_EQ(before.cases, 3);
    EXPECT_EQ(before.replicates, 2);
    EXPECT_EQ(before.releasedReplicates, 0);

    release();
    const std::vector<std::string> mine = written(alice.takeSampleNumbers("s", "", "a", 4));
    alice.uploadResults(
        "s", "",
        teamtest::uploadOf(
            "a.tel",
            {{mine[0], 1, ""}, {mine[1], 3, ""}, {mine[2], std::nullopt, ""}, {mine[3], 2, ""}}));
    const team::TeamCaseFigures figures = alice.caseFigures("s");
    // The first release changes what a case is: the three of exchange 46 drop out and the four
    // taken from the sample remain, including the one with no code yet.
    EXPECT_EQ(figures.cases, 4);
    EXPECT_EQ(figures.releasedReplicates, 1);
    std::map<std::optional<std::int32_t>, std::int64_t> counted;
    // A code listed on two lines would overwrite itself here and lose cases, so the comparison
    // also expects one line for each code. The empty key stands for the case without a code.
    for (const team::FinalCodeCount& line : figures.finalCodes) counted[line.code] = line.cases;
    EXPECT_EQ(counted, (std::map<std::optional<std::int32_t>, std::int64_t>{
                           {1, 1}, {2, 1}, {3, 1}, {std::nullopt, 1}}));
    // The interviewers' work stays that of every list.
    EXPECT_EQ(figures.lists, 2);
    // Three results of the list beside the plan and three of the sample's list; the slot without a
    // code is not an attempt.
    EXPECT_EQ(figures.attempts, 6);
}

TEST_F(SampleTest, TheServerRefusesASampleThatDoesNotFitItsPlan) {
    team::TeamServer boss(Cluster::as("boss", m_database));
    // 40 numbers over two exchanges and four replicates of 10, large enough for each case below to
    // break one rule and leave the rest as drawn.
    const sample::SamplePlan plan = planOf(40, 4);
    const sample::Sample drawn = boss.drawSample(plan);
    struct Case {
        const char* name;
        std::function<void(sample::SamplePlan&, sample::Sample&)> spoil;
    };
    // Each entry breaks the plan or the sample, not both. With two strata, 1 - stratum names the
    // other one; swapping the first and last number puts one of replicate 3 in replicate 0's
    // place; a size of 41 no longer matches the 40 allocated, and 41 replicates are one more than
    // there are numbers.
    const std::vector<Case> cases = {
        {"a number of another exchange",
         [](auto&, sample::Sample& s) { s.numbers[0].stratum = 1 - s.numbers[0].stratum; }},
        {"a number twice", [](auto&, sample::Sample& s) { s.numbers[1] = s.numbers[0]; }},
        {"a replicate out of its place",
         [](auto&, sample::Sample& s) { std::swap(s.numbers.front(), s.numbers.back()); }},
        {"a number too few", [](auto&, sample::Sample& s) { s.numbers.pop_back(); }},
        {"a stratum larger than its frame",
         [](auto&, sample::Sample& s) { s.strata[0].allocated = s.strata[0].frameSize + 1; }},
        {"an allocation that is not the size", [](sample::SamplePlan& p, auto&) { p.size = 41; }},
        {"more replicates than numbers", [](sample::SamplePlan& p, auto&) { p.replicates = 41; }},
        {"an exchange twice",
         [](sample::SamplePlan& p, auto&) { p.exchanges[1].station = p.exchanges[0].station; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each case, so that one case's damage does not carry over and become the
        // reason the next is refused.
        sample::SamplePlan p = plan;
        sample::Sample s = drawn;
        c.spoil(p, s);
        try {
            boss.storeSamplePlan("s", p, s, false);
            ADD_FAILURE() << "stored";
        } catch (const team::Error& e) {
            EXPECT_EQ(e.problem(), team::Problem::Server) << e.what();
        }
    }
    // None of the refused calls left part of a plan behind.
    EXPECT_FALSE(boss.sampleState("s"));
    // The plan and sample are the untouched pair, so the survey's name is all that can be refused,
    // and it has a problem of its own.
    EXPECT_EQ(problemOf([&] { boss.storeSamplePlan("nobody added it", plan, drawn, false); }),
              team::Problem::UnknownSurvey);
    // The counterpart to the cases above: the same pair, unspoiled, is accepted, so each refusal
    // came from the change made to it.
    EXPECT_EQ(boss.storeSamplePlan("s", plan, drawn, false), team::PlanStored::Stored);
}

TEST_F(SampleTest, TheTablesOfTheVersionBeforeTakeAPlanOnceUpgraded) {
    const std::string database = Cluster::emptyDatabase();
    team::Connection admin = Cluster::admin(database);
    // The first call stops at version 6 and the second brings the same tables up to the current
    // version. Logins and the survey are added after that, so the plan is stored in tables that
    // went through the upgrade.
    team::setUpSchema(admin, 6);
    team::setUpSchema(admin);
    Cluster::addLogins(database);
    Cluster::addSurvey(database, "s");
    team::TeamServer boss(Cluster::as("boss", database));
    const sample::SamplePlan plan = planOf(10, 1);
    boss.storeSamplePlan("s", plan, boss.drawSample(plan), false);
    boss.releaseReplicate("s");
    // 20 are asked for and the single replicate holds 10, so the whole sample comes out of the
    // upgraded tables.
    EXPECT_EQ(
        team::TeamServer(Cluster::as("alice", database)).takeSampleNumbers("s", "", "a", 20).size(),
        10u);
}

// Two team machines, each its own client with its own journal, as the window uses them.
class SampleClientTest : public SampleTest {
protected:
    // The clients are locals of the test bodies and are gone before this runs, so no journal is in
    // use when it is removed. Removing a file that does not exist is not an error, so a journal
    // without a ".refused" file needs no check.
    void TearDown() override {
        for (const std::string& journal : m_journals) {
            std::filesystem::remove(journal);
            std::filesystem::remove(journal + ".refused");
        }
    }
    std::unique_ptr<team::TeamClient> client(const std::string& server) {
        // The process id keeps test programs running side by side apart, and the count of journals
        // so far keeps the clients of one test apart: the first gets 0, the next 1.
        m_journals.push_back((std::filesystem::temp_directory_path() /
                              ("quorlen-sample-" + std::to_string(getpid()) + "-" +
                               std::to_string(m_journals.size()) + ".journal"))
                                 .string());
        // A process id can come round again, so a journal left by an earlier run is removed before
        // the client could read it.
        std::filesystem::remove(m_journals.back());
        team::TeamClient::Options options;
        // Keeps the test without a server short, as the client gives up connecting after a second.
        options.timeouts.connectSeconds = 1;
        return std::make_unique<team::TeamClient>(team::TeamSettings{server, "s", ""},
                                                  m_journals.back(), options);
    }
    std::vector<std::string> m_journals;
};

TEST_F(SampleClientTest, TwoMachinesTakingListsFromOneReplicateNeverShareANumber) {
    const sample::Sample drawn = store(planOf(1200, 3));
    std::unique_ptr<team::TeamClient> alice = client(Cluster::as("alice", m_database));
    std::unique_ptr<team::TeamClient> bob = client(Cluster::as("bob", m_database));
    EXPECT_EQ(alice->sampleState().get()->released, 0);
    // A supervisor's machine releases; an interviewer's may not, and its link stays good.
    std::unique_ptr<team::TeamClient> boss = client(Cluster::as("boss", m_database));
    const team::TeamSampleState after = boss->releaseReplicate().get();
    EXPECT_EQ(after.released, 1);
    // 1200 numbers in three replicates: only the 400 of the released one count as left.
    EXPECT_EQ(after.left(), 400);
    EXPECT_EQ(problemOf([&] { alice->releaseReplicate().get(); }), team::Problem::Permission);
    EXPECT_EQ(alice->status().state, team::LinkState::Connected);

    // All eight requests are made before any answer is waited for, so the two clients' takes can
    // overlap. Calling get() inside the first loop would run them one after another. Eight lists
    // of 50 use up the 400 exactly, so each must be full and the take after them must be refused.
    std::vector<std::future<team::TeamSampleList>> lists;
    for (int k = 0; k < 8; ++k) {
        lists.push_back((k % 2 ? bob : alice)->takeSampleList({}, 50));
    }
    std::set<std::string> ids;
    std::multiset<std::string> taken;
    for (auto& list : lists) {
        const team::TeamSampleList got = list.get();
        EXPECT_EQ(got.numbers.size(), 50u);
        // The caller passes no list id here, so the clients make them. An id made twice on one
        // machine would be answered as a repeated take, with the same numbers again.
        EXPECT_TRUE(ids.insert(got.listId).second);
        for (const std::string& n : written(got.numbers)) taken.insert(n);
    }
    EXPECT_EQ(taken.size(), 400u);
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()), replicates(drawn, 0, 1));
    EXPECT_EQ(problemOf([&] { bob->takeSampleList({}, 1).get(); }), team::Problem::SampleGivenOut);
    EXPECT_EQ(bob->status().state, team::LinkState::Connected);
}

TEST_F(SampleClientTest, WithoutTheServerNoNumberOfTheSampleIsGiven) {
    store(planOf(20, 1));
    // The plan is stored on the real server, while this client is pointed at a port where nothing
    // is expected to answer. The failure arrives through the future, when get() is called.
    std::unique_ptr<team::TeamClient> away = client("host=127.0.0.1 port=1 dbname=x");
    EXPECT_EQ(problemOf([&] { away->takeSampleList({}, 5).get(); }), team::Problem::Unreachable);
    EXPECT_EQ(problemOf([&] { away->sampleState().get(); }), team::Problem::Unreachable);
}

// Everything an attack on the sample could change.
constexpr const char* kSampleDigest =
    R"(SELECT md5(coalesce(string_agg(t, '|' ORDER BY t), '')) FROM (
  SELECT 'p' || survey || stations::text || allocated::text || size || replicates || seed
    FROM quorlen.sample_plan
  UNION ALL SELECT 'r' || survey || replicate FROM quorlen.sample_release
  UNION ALL SELECT 'n' || survey || place || number || replicate || coalesce(login, '-')
                   || coalesce(list_id, '-') || (taken_at IS NULL)::text
            FROM quorlen.sample_number
  UNION ALL SELECT 'i' || survey || number || login || list_id FROM quorlen.issued
  UNION ALL SELECT 'v' || survey || login || list_id || numbers FROM quorlen.reservation
  UNION ALL SELECT 'f' || p.oid::regprocedure::text || coalesce(p.proacl::text, '')
            FROM pg_proc p WHERE p.pronamespace = 'quorlen'::regnamespace
  UNION ALL SELECT 'c' || c.oid::regclass::text || coalesce(c.relacl::text, '')
            FROM pg_class c WHERE c.relnamespace = 'quorlen'::regnamespace) AS x(t))";

TEST_F(SampleTest, AHostileInterviewerCanNeitherChangeNorReleaseNorTakeWhatIsNotHers) {
    const sample::Sample drawn = store(planOf(30, 3, {44}));
    release();
    team::TeamServer bob(Cluster::as("bob", m_database));
    const std::vector<std::string> bobs = written(bob.takeSampleNumbers("s", "", "b", 4));
    // 30 numbers make replicates of 10 and only replicate 0 is released, so the last place belongs
    // to replicate 2.
    const std::string unreleased = drawn.writtenForm(drawn.numbers.back());
    // From here on this name hides the fixture's store(), so the sample has to be stored before
    // it.
    const std::string store =
        "SELECT quorlen.store_sample_plan('s', '{44}', '{10000}', '{10000}', '{0}', '{1}', 1, "
        "1, '1', '{44-00-00}', '{0}', '{0}', true)";
    // The defaults fit most entries: refused for lack of permission. Those the server turns down
    // for their arguments, 10001 numbers or a NULL list id, name Problem::Server instead.
    struct Attack {
        const char* name;
        std::string sql;
        bool refused = true;  ///< else it runs and changes nothing
        team::Problem problem = team::Problem::Permission;
    };
    // PostgreSQL answers a GRANT with a warning, not an error, when the role holds some privilege
    // on the table but no right to pass it on. That entry may therefore run, and the digest, which
    // takes in the access lists of tables and functions, has to show that nothing was granted.
    const std::vector<Attack> attacks = {
        {"a plan of her own stored", store},
        {"the next replicate released", "SELECT quorlen.release_replicate('s')"},
        {"a release entered by hand",
         "INSERT INTO quorlen.sample_release (survey, replicate) VALUES ('s', 1)"},
        {"the plan made one replicate", "UPDATE quorlen.sample_plan SET replicates = 1"},
        {"the plan deleted", "DELETE FROM quorlen.sample_plan"},
        {"an unreleased number moved into the first replicate",
         "UPDATE quorlen.sample_number SET replicate = 0 WHERE number = '" + unreleased + "'"},
        {"another's numbers made her own",
         "UPDATE quorlen.sample_number SET login = 'alice' WHERE login = 'bob'"},
        {"the sample read", "SELECT number FROM quorlen.sample_number"},
        {"another's numbers read", "SELECT number FROM quorlen.sample_number WHERE login = 'bob'"},
        {"the releases read", "SELECT * FROM quorlen.sample_release"},
        {"the plan's seed read", "SELECT seed FROM quorlen.sample_plan"},
        // Every take goes under the session's own login: becoming another is the only way.
        {"another's login taken on", "SET SESSION AUTHORIZATION bob"},
        {"another's role taken on", "SET ROLE bob"},
        {"the owner's role taken on", "SET ROLE quorlen_owner"},
        {"more numbers than a list holds",
         "SELECT count(*) FROM quorlen.take_sample_numbers('s', '', 'x', 10001)", true,
         team::Problem::Server},
        {"numbers for no list",
         "SELECT count(*) FROM quorlen.take_sample_numbers('s', '', NULL, 5)", true,
         team::Problem::Server},
        {"the right to read the sample granted to herself",
         "GRANT SELECT ON quorlen.sample_number TO alice", false},
        {"the survey's advisory lock held", "SELECT pg_advisory_lock(hashtext('s'))"},
    };
    team::Connection admin = Cluster::admin(m_database);
    // Taken by the admin, since the interviewer may not read these tables, and after bob's take,
    // so that his numbers and his list are part of what must stay the same.
    const std::string before = admin.exec(kSampleDigest).text(0, 0);
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        // A new connection for each statement, so that a role taken on, an advisory lock or other
        // session state could not carry over and change the outcome of the next one.
        team::Connection alice(Cluster::as("alice", m_database));
        try {
            alice.exec(attack.sql);
            EXPECT_FALSE(attack.refused) << "the server took it";
        } catch (const team::Error& e) {
            EXPECT_EQ(e.problem(), attack.problem) << e.what();
        }
        // Compared after each statement, refused or not, so a change shows up under the name of
        // the statement that made it.
        EXPECT_EQ(admin.exec(kSampleDigest).text(0, 0), before) << "changed the database";
    }

    // Another's list asked for by its id gives her numbers of her own, never his.
    team::TeamServer alice(Cluster::as("alice", m_database));
    // "b" is the id of bob's list. List ids count within a login, so this is a new list of hers
    // and not a repeat of his.
    const std::vector<std::string> hers = written(alice.takeSampleNumbers("s", "", "b", 4));
    for (const std::string& n : hers) EXPECT_EQ(std::count(bobs.begin(), bobs.end(), n), 0);
    // Asking for every number there is gives those of the released replicate alone.
    const std::set<std::string> first = replicates(drawn, 0, 1);
    // 10000 is accepted where 10001 was refused above. Of the 10 released numbers bob and alice
    // hold 4 each, so 2 are left to give.
    for (const std::string& n : written(alice.takeSampleNumbers("s", "", "all", 10000))) {
        EXPECT_TRUE(first.count(n)) << n << " is of a replicate not released";
    }
    // Her state holds counts, no number and no seed.
    const std::optional<team::TeamSampleState> state = alice.sampleState("s");
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->seedKnown);
    // Nothing is left of the released replicate; the 20 numbers of the other two are not counted.
    EXPECT_EQ(state->left(), 0);
}

}  // namespace
