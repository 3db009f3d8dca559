// The client against a server that takes the connection and never answers: whoever lets the
// client go does not wait for it, and the work it was given is not lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "ScratchDir.h"
#include "ServerFixture.h"
#include "phonelist/Fields.h"
#include "phonelist/PhoneTable.h"
#include "team/Error.h"
#include "team/Journal.h"
#include "team/SavedListUpload.h"
#include "team/TeamClient.h"

namespace {

using namespace std::chrono_literals;

// Long enough that a client waiting for the call to give up would hold the test for it.
constexpr int kConnectSeconds = 60;
const char* const kUnreachable = "host=127.0.0.1 port=1 dbname=quorlen connect_timeout=1";

class HangingServerTest : public ::testing::Test {
protected:
    /// Waits until only this many workers of clients are left.
    static bool workersDownTo(int count) {
        for (int i = 0; i < 1000 && team::TeamClient::runningWorkers() > count; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return team::TeamClient::runningWorkers() <= count;
    }

    testing_support::ScratchDir m_dir{"quorlen-hanging"};
    const std::string m_journal = m_dir.file("Quorlen.team-journal");
    teamtest::SilentServer m_server;
};

TEST_F(HangingServerTest, LettingTheClientGoDoesNotWaitForTheCallInProgress) {
    const int before = team::TeamClient::runningWorkers();
    std::atomic<int> statusCalls{0};
    auto client = std::make_unique<team::TeamClient>(
        team::TeamSettings{m_server.connection(kConnectSeconds), "Весна", "Иванова"}, m_journal);
    client->setStatusHandler([&statusCalls](const team::TeamStatus&) { ++statusCalls; });
    std::future<team::BlacklistUpdate> inProgress = client->fetchNewBlacklistLines();
    ASSERT_TRUE(m_server.waitForClient(10s));
    std::future<team::TeamCaseFigures> queued = client->teamCaseFigures();

    client.reset();
    // Had the destructor waited for the worker, the call would have run out and closed its
    // connection by now.
    EXPECT_TRUE(m_server.clientsStillConnected());
    EXPECT_THROW(queued.get(), std::future_error);
    const int callsBefore = statusCalls.load();

    // The server goes: the call fails on the worker, which then ends on its own, telling
    // nobody.
    m_server.close();
    EXPECT_THROW(inProgress.get(), team::Error);
    EXPECT_TRUE(workersDownTo(before));
    EXPECT_EQ(statusCalls.load(), callsBefore);
}

TEST_F(HangingServerTest, WorkGivenBehindAHungCallIsInTheJournalForTheNextClient) {
    const int before = team::TeamClient::runningWorkers();
    phonelist::Row row;
    row[phonelist::telField(1)] = std::string("44-00-01");
    row[phonelist::markField(1)] = std::int32_t{1};
    row[phonelist::noteField(2)] = std::string("позже");
    row[phonelist::telField(2)] = std::string("44-00-02");
    phonelist::PhoneDocument document;
    document.table().load({row});
    {
        team::TeamClient client({m_server.connection(kConnectSeconds), "Весна", "Иванова"},
                                m_journal);
        (void)client.fetchNewBlacklistLines();
        ASSERT_TRUE(m_server.waitForClient(10s));
        (void)team::uploadSavedList(client, "/home/ivanova/Опросы/\xcf\xf0\xee\xe1.tel", document);
        (void)client.sendBlacklistLines({"44-12-34"});
    }

    // New settings: a client made afresh on the journal takes the work up, while the old
    // worker still waits for its server.
    team::TeamClient next({kUnreachable, "Весна", "Иванова"}, m_journal);
    EXPECT_EQ(next.status().pending, 2u);
    const std::vector<team::JournalEntry> entries = team::Journal(m_journal).entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, team::JournalEntry::Kind::Results);
    EXPECT_EQ(entries[0].list, document.listId().hex());
    EXPECT_EQ(entries[0].name, "≈Проб.tel") << "the file's name as shown";
    ASSERT_EQ(entries[0].rows.size(), 2u);
    EXPECT_EQ(entries[0].rows[1], (team::ResultRow{"44-00-02", std::nullopt, "позже", 0, 2, {}}));
    EXPECT_EQ(entries[1].line, "44-12-34");
    (void)next.sendBlacklistLines({"44-12-35"});

    // The old worker's call fails once the server goes; it must not write the journal the
    // new client keeps.
    m_server.close();
    EXPECT_TRUE(workersDownTo(before + 1));
    EXPECT_EQ(team::Journal(m_journal).entries().size(), 3u);
}

}  // namespace
