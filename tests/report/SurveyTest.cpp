#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "SampleTables.h"
#include "ScratchDir.h"
#include "files/TelFile.h"
#include "report/Rates.h"
#include "report/Survey.h"

namespace report {
namespace {

std::int64_t countOf(const Summary& s, Code code) {
    for (const CodeCount& line : s.codes) {
        if (line.code == code) return line.count;
    }
    return -1;
}

std::vector<std::string> namesOf(const FolderSummary& summary) {
    std::vector<std::string> names;
    for (const Summary& list : summary.lists) names.push_back(list.name);
    return names;
}

class SurveyTest : public ::testing::Test {
protected:
    /// The path of a file or folder of the scratch folder, as the file system's bytes.
    std::string pathOf(const std::string& name) const { return m_dir.file(name); }

    std::string save(const std::string& name, const std::vector<Slot>& given) {
        const std::string path = pathOf(name);
        files::saveTelFile(path, tableOf(given));
        return path;
    }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(pathOf(name), std::ios::binary) << bytes;
    }

    testing_support::ScratchDir m_dir{"quorlen-survey"};
};

TEST_F(SurveyTest, AFolderIsCountedWithoutTheListThatCannotBeRead) {
    save("b.tel", {{"44-00-01", 1, ""}, {"44-00-02", 2, ""}});
    save("a.tel", {{"44-00-03", 1, ""}, {"44-00-04", 5, ""}, {"44-00-05", {}, ""}});
    write("c.tel", std::string("\x89QTEL\r\n\x1a\x01\x00garbage", 17));

    std::vector<int> done;
    ReadControl control;
    control.progress = [&done](int k, int total) {
        EXPECT_EQ(total, 3);
        done.push_back(k);
    };
    const FolderSummary result = summarizeSurvey(SurveySource({m_dir.path().string()}), control);
    EXPECT_EQ(namesOf(result), (std::vector<std::string>{"a.tel", "b.tel"}));
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].path, pathOf("c.tel"));
    EXPECT_NE(result.failures[0].message.find("c.tel"), std::string::npos);
    EXPECT_EQ(result.total.name, "Итого");
    EXPECT_EQ(result.total.numbers, 5);
    EXPECT_EQ(result.total.completes, 2);
    EXPECT_EQ(countOf(result.total, 5), 1);
    // I = 2, R = 1, UH = 1, NE = 1: the total's rate is of the sums, not an average.
    const std::optional<double> rr1 = result.total.rates[rateIndex("RR1")];
    ASSERT_TRUE(rr1);
    EXPECT_DOUBLE_EQ(*rr1, 2.0 / 4);
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(result.emptyFolders.empty());
}

// However a file is named on a command line (its folder and itself, a link to its folder,
// another spelling of its path, a second hard link), it is one list and is counted once,
// where it first appears.
TEST_F(SurveyTest, EachFileIsReadOnceHoweverItIsNamed) {
    ASSERT_EQ(::mkdir(pathOf("F").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(pathOf("G").c_str(), 0700), 0);
    save("F/a.tel", {{"44-00-01", 1, ""}});
    save("F/b.tel", {{"44-00-02", 2, ""}});
    ASSERT_EQ(::symlink(pathOf("F").c_str(), pathOf("L").c_str()), 0);
    ASSERT_EQ(::link(pathOf("F/a.tel").c_str(), pathOf("G/x.tel").c_str()), 0);

    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> lists;
        std::size_t failures = 0;
    };
    const std::vector<Case> cases{
        {{"F", "F/a.tel", "F/"}, {"a.tel", "b.tel"}},
        {{"F/b.tel", "F"}, {"b.tel", "a.tel"}},
        {{"L", "F"}, {"a.tel", "b.tel"}},
        {{"F/./a.tel", "F//a.tel", "L/a.tel"}, {"a.tel"}},
        {{"G/x.tel", "F"}, {"x.tel", "b.tel"}},
        {{"F/missing.tel", "F/missing.tel", "F"}, {"a.tel", "b.tel"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        std::string trace;
        for (const std::string& name : c.given) {
            paths.push_back(pathOf(name));
            trace += name + ' ';
        }
        SCOPED_TRACE(trace);
        const FolderSummary result = summarizeSurvey(SurveySource(paths));
        EXPECT_EQ(namesOf(result), c.lists);
        EXPECT_EQ(result.failures.size(), c.failures);
        EXPECT_EQ(result.total.numbers, static_cast<std::int64_t>(c.lists.size()));
    }
}

// The window's table counts, copied as it was when the survey was made, and it is found by
// its file even where the survey names the folder another way.
TEST_F(SurveyTest, AnOpenListStandsInForItsFileAsItsWindowHeldIt) {
    ASSERT_EQ(::mkdir(pathOf("F").c_str(), 0700), 0);
    save("F/a.tel", {{"44-00-01", {}, ""}});
    save("F/b.tel", {{"44-00-02", 1, ""}});
    save("elsewhere.tel", {{"44-00-03", 1, ""}});
    ASSERT_EQ(::symlink(pathOf("F").c_str(), pathOf("L").c_str()), 0);
    phonelist::PhoneTable edited = tableOf({{"44-00-01", 1, ""}, {"44-00-09", 2, ""}});

    SurveySource source({pathOf("L")});
    source.addOpenList(pathOf("F/a.tel"), edited);
    // Not part of the survey: it stands in for nothing.
    source.addOpenList(pathOf("elsewhere.tel"), edited);
    edited.load(std::vector<phonelist::Row>{});

    std::vector<SurveyList> kept;
    const FolderSummary result = summarizeSurvey(source, {}, &kept);
    ASSERT_EQ(namesOf(result), (std::vector<std::string>{"a.tel", "b.tel"}));
    EXPECT_EQ(result.lists[0].numbers, 2);
    EXPECT_EQ(result.lists[0].completes, 1);
    EXPECT_EQ(result.total.numbers, 3);
    // The lists kept for an export are those counted, the open one as its window held it.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].open);
    EXPECT_EQ(kept[0].table, source.openLists()[0].table);
    EXPECT_EQ(kept[0].path, pathOf("L/a.tel"));
    EXPECT_FALSE(kept[1].open);
    EXPECT_EQ(kept[1].table->rowCount(), 1);
    const std::vector<NamedTable> tables = namedTables(kept);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[1].name, "b.tel");
    EXPECT_EQ(tables[1].table, kept[1].table.get());
}

TEST_F(SurveyTest, CancelStopsTheRestAndTheListsSoFarStand) {
    save("a.tel", {{"44-00-01", 1, ""}});
    save("b.tel", {{"44-00-02", 1, ""}});
    std::atomic<bool> cancel{false};
    ReadControl control;
    control.cancel = &cancel;
    std::vector<std::string> visited;
    const SurveyReading reading = readSurvey(
        SurveySource({m_dir.path().string()}),
        [&](const SurveyList& list) {
            visited.push_back(list.name);
            cancel = true;
        },
        control);
    EXPECT_TRUE(reading.cancelled);
    EXPECT_EQ(visited, (std::vector<std::string>{"a.tel"}));
}

// Lists copied from an older machine keep their CP1251 names: read by their bytes, shown as
// CP1251 with the mark of a guessed name.
TEST_F(SurveyTest, ListsNamedInAnotherEncodingAreReadByTheirBytes) {
    const std::string folder = pathOf("\xcf\xf0\xee\xe1\xed\xfb\xe9");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string name = "\xe2\xe5\xf1\xed\xe0.tel";  // "весна"
    files::saveTelFile(folder + "/" + name, tableOf({{"44-00-01", 1, ""}}));
    std::vector<SurveyList> kept;
    const FolderSummary result = summarizeSurvey(SurveySource({folder}), {}, &kept);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].path, folder + "/" + name);
    EXPECT_EQ(namesOf(result), std::vector<std::string>{"≈весна.tel"});
    EXPECT_EQ(result.total.completes, 1);
}

TEST_F(SurveyTest, AFolderWithoutListsIsReportedAndCountsNothing) {
    ASSERT_EQ(::mkdir(pathOf("empty").c_str(), 0700), 0);
    write("empty/notes.txt", "no list");
    const FolderSummary result = summarizeSurvey(SurveySource({pathOf("empty")}));
    EXPECT_EQ(result.emptyFolders, (std::vector<std::string>{pathOf("empty")}));
    EXPECT_TRUE(result.lists.empty());
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(result.total.numbers, 0);
}

}  // namespace
}  // namespace report
