// What the team library decides without a server: the connection string and the journal.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "io/Crc32.h"
#include "team/Connection.h"
#include "team/Error.h"
#include "team/Journal.h"
#include "team/TeamClient.h"

namespace {

struct StringCase {
    const char* connection;
    std::optional<team::Problem> refusal;
};

class ConnectionStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(ConnectionStringTest, PasswordsAreRefusedAndMistakesNamed) {
    const StringCase& c = GetParam();
    try {
        team::checkConnectionString(c.connection);
        EXPECT_FALSE(c.refusal) << c.connection;
    } catch (const team::Error& e) {
        ASSERT_TRUE(c.refusal) << c.connection << ": " << e.what();
        EXPECT_EQ(e.problem(), *c.refusal) << c.connection;
        if (e.problem() == team::Problem::PasswordInSettings) {
            EXPECT_NE(std::string(e.what()).find("~/.pgpass"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strings, ConnectionStringTest,
    ::testing::Values(
        StringCase{"host=db.example.org dbname=survey user=ivan", {}},
        StringCase{"postgresql://ivan@db.example.org:5433/survey", {}}, StringCase{"", {}},
        StringCase{"host=db password=secret", team::Problem::PasswordInSettings},
        StringCase{"host=db password='with space'", team::Problem::PasswordInSettings},
        StringCase{"postgresql://ivan:secret@db/survey", team::Problem::PasswordInSettings},
        StringCase{"postgresql://db/survey?password=secret", team::Problem::PasswordInSettings},
        // "password" inside another value is no password
        StringCase{"host=db application_name=password=x", {}},
        StringCase{"host=db dbname='password=x'", {}},
        StringCase{"host=db nonsense=1", team::Problem::BadSettings},
        StringCase{"host=db dbname='unterminated", team::Problem::BadSettings}));

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("quorlen-journal-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        m_path = (m_dir / "Quorlen.team-journal").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
    std::string m_path;
};

TEST_F(JournalTest, EveryEntryReadsBackAsWritten) {
    const std::string awkward = "'; DROP TABLE results; -- \\s \\ a  b\r\nc\t";
    std::vector<team::JournalEntry> written;
    {
        team::Journal journal(m_path);
        team::JournalEntry line;
        line.line = awkward;
        team::JournalEntry empty;
        team::JournalEntry reservation;
        reservation.kind = team::JournalEntry::Kind::Reservation;
        reservation.survey = "Опрос 2026";
        reservation.interviewer = "";
        reservation.list = "0f3a";
        reservation.station = 44;
        reservation.numbers = {"44-00-01", "44-99-98"};
        team::JournalEntry results;
        results.kind = team::JournalEntry::Kind::Results;
        results.survey = "s";
        results.interviewer = "Иванова";
        results.list = awkward;
        results.station = 0;
        results.rows = {{"44-00-01", 99, awkward}, {"44-00-02", std::nullopt, ""}, {"", -5, " "}};
        for (team::JournalEntry e : {line, empty, reservation, results}) {
            e.sequence = journal.add(e);
            written.push_back(e);
        }
        journal.setBlacklistId(123456789012);
    }
    const team::Journal reread(m_path);
    EXPECT_EQ(reread.entries(), written);
    EXPECT_EQ(reread.blacklistId(), 123456789012);

    // Sequences go on from where they were, also past removed entries.
    team::Journal more(m_path);
    more.remove(written.back().sequence);
    EXPECT_GT(more.add(team::JournalEntry{}), written.back().sequence);
}

TEST_F(JournalTest, ANewUploadOfAListReplacesTheWaitingOne) {
    team::Journal journal(m_path);
    team::JournalEntry upload;
    upload.kind = team::JournalEntry::Kind::Results;
    upload.survey = "s";
    upload.interviewer = "i";
    upload.list = "a.tel";
    upload.rows = {{"44-00-01", 1, ""}};
    journal.add(upload);
    team::JournalEntry other = upload;
    other.list = "b.tel";
    journal.add(other);
    upload.rows = {{"44-00-01", 2, ""}};
    journal.add(upload);
    ASSERT_EQ(journal.entries().size(), 2u);
    EXPECT_EQ(journal.entries()[0].list, "b.tel");
    EXPECT_EQ(journal.entries()[1].rows, upload.rows);
}

TEST_F(JournalTest, ADamagedJournalIsReportedNotRead) {
    {
        team::Journal journal(m_path);
        team::JournalEntry line;
        line.line = "44-12-34";
        journal.add(line);
    }
    std::string text;
    {
        std::ifstream in(m_path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t at = text.find("44-12-34");
    ASSERT_NE(at, std::string::npos);
    for (const std::string& damaged : {text.substr(0, at) + "44-12-35" + text.substr(at + 8),
                                       text.substr(0, text.size() / 2), std::string("garbage\n")}) {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << damaged;
        try {
            team::Journal journal(m_path);
            ADD_FAILURE() << "read a damaged journal: " << damaged;
        } catch (const team::Error& e) {
            EXPECT_EQ(e.problem(), team::Problem::Journal);
            EXPECT_NE(std::string(e.what()).find(m_path), std::string::npos);
        }
    }
}

// A journal edited by hand or written by a faulty copy, with a checksum that fits.
std::string sealed(const std::string& body) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", io::crc32(body));
    return body + "crc32 " + crc + "\n";
}

TEST_F(JournalTest, EntryNumbersStayOneEachAndNewOnesComeAfterThem) {
    std::filesystem::create_directories(m_dir);
    // Two entries with one number would leave the journal together when one is sent.
    std::ofstream(m_path, std::ios::binary | std::ios::trunc)
        << sealed("quorlen-team-journal 1\nline 1 44-12-34\nline 1 44-12-35\n");
    EXPECT_THROW(team::Journal journal(m_path), team::Error);

    // A "next" below an entry's number must not hand that number out again.
    std::ofstream(m_path, std::ios::binary | std::ios::trunc)
        << sealed("quorlen-team-journal 1\nline 6 44-12-34\nnext 4\n");
    team::Journal journal(m_path);
    team::JournalEntry line;
    line.line = "44-12-35";
    EXPECT_EQ(journal.add(line), 7u);
}

TEST_F(JournalTest, TheClientSetsADamagedJournalAsideAndSaysSo) {
    std::filesystem::create_directories(m_dir);
    std::ofstream(m_path, std::ios::binary) << "not a journal\n";
    team::TeamClient client({"host=127.0.0.1 port=1 dbname=x", "s", "i"}, m_path);
    const team::TeamStatus status = client.status();
    EXPECT_EQ(status.state, team::LinkState::Refused);
    EXPECT_NE(status.message.find(m_path), std::string::npos) << status.message;
    std::ifstream aside(m_path + ".damaged", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), "not a journal\n");
    // The work goes on in a fresh journal.
    client.sendBlacklistLines({"44-12-34"}).get();
    EXPECT_EQ(team::Journal(m_path).entries().size(), 1u);
    EXPECT_NE(client.status().notice.find(m_path), std::string::npos);
}

}  // namespace
