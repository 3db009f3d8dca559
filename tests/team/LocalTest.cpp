// What the team library decides without a server: the connection string, the reading of the
// server's refusals and the journal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ScratchDir.h"
#include "ServerFixture.h"
#include "io/Crc32.h"
#include "team/Connection.h"
#include "team/Error.h"
#include "team/Journal.h"
#include "team/TeamClient.h"

namespace {

// Nothing is expected to listen on port 1 of the loopback address, so a client given this string
// finds no server and its work stays in the journal, where the tests can look at it.
constexpr const char* kNobodyListening = "host=127.0.0.1 port=1 dbname=x";

// An empty refusal means the string must be accepted; otherwise it names the problem the thrown
// error must carry.
struct StringCase {
    const char* connection;
    std::optional<team::Problem> refusal;
};

class ConnectionStringTest : public ::testing::TestWithParam<StringCase> {};

// Both outcomes are checked. If no error comes, the case must expect none; if one comes, the case
// must expect it with the same problem.
TEST_P(ConnectionStringTest, PasswordsAreRefusedAndMistakesNamed) {
    const StringCase& c = GetParam();
    try {
        team::checkConnectionString(c.connection);
        EXPECT_FALSE(c.refusal) << c.connection;
    } catch (const team::Error& e) {
        // This has to be a fatal assertion: the next check dereferences the optional, which must
        // not happen when it is empty.
        ASSERT_TRUE(c.refusal) << c.connection << ": " << e.what();
        EXPECT_EQ(e.problem(), *c.refusal) << c.connection;
        // A user whose password is refused must learn from the message where it belongs instead,
        // so the text has to name the libpq password file.
        if (e.problem() == team::Problem::PasswordInSettings) {
            EXPECT_NE(std::string(e.what()).find("~/.pgpass"), std::string::npos);
        }
    }
}

// Passwords are tried in each place a connection string can hold one: as a keyword, as a quoted
// value, in the user part of a URI and in its query, and also as the key's sslpassword. The empty
// string is accepted, since it sets no option at all.
INSTANTIATE_TEST_SUITE_P(
    Strings, ConnectionStringTest,
    ::testing::Values(
        StringCase{"host=db.example.org dbname=survey user=ivan", {}},
        StringCase{"postgresql://ivan@db.example.org:5433/survey", {}}, StringCase{"", {}},
        StringCase{"host=db sslmode=verify-full sslrootcert=/etc/team/root.crt", {}},
        StringCase{"host=db password=secret", team::Problem::PasswordInSettings},
        StringCase{"host=db password='with space'", team::Problem::PasswordInSettings},
        StringCase{"postgresql://ivan:secret@db/survey", team::Problem::PasswordInSettings},
        StringCase{"postgresql://db/survey?password=secret", team::Problem::PasswordInSettings},
        StringCase{"host=db sslkey=/k.pem sslpassword=secret", team::Problem::PasswordInSettings},
        StringCase{"postgresql://db/survey?sslpassword=secret", team::Problem::PasswordInSettings},
        // "password" inside another value is no password
        StringCase{"host=db application_name=password=x", {}},
        StringCase{"host=db dbname='password=x'", {}},
        StringCase{"host=db nonsense=1", team::Problem::BadSettings},
        StringCase{"host=db dbname='unterminated", team::Problem::BadSettings}));

// Options are read alike from the keyword form and the URI form, and one that is not set reads as
// an empty string instead of raising an error.
TEST(ConnectionOptionTest, AnOptionIsReadAndSetWithTheRestKept) {
    EXPECT_EQ(team::connectionOption("host=db dbname=quorlen user=ivan", "dbname"), "quorlen");
    EXPECT_EQ(team::connectionOption("postgresql://ivan@db/quorlen", "user"), "ivan");
    EXPECT_EQ(team::connectionOption("host=db", "dbname"), "");
    // The input is a URI and the new value holds a quote, which would end a quoted value early if
    // it were written unescaped. The result is read back option by option, so the test does not
    // fix the form in which the changed string is written.
    const std::string changed =
        team::withConnectionOption("postgresql://ivan@db:5433/quorlen", "dbname", "post'gres");
    EXPECT_EQ(team::connectionOption(changed, "dbname"), "post'gres");
    EXPECT_EQ(team::connectionOption(changed, "port"), "5433");
    EXPECT_EQ(team::connectionOption(changed, "user"), "ivan");
}

struct FailureCase {
    const char* message;
    team::Problem problem;
};

// The cases with a five-character code are sorted by it: 28P01 and 28000 are both Authentication,
// and 53300, a server with no connection to spare, counts as Unreachable. Messages without a code
// are told apart by their wording, so a certificate or SSL complaint is Tls and a refused
// connection is Unreachable.
TEST(ServerRefusalTest, AConnectionFailureIsToldByTheServersCodeWhateverItsLanguage) {
    // Verbose errors as libpq writes them while connecting, from a server speaking Russian.
    const std::vector<FailureCase> cases = {
        {"connection to server at \"db\" (10.0.0.1), port 5432 failed: FATAL:  28P01: "
         "пользователь \"ivan\" не прошёл проверку подлинности (по паролю)\nLOCATION:  "
         "auth_failed, auth.c:334",
         team::Problem::Authentication},
        {"connection to server at \"db\" (10.0.0.1), port 5432 failed: FATAL:  28000: нет "
         "записи в pg_hba.conf",
         team::Problem::Authentication},
        {"connection to server at \"db\" (10.0.0.1), port 5432 failed: FATAL:  3D000: база "
         "данных \"quorlen\" не существует",
         team::Problem::NoDatabase},
        {"connection to server at \"db\" (10.0.0.1), port 5432 failed: FATAL:  42501: нет "
         "доступа к базе данных \"quorlen\"",
         team::Problem::Permission},
        {"connection to server at \"db\" (10.0.0.1), port 5432 failed: FATAL:  53300: "
         "слишком много подключений",
         team::Problem::Unreachable},
        {"connection to server at \"db\" (10.0.0.1), port 5432 failed: Connection refused\n"
         "\tIs the server running on that host and accepting TCP/IP connections?",
         team::Problem::Unreachable},
        {"server does not support SSL, but SSL was required", team::Problem::Tls},
        {"connection to server at \"db\" (10.0.0.1), port 5432 failed: server certificate for "
         "\"db\" does not match host name \"db.example.org\"",
         team::Problem::Tls},
    };
    for (const FailureCase& c : cases) {
        const team::Error e = team::connectionFailure(c.message);
        EXPECT_EQ(e.problem(), c.problem) << c.message;
        // Verbose errors add the place in the server's source, as the first case does after its
        // line break. That part must not reach the user.
        EXPECT_EQ(std::string(e.what()).find("LOCATION"), std::string::npos) << e.what();
    }
}

TEST(ServerRefusalTest, AStatementsCodeSaysWhetherToWaitOrToSetTheWorkAside) {
    // In PostgreSQL's codes 55P03 and 40P01 are a lock not obtained and a deadlock, which are
    // Conflict. 42P01 and 42883 are a missing table and function, hence NotSetUp. 57014 is a
    // cancelled statement and becomes Timeout, while 57P01, a server shutting down, is
    // Unreachable. A broken unique constraint, 23505, falls under the general Server.
    const std::vector<std::pair<const char*, team::Problem>> cases = {
        {"QR001", team::Problem::UnknownSurvey}, {"QR002", team::Problem::Server},
        {"QR003", team::Problem::Server},        {"QR004", team::Problem::Server},
        {"55P03", team::Problem::Conflict},      {"40P01", team::Problem::Conflict},
        {"23505", team::Problem::Server},        {"42P01", team::Problem::NotSetUp},
        {"42883", team::Problem::NotSetUp},      {"42501", team::Problem::Permission},
        {"57014", team::Problem::Timeout},       {"57P01", team::Problem::Unreachable},
    };
    for (const auto& [state, problem] : cases) {
        EXPECT_EQ(team::statementFailure(state, "ERROR: x", "Весна").problem(), problem) << state;
    }
    // The server's own text is empty here, so the survey's name can only have come from the third
    // argument.
    const std::string unknown = team::statementFailure("QR001", "", "Весна 2027").what();
    EXPECT_NE(unknown.find("«Весна 2027»"), std::string::npos) << unknown;
}

TEST(ShareableLineTest, OnlyOneNumberAsTheProgramWritesItIsShared) {
    // The last of these is the longest accepted: 14 digits before the first dash make 20
    // characters in all. The same line with 15 digits, 21 characters, is in the refused group
    // below.
    for (const char* line : {"44-25-34", "1-00-00", "12345678901234-99-99"}) {
        EXPECT_TRUE(team::isShareableBlacklistLine(line)) << line;
    }
    // The whole line has to match, not just a part of it: a trailing carriage return, a second
    // number or words around a valid number are each enough to refuse it.
    for (const char* line :
         {"", "44-25-3", "44-25-345", "44 25 34", "44-25-34 44-25-35", "-25-34",
          "123456789012345-99-99", "44-2a-34", "44-25-34\r", "в 44-25-34 никто не отвечает"}) {
        EXPECT_FALSE(team::isShareableBlacklistLine(line)) << line;
    }
}

class JournalTest : public ::testing::Test {
protected:
    // The directory must stay declared ahead of the path, because members are initialised in order
    // of declaration and m_path is built from m_dir.
    testing_support::ScratchDir m_dir{"quorlen-journal"};
    std::string m_path = m_dir.file("Quorlen.team-journal");

    // Binary mode keeps the bytes as they are on disk, which matters for comparing line ends and
    // CP1251 names. A file that cannot be opened reads as an empty string.
    std::string text(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The kind is left at its default, which the journal writes as a "line" record.
team::JournalEntry lineEntry(const std::string& line) {
    team::JournalEntry entry;
    entry.line = line;
    return entry;
}

// A journal edited by hand or written by a faulty copy, with a checksum that fits.
std::string sealed(const std::string& body) {
    // Eight hex digits, padded with zeros, and the terminating null. The sum covers the body with
    // its last newline but not the crc32 line itself, so each body passed in must end with a
    // newline.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", io::crc32(body));
    return body + "crc32 " + crc + "\n";
}

TEST_F(JournalTest, EveryEntryAndNoticeReadsBackAsWritten) {
    // The journal separates fields by spaces and records by line ends, so this text carries both,
    // doubled spaces and a tab. It also holds a literal backslash followed by s, which must not
    // come back as the space that the same two characters stand for in the file.
    const std::string awkward = "'; DROP TABLE results; -- \\s \\ a  b\r\nc\t";
    std::vector<team::JournalEntry> written;
    std::vector<team::TeamNotice> notices;
    {
        team::Journal journal(m_path);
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
        results.list = teamtest::listIdOf("a.tel");
        results.name = awkward;
        results.savedAt = teamtest::kMorning;
        // The rows go to the edges of what is accepted: a missing mark and a negative one, an
        // empty number, a note of one space, slot 5 and an attempt offset of 1080. Slot 6 and
        // offset 1081 are refused in a later test.
        results.rows = {
            {"44-00-01", 99, awkward, 0, 1, phonelist::Attempt{teamtest::kMorning, -180, awkward}},
            {"44-00-02", std::nullopt, "", 0, 2, std::nullopt},
            {"", -5, " ", 1999, 5, phonelist::Attempt{0, 1080, ""}},
            {"44-00-03", 2, "", 3, 1, std::nullopt}};
        // This copy needs a list of its own, because a second upload of the same list would
        // replace the first and leave one entry fewer than expected. Its missing save time must
        // come back missing, not as zero.
        team::JournalEntry unsaved = results;
        unsaved.list = teamtest::listIdOf("b.tel");
        unsaved.savedAt.reset();
        team::JournalEntry release;
        release.kind = team::JournalEntry::Kind::Release;
        release.survey = "s";
        release.list = "0f3a";
        team::JournalEntry neverCall;
        neverCall.kind = team::JournalEntry::Kind::DoNotCall;
        neverCall.line = "44-12-34";
        team::JournalEntry recalls;
        recalls.kind = team::JournalEntry::Kind::RecallRelease;
        recalls.survey = awkward;
        recalls.numbers = {"44-00-01", "245-99-98"};
        team::JournalEntry noRecalls = recalls;
        noRecalls.numbers.clear();
        // The loop takes copies so that the number given by add() can be put into the expected
        // entry; the comparison after rereading then covers the numbers too.
        for (team::JournalEntry e : {lineEntry(awkward), lineEntry(""), reservation, results,
                                     unsaved, release, neverCall, recalls, noRecalls}) {
            e.sequence = journal.add(e);
            written.push_back(e);
        }
        team::TeamNotice overlap;
        overlap.kind = team::TeamNotice::Kind::Overlap;
        overlap.list = "0f3a";
        overlap.numbers = {"44-00-01"};
        overlap.text = awkward;
        team::TeamNotice setAside;
        setAside.text = "Сервер не принял";
        team::TeamNotice notToCall = overlap;
        notToCall.kind = team::TeamNotice::Kind::NeverCall;
        notToCall.numbers = {"44-00-01", "44-00-02"};
        for (team::TeamNotice n : {overlap, setAside, notToCall}) {
            n.id = journal.addNotice(n);
            notices.push_back(n);
        }
        // These positions do not fit in 32 bits, so a narrower type anywhere on the way to the
        // file and back would show.
        journal.setBlacklistPosition({123456789012, 77});
        journal.setDoNotCallPosition(987654321098);
    }
    const team::Journal reread(m_path);
    EXPECT_EQ(reread.entries(), written);
    EXPECT_EQ(reread.notices(), notices);
    EXPECT_EQ(reread.blacklistPosition(), (team::BlacklistPosition{123456789012, 77}));
    EXPECT_EQ(reread.doNotCallPosition(), 987654321098);

    // Sequences go on from where they were, also past removed entries and notices.
    team::Journal more(m_path);
    // The newest entry and the newest notice are both removed before the next add. Entries and
    // notices draw on one counter, and its value has to be kept in the file: worked out from what
    // is left, it would hand out the removed notice's number again.
    more.remove(written.back().sequence);
    more.removeNotice(notices.back().id);
    EXPECT_GT(more.add(team::JournalEntry{}), notices.back().id);
    EXPECT_EQ(more.notices().size(), notices.size() - 1);
}

TEST_F(JournalTest, ANewUploadOfAListReplacesTheWaitingOne) {
    team::Journal journal(m_path);
    team::JournalEntry upload;
    upload.kind = team::JournalEntry::Kind::Results;
    upload.survey = "s";
    upload.interviewer = "i";
    upload.list = teamtest::listIdOf("a");
    upload.name = "a.tel";
    upload.rows = {{"44-00-01", 1, ""}};
    journal.add(upload);
    // Another list of the same name in another folder is another list.
    team::JournalEntry other = upload;
    other.list = teamtest::listIdOf("b");
    // At this point two entries wait, for lists a and b, although their names are equal: the
    // list's id decides, not the name.
    journal.add(other);
    // The list saved again, as another file and under another interviewer, is the same.
    upload.rows = {{"44-00-01", 2, ""}};
    upload.name = "копия.tel";
    upload.interviewer = "j";
    journal.add(upload);
    ASSERT_EQ(journal.entries().size(), 2u);
    // The replaced upload does not keep its place. List b, added second, is now first, and the new
    // save of list a stands at the end with its new rows and name.
    EXPECT_EQ(journal.entries()[0].list, other.list);
    EXPECT_EQ(journal.entries()[1].rows, upload.rows);
    EXPECT_EQ(journal.entries()[1].name, "копия.tel");
}

TEST_F(JournalTest, AnUploadJournaledByTheVersionBeforeIsKnownByItsNameWithItsSlotsInOrder) {
    // Seven numbers of a list in a CP1251 folder's file "Опрос.tel", waiting for the server
    // when the program was updated.
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << sealed(
        "quorlen-team-journal 2\nposition 5\nnext 3\n"
        "results 2 s Иванова \xce\xef\xf0\xee\xf1.tel 0 44-00-01 1 a 44-00-02 - \\e "
        "44-00-03 2 \\e 44-00-04 3 \\e 44-00-05 3 \\e 44-00-06 4 \\e 44-00-07 99 x\n");
    // Format 2 stores number, mark and note for each row and no slot, so the slots are counted out
    // on reading, five to a row. The second number gets row 0, slot 2; the seventh has index 6,
    // and 6 / 5 = 1 with remainder 1 gives row 1, slot 2. A dash is a missing mark and \e an empty
    // note.
    const team::Journal journal(m_path);
    ASSERT_EQ(journal.entries().size(), 1u);
    const team::JournalEntry& entry = journal.entries().front();
    EXPECT_EQ(entry.kind, team::JournalEntry::Kind::Results);
    // The older format has no list id, so it stays empty, and the name, converted from CP1251, is
    // all that identifies the upload.
    EXPECT_TRUE(entry.list.empty());
    EXPECT_EQ(entry.name, "≈Опрос.tel");
    EXPECT_FALSE(entry.savedAt);
    ASSERT_EQ(entry.rows.size(), 7u);
    EXPECT_EQ(entry.rows[1], (team::ResultRow{"44-00-02", std::nullopt, "", 0, 2, std::nullopt}));
    EXPECT_EQ(entry.rows[6], (team::ResultRow{"44-00-07", 99, "x", 1, 2, std::nullopt}));
    // A new save of that file's list does not replace it: the server tells the two apart.
    team::Journal again(m_path);
    // Apart from the id, this upload equals the old one. An empty id must not match a real one, so
    // both stay, and the old entry must also survive being rewritten in format 4.
    team::JournalEntry upload = entry;
    upload.list = teamtest::listIdOf("a");
    again.add(upload);
    EXPECT_EQ(again.entries().size(), 2u);
    EXPECT_TRUE(text(m_path).starts_with("quorlen-team-journal 4\n"));
    EXPECT_EQ(team::Journal(m_path).entries().front(), entry);
}

TEST_F(JournalTest, AnUploadsSlotsAndAttemptsOutsideWhatAListHoldsAreRefused) {
    // A row is written as row index, slot, number, mark, note and three attempt fields. The
    // strings break it one way at a time: slot 0, slot 6, row -1, offset 1081, a time too large, a
    // time without an offset, an attempt name without a time, and a row cut off before its last
    // field.
    for (const char* slots :
         {"0 0 44-00-01 1 \\e 1 0 \\e", "0 6 44-00-01 1 \\e 1 0 \\e", "-1 1 44-00-01 1 \\e 1 0 \\e",
          "0 1 44-00-01 1 \\e 1 1081 \\e", "0 1 44-00-01 1 \\e 253402300800000 0 \\e",
          "0 1 44-00-01 1 \\e 1 - \\e", "0 1 44-00-01 - \\e - - Иванова",
          "0 1 44-00-01 1 \\e 1 0"}) {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << sealed(
            std::string("quorlen-team-journal 3\nresults 1 s \\e \\e a.tel - ") + slots + "\n");
        EXPECT_THROW(team::Journal journal(m_path), team::Error) << slots;
    }
}

TEST_F(JournalTest, TwoCopiesOfTheProgramSharingTheJournalLoseNothingOfEachOther) {
    team::Journal first(m_path);
    // Both objects are open before either writes, so the second one's view is out of date once the
    // first adds. Each change has to start from the file as it is then; otherwise b would equal a
    // and the second write would drop the first entry.
    team::Journal second(m_path);
    const std::uint64_t a = first.add(lineEntry("44-00-01"));
    const std::uint64_t b = second.add(lineEntry("44-00-02"));
    first.addNotice(team::TeamNotice{});
    EXPECT_NE(a, b);
    // The entry removed here was added through the other object, and the notice added by that
    // object must still be there afterwards.
    second.remove(a);
    const team::Journal reread(m_path);
    ASSERT_EQ(reread.entries().size(), 1u);
    EXPECT_EQ(reread.entries().front().line, "44-00-02");
    EXPECT_EQ(reread.notices().size(), 1u);
}

TEST_F(JournalTest, ARefusedEntryGoesToTheRefusedFileWithItsReason) {
    team::Journal journal(m_path);
    const std::uint64_t refused = journal.add(lineEntry("44 00 01"));
    journal.add(lineEntry("44-00-02"));
    // The reason contains a line break on purpose. In the refused file it must appear escaped, as
    // must the spaces, so that the reason takes up one line and the entry the next.
    journal.setAside(refused, "не один номер\nвторая строка");
    ASSERT_EQ(journal.entries().size(), 1u);
    EXPECT_EQ(journal.entries().front().line, "44-00-02");
    const std::string kept = text(journal.refusedPath());
    EXPECT_NE(kept.find("не\\sодин\\sномер\\nвторая\\sстрока\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("line " + std::to_string(refused) + " 44\\s00\\s01\n"), std::string::npos)
        << kept;
    // A second refusal is added to the file, the first kept.
    journal.setAside(journal.entries().front().sequence, "ещё");
    // What was read after the first refusal must still be the beginning of the file, so refusals
    // are appended and nothing before them is rewritten.
    EXPECT_TRUE(text(journal.refusedPath()).starts_with(kept));
    EXPECT_TRUE(team::Journal(m_path).entries().empty());
}

TEST_F(JournalTest, ADamagedJournalIsReportedNotRead) {
    {
        team::Journal journal(m_path);
        journal.add(lineEntry("44-12-34"));
    }
    // The intact text is kept before the loop, because each round overwrites the file with one
    // damaged form of it.
    const std::string whole = text(m_path);
    const std::size_t at = whole.find("44-12-34");
    ASSERT_NE(at, std::string::npos);
    // In the first case one digit changes and the line remains a well-formed number of the same 8
    // characters, so only the checksum can give it away. The second is cut off halfway and the
    // third was never a journal.
    for (const std::string& damaged :
         {whole.substr(0, at) + "44-12-35" + whole.substr(at + 8),
          whole.substr(0, whole.size() / 2), std::string("garbage\n")}) {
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

TEST_F(JournalTest, EntryNumbersStayOneEachAndNewOnesComeAfterThem) {
    // Two entries with one number would leave the journal together when one is sent.
    std::ofstream(m_path, std::ios::binary | std::ios::trunc)
        << sealed("quorlen-team-journal 2\nline 1 44-12-34\nline 1 44-12-35\n");
    EXPECT_THROW(team::Journal journal(m_path), team::Error);

    // A "next" below an entry's number must not hand that number out again.
    std::ofstream(m_path, std::ios::binary | std::ios::trunc)
        << sealed("quorlen-team-journal 2\nline 6 44-12-34\nnext 4\n");
    // The file says 4 but already holds entry 6, so counting goes on from the higher of the two
    // and the new entry gets 7.
    team::Journal journal(m_path);
    EXPECT_EQ(journal.add(lineEntry("44-12-35")), 7u);
}

TEST_F(JournalTest, WhatOnlyTheNewestVersionWritesIsRefusedInAJournalOfBefore) {
    std::ofstream(m_path, std::ios::binary | std::ios::trunc)
        << sealed("quorlen-team-journal 3\nposition 5\nnext 3\ndnc 2 44-12-34\n");
    // Format 3 already knows do-not-call entries but not their position, which therefore reads as
    // 0.
    const team::Journal before(m_path);
    EXPECT_EQ(before.entries().size(), 1u);
    EXPECT_EQ(before.doNotCallPosition(), 0);
    // Each of these records is read in format 4 only. The checksum is correct, so the refusal
    // comes from the record and not from damage.
    for (const char* line : {"dnc-position 5", "recall-release 2 s 44-12-34",
                             "notice 2 never-call 0f3a text 44-12-34"}) {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc)
            << sealed(std::string("quorlen-team-journal 3\n") + line + "\n");
        EXPECT_THROW(team::Journal journal(m_path), team::Error) << line;
    }
    // Here the format does allow the record, and it is the negative value that must be refused.
    std::ofstream(m_path, std::ios::binary | std::ios::trunc)
        << sealed("quorlen-team-journal 4\ndnc-position -1\n");
    EXPECT_THROW(team::Journal journal(m_path), team::Error);
}

TEST_F(JournalTest, AJournalOfTheFirstVersionIsReadWithItsBlacklistLineId) {
    std::ofstream(m_path, std::ios::binary | std::ios::trunc)
        << sealed("quorlen-team-journal 1\nsince 42\nnext 3\nline 2 44-12-34\n");
    team::Journal journal(m_path);
    // Format 1 kept just the id of the last line, so 42 becomes the second part of the position
    // and the first part is 0. Adding an entry rewrites the file in format 4, and this half-known
    // position has to come through that unchanged.
    EXPECT_EQ(journal.blacklistPosition(), (team::BlacklistPosition{0, 42}));
    ASSERT_EQ(journal.entries().size(), 1u);
    journal.add(lineEntry("44-12-35"));
    const team::Journal reread(m_path);
    EXPECT_EQ(reread.blacklistPosition(), (team::BlacklistPosition{0, 42}));
    EXPECT_EQ(reread.entries().size(), 2u);
    EXPECT_TRUE(text(m_path).starts_with("quorlen-team-journal 4\n"));
}

class ClientTest : public JournalTest {
protected:
    team::TeamSettings offline() const { return {kNobodyListening, "s", "i"}; }
};

TEST_F(ClientTest, ADamagedJournalIsSetAsideAndToldUntilSeen) {
    // An output stream creates a file but not the folders above it, so the directory has to exist
    // before the damaged journal is written.
    std::filesystem::create_directories(m_dir.path());
    std::ofstream(m_path, std::ios::binary) << "not a journal\n";
    std::uint64_t id = 0;
    {
        team::TeamClient client(offline(), m_path);
        // Checked straight after construction: the constructor itself moves the unreadable file
        // aside, with its contents untouched, before any work is given to the client.
        EXPECT_EQ(text(m_path + ".damaged"), "not a journal\n");
        const std::vector<team::TeamNotice> notices = client.noticesToShow();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices.front().kind, team::TeamNotice::Kind::Journal);
        EXPECT_NE(notices.front().text.find(m_path), std::string::npos) << notices.front().text;
        EXPECT_EQ(client.status().notices, 1u);
        EXPECT_EQ(client.status().notice, notices.front().text);
        // The work goes on in a fresh journal.
        client.sendBlacklistLines({"44-12-34"}).get();
        EXPECT_EQ(team::Journal(m_path).entries().size(), 1u);
        id = notices.front().id;
    }
    // Not seen yet: it is still there at the next start; once seen, it goes.
    team::TeamClient again(offline(), m_path);
    ASSERT_EQ(again.noticesToShow().size(), 1u);
    again.acknowledge(id);
    EXPECT_TRUE(again.noticesToShow().empty());
    EXPECT_TRUE(team::Journal(m_path).notices().empty());
}

TEST_F(ClientTest, ASavesUploadIsInTheJournalWhenTheCallReturns) {
    team::TeamClient client(offline(), m_path);
    // Nothing waited for: the journal on disk holds the upload already.
    auto sent = client.uploadResults(teamtest::uploadOf("a.tel", {{"44-00-01", 1, "заметка"}}));
    const team::Journal journal(m_path);
    ASSERT_EQ(journal.entries().size(), 1u);
    EXPECT_EQ(journal.entries().front().kind, team::JournalEntry::Kind::Results);
    EXPECT_EQ(journal.entries().front().rows.front().note, "заметка");
    sent.get();
}

TEST_F(ClientTest, AnUploadSurvivesTheProgramKilledRightAfterTheSave) {
    // A fork carries over only the calling thread, so the client and its worker are made in the
    // child, after the fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        team::TeamClient client(offline(), m_path);
        client.uploadResults(teamtest::uploadOf("a.tel", {{"44-00-01", 2, ""}}));
        // SIGKILL cannot be handled, so no destructor runs and no buffer is flushed: the parent
        // finds only what uploadResults had already put on disk.
        kill(getpid(), SIGKILL);
        // Reached only if the kill fails. It leaves without running the parent's test code a
        // second time, and the normal exit then fails the WIFSIGNALED check.
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const team::Journal journal(m_path);
    ASSERT_EQ(journal.entries().size(), 1u);
    EXPECT_EQ(journal.entries().front().rows,
              teamtest::uploadOf("a.tel", {{"44-00-01", 2, ""}}).rows);
    EXPECT_EQ(journal.entries().front().list, teamtest::listIdOf("a.tel"));
}

TEST_F(ClientTest, OnlyLinesOfOneNumberAreJournaledForTheTeam) {
    team::TeamClient client(offline(), m_path);
    // Lines are judged one by one: the four unfit ones, among them two numbers on one line and a
    // run of 21 digits, are left out without failing the call, and the good ones before and after
    // them are kept in order.
    client
        .sendBlacklistLines({"44-12-34", "44-12-35 44-12-36", "номер не существует", "44-1",
                             std::string(21, '1'), "45-00-01"})
        .get();
    std::vector<std::string> lines;
    const team::Journal journal(m_path);
    for (const team::JournalEntry& e : journal.entries()) lines.push_back(e.line);
    EXPECT_EQ(lines, (std::vector<std::string>{"44-12-34", "45-00-01"}));
}

TEST_F(ClientTest, AListGivenUpWithoutTheServerNeverReachesIt) {
    team::TeamClient client(offline(), m_path);
    team::Cancellation cancellation;
    auto document = std::make_unique<phonelist::PhoneDocument>();
    document->setStation(44);
    // Without a server the list is still made, with the status Offline, and its reservation waits
    // in the journal as the single entry checked below.
    const team::ReservedList list =
        client.makeReservedList(std::move(document), 10, "", {}, cancellation).get();
    EXPECT_EQ(list.status, team::ReserveStatus::Offline);
    EXPECT_EQ(team::Journal(m_path).entries().size(), 1u);
    client.cancelList(cancellation);
    // The release runs on the worker after the list's own task.
    client.sync().wait();
    // The reservation was never sent, so giving the list up takes it out of the journal and leaves
    // no release entry for the server either.
    EXPECT_TRUE(team::Journal(m_path).entries().empty());

    // One given up before it was made is never made.
    team::Cancellation early;
    client.cancelList(early);
    // The first document was moved into the client, so this attempt needs its own. It must end in
    // a Cancelled error and leave no reservation behind.
    auto another = std::make_unique<phonelist::PhoneDocument>();
    another->setStation(44);
    try {
        client.makeReservedList(std::move(another), 10, "", {}, early).get();
        ADD_FAILURE() << "a cancelled list was made";
    } catch (const team::Error& e) {
        EXPECT_EQ(e.problem(), team::Problem::Cancelled);
    }
    EXPECT_TRUE(team::Journal(m_path).entries().empty());
}

}  // namespace
