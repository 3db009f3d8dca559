// Several machines at once, a killed one, and a server that goes away: what the team shares
// stays whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "ServerFixture.h"
#include "phonelist/Generator.h"
#include "phonelist/PhoneDocument.h"
#include "phonelist/PhoneNumber.h"
#include "phonelist/RandomSource.h"
#include "team/Error.h"
#include "team/TeamClient.h"
#include "team/TeamServer.h"

namespace {

using teamtest::Cluster;

constexpr std::int32_t kStation = 44;

class SharingTest : public teamtest::ServerTest {
protected:
    void SetUp() override {
        teamtest::ServerTest::SetUp();
        if (IsSkipped()) return;
        team::TeamServer(Cluster::as("boss", m_database)).open();
    }
};

TEST_F(SharingTest, ListsMadeAtOnceNeverShareANumber) {
    constexpr int kClients = 8;
    constexpr int kRounds = 5;
    constexpr int kCount = 100;
    for (phonelist::Sampling sampling :
         {phonelist::Sampling::Uniform, phonelist::Sampling::Classic}) {
        const std::string survey = sampling == phonelist::Sampling::Uniform ? "uniform" : "classic";
        std::vector<std::vector<std::string>> drawn(kClients);
        std::vector<std::string> failures(kClients);
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([&, c] {
                try {
                    team::TeamServer server(Cluster::as(c % 2 ? "alice" : "bob", m_database));
                    // Seeded from the same clock, the clients often draw the same numbers.
                    phonelist::RandomSource random;
                    for (int round = 0; round < kRounds; ++round) {
                        phonelist::PhoneDocument document;
                        document.setStation(kStation);
                        phonelist::GenerateEnvironment environment;
                        environment.random = &random;
                        environment.sampling = sampling;
                        const phonelist::GenerateResult result = server.makeReservedList(
                            document, kCount, "", survey, "client " + std::to_string(c),
                            std::to_string(c) + "/" + std::to_string(round), environment);
                        if (!result.complete()) {
                            failures[c] = result.message();
                            return;
                        }
                        const std::vector<std::string> numbers = team::numbersOf(document);
                        drawn[c].insert(drawn[c].end(), numbers.begin(), numbers.end());
                    }
                } catch (const std::exception& e) {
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
        EXPECT_EQ(total, std::size_t{kClients * kRounds * kCount}) << survey;
        EXPECT_EQ(all.size(), total) << survey << ": a number was issued twice";
        team::TeamServer check(Cluster::as("boss", m_database));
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
        if (n % 66 == 7 && free.size() < 150) {
            free.insert(number);
        } else {
            lines.push_back(number);
        }
    }
    team::TeamServer(Cluster::as("alice", m_database)).addBlacklistLines(lines);
    for (int machine = 0; machine < 3; ++machine) {
        team::TeamServer server(Cluster::as("bob", m_database));
        const team::BlacklistUpdate update = server.blacklistSince(0);
        ASSERT_EQ(update.lines.size(), lines.size());
        EXPECT_TRUE(server.blacklistSince(update.lastId).lines.empty());
        std::string text;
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

TEST_F(SharingTest, AMachineKilledInTheMiddleOfAReservationLeavesNoHalfList) {
    team::Connection admin = Cluster::admin(m_database);
    // All numbers but 44-00-00 .. 44-00-99 are taken; another transaction holds 44-00-50
    // uncommitted, so the victim, who needs all 100, waits for it in mid-reservation.
    admin.exec(
        "INSERT INTO issued (survey, station, number, interviewer, list_id) "
        "SELECT 's', 44, format('44-%s-%s', lpad(a::text, 2, '0'), lpad(b::text, 2, '0')), "
        "'earlier', 'earlier' FROM generate_series(1, 99) a, generate_series(0, 99) b");
    team::Connection holder(Cluster::as("alice", m_database));
    holder.exec("BEGIN");
    holder.exec(
        "INSERT INTO issued (survey, station, number, interviewer, list_id) VALUES "
        "('s', 44, '44-00-50', 'holder', 'holder')");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            team::TeamServer server(Cluster::as("bob", m_database) + " application_name=victim");
            phonelist::PhoneDocument document;
            document.setStation(kStation);
            phonelist::RandomSource random;
            phonelist::GenerateEnvironment environment;
            environment.random = &random;
            environment.sampling = phonelist::Sampling::Uniform;
            server.makeReservedList(document, 100, "", "s", "victim", "victim", environment);
        } catch (...) {
        }
        _exit(0);
    }
    bool waiting = false;
    for (int i = 0; i < 200 && !waiting; ++i) {
        waiting = admin
                      .exec(
                          "SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                          "'victim' AND wait_event_type = 'Lock'")
                      .integer(0, 0) == 1;
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(waiting) << "the victim never waited for the held number";
    holder.exec("ROLLBACK");
    // The victim's server process learns of the dead client once the lock is free.
    for (int i = 0; i < 200; ++i) {
        if (admin.exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'victim'")
                .integer(0, 0) == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Its list is entered whole, the statement having run to its end, or not at all.
    const std::int64_t entered =
        admin.exec("SELECT count(*) FROM issued WHERE interviewer = 'victim'").integer(0, 0);
    EXPECT_TRUE(entered == 0 || entered == 100) << entered;
    EXPECT_EQ(admin.exec("SELECT count(*) FROM issued").integer(0, 0), 9900 + entered);
}

class FaultTest : public SharingTest {
protected:
    void SetUp() override {
        SharingTest::SetUp();
        if (IsSkipped()) return;
        m_journal = std::filesystem::temp_directory_path() /
                    ("quorlen-team-" + std::to_string(getpid()) + ".journal");
        std::filesystem::remove(m_journal);
    }
    void TearDown() override {
        if (m_stopped) Cluster::control("start");
        std::filesystem::remove(m_journal);
    }
    team::TeamClient::Options quick() const {
        team::TeamClient::Options options;
        options.timeouts.firstRetry = std::chrono::milliseconds(50);
        options.timeouts.lastRetry = std::chrono::milliseconds(200);
        options.retry = std::chrono::milliseconds(100);
        return options;
    }
    std::filesystem::path m_journal;
    bool m_stopped = false;
};

TEST_F(FaultTest, WorkDoneWhileTheServerIsDownReachesItOnceWhenItReturns) {
    const team::TeamSettings settings{Cluster::as("alice", m_database), "s", "Алиса"};
    {
        team::TeamClient client(settings, m_journal.string(), quick());
        client.sendBlacklistLines({"44-00-01", "44-00-02"}).get();
        client.uploadResults("a.tel", {{"44-00-03", 1, "до"}}).get();
        EXPECT_EQ(client.status().state, team::LinkState::Connected);

        ASSERT_TRUE(Cluster::control("stop"))
            << "cannot stop the cluster " << Cluster::clusterName();
        m_stopped = true;
        client.sendBlacklistLines({"44-00-02", "44-00-04", "44-00-05"}).get();
        client.uploadResults("a.tel", {{"44-00-03", 2, "первая"}}).get();
        client.uploadResults("a.tel", {{"44-00-03", 3, "вторая"}, {"44-00-06", 99, ""}}).get();
        client.uploadResults("b.tel", {{"44-00-07", std::nullopt, ""}}).get();
        auto document = std::make_unique<phonelist::PhoneDocument>();
        document->setStation(kStation);
        team::ReservedList list = client.makeReservedList(std::move(document), 10, "").get();
        EXPECT_EQ(list.status, team::ReserveStatus::Offline);
        EXPECT_NE(list.message.find("не зарезервирован"), std::string::npos);
        EXPECT_EQ(team::numbersOf(*list.document).size(), 10u);
        const team::TeamStatus status = client.status();
        EXPECT_EQ(status.state, team::LinkState::Offline);
        EXPECT_GT(status.pending, 0u);
        EXPECT_NE(status.text().find("нет связи"), std::string::npos) << status.text();
        EXPECT_THROW(client.teamSummary().get(), team::Error);
    }
    // The program is closed while the server is away; the next run sends what waited.
    ASSERT_TRUE(Cluster::control("start"));
    m_stopped = false;
    team::TeamClient client(settings, m_journal.string(), quick());
    std::mutex heardMutex;
    std::vector<team::TeamStatus> heard;
    client.setStatusHandler([&](const team::TeamStatus& status) {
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
    EXPECT_EQ(client.status().state, team::LinkState::Connected);
    client.sync().get();  // nothing twice

    team::Connection admin = Cluster::admin(m_database);
    EXPECT_EQ(admin.exec("SELECT string_agg(line, ' ' ORDER BY id) FROM blacklist").text(0, 0),
              "44-00-01 44-00-02 44-00-04 44-00-05");
    const team::Rows results = admin.exec(
        "SELECT list_name, number, coalesce(code::text, '-'), note FROM results "
        "ORDER BY list_name, number");
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results.text(0, 2) + results.text(0, 3), "3вторая");
    EXPECT_EQ(results.text(1, 1) + results.text(1, 2), "44-00-0699");
    EXPECT_EQ(results.text(2, 0), "b.tel");
    EXPECT_EQ(admin.exec("SELECT count(*) FROM issued WHERE offline AND interviewer = 'Алиса'")
                  .integer(0, 0),
              10);
    // Fetched lines come again until the blacklist holding them is saved.
    const team::BlacklistUpdate update = client.fetchNewBlacklistLines().get();
    EXPECT_EQ(update.lines.size(), 4u);
    EXPECT_EQ(client.fetchNewBlacklistLines().get().lines, update.lines);
    client.confirmBlacklistLines(update.lastId).get();
    EXPECT_TRUE(client.fetchNewBlacklistLines().get().lines.empty());
    EXPECT_TRUE(team::Journal(m_journal.string()).entries().empty());
}

TEST_F(FaultTest, WithoutUsableSettingsNothingIsAttempted) {
    team::TeamClient client(team::TeamSettings{}, m_journal.string(), quick());
    EXPECT_EQ(client.status().state, team::LinkState::NotUsed);
    EXPECT_EQ(client.status().text(), "Командная работа: выключена");
    EXPECT_THROW(client.sync().get(), team::Error);
    EXPECT_FALSE(std::filesystem::exists(m_journal));

    team::TeamClient withPassword({"dbname=x password=secret", "s", "i"}, m_journal.string(),
                                  quick());
    EXPECT_EQ(withPassword.status().state, team::LinkState::Refused);
    try {
        withPassword.uploadResults("a.tel", {}).get();
        ADD_FAILURE() << "worked with a password in the settings";
    } catch (const team::Error& e) {
        EXPECT_EQ(e.problem(), team::Problem::PasswordInSettings);
    }
}

}  // namespace
