// The survey's cases on the team's server: results known by their list, row and slot, every
// number counted once with the final disposition its attempts give it, against a real server.
#include <gtest/gtest.h>

#include <map>

#include "ScratchDir.h"
#include "ServerFixture.h"
#include "phonelist/PhoneNumber.h"
#include "team/Error.h"
#include "team/SavedListUpload.h"
#include "team/Schema.h"
#include "team/Setup.h"
#include "team/TeamClient.h"
#include "team/TeamServer.h"

namespace {

using teamtest::Cluster;
using teamtest::kMorning;

// Times in these tests are counted in milliseconds, so a minute is 60,000 and is added to kMorning
// as it stands.
constexpr std::int64_t kMinute = 60'000;

// Every test that is not skipped starts with a survey named "s" in m_database. Numbers must be
// reserved or entered with issue() before results for them are uploaded, since an upload hands
// back the numbers not issued to its login.
class CaseTest : public teamtest::ServerTest {
protected:
    void SetUp() override {
        teamtest::ServerTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // next line would go on to use the database in a skipped test.
        if (IsSkipped()) return;
        Cluster::addSurvey(m_database, "s");
    }

    /// Enters the numbers in the survey's register as issued to the login, as a reservation
    /// of a list would.
    void issue(const std::string& survey, const std::string& login,
               const std::vector<std::string>& numbers) {
        // The array becomes one row per number, and the station is the part before the first dash:
        // 44 for "44-00-03". The login serves as the interviewer's name too.
        Cluster::admin(m_database)
            .exec(
                "INSERT INTO quorlen.issued (survey, station, number, interviewer, login, list_id) "
                "SELECT $1, split_part(n, '-', 1)::int, n, $2, $2, 'register' FROM "
                "unnest($3::text[]) AS n",
                {survey, login, team::arrayLiteral({numbers.begin(), numbers.end()})});
    }

    // Runs the query as admin and gives the first column of the first row, so it suits queries
    // that yield one row, such as the aggregates used here.
    std::string text(const std::string& sql) {
        return Cluster::admin(m_database).exec(sql).text(0, 0);
    }
};

/// A list of count numbers reserved for the login of the client, its slots coded in order.
std::unique_ptr<phonelist::PhoneDocument> codedList(team::TeamClient& client, int count,
                                                    const std::vector<int>& codes) {
    // The document is moved into the reservation and comes back filled in list.document. When
    // codes is shorter than count, the slots left over stay without a code: five numbers with
    // codes {1, 2} leave three.
    auto document = std::make_unique<phonelist::PhoneDocument>();
    document->setStation(44);
    team::ReservedList list = client.makeReservedList(std::move(document), count, "").get();
    EXPECT_EQ(list.status, team::ReserveStatus::Reserved);
    phonelist::PhoneTable& table = list.document->table();
    for (std::size_t k = 0; k < codes.size(); ++k) {
        // Five slots make a row, and mark fields count from 1. The sixth code, k = 5, goes to row
        // 1, field 1.
        table.moveTo(static_cast<int>(k / 5));
        table.edit();
        table.setValue(phonelist::markField(static_cast<int>(k % 5) + 1), std::int32_t{codes[k]});
        table.post();
    }
    // The move is needed because a member of a local variable is not moved by a plain return, and
    // a unique_ptr cannot be copied.
    return std::move(list.document);
}

// Three reservations make three lists, two of them saved under the same file name. The name must
// not serve as a list's identity, or the second a.tel would replace the first.
TEST_F(CaseTest, TwoListsOfOneNameInTwoFoldersBothCountAndACp1251NameUploads) {
    // Declared before the client so that it is destroyed after it: the client is given a path
    // inside this directory.
    testing_support::ScratchDir dir("quorlen-cases");
    team::TeamClient client({Cluster::as("alice", m_database), "s", "Алиса"}, dir.file("j"));
    const auto first = codedList(client, 5, {1, 2});
    const auto second = codedList(client, 5, {1, 3});
    const auto third = codedList(client, 5, {5});
    team::uploadSavedList(client, "/home/alice/Опрос 1/a.tel", *first).get();
    team::uploadSavedList(client, "/home/alice/Опрос 2/a.tel", *second).get();
    // A folder and a file named in CP1251, "Опрос/список.tel".
    team::uploadSavedList(client, "/home/alice/\xce\xef\xf0\xee\xf1/\xf1\xef\xe8\xf1\xee\xea.tel",
                          *third)
        .get();
    EXPECT_EQ(client.status().state, team::LinkState::Connected) << client.status().message;
    EXPECT_EQ(client.status().pending, 0u);
    EXPECT_TRUE(client.noticesToShow().empty());

    const team::TeamCaseFigures figures = client.teamCaseFigures().get();
    // Three lists of five numbers make 15 cases, of which 2 + 2 + 1 = 5 carry a code.
    EXPECT_EQ(figures.lists, 3);
    EXPECT_EQ(figures.interviewers, 1);
    EXPECT_EQ(figures.cases, 15);
    EXPECT_EQ(figures.attempts, 5);
    // Code 1 stands in both a.tel lists and so counts twice. The ten slots without a code share
    // one line with no code and class UH, which brings the sum to 15.
    EXPECT_EQ(figures.finalCodes,
              (std::vector<team::FinalCodeCount>{
                  {1, "I", 2}, {2, "R", 1}, {3, "UH", 1}, {5, "NE", 1}, {std::nullopt, "UH", 10}}));
    // The stored name is the file's alone, without its folder. The one given in CP1251 bytes comes
    // out readable with ≈ in front.
    EXPECT_EQ(text("SELECT string_agg(list_name, ' ' ORDER BY list_name) FROM quorlen.uploads"),
              "a.tel a.tel ≈список.tel");
    // Every attempt with its time and the interviewer the list names; its login the session's.
    EXPECT_EQ(text("SELECT count(*) FROM quorlen.results WHERE code IS NOT NULL AND login = "
                   "'alice' AND attempted_at > now() - interval '1 hour' AND offset_minutes IS "
                   "NOT NULL"),
              "5");
}

TEST_F(CaseTest, ASaveReplacesTheListsEarlierUploadAndAnEarlierSaveComingLaterDoesNot) {
    std::vector<std::string> numbers;
    for (int n = 0; n < 5; ++n) numbers.push_back(phonelist::writtenForm(44, 0, n));
    issue("s", "alice", numbers);
    team::TeamServer alice(Cluster::as("alice", m_database));
    // The list id stays "L" whatever the file name, so each call is a save of one and the same
    // list, and savedAt alone tells the earlier from the later. Every number here is issued to
    // alice, hence nothing is handed back.
    const auto upload = [&](const std::string& name, std::int64_t savedAt,
                            std::vector<team::ResultRow> rows) {
        team::ListUpload list = teamtest::uploadOf(name, std::move(rows), teamtest::listIdOf("L"));
        list.savedAt = savedAt;
        EXPECT_TRUE(alice.uploadResults("s", "", list).empty());
    };
    // Writes each stored result as list:number=code followed by its note, with "-" for a missing
    // code, in order of number. The join takes the login as well as the list id, since two logins
    // may hold the same id.
    const auto stored = [&] {
        return text(
            "SELECT string_agg(u.list_name || ':' || r.number || '=' || coalesce(r.code::text, "
            "'-') || r.note, ' ' ORDER BY r.number) FROM quorlen.results r JOIN quorlen.uploads "
            "u USING (survey, login, list_id)");
    };
    upload("a.tel", kMorning + kMinute,
           {{numbers[0], 3, ""}, {numbers[1], 3, ""}, {numbers[2], std::nullopt, ""}});
    // Saved again later: the number taken out of the list goes, the others change.
    upload("a.tel", kMorning + 2 * kMinute, {{numbers[0], 2, "перезвонить"}, {numbers[1], 3, ""}});
    EXPECT_EQ(stored(), "a.tel:44-00-00=2перезвонить a.tel:44-00-01=3");
    // The first save's upload, kept in another machine's journal, comes last: it changes
    // nothing.
    upload("a.tel", kMorning + kMinute,
           {{numbers[0], 3, ""}, {numbers[1], 3, ""}, {numbers[2], std::nullopt, ""}});
    EXPECT_EQ(stored(), "a.tel:44-00-00=2перезвонить a.tel:44-00-01=3");
    // Saved as another file, it is still the one list.
    upload("копия.tel", kMorning + 3 * kMinute, {{numbers[0], 1, ""}});
    // The new save brings its name and its rows together: the old name is gone, and so is
    // 44-00-01, which this save lacks.
    EXPECT_EQ(stored(), "копия.tel:44-00-00=1");
    EXPECT_EQ(alice.caseFigures("s").lists, 1);

    // Another login uploading a list of that id counts its own numbers alone and takes
    // nothing of Alice's.
    const std::vector<std::string> bobs{phonelist::writtenForm(45, 0, 1)};
    issue("s", "bob", bobs);
    team::TeamServer bob(Cluster::as("bob", m_database));
    // numbers[3] is issued to alice, so bob's upload returns it as not taken while his own number
    // in the same upload is stored.
    EXPECT_EQ(bob.uploadResults("s", "",
                                teamtest::uploadOf("b.tel", {{bobs[0], 2, ""}, {numbers[3], 1, ""}},
                                                   teamtest::listIdOf("L"))),
              std::vector<std::string>{numbers[3]});
    EXPECT_EQ(stored(), "копия.tel:44-00-00=1 b.tel:45-00-01=2");
    const team::TeamCaseFigures figures = bob.caseFigures("s");
    // One list id under two logins counts as two lists.
    EXPECT_EQ(figures.lists, 2);
    EXPECT_EQ(figures.cases, 2);
}

// One case of the final-disposition table: the attempts of a number in the order of their
// times (a minute apart), each in list 1 or 2 of its interviewer; no code is a slot nobody
// worked on.
struct Attempt {
    // Counted from 1, and used less one as an index into the pairs of uploads below.
    int list;
    std::optional<std::int32_t> code;
    // Minutes after kMorning. It has no effect when there is no code, because such a row gets no
    // attempt time.
    int minute;
};

// One number's attempts and the single line of figures they must give. An empty finalCode means
// that no slot of the number was ever coded.
struct DispositionCase {
    const char* name;
    std::vector<Attempt> attempts;
    std::optional<std::int32_t> finalCode;
    const char* finalClass;
};

TEST_F(CaseTest, EachCasesFinalDispositionIsTheTables) {
    // The rows pin down an order of precedence: an interview stands against anything later, then
    // the latest code other than 3 decides, then a no-answer (3), then no code at all. Refusal at
    // minute 0 and code 4 at minute 1 give 4, but refusal and then 3 stay 2.
    const std::vector<DispositionCase> cases = {
        {"an interview is final once made", {{1, 1, 0}, {2, 2, 1}, {2, 3, 2}}, 1, "I"},
        {"an interview after a refusal", {{1, 2, 0}, {2, 1, 1}}, 1, "I"},
        {"a refusal followed by a no-answer stays a refusal", {{1, 2, 0}, {2, 3, 1}}, 2, "R"},
        {"a no-answer followed by not a household is not eligible",
         {{1, 3, 0}, {2, 5, 1}},
         5,
         "NE"},
        {"the latest of the codes that decide", {{1, 2, 0}, {2, 4, 1}}, 4, "NE"},
        {"the latest, whatever the list", {{2, 4, 0}, {1, 2, 1}}, 2, "R"},
        {"a code the legend does not name", {{1, 7, 0}, {2, 3, 1}}, 7, "UO"},
        {"a non-working number", {{1, 99, 0}}, 99, "NE"},
        {"only no-answers", {{1, 3, 0}, {2, 3, 1}}, 3, "UH"},
        {"a no-answer and a slot nobody worked on", {{1, 3, 0}, {2, std::nullopt, 1}}, 3, "UH"},
        {"only slots nobody worked on",
         {{1, std::nullopt, 0}, {2, std::nullopt, 0}},
         std::nullopt,
         "UH"},
        {"a slot nobody worked on, then a refusal", {{1, std::nullopt, 0}, {2, 2, 1}}, 2, "R"},
        {"two codes of one moment: the later list decides", {{1, 2, 0}, {2, 99, 0}}, 99, "NE"},
        {"two codes of one moment in one list: the later place decides",
         {{1, 99, 0}, {1, 2, 0}},
         2,
         "R"},
    };
    // The second id sorts after the first and is uploaded after it, so the "later list" of the
    // table is list 2 either way.
    const std::string first = "00000000000000000000000000000001";
    const std::string second = "00000000000000000000000000000002";
    team::TeamServer alice(Cluster::as("alice", m_database));
    team::Connection boss(Cluster::as("boss", m_database));
    // Each case in a survey of its own, then all of them in one.
    std::vector<team::ListUpload> whole(2);
    // Keyed by optional code, so cases that end with no code are tallied under an entry of their
    // own.
    std::map<std::optional<std::int32_t>, std::int64_t> expected;
    std::int64_t attempts = 0;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const DispositionCase& dc = cases[c];
        SCOPED_TRACE(dc.name);
        const std::string survey = "case " + std::to_string(c);
        team::addSurvey(boss, survey);
        // The case's index is the middle part of the number, 44-03-00 for case 3, so cases do not
        // meet when all of them share survey "s".
        const std::string number = phonelist::writtenForm(44, static_cast<int>(c), 0);
        issue(survey, "alice", {number});
        issue("s", "alice", {number});
        std::vector<team::ListUpload> lists(2);
        std::int64_t coded = 0;
        for (const Attempt& a : dc.attempts) {
            // Each attempt goes both into the case's own upload and into the joint one, which is
            // sent after the loop.
            for (team::ListUpload* list : {&lists[a.list - 1], &whole[a.list - 1]}) {
                team::ResultRow row{number, a.code, ""};
                // Each attempt takes the next free row, which gives it a place in its list. With
                // 99 in row 0 and 2 in row 1 at the same moment, the place decides for 2.
                row.row = static_cast<std::int32_t>(list->rows.size());
                if (a.code)
                    row.attempt = phonelist::Attempt{kMorning + a.minute * kMinute, 180, ""};
                list->rows.push_back(row);
            }
            coded += a.code ? 1 : 0;
        }
        for (std::size_t l = 0; l < lists.size(); ++l) {
            lists[l].listId = l == 0 ? first : second;
            lists[l].name = std::to_string(l + 1) + ".tel";
            alice.uploadResults(survey, "", lists[l]);
        }
        const team::TeamCaseFigures figures = alice.caseFigures(survey);
        // However many rows and lists the number stands in, it is one case, while every coded row
        // counts as an attempt.
        EXPECT_EQ(figures.cases, 1);
        EXPECT_EQ(figures.attempts, coded);
        EXPECT_EQ(figures.finalCodes,
                  (std::vector<team::FinalCodeCount>{{dc.finalCode, dc.finalClass, 1}}));
        ++expected[dc.finalCode];
        attempts += coded;
    }
    // Sent once, after all cases are gathered, because a list's upload stands for its whole
    // contents under that id.
    for (std::size_t l = 0; l < whole.size(); ++l) {
        whole[l].listId = l == 0 ? first : second;
        whole[l].name = std::to_string(l + 1) + ".tel";
        alice.uploadResults("s", "", whole[l]);
    }
    const team::TeamCaseFigures figures = alice.caseFigures("s");
    EXPECT_EQ(figures.cases, static_cast<std::int64_t>(cases.size()));
    EXPECT_EQ(figures.attempts, attempts);
    std::map<std::optional<std::int32_t>, std::int64_t> counted;
    // Assigns rather than adds, so a code split over two lines of the figures would leave too
    // small a count and fail the comparison.
    for (const team::FinalCodeCount& line : figures.finalCodes) counted[line.code] = line.cases;
    EXPECT_EQ(counted, expected);
}

TEST_F(CaseTest, TheFiguresReadTheCaseIndexInItsOrderWithoutASort) {
    // A survey the planner would rather read whole than through an index, were the index
    // not the cheaper way: 200,000 slots of 100,000 numbers.
    team::Connection admin = Cluster::admin(m_database);
    // 400 lists of 500 slots make the 200,000 rows. Slot k = 7 lands in row 1, slot 3. SQL arrays
    // count from 1, so the remainder 0 to 7 plus one picks a code, the eighth being NULL.
    admin.exec(R"(INSERT INTO quorlen.results (survey, login, list_id, "row", slot, number, code,
                                     attempted_at, offset_minutes)
SELECT 's', 'alice', md5(l::text)::uuid, k / 5, k % 5 + 1,
       format('44-%s-%s', lpad((n / 100 % 100)::text, 2, '0'), lpad((n % 100)::text, 2, '0')),
       (ARRAY[1, 2, 3, 4, 5, 99, 7, NULL])[1 + (l * 7 + k) % 8],
       timestamptz '2027-03-01 10:00+03' + l * interval '1 minute', 180
FROM generate_series(0, 399) l, generate_series(0, 499) k,
     LATERAL (SELECT (l % 200) * 500 + k AS n) x)");
    // An index-only scan pays off when the visibility map marks pages as all-visible, which VACUUM
    // does; ANALYZE gives the planner its row statistics. Without them the plan could differ for
    // reasons unrelated to the statement.
    admin.exec("VACUUM ANALYZE quorlen.results");
    // Preparing the server's own statement lets its parameter be filled in for EXPLAIN, so the
    // plan checked is that of the text in use. Without ANALYZE in the EXPLAIN it is planned but
    // not run.
    admin.exec("PREPARE figures(text) AS " + team::caseFiguresStatement());
    const team::Rows plan = admin.exec("EXPLAIN (COSTS OFF) EXECUTE figures('s')");
    std::string text;
    for (int r = 0; r < plan.size(); ++r) text += plan.text(r, 0) + "\n";
    EXPECT_NE(text.find("Index Only Scan using results_case"), std::string::npos) << text;
    // The bare word also catches an incremental sort and a sort key line, wherever in the plan
    // they stand.
    EXPECT_EQ(text.find("Sort"), std::string::npos) << text;
    EXPECT_EQ(text.find("Seq Scan on results"), std::string::npos) << text;
}

}  // namespace
