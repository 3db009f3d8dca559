// Several machines at once, a killed one, and a server that goes away: what the team shares
// stays whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "ServerFixture.h"
#include "phonelist/Generator.h"
#include "phonelist/PhoneDocument.h"
#include "phonelist/PhoneNumber.h"
#include "phonelist/RandomSource.h"
#include "team/Error.h"
#include "team/Journal.h"
#include "team/Schema.h"
#include "team/Setup.h"
#include "team/TeamClient.h"
#include "team/TeamServer.h"

namespace {

using teamtest::Cluster;

// The SQL texts in these tests write 44 out, so a change here must be made there as well.
constexpr std::int32_t kStation = 44;

class SharingTest : public teamtest::ServerTest {
protected:
    void SetUp() override {
        teamtest::ServerTest::SetUp();
        // The skip in the base SetUp returned from that function alone. Without this check the
        // surveys would be added to a database with no name.
        if (IsSkipped()) return;
        // Surveys keep separate registers, so a test that needs the whole exchange several times
        // takes a new survey for each round.
        for (const char* survey : {"s", "uniform", "classic", "s0", "s1", "s2"}) {
            Cluster::addSurvey(m_database, survey);
        }
    }
};

// Eight threads make five lists of 100 each, 4000 numbers in a survey, against one register.
// Uniform and classic sampling each get a survey, so the numbers of the first round do not narrow
// the second.
TEST_F(SharingTest, ListsMadeAtOnceNeverShareANumber) {
    constexpr int kClients = 8;
    constexpr int kRounds = 5;
    constexpr int kCount = 100;
    for (phonelist::Sampling sampling :
         {phonelist::Sampling::Uniform, phonelist::Sampling::Classic}) {
        const std::string survey = sampling == phonelist::Sampling::Uniform ? "uniform" : "classic";
        // Sized before the threads start. Each thread writes only the element of its own index, so
        // no lock is needed, and the elements are read after the joins.
        std::vector<std::vector<std::string>> drawn(kClients);
        std::vector<std::string> failures(kClients);
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([&, c] {
                try {
                    // Each thread has a connection of its own, and the two logins take turns, so
                    // clients meet both under one login and across logins.
                    team::TeamServer server(Cluster::as(c % 2 ? "alice" : "bob", m_database));
                    // Seeded from the same clock, the clients often draw the same numbers.
                    phonelist::RandomSource random;
                    for (int round = 0; round < kRounds; ++round) {
                        phonelist::PhoneDocument document;
                        document.setStation(kStation);
                        phonelist::GenerateEnvironment environment;
                        environment.random = &random;
                        environment.sampling = sampling;
                        // The list id joins client and round, such as "3/1", so no two lists of a
                        // survey share an id.
                        const phonelist::GenerateResult result = server.makeReservedList(
                            document, kCount, "", survey, "client " + std::to_string(c),
                            std::to_string(c) + "/" + std::to_string(round), environment);
                        // The assertions stay on the main thread: a failure is kept as text and
                        // compared with the empty string after the join.
                        if (!result.complete()) {
                            failures[c] = result.message();
                            return;
                        }
                        const std::vector<std::string> numbers = team::numbersOf(document);
                        drawn[c].insert(drawn[c].end(), numbers.begin(), numbers.end());
                    }
                } catch (const std::exception& e) {
                    // An exception that left the thread's function would end the whole test
                    // program.
                    failures[c] = e.what();
                }
            });
        }
        for (std::thread& t : threads) t.join();
        std::set<std::string> all;
        std::size_t total = 0;
        for (int c = 0; c < kClients; ++c) {
            EXPECT_EQ(failures[c], "") << survey << " client " << c;
            total += drawn[c].size();
            all.insert(drawn[c].begin(), drawn[c].end());
        }
        // The total shows that no client got fewer numbers than it asked for. The set shows that
        // none came twice, within a list or between clients, as a duplicate would make it smaller
        // than the total.
        EXPECT_EQ(total, std::size_t{kClients * kRounds * kCount}) << survey;
        EXPECT_EQ(all.size(), total) << survey << ": a number was issued twice";
        team::TeamServer check(Cluster::as("boss", m_database));
        // The register must agree with what the clients hold: numbers entered but never handed out
        // would show as a higher count.
        EXPECT_EQ(check.issuedNumbers(survey, kStation).count(), total) << survey;
    }
}

TEST_F(SharingTest, ALineOneMachineLearnsKeepsTheNumberFromEveryOther) {
    // Every number of the exchange but 150 goes to the blacklist from one machine; the
    // others, with nothing but what they fetch, draw only from those 150.
    std::vector<std::string> lines;
    std::set<std::string> free;
    for (int n = 0; n < phonelist::kNumbersPerExchange; ++n) {
        const std::string number = phonelist::writtenForm(kStation, n / 100, n % 100);
        // Picks n = 7, 73, 139 and so on, which are 44-00-07, 44-00-73 and 44-01-39, so the free
        // numbers lie spread over the exchange. The size check stops the picking at 150.
        if (n % 66 == 7 && free.size() < 150) {
            free.insert(number);
        } else {
            lines.push_back(number);
        }
    }
    team::TeamServer(Cluster::as("alice", m_database)).addBlacklistLines(lines);
    // Each machine draws 40 numbers in a survey of its own, so lists made earlier take nothing
    // from the 150 it can choose from.
    for (int machine = 0; machine < 3; ++machine) {
        team::TeamServer server(Cluster::as("bob", m_database));
        const team::BlacklistUpdate update = server.blacklistSince({});
        ASSERT_EQ(update.lines.size(), lines.size());
        // Asking again from the position just returned gives nothing, so the first answer was
        // complete.
        EXPECT_TRUE(server.blacklistSince(update.next).lines.empty());
        std::string text;
        // The fetched lines are joined into one text, a line each, the form in which
        // makeReservedList takes a blacklist.
        for (const std::string& line : update.lines) text += line + "\r\n";
        phonelist::PhoneDocument document;
        document.setStation(kStation);
        phonelist::RandomSource random;
        phonelist::GenerateEnvironment environment;
        environment.random = &random;
        environment.sampling = phonelist::Sampling::Uniform;
        ASSERT_TRUE(server
                        .makeReservedList(document, 40, text, "s" + std::to_string(machine), "bob",
                                          "l", environment)
                        .complete());
        for (const std::string& number : team::numbersOf(document)) {
            EXPECT_TRUE(free.contains(number)) << number << " is blacklisted";
        }
    }
}

TEST_F(SharingTest, ANumberOneMachineMayNotCallIsDrawnInNoSurveyUntilASupervisorTakesItOut) {
    std::vector<std::string> never;
    // Gives 44-17-00, 44-17-13, 44-17-26, 44-17-39 and 44-17-52.
    for (int n = 0; n < 5; ++n) never.push_back(phonelist::writtenForm(kStation, 17, n * 13));
    std::vector<std::string> added = never;
    // Not a whole number of a subscriber. The call hands it back as not accepted and still takes
    // the five good ones.
    added.push_back("44-17");
    EXPECT_EQ(team::TeamServer(Cluster::as("alice", m_database)).addDoNotCallNumbers(added),
              std::vector<std::string>{"44-17"});
    // Bob's machine knows nothing of them; every other number of the exchange is drawn, in
    // any survey.
    team::TeamServer bob(Cluster::as("bob", m_database));
    // Draws count numbers in one list and returns them. The survey's name doubles as the list id,
    // which will do as each survey is used once.
    const auto drawsWhole = [&](const std::string& survey, int count) {
        phonelist::PhoneDocument document;
        document.setStation(kStation);
        phonelist::RandomSource random;
        phonelist::GenerateEnvironment environment;
        environment.random = &random;
        environment.sampling = phonelist::Sampling::Uniform;
        EXPECT_TRUE(bob.makeReservedList(document, count, "", survey, "bob", survey, environment)
                        .complete())
            << survey;
        return team::numbersOf(document);
    };
    // Asking for exactly this many leaves no slack: the list is complete only if each number
    // outside the five is drawn, and a barred one could get in only in place of another.
    const int others = phonelist::kNumbersPerExchange - static_cast<int>(never.size());
    for (const char* survey : {"s0", "s1"}) {
        const std::vector<std::string> drawn = drawsWhole(survey, others);
        EXPECT_EQ(drawn.size(), static_cast<std::size_t>(others));
        for (const std::string& number : never) {
            EXPECT_EQ(std::count(drawn.begin(), drawn.end(), number), 0) << number;
        }
    }
    // A list sent with one of them, as a program of before would, is refused whole.
    EXPECT_EQ(bob.connection()
                  .exec("SELECT quorlen.reserve('s2', 44, '', 'old', ARRAY[$1, '44-00-00']) IS "
                        "NOT NULL",
                        {never[0]})
                  .text(0, 0),
              "t");
    EXPECT_EQ(Cluster::admin(m_database)
                  .exec("SELECT count(*) FROM quorlen.issued WHERE survey = 's2'")
                  .integer(0, 0),
              0);
    // The supervisor takes one out: it is drawn again.
    team::TeamServer boss(Cluster::as("boss", m_database));
    EXPECT_EQ(boss.connection()
                  .exec("SELECT quorlen.remove_do_not_call(ARRAY[$1])", {never[0]})
                  .integer(0, 0),
              1);
    // One more than before, in a survey where nothing was entered, so the list cannot be complete
    // without the number taken out.
    const std::vector<std::string> drawn = drawsWhole("s2", others + 1);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), never[0]), 1);
}

TEST_F(SharingTest, AMachineLearnsWhatWasAddedToAndTakenOutOfTheDoNotCallListSinceItLooked) {
    team::TeamServer alice(Cluster::as("alice", m_database));
    team::TeamServer bob(Cluster::as("bob", m_database));
    team::Connection boss = team::Connection(Cluster::as("boss", m_database));
    // The order of the answer is no part of what is tested, so it is sorted before it is compared.
    const auto sorted = [](std::vector<std::string> numbers) {
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    // Removal goes through the supervisor's connection and returns how many of the given numbers
    // were really on the list.
    const auto remove = [&](const std::vector<std::string>& numbers) {
        return boss
            .exec("SELECT quorlen.remove_do_not_call($1::text[])",
                  {team::arrayLiteral({numbers.begin(), numbers.end()})})
            .integer(0, 0);
    };
    // The first look is the whole list.
    EXPECT_TRUE(alice.addDoNotCallNumbers({"44-00-01", "44-00-02", "44-00-03"}).empty());
    // Position 0 stands for a machine that never looked. Later looks pass on the position returned
    // by the one before.
    team::DoNotCallUpdate update = bob.doNotCallSince(0);
    EXPECT_EQ(sorted(update.added), (std::vector<std::string>{"44-00-01", "44-00-02", "44-00-03"}));
    EXPECT_TRUE(update.removed.empty());
    EXPECT_GT(update.next, 0);
    update = bob.doNotCallSince(update.next);
    EXPECT_TRUE(update.added.empty() && update.removed.empty());

    // A number added, one taken out, and one taken out and added again, each as it is now.
    EXPECT_TRUE(alice.addDoNotCallNumbers({"44-00-04"}).empty());
    // 44-00-09 was never on the list, so three numbers make a count of 2.
    EXPECT_EQ(remove({"44-00-01", "44-00-02", "44-00-09"}), 2);
    EXPECT_TRUE(alice.addDoNotCallNumbers({"44-00-02"}).empty());
    const std::int64_t from = update.next;
    update = bob.doNotCallSince(from);
    // 44-00-02 was removed and added again between the looks and appears as added alone. A look
    // gives the present state of each changed number, not the history, so one number cannot arrive
    // in both lists.
    EXPECT_EQ(sorted(update.added), (std::vector<std::string>{"44-00-02", "44-00-04"}));
    EXPECT_EQ(update.removed, std::vector<std::string>{"44-00-01"});
    // A removal whose transaction was still open at the look is not missed.
    team::Connection slow = Cluster::admin(m_database);
    slow.exec("BEGIN");
    slow.exec("SELECT quorlen.remove_do_not_call(ARRAY['44-00-03'])");
    // This also shows that an addition does not have to wait for the open removal of another
    // number.
    EXPECT_TRUE(alice.addDoNotCallNumbers({"44-00-05"}).empty());
    const team::DoNotCallUpdate before = bob.doNotCallSince(update.next);
    EXPECT_EQ(before.added, std::vector<std::string>{"44-00-05"});
    EXPECT_TRUE(before.removed.empty());
    slow.exec("COMMIT");
    const team::DoNotCallUpdate after = bob.doNotCallSince(before.next);
    // The added part is not checked here, since holding the position back can bring 44-00-05 a
    // second time.
    EXPECT_EQ(after.removed, std::vector<std::string>{"44-00-03"});

    // Which numbers of a list the list holds, each once, for a list drawn offline.
    EXPECT_EQ(bob.doNotCallAmong({"44-00-05", "44-00-01", "44-00-04", "44-00-05", "44-00-07"}),
              (std::vector<std::string>{"44-00-04", "44-00-05"}));
    EXPECT_TRUE(bob.doNotCallAmong({}).empty());
}

TEST_F(SharingTest, TheDoNotCallListOfTheVersionBeforeComesWholeToTheFirstLookAfterTheUpgrade) {
    const std::string database = Cluster::emptyDatabase();
    team::Connection admin = Cluster::admin(database);
    // Stops at schema version 6 and enters a number directly, so the row exists before the step
    // that lets machines ask for changes since a position.
    team::setUpSchema(admin, 6);
    admin.exec("INSERT INTO quorlen.do_not_call (number, added_by) VALUES ('44-10-10', 'x')");
    team::setUpSchema(admin);
    // The fixture already made the logins in the cluster; here they are given their rights in this
    // second database.
    Cluster::addLogins(database);
    team::TeamServer bob(Cluster::as("bob", database));
    const team::DoNotCallUpdate update = bob.doNotCallSince(0);
    EXPECT_EQ(update.added, std::vector<std::string>{"44-10-10"});
    team::Connection boss(Cluster::as("boss", database));
    EXPECT_EQ(boss.exec("SELECT quorlen.remove_do_not_call(ARRAY['44-10-10'])").integer(0, 0), 1);
    // A number carried over from the old version must also be able to go: its removal is reported
    // beyond the position of the first look.
    EXPECT_EQ(bob.doNotCallSince(update.next).removed, std::vector<std::string>{"44-10-10"});
}

// Stops a reservation half-way by a lock, kills its process with SIGKILL so that no clean-up runs,
// and then checks that the register holds either the entire list or nothing of it.
TEST_F(SharingTest, AMachineKilledInTheMiddleOfAReservationLeavesNoHalfList) {
    team::Connection admin = Cluster::admin(m_database);
    // All numbers but 44-00-00 .. 44-00-99 are taken; another transaction holds 44-00-50
    // uncommitted, so the victim, who needs all 100, is held up in mid-reservation.
    admin.exec(
        "INSERT INTO quorlen.issued (survey, station, number, interviewer, login, list_id) "
        "SELECT 's', 44, format('44-%s-%s', lpad(a::text, 2, '0'), lpad(b::text, 2, '0')), "
        "'earlier', 'earlier', 'earlier' FROM generate_series(1, 99) a, generate_series(0, 99) b");
    team::Connection holder = Cluster::admin(m_database);
    // The row stays uncommitted. Others cannot see it, yet entering the same number has to wait
    // until this transaction ends.
    holder.exec("BEGIN");
    holder.exec(
        "INSERT INTO quorlen.issued (survey, station, number, interviewer, login, list_id) "
        "VALUES ('s', 44, '44-00-50', 'holder', 'holder', 'holder')");

    // The child makes a connection of its own and must not touch the parent's, as both processes
    // would then talk over the same sockets.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            // The name lets the parent find this session among those of the cluster.
            team::TeamServer server(Cluster::as("bob", m_database) + " application_name=victim");
            phonelist::PhoneDocument document;
            document.setStation(kStation);
            phonelist::RandomSource random;
            phonelist::GenerateEnvironment environment;
            environment.random = &random;
            environment.sampling = phonelist::Sampling::Uniform;
            // 100 is exactly what is left, so the draw must include 44-00-50 and run into the
            // holder's lock.
            server.makeReservedList(document, 100, "", "s", "victim", "victim", environment);
        } catch (...) {
        }
        // _exit skips destructors and exit handlers, which in a forked child would close the
        // parent's database sessions over the shared sockets and run the test program's own
        // ending.
        _exit(0);
    }
    bool reserving = false;
    // Looks up to 2000 times with 2 ms between, at least 4 s in all if the victim never shows.
    // Killing it earlier than this could hit it before the reservation began and prove nothing.
    for (int i = 0; i < 2000 && !reserving; ++i) {
        reserving = admin
                        .exec(
                            "SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                            "'victim' AND state = 'active' AND query LIKE '%quorlen.reserve%'")
                        .integer(0, 0) == 1;
        if (!reserving) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGKILL);
    int status = 0;
    // Reaps the child, and makes sure that it is gone before the lock is lifted.
    waitpid(child, &status, 0);
    // Checked only after the kill, so a failure here leaves no child running.
    EXPECT_TRUE(reserving) << "the victim was never seen reserving";
    // Frees 44-00-50, so the victim's statement on the server can run on although nobody waits for
    // its answer.
    holder.exec("ROLLBACK");
    // The victim's server process learns of the dead client at its next write.
    for (int i = 0; i < 200; ++i) {
        // Waits up to 10 s for the session to vanish. Counting sooner could miss a commit still to
        // come.
        if (admin.exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'victim'")
                .integer(0, 0) == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Its list is entered whole, the statement having run to its end, or not at all.
    const std::int64_t entered =
        admin.exec("SELECT count(*) FROM quorlen.issued WHERE interviewer = 'victim'")
            .integer(0, 0);
    EXPECT_TRUE(entered == 0 || entered == 100) << entered;
    // 99 × 100 numbers were taken beforehand and the holder's row was rolled back, so whatever
    // goes beyond 9900 must be the victim's.
    EXPECT_EQ(admin.exec("SELECT count(*) FROM quorlen.issued").integer(0, 0), 9900 + entered);
}

// Adds a journal file that outlives the single clients of a test, so that a second client on the
// same path plays the next run of the program.
class FaultTest : public SharingTest {
protected:
    void SetUp() override {
        SharingTest::SetUp();
        if (IsSkipped()) return;
        // The process id keeps tests run in parallel from sharing a journal. A file left by an
        // earlier process of the same id is removed first, or its entries would be sent as this
        // test's.
        m_journal = std::filesystem::temp_directory_path() /
                    ("quorlen-team-" + std::to_string(getpid()) + ".journal");
        std::filesystem::remove(m_journal);
    }
    void TearDown() override {
        // A test that failed between stop and start would otherwise leave the tests after it
        // without a server.
        if (m_stopped) Cluster::control("start");
        std::filesystem::remove(m_journal);
    }
    // Short pauses between attempts, so that a client notices the server's return within the time
    // these tests wait.
    team::TeamClient::Options quick() const {
        team::TeamClient::Options options;
        options.timeouts.firstRetry = std::chrono::milliseconds(50);
        options.timeouts.lastRetry = std::chrono::milliseconds(200);
        options.retry = std::chrono::milliseconds(100);
        return options;
    }
    std::filesystem::path m_journal;
    // Set once the stop has worked and cleared once the start has; TearDown goes by it.
    bool m_stopped = false;
};

// Work is done in three stages: with the server, without it, and by a second client after the
// restart. The tables must then hold each thing once, with the latest upload of a list in place of
// the earlier ones.
TEST_F(FaultTest, WorkDoneWhileTheServerIsDownReachesItOnceWhenItReturns) {
    const team::TeamSettings settings{Cluster::as("alice", m_database), "s", "Алиса"};
    std::vector<std::string> reserved;
    std::vector<std::string> offline;
    {
        team::TeamClient client(settings, m_journal.string(), quick());
        auto document = std::make_unique<phonelist::PhoneDocument>();
        document->setStation(kStation);
        team::ReservedList first = client.makeReservedList(std::move(document), 5, "").get();
        ASSERT_EQ(first.status, team::ReserveStatus::Reserved);
        reserved = team::numbersOf(*first.document);
        client.sendBlacklistLines({"44-00-01", "44-00-02"}).get();
        // The list id comes from the name, so this upload and the two of a.tel made offline below
        // are versions of one list.
        client.uploadResults(teamtest::uploadOf("a.tel", {{reserved[0], 1, "до"}})).get();
        EXPECT_EQ(client.status().state, team::LinkState::Connected);

        ASSERT_TRUE(Cluster::control("stop"))
            << "cannot stop the cluster " << Cluster::clusterName();
        m_stopped = true;
        // 44-00-02 was already shared before the stop. Sending it again must not make a second
        // row.
        client.sendBlacklistLines({"44-00-02", "44-00-04", "44-00-05"}).get();
        // Only a number as the program writes it is the firm's to share.
        client.sendDoNotCallNumbers({"47-12-34", "47-00-01", "4712 34"}).get();
        client.uploadResults(teamtest::uploadOf("a.tel", {{reserved[0], 2, "первая"}})).get();
        client
            .uploadResults(
                teamtest::uploadOf("a.tel", {{reserved[0], 3, "вторая"}, {reserved[1], 99, ""}}))
            .get();
        document = std::make_unique<phonelist::PhoneDocument>();
        document->setStation(kStation);
        team::ReservedList list = client.makeReservedList(std::move(document), 10, "").get();
        // The list is made all the same, but marked as offline, with a message that its numbers
        // are not reserved.
        EXPECT_EQ(list.status, team::ReserveStatus::Offline);
        EXPECT_NE(list.message.find("не зарезервирован"), std::string::npos);
        offline = team::numbersOf(*list.document);
        EXPECT_EQ(offline.size(), 10u);
        // A row without a code: uploadOf gives it no attempt, and it must still arrive as a row of
        // results.
        client.uploadResults(teamtest::uploadOf("b.tel", {{offline[0], std::nullopt, ""}})).get();
        const team::TeamStatus status = client.status();
        EXPECT_EQ(status.state, team::LinkState::Offline);
        EXPECT_GT(status.pending, 0u);
        EXPECT_NE(status.text().find("нет связи"), std::string::npos) << status.text();
        // The calls above could leave their work in the journal. This one asks for an answer that
        // the server alone has, so it has to fail.
        EXPECT_THROW(client.teamCaseFigures().get(), team::Error);
    }
    // The program is closed while the server is away; the next run sends what waited.
    ASSERT_TRUE(Cluster::control("start"));
    // Cleared only after the start has worked, so that TearDown tries again if it has not.
    m_stopped = false;
    team::TeamClient client(settings, m_journal.string(), quick());
    std::mutex heardMutex;
    std::vector<team::TeamStatus> heard;
    client.setStatusHandler([&](const team::TeamStatus& status) {
        // The handler may be called from the client's own thread while the test reads the vector,
        // hence the lock on both sides.
        std::lock_guard lock(heardMutex);
        heard.push_back(status);
    });
    EXPECT_GT(client.status().pending, 0u);
    // Nobody asks: the client sends the journal by itself once the server answers.
    for (int i = 0; i < 200 && client.status().pending != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(client.status().pending, 0u);
    {
        std::lock_guard lock(heardMutex);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back().state, team::LinkState::Connected);
        EXPECT_EQ(heard.back().text(), "Команда: опрос s");
    }
    // A further sync with nothing pending; had an entry stayed in the journal after it was sent,
    // the counts below would show it twice.
    client.sync().get();  // nothing twice
    EXPECT_TRUE(client.noticesToShow().empty());

    team::Connection admin = Cluster::admin(m_database);
    // The order of ids is the order of arrival: what was sent online comes first, then the waiting
    // lines in the order they were given.
    EXPECT_EQ(
        admin.exec("SELECT string_agg(line, ' ' ORDER BY id) FROM quorlen.blacklist").text(0, 0),
        "44-00-01 44-00-02 44-00-04 44-00-05");
    EXPECT_EQ(admin
                  .exec("SELECT string_agg(number || ':' || added_by, ' ' ORDER BY number) FROM "
                        "quorlen.do_not_call")
                  .text(0, 0),
              "47-00-01:alice 47-12-34:alice");
    const team::Rows results = admin.exec(
        "SELECT u.list_name, r.number, coalesce(r.code::text, '-'), r.note FROM quorlen.results r "
        "JOIN quorlen.uploads u USING (survey, login, list_id) ORDER BY u.list_name, r.code");
    // Of the three uploads of a.tel the last one counts, with codes 3 and 99; codes 1 and 2 of the
    // first number are gone. b.tel adds its row without a code, shown as "-".
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results.text(0, 2) + results.text(0, 3), "3вторая");
    EXPECT_EQ(results.text(1, 1) + results.text(1, 2), reserved[1] + "99");
    EXPECT_EQ(results.text(2, 0) + results.text(2, 2), "b.tel-");
    // The ten numbers drawn without the server are registered and marked offline; the five
    // reserved earlier are not part of this count.
    EXPECT_EQ(admin
                  .exec("SELECT count(*) FROM quorlen.issued WHERE offline AND interviewer = "
                        "'Алиса'")
                  .integer(0, 0),
              10);
}

// A position moves in two steps. Joining moves it for the running client, and confirming writes it
// for the next run, so a crash between the two brings lines again and loses none.
TEST_F(FaultTest, TheBlacklistIsFetchedOnlyBeyondWhatWasJoinedAndConfirmed) {
    const team::TeamSettings settings{Cluster::as("alice", m_database), "s", ""};
    team::TeamServer bob(Cluster::as("bob", m_database));
    bob.addBlacklistLines({"44-00-01", "44-00-02", "44-00-03"});
    {
        team::TeamClient client(settings, m_journal.string(), quick());
        const team::BlacklistUpdate update = client.fetchNewBlacklistLines().get();
        EXPECT_EQ(update.lines.size(), 3u);
        // Lines not joined come again.
        EXPECT_EQ(client.fetchNewBlacklistLines().get().lines, update.lines);
        client.blacklistLinesJoined(update.next);
        EXPECT_TRUE(client.fetchNewBlacklistLines().get().lines.empty());
        bob.addBlacklistLines({"44-00-04"});
        const team::BlacklistUpdate more = client.fetchNewBlacklistLines().get();
        EXPECT_EQ(more.lines, std::vector<std::string>{"44-00-04"});
        client.blacklistLinesJoined(more.next);
    }
    {
        // Not confirmed, as the blacklist file was never saved: the next run asks again.
        team::TeamClient client(settings, m_journal.string(), quick());
        const team::BlacklistUpdate update = client.fetchNewBlacklistLines().get();
        // The three lines and the later fourth: the position joined by the first client ended with
        // it.
        EXPECT_EQ(update.lines.size(), 4u);
        client.blacklistLinesJoined(update.next);
        // From here on the position is kept in the journal, which is why the next client starts
        // beyond these four lines.
        client.confirmBlacklistLines();
    }
    team::TeamClient client(settings, m_journal.string(), quick());
    EXPECT_TRUE(client.fetchNewBlacklistLines().get().lines.empty());
    // A line whose transaction was still open at the last look is not missed.
    team::Connection slow = Cluster::admin(m_database);
    slow.exec("BEGIN");
    // This row gets its place before 44-00-06 but commits after it. A position simply taken from
    // the newest visible line would leave it behind.
    slow.exec("INSERT INTO quorlen.blacklist (line, added_by) VALUES ('44-00-05', 'slow')");
    bob.addBlacklistLines({"44-00-06"});
    const team::BlacklistUpdate before = client.fetchNewBlacklistLines().get();
    EXPECT_EQ(before.lines, std::vector<std::string>{"44-00-06"});
    client.blacklistLinesJoined(before.next);
    slow.exec("COMMIT");
    std::vector<std::string> after = client.fetchNewBlacklistLines().get().lines;
    std::sort(after.begin(), after.end());
    // 44-00-06 comes a second time. The position was held back for the open transaction, and a
    // repeated line does less harm than a lost one.
    EXPECT_EQ(after, (std::vector<std::string>{"44-00-05", "44-00-06"}));
}

// Writes a journal by hand with the refused entry in front. If the client stopped at the first
// failure, the blacklist line and the good upload behind it would never arrive.
TEST_F(FaultTest, AnEntryRefusedForGoodIsSetAsideToldOnceAndHoldsUpNothing) {
    // What an earlier run left: an upload for a survey nobody added, then work that goes.
    std::vector<std::string> numbers;
    {
        team::TeamServer alice(Cluster::as("alice", m_database));
        phonelist::PhoneDocument document;
        document.setStation(kStation);
        phonelist::RandomSource random;
        phonelist::GenerateEnvironment environment;
        environment.random = &random;
        alice.makeReservedList(document, 3, "", "s", "", "l1", environment);
        numbers = team::numbersOf(document);
        team::Journal journal(m_journal.string());
        team::JournalEntry misspelt;
        misspelt.kind = team::JournalEntry::Kind::Results;
        misspelt.survey = "Вёсна";
        misspelt.list = teamtest::listIdOf("old.tel");
        misspelt.name = "old.tel";
        misspelt.rows = {{numbers[0], 1, ""}};
        journal.add(misspelt);
        team::JournalEntry line;
        // No kind is set: an entry is a blacklist line by default.
        line.line = "44-00-07";
        journal.add(line);
        team::JournalEntry upload;
        upload.kind = team::JournalEntry::Kind::Results;
        upload.survey = "s";
        // A list holding a number twice holds two attempts of one case.
        upload.list = teamtest::listIdOf("a.tel");
        upload.name = "a.tel";
        // Taken from uploadOf for the places and attempts it fills in: slots 1, 2 and 3, a minute
        // apart. The slots keep the two rows of the same number distinct.
        upload.rows =
            teamtest::uploadOf("a.tel",
                               {{numbers[0], 1, ""}, {numbers[1], 2, ""}, {numbers[0], 3, "снова"}})
                .rows;
        journal.add(upload);
    }
    std::uint64_t notice = 0;
    {
        team::TeamClient client({Cluster::as("alice", m_database), "s", ""}, m_journal.string(),
                                quick());
        client.sync().get();
        // One refused entry does not count against the connection, and pending falls to 0 because
        // the entry set aside no longer waits.
        EXPECT_EQ(client.status().state, team::LinkState::Connected);
        EXPECT_EQ(client.status().pending, 0u);
        const std::vector<team::TeamNotice> notices = client.noticesToShow();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices.front().kind, team::TeamNotice::Kind::SetAside);
        EXPECT_NE(notices.front().text.find("old.tel"), std::string::npos) << notices.front().text;
        EXPECT_NE(notices.front().text.find("Вёсна"), std::string::npos) << notices.front().text;
        EXPECT_EQ(client.status().notices, 1u);
        // The id is kept to acknowledge the notice from a later client, so it has to stay the same
        // across a restart.
        notice = notices.front().id;
    }
    // The entry is not thrown away: its content goes to a file beside the journal, where the
    // list's name and survey can still be found.
    std::ifstream refused(m_journal.string() + ".refused");
    const std::string kept{std::istreambuf_iterator<char>(refused), {}};
    EXPECT_NE(kept.find("old.tel"), std::string::npos) << kept;
    EXPECT_NE(kept.find("Вёсна"), std::string::npos) << kept;
    team::Connection admin = Cluster::admin(m_database);
    EXPECT_EQ(admin
                  .exec("SELECT string_agg(number || ':' || code, ' ' ORDER BY slot) FROM "
                        "quorlen.results")
                  .text(0, 0),
              numbers[0] + ":1 " + numbers[1] + ":2 " + numbers[0] + ":3");
    const team::TeamCaseFigures figures =
        team::TeamServer(Cluster::as("alice", m_database)).caseFigures("s");
    // Three rows over two numbers: the number listed twice is one case with two attempts.
    EXPECT_EQ(figures.cases, 2);
    EXPECT_EQ(figures.attempts, 3);
    // Each case counts once. The number with codes 1 and 3 is counted under 1, although 3 belongs
    // to the later attempt.
    EXPECT_EQ(figures.finalCodes, (std::vector<team::FinalCodeCount>{{1, "I", 1}, {2, "R", 1}}));
    EXPECT_EQ(
        admin.exec("SELECT count(*) FROM quorlen.blacklist WHERE line = '44-00-07'").integer(0, 0),
        1);
    // Told until seen, across a restart; then gone.
    team::TeamClient client({Cluster::as("alice", m_database), "s", ""}, m_journal.string(),
                            quick());
    // The client before showed the notice but did not acknowledge it, so it must still be there.
    ASSERT_EQ(client.noticesToShow().size(), 1u);
    client.acknowledge(notice);
    EXPECT_TRUE(client.noticesToShow().empty());
}

TEST_F(FaultTest, AListDrawnOfflineThatMetOthersNumbersSaysWhichOnes) {
    // Nothing is expected to listen on port 1, so this client fails at once to connect while the
    // cluster goes on running for the others.
    const std::string offlineServer = "host=127.0.0.1 port=1 dbname=x user=alice";
    std::vector<std::string> numbers;
    std::string listId;
    {
        team::TeamClient away({offlineServer, "s", ""}, m_journal.string(), quick());
        auto document = std::make_unique<phonelist::PhoneDocument>();
        document->setStation(kStation);
        const team::ReservedList list = away.makeReservedList(std::move(document), 20, "").get();
        ASSERT_EQ(list.status, team::ReserveStatus::Offline);
        numbers = team::numbersOf(*list.document);
        // The id given to the offline list is the one under which it is later registered and named
        // in the notice.
        listId = list.listId;
    }
    // Meanwhile Bob was given three of them.
    const std::vector<std::string> bobs(numbers.begin() + 4, numbers.begin() + 7);
    team::TeamServer bob(Cluster::as("bob", m_database));
    // An empty answer means that nobody held these three before Bob, so the overlap found later is
    // wholly Alice's list meeting his.
    EXPECT_TRUE(bob.registerOffline("s", kStation, "", "bobs", bobs).empty());

    team::TeamClient client({Cluster::as("alice", m_database), "s", ""}, m_journal.string(),
                            quick());
    client.sync().get();
    const std::vector<team::TeamNotice> notices = client.noticesToShow();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().kind, team::TeamNotice::Kind::Overlap);
    EXPECT_EQ(notices.front().list, listId);
    std::vector<std::string> expected = bobs;
    // The notice lists its numbers in sorted order, whereas the list has them in the order drawn.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(notices.front().numbers, expected);
    EXPECT_EQ(client.status().state, team::LinkState::Connected);
    // 20 drawn less the 3 that Bob holds: the others are registered even though the list overlaps.
    EXPECT_EQ(team::TeamServer(Cluster::as("boss", m_database))
                  .connection()
                  .exec("SELECT count(*) FROM quorlen.issued WHERE list_id = $1", {listId})
                  .integer(0, 0),
              17);
}

TEST_F(FaultTest, AReservedListGivenUpIsReleased) {
    team::TeamClient client({Cluster::as("alice", m_database), "s", ""}, m_journal.string(),
                            quick());
    team::Connection admin = Cluster::admin(m_database);
    // How many numbers the register still holds under a list id; 0 once the list is released.
    auto held = [&](const std::string& listId) {
        return admin.exec("SELECT count(*) FROM quorlen.issued WHERE list_id = $1", {listId})
            .integer(0, 0);
    };
    // The caller keeps the Cancellation it passes in, since cancelList finds the list to give up
    // by that same object.
    auto ask = [&](const team::Cancellation& cancellation) {
        auto document = std::make_unique<phonelist::PhoneDocument>();
        document->setStation(kStation);
        return client.makeReservedList(std::move(document), 30, "", {}, cancellation);
    };
    // Given up while it is being made: never made, or made and released.
    team::Cancellation pending;
    auto first = ask(pending);
    client.cancelList(pending);
    // A race with two right endings. If the list was made first, get() returns it and the sync
    // lets the release go through; if the cancel came first, get() throws Cancelled.
    try {
        const team::ReservedList list = first.get();
        client.sync().get();
        EXPECT_EQ(held(list.listId), 0);
    } catch (const team::Error& e) {
        EXPECT_EQ(e.problem(), team::Problem::Cancelled) << e.what();
    }
    // Given up once made, as when the window stopped waiting just as it came.
    team::Cancellation late;
    const team::ReservedList list = ask(late).get();
    // Confirms that the numbers were truly held, or the 0 after the cancel would prove nothing.
    EXPECT_EQ(held(list.listId), 30);
    client.cancelList(late);
    client.sync().get();
    EXPECT_EQ(held(list.listId), 0);
    // The reservation has to be closed along with its numbers, or the list would go on counting as
    // open.
    EXPECT_EQ(admin
                  .exec("SELECT count(*) FROM quorlen.reservation WHERE list_id = $1 AND "
                        "closed_at IS NULL",
                        {list.listId})
                  .integer(0, 0),
              0);
    // Counts the whole register, which also covers the first list when it ended in an error and
    // its id was never learned.
    EXPECT_EQ(admin.exec("SELECT count(*) FROM quorlen.issued").integer(0, 0), 0);
}

TEST_F(FaultTest, AListGivenUpJustBeforeTheClientGoesIsReleasedByTheNext) {
    const team::TeamSettings settings{Cluster::as("alice", m_database), "s", ""};
    team::Connection admin = Cluster::admin(m_database);
    std::string listId;
    {
        // Held by a pointer so that the client can be destroyed at a chosen moment, directly after
        // the cancel.
        auto client = std::make_unique<team::TeamClient>(settings, m_journal.string(), quick());
        auto document = std::make_unique<phonelist::PhoneDocument>();
        document->setStation(kStation);
        team::Cancellation cancellation;
        listId =
            client->makeReservedList(std::move(document), 30, "", {}, cancellation).get().listId;
        // New settings, or the exit, right after the cancel: the client goes before its
        // worker gets to the release.
        client->cancelList(cancellation);
        client.reset();
    }
    team::TeamClient next(settings, m_journal.string(), quick());
    // The wish to release has to be in the journal before the first client goes, as that file is
    // all the two clients share.
    next.sync().get();
    EXPECT_EQ(admin.exec("SELECT count(*) FROM quorlen.issued WHERE list_id = $1", {listId})
                  .integer(0, 0),
              0);
    // A release that was carried out leaves the journal, so a third run would not send it again.
    EXPECT_TRUE(team::Journal(m_journal.string()).entries().empty());
}

// The same two steps as for the blacklist, with a position of its own: joined for this run,
// confirmed for the next.
TEST_F(FaultTest, TheDoNotCallListIsFetchedOnlyBeyondWhatWasJoinedAndConfirmed) {
    const team::TeamSettings settings{Cluster::as("alice", m_database), "s", ""};
    team::TeamServer bob(Cluster::as("bob", m_database));
    bob.addDoNotCallNumbers({"44-00-01", "44-00-02"});
    {
        team::TeamClient client(settings, m_journal.string(), quick());
        const team::DoNotCallUpdate update = client.fetchDoNotCallChanges().get();
        EXPECT_EQ(update.added.size(), 2u);
        // Not joined: they come again.
        EXPECT_EQ(client.fetchDoNotCallChanges().get().added.size(), 2u);
        client.doNotCallChangesJoined(update.next);
        EXPECT_TRUE(client.fetchDoNotCallChanges().get().added.empty());
    }
    {
        // Joined but never confirmed, as the file was not written: the next run asks again.
        team::TeamClient client(settings, m_journal.string(), quick());
        const team::DoNotCallUpdate update = client.fetchDoNotCallChanges().get();
        // Both numbers again, as the first client joined them and ended without confirming.
        EXPECT_EQ(update.added.size(), 2u);
        client.doNotCallChangesJoined(update.next);
        client.confirmDoNotCallChanges();
    }
    team::TeamClient client(settings, m_journal.string(), quick());
    EXPECT_TRUE(client.fetchDoNotCallChanges().get().added.empty());
    // Reads the journal itself to show that the confirmed position was written to the file and not
    // merely remembered.
    EXPECT_GT(team::Journal(m_journal.string()).doNotCallPosition(), 0);
}

TEST_F(FaultTest, AListDrawnOfflineIsToldWhichOfItsNumbersAreNotToBeCalled) {
    const std::string offlineServer = "host=127.0.0.1 port=1 dbname=x user=alice";
    std::vector<std::string> numbers;
    std::string listId;
    {
        team::TeamClient away({offlineServer, "s", ""}, m_journal.string(), quick());
        auto document = std::make_unique<phonelist::PhoneDocument>();
        document->setStation(kStation);
        const team::ReservedList list = away.makeReservedList(std::move(document), 20, "").get();
        ASSERT_EQ(list.status, team::ReserveStatus::Offline);
        numbers = team::numbersOf(*list.document);
        listId = list.listId;
    }
    // Meanwhile Bob was asked never to call two of them again.
    std::vector<std::string> never{numbers[3], numbers[11]};
    std::sort(never.begin(), never.end());
    // Added after the list was drawn, so the client could not have avoided them; they can come to
    // light only when the list is registered.
    team::TeamServer(Cluster::as("bob", m_database)).addDoNotCallNumbers(never);

    team::TeamClient client({Cluster::as("alice", m_database), "s", ""}, m_journal.string(),
                            quick());
    client.sync().get();
    const std::vector<team::TeamNotice> notices = client.noticesToShow();
    ASSERT_EQ(notices.size(), 1u);
    // A kind apart from Overlap: nobody else holds these numbers, they must not be called by
    // anyone.
    EXPECT_EQ(notices.front().kind, team::TeamNotice::Kind::NeverCall);
    EXPECT_EQ(notices.front().list, listId);
    EXPECT_EQ(notices.front().numbers, never);
    EXPECT_NE(notices.front().text.find(never.front()), std::string::npos);
    // Kept across restarts until seen, as every notice is.
    EXPECT_EQ(team::Journal(m_journal.string()).notices(), notices);
}

// Follows three numbers from Alice's hold, through a release that has to wait, to Bob's hold, and
// then checks that a late release from Alice cannot undo his.
TEST_F(FaultTest, ReCallsGivenUpWithoutTheServerAreFreedOnceItIsBack) {
    const std::vector<std::string> mine{"44-01-01", "44-01-02", "44-01-03"};
    team::TeamServer bob(Cluster::as("bob", m_database));
    {
        team::TeamClient client({Cluster::as("alice", m_database), "s", ""}, m_journal.string(),
                                quick());
        ASSERT_EQ(client.holdRecalls(mine, 60).get(), mine);
    }
    // Alice's client is gone, yet her hold stands on the server: Bob is given none of the three.
    ASSERT_TRUE(bob.holdRecalls("s", mine, 60).empty());
    {
        // The list is closed while the server is away: the release waits in the journal.
        team::TeamClient away({"host=127.0.0.1 port=1 dbname=x user=alice", "s", ""},
                              m_journal.string(), quick());
        // Given out of order and with one number twice. The journal entry checked below holds each
        // once and sorted, equal to mine.
        away.releaseRecalls({mine[2], mine[0], mine[1], mine[0]}).get();
        EXPECT_EQ(away.status().pending, 1u);
    }
    const team::Journal waiting(m_journal.string());
    ASSERT_EQ(waiting.entries().size(), 1u);
    EXPECT_EQ(waiting.entries().front().kind, team::JournalEntry::Kind::RecallRelease);
    EXPECT_EQ(waiting.entries().front().numbers, mine);
    // The release still sits in Alice's journal, so for the server nothing has changed yet.
    EXPECT_TRUE(bob.holdRecalls("s", mine, 60).empty());

    team::TeamClient client({Cluster::as("alice", m_database), "s", ""}, m_journal.string(),
                            quick());
    client.sync().get();
    EXPECT_TRUE(team::Journal(m_journal.string()).entries().empty());
    // With the waiting release sent, Bob gets all three, and from here on the hold is his.
    EXPECT_EQ(bob.holdRecalls("s", mine, 60), mine);
    // Giving up what another holds now frees nothing of theirs.
    client.releaseRecalls(mine).get();
    // An empty answer means that Bob still holds them, so Alice's release touched none of his
    // numbers.
    EXPECT_TRUE(client.holdRecalls(mine, 60).get().empty());
}

TEST_F(FaultTest, TheSurveysOwnRulesComeWithEachConnection) {
    team::Connection boss(Cluster::as("boss", m_database));
    // The two texts are the rules for recalls and for codes. nullopt leaves a section alone, while
    // an empty string takes it off.
    team::setSurveyRules(boss, "s", std::string("Delay3=30\nMaxAttempts=4\n"), std::nullopt);
    {
        team::TeamClient client({Cluster::as("alice", m_database), "s", ""}, m_journal.string(),
                                quick());
        client.sync().get();
        // The client did not ask for the rules; they come with the connection the sync makes and
        // are read from the status.
        ASSERT_TRUE(client.status().rules);
        EXPECT_EQ(client.status().rules->recall, "Delay3=30\nMaxAttempts=4\n");
        EXPECT_FALSE(client.status().rules->codes);
    }
    // A section set alone leaves the other as it was; one set empty is taken off.
    team::setSurveyRules(boss, "s", std::nullopt, std::string("7=Автоответчик;NC\n"));
    team::TeamServer alice(Cluster::as("alice", m_database));
    EXPECT_EQ(alice.surveyRules("s"),
              (team::SurveyRules{"Delay3=30\nMaxAttempts=4\n", "7=Автоответчик;NC\n"}));
    team::setSurveyRules(boss, "s", std::string(), std::nullopt);
    // The empty string removed the recall rules, which read back as nullopt and not as an empty
    // text; the codes stayed.
    EXPECT_EQ(alice.surveyRules("s"), (team::SurveyRules{std::nullopt, "7=Автоответчик;NC\n"}));
    const std::optional<team::SurveyRulesInfo> info = team::surveyRulesOf(boss, "s");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->setBy, "boss");
    // Another survey has none; one nobody added is refused.
    EXPECT_FALSE(alice.surveyRules("uniform"));
    team::TeamClient other({Cluster::as("alice", m_database), "uniform", ""}, m_journal.string(),
                           quick());
    other.sync().get();
    EXPECT_FALSE(other.status().rules);
    try {
        team::setSurveyRules(boss, "nobody's", std::string("MaxAttempts=4"), std::nullopt);
        ADD_FAILURE() << "rules set for a survey nobody added";
    } catch (const team::Error& e) {
        EXPECT_EQ(e.problem(), team::Problem::UnknownSurvey) << e.what();
    }
    // A text of 70000 characters goes beyond what is accepted and is refused even for the
    // supervisor.
    EXPECT_THROW(team::setSurveyRules(boss, "s", std::string(70000, 'x'), std::nullopt),
                 team::Error);
}

TEST_F(FaultTest, WithoutUsableSettingsNothingIsAttempted) {
    team::TeamClient client(team::TeamSettings{}, m_journal.string(), quick());
    // Empty settings mean that teamwork is off, a state apart from Refused, and a request then
    // fails instead of being kept for later.
    EXPECT_EQ(client.status().state, team::LinkState::NotUsed);
    EXPECT_EQ(client.status().text(), "Командная работа: выключена");
    EXPECT_THROW(client.sync().get(), team::Error);
    // With teamwork off the client must not leave a journal file behind.
    EXPECT_FALSE(std::filesystem::exists(m_journal));

    team::TeamClient withPassword({"dbname=x password=secret", "s", "i"}, m_journal.string(),
                                  quick());
    // Refused from the settings alone, before a call is made: a password has no place in them.
    EXPECT_EQ(withPassword.status().state, team::LinkState::Refused);
    try {
        // Without a connection an upload would normally wait in the journal. Here it must fail
        // outright, and the file must not appear.
        withPassword.uploadResults(teamtest::uploadOf("a.tel", {})).get();
        ADD_FAILURE() << "worked with a password in the settings";
    } catch (const team::Error& e) {
        EXPECT_EQ(e.problem(), team::Problem::PasswordInSettings);
    }
    EXPECT_FALSE(std::filesystem::exists(m_journal));
}

}  // namespace
