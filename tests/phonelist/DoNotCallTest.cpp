// The do-not-call list: whole numbers where the blacklist matches anywhere in a line, the draw
// that leaves its numbers out, and its file kept, merged and carried over as the blacklist's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "phonelist/Clock.h"
#include "phonelist/DoNotCallList.h"
#include "phonelist/Error.h"
#include "phonelist/Generator.h"
#include "phonelist/KeptList.h"
#include "phonelist/NumberSlots.h"
#include "phonelist/PhoneDocument.h"
#include "phonelist/PhoneNumber.h"
#include "phonelist/RandomSource.h"

namespace {

using phonelist::DoNotCallList;
using phonelist::kNumbersPerExchange;
namespace fs = std::filesystem;

// Binary mode hands back \r\n unchanged, so tests can compare the exact line ends. A file that
// cannot be opened gives an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed when the
// statement ends and the next line can already read the file.
void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs each case through three questions: contains for one number, exchangeNumbers for the list's
// bits of an exchange, and numbersInText for the blacklist's rule. The first two must agree with
// each other; the third may differ, because it also finds a number inside longer text.
TEST(DoNotCallMatch, WholeNumbersWhereTheBlacklistMatchesAnywhereInALine) {
    struct Case {
        const char* line;    // a line of the list's file
        const char* number;  // as a slot holds it
        std::int32_t station;
        // The four last digits read as one number, first pair * 100 + second: 44-12-34 gives 12 *
        // 100 + 34 = 1234.
        int index;  // the number's index in its exchange, for the blacklist's rule
        bool doNotCall;
        bool blacklist;
    };
    const Case cases[] = {
        {"44-12-34", "44-12-34", 44, 1234, true, true},
        // A longer number holds a shorter one: the blacklist blocks it, this list does not.
        {"144-12-34", "44-12-34", 44, 1234, false, true},
        {"44-12-34", "4-12-34", 4, 1234, false, true},
        {"44-12-34", "144-12-34", 144, 1234, false, false},
        {"44-12-345", "44-12-34", 44, 1234, false, true},
        {"44-12-34 доб. 5", "44-12-34", 44, 1234, false, true},
        // Blanks around the number or the line do not count; inside they do.
        {"  44-12-34\t", "44-12-34", 44, 1234, true, true},
        {"44-12-34", " 44-12-34 ", 44, 1234, true, true},
        {"44 -12-34", "44-12-34", 44, 1234, false, false},
        // The written form has its dashes and no leading zero.
        {"441234", "44-12-34", 44, 1234, false, false},
        {"44-1234", "44-12-34", 44, 1234, false, false},
        {"044-12-34", "44-12-34", 44, 1234, false, true},
        {"44-12-34", "44-12-35", 44, 1235, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.number);
        DoNotCallList list;
        list.setText(std::string(c.line) + "\r\n");
        EXPECT_EQ(list.contains(c.number), c.doNotCall);
        EXPECT_EQ(list.exchangeNumbers(c.station)[static_cast<std::size_t>(c.index)], c.doNotCall);
        const std::string blacklistText = std::string(c.line) + "\r\n";
        EXPECT_EQ(
            phonelist::numbersInText(c.station, blacklistText)[static_cast<std::size_t>(c.index)],
            c.blacklist);
    }
}

// A line that is not in written form is still kept and compared as text, but it sets no bit of an
// exchange. So 044-12-34 is found as typed, yet neither 44-12-34 nor exchange 44 gains anything
// from it.
TEST(DoNotCallMatch, TextThatIsNoWrittenNumberMatchesItself) {
    DoNotCallList list;
    list.setText("8 (495) 123-45-67\r\n044-12-34\r\n-5-12-34\r\n99999999999-00-01\r\n");
    EXPECT_TRUE(list.contains("8 (495) 123-45-67"));
    EXPECT_TRUE(list.contains("044-12-34"));
    EXPECT_FALSE(list.contains("44-12-34"));
    // The first dash is the sign of the exchange: -5-12-34 is exchange -5, index 1234.
    EXPECT_TRUE(list.exchangeNumbers(-5)[1234]);
    EXPECT_EQ(list.exchangeNumbers(-5).count(), 1U);
    EXPECT_TRUE(list.exchangeNumbers(44).none());
    EXPECT_TRUE(list.contains("99999999999-00-01")) << "an exchange beyond 32 bits";
    // Empty and blank text match nothing, so a slot without a number does not count as listed.
    EXPECT_FALSE(list.contains(""));
    EXPECT_FALSE(list.contains("   "));
}

// The answer for many stations must equal the single answers, position by position. The stations
// asked include a repeated one (44), two without lines (45 and 0), a negative one and the largest
// 32-bit one.
TEST(DoNotCallMatch, ManyExchangesAtOnceAreEachAsAskedAlone) {
    DoNotCallList list;
    list.setText(
        "44-12-34\r\n 44-00-01 \r\n144-12-34\r\n4-99-99\r\n-5-12-34\r\n044-55-55\r\n"
        "2147483647-01-02\r\n44-12-34\r\n");
    const std::vector<std::int32_t> stations{44, 144, 4, -5, 45, 2147483647, 44, 0};
    const std::vector<std::bitset<kNumbersPerExchange>> each = list.exchangeNumbersOfEach(stations);
    ASSERT_EQ(each.size(), stations.size());
    for (std::size_t i = 0; i < stations.size(); ++i) {
        EXPECT_EQ(each[i], list.exchangeNumbers(stations[i])) << stations[i];
    }
    // The bits are 1234 and 1. The second 44-12-34 sets the same bit again, and 044-55-55 belongs
    // to no exchange.
    EXPECT_EQ(each[0].count(), 2U);
}

// The text keeps its blanks, empty lines and repeats, while numbers() gives the trimmed lines,
// each at its first place. Here 44-00-02 stands twice in the text and once in the answer.
TEST(DoNotCallList, NumbersAreTheLinesWithoutBlanksInOrderAndEachOnce) {
    DoNotCallList list;
    list.setText("44-00-02\r\n\r\n  44-00-01\r\n44-00-02 \r\n   \r\n");
    EXPECT_EQ(list.numbers(), (std::vector<std::string>{"44-00-02", "44-00-01"}));
    EXPECT_TRUE(list.add(" 44-00-03\t"));
    EXPECT_FALSE(list.add("44-00-01")) << "listed already, blanks aside";
    EXPECT_FALSE(list.add("  "));
    // Nothing was loaded from a file, so the whole text counts as added, spelled as it was set;
    // only the number taken by add is written trimmed.
    EXPECT_EQ(list.added(), "44-00-02\r\n\r\n  44-00-01\r\n44-00-02 \r\n   \r\n44-00-03\r\n");
    // Returns just the numbers that were new. The second 44-00-04 is dropped as a repeat within
    // the same call, 44-00-03 as listed before; 144-00-03 counts as a number of its own although
    // it contains 44-00-03.
    EXPECT_EQ(list.addAll({"44-00-04", " 44-00-04", "", "44-00-03", "144-00-03"}),
              (std::vector<std::string>{"44-00-04", "144-00-03"}));
    EXPECT_EQ(list.numbers(), (std::vector<std::string>{"44-00-02", "44-00-01", "44-00-03",
                                                        "44-00-04", "144-00-03"}));
}

// The exchange is asked again after each kind of change, so an answer worked out for the earlier
// lines and not renewed would fail the test.
TEST(DoNotCallList, TheExchangesNumbersFollowEveryChangeOfTheLines) {
    DoNotCallList list;
    list.setText("44-00-01\r\n144-00-02\r\n");
    EXPECT_EQ(list.exchangeNumbers(44).count(), 1U);
    // Added at the end, and taken out.
    list.add("44-00-02");
    list.appendText("44-99-99\r\n");
    EXPECT_EQ(list.exchangeText(44), "44-00-01\r\n44-00-02\r\n44-99-99\r\n");
    // Blanks around a number to be removed do not count, and 44-12-12 is not listed, so of the two
    // numbers given one is removed.
    EXPECT_EQ(list.removeAll({" 44-00-01 ", "44-12-12"}), 1U);
    EXPECT_FALSE(list.contains("44-00-01"));
    EXPECT_EQ(list.exchangeText(44), "44-00-02\r\n44-99-99\r\n");
    EXPECT_TRUE(list.contains("144-00-02"));
    // Replaced as a whole.
    list.setText("44-50-50\r\n");
    EXPECT_EQ(list.exchangeText(44), "44-50-50\r\n");
    EXPECT_FALSE(list.contains("144-00-02"));
    list.setLines({});
    EXPECT_TRUE(list.exchangeNumbers(44).none());
}

// The last four digits become the two pairs and what stands before them the exchange, without
// leading zeros: 441234 gives 44-12-34. The result is empty when no exchange is left, when another
// character occurs, or when the exchange exceeds 2147483647.
TEST(DoNotCallForm, TypedNumbersBecomeTheirWrittenForm) {
    struct Case {
        const char* typed;
        const char* form;
    };
    const Case cases[] = {
        {"44-12-34", "44-12-34"},
        {"441234", "44-12-34"},
        {" 44 12 34 ", "44-12-34"},
        {"044-12-34", "44-12-34"},
        {"4-1234", "4-12-34"},
        {"2147483647-00-01", "2147483647-00-01"},
        // What holds no exchange and four digits is no number.
        {"1234", ""},
        {"44-12-3a", ""},
        {"+7 44-12-34", ""},
        {"", ""},
        {"2147483648-00-01", ""},
        {"123456789012345", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(phonelist::doNotCallForm(c.typed), c.form) << c.typed;
    }
}

// A clock that stands still makes the draws the same in each run. With a comma as separator, the
// fraction .5123456789 gives the classic draw the digit modulus 123456789.
struct FixedClock : phonelist::Clock {
    double localDayNumber() const override { return 46376.5123456789; }
    std::uint32_t utcMillisecondsOfDay() const override { return 12345; }
};

TEST(DoNotCallDraw, ANewListNeverDrawsANumberOfTheList) {
    // Every number of exchange 44 but ten, and the same numbers of exchange 144, which must
    // not keep those ten out.
    const std::set<int> free{0, 7, 1234, 2000, 4321, 5005, 6789, 8080, 9998, 9999};
    // Each of the 10,000 indexes is listed once, under 144 if it is free and under 44 if not: 4321
    // becomes 144-43-21, and 4322 becomes 44-43-22.
    DoNotCallList list;
    std::string text;
    for (int index = 0; index < kNumbersPerExchange; ++index) {
        if (free.count(index) != 0) {
            text += phonelist::writtenForm(144, index / 100, index % 100) + "\r\n";
        } else {
            text += phonelist::writtenForm(44, index / 100, index % 100) + "\r\n";
        }
    }
    list.setText(text);
    // The environment gets just a pointer to this set, so the set has to outlive the generate
    // calls below.
    const std::bitset<kNumbersPerExchange> neverCall = list.exchangeNumbers(44);
    // 9,990 and not 10,000: matching inside a line, as the blacklist does, would also block the
    // ten free numbers through their 144 lines.
    ASSERT_EQ(neverCall.count(), static_cast<std::size_t>(kNumbersPerExchange - 10));

    for (const phonelist::Sampling sampling :
         {phonelist::Sampling::Uniform, phonelist::Sampling::Classic}) {
        SCOPED_TRACE(sampling == phonelist::Sampling::Uniform ? "uniform" : "classic");
        FixedClock clock;
        phonelist::RandomSource random;
        phonelist::GenerateEnvironment environment{&clock, &random, ",", sampling};
        environment.reserved = &neverCall;
        phonelist::PhoneDocument document;
        document.setStation(44);
        // One more than the ten free numbers is refused with an error, and the same document can
        // then still be asked for ten.
        EXPECT_THROW(document.generate(11, "", environment), phonelist::Error);
        const phonelist::GenerateResult result = document.generate(10, "", environment);
        std::set<int> drawn;
        phonelist::forEachNumber(document.table(), [&](const phonelist::NumberSlot& slot) {
            EXPECT_FALSE(list.contains(slot.number)) << slot.number;
            const std::string number(slot.number);
            // The fixed offsets hold because the exchange has two digits: in 44-43-21 the pairs
            // start at 3 and 6 and give 43 * 100 + 21 = 4321.
            drawn.insert(std::stoi(number.substr(3, 2)) * 100 + std::stoi(number.substr(6, 2)));
        });
        // The classic draw cannot reach every number; what it gets is among the ten.
        if (sampling == phonelist::Sampling::Uniform) {
            ASSERT_TRUE(result.complete()) << result.message();
            // Ten different numbers from ten free ones must be exactly the free set.
            EXPECT_EQ(drawn, free);
        } else {
            // std::includes needs both ranges sorted, which std::set provides.
            EXPECT_TRUE(std::includes(free.begin(), free.end(), drawn.begin(), drawn.end()));
        }
    }
}

// The blacklist is named in each case; the do-not-call list and the numbers already given out in
// this poll are named only if their flag is set.
TEST(DoNotCallDraw, AnExchangeUsedUpIsExplainedByWhatUsedItUp) {
    struct Case {
        bool reserved;
        bool doNotCall;
        const char* reason;
    };
    const Case cases[] = {
        {false, false, "все номера станции есть в черном списке."},
        {false, true, "все номера станции есть в черном списке или в списке «Не звонить»."},
        {true, false, "все номера станции есть в черном списке или уже выданы в этом опросе."},
        {true, true,
         "все номера станции есть в черном списке, в списке «Не звонить» или уже выданы в "
         "этом опросе."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(phonelist::countRefusal(44, 1, 0, c.reserved, c.doNotCall),
                  std::string("Для станции 44 не осталось свободных номеров: ") + c.reason);
    }
}

// The members depend on their order. The scratch directory comes first because the others take
// paths from it, and XDG_DATA_HOME has to point into it before unsavedListPath is asked for
// m_kept.
class DoNotCallFile : public ::testing::Test {
protected:
    testing_support::ScratchDir m_dir{"quorlen-do-not-call"};
    testing_support::ScopedEnv m_dataHome{"XDG_DATA_HOME", m_dir.file("data")};
    const std::string m_file = m_dir.file("DoNotCall.txt");
    const std::string m_kept = phonelist::unsavedListPath(phonelist::kDoNotCallKind);
};

// Both copies start from the same two lines and change them only in memory. The first exit writes
// its 44-00-03; the second has to merge its own addition and removal into that newer file instead
// of writing its lines over it.
TEST_F(DoNotCallFile, TwoCopiesMergingAtExitKeepBothsNumbers) {
    put(m_file, "44-00-01\r\n44-00-02\r\n");
    DoNotCallList first;
    DoNotCallList second;
    ASSERT_EQ(phonelist::loadListAtStart(first, phonelist::kDoNotCallKind, m_file, m_file), "");
    ASSERT_EQ(phonelist::loadListAtStart(second, phonelist::kDoNotCallKind, m_file, m_file), "");
    first.add("44-00-03");
    second.add("44-00-04");
    second.removeAll({"44-00-01"});
    EXPECT_EQ(phonelist::keepListAtExit(first, phonelist::kDoNotCallKind, m_file), "");
    EXPECT_EQ(phonelist::keepListAtExit(second, phonelist::kDoNotCallKind, m_file), "");
    // The second copy's removal goes; the first copy's number, which it never saw, stays.
    EXPECT_EQ(contents(m_file), "44-00-02\r\n44-00-03\r\n44-00-04\r\n");
    // Saving also brings the merged lines into the list in memory, not just into the file.
    EXPECT_TRUE(second.contains("44-00-03"));
}

TEST_F(DoNotCallFile, ARemovalTakesTheNumberOutOfTheFileAsAnotherCopyLeftIt) {
    put(m_file, "44-00-01\r\n 44-00-02 \r\n");
    DoNotCallList list;
    list.load(m_file);
    EXPECT_EQ(list.removeAll({"44-00-02"}), 1U);
    // The removal is noted trimmed, though the file's line had blanks around the number.
    EXPECT_EQ(list.removed(), "44-00-02\r\n");
    // Another copy adds the number again in its own spelling, and one more.
    put(m_file, "44-00-01\r\n 44-00-02 \r\n44-00-02\r\n44-00-05\r\n");
    // The file is read anew and each line that equals the removed number, blanks aside, is
    // dropped. Both spellings of 44-00-02 go, and the other copy's 44-00-05 stays.
    list.save(m_file);
    EXPECT_EQ(contents(m_file), "44-00-01\r\n44-00-05\r\n");
    EXPECT_TRUE(list.removed().empty());
    EXPECT_TRUE(list.contains("44-00-05"));
    // Added back later, it stays.
    list.add("44-00-02");
    list.save(m_file);
    // The earlier removal was used up by the first save, so it does not take the number out again;
    // the new line goes to the end.
    EXPECT_EQ(contents(m_file), "44-00-01\r\n44-00-05\r\n44-00-02\r\n");
}

TEST_F(DoNotCallFile, NumbersAnExitCouldNotSaveAreKeptApartFromTheBlacklistsAndSavedNextTime) {
    put(m_file, "44-00-01\r\n");
    DoNotCallList list;
    ASSERT_EQ(phonelist::loadListAtStart(list, phonelist::kDoNotCallKind, m_file, m_file), "");
    list.add("44-00-02");
    list.removeAll({"44-00-01"});
    fs::remove(m_file);
    // A directory under the list's name makes the save fail, whatever rights the test runs with.
    fs::create_directory(m_file);
    const std::string message = phonelist::keepListAtExit(list, phonelist::kDoNotCallKind, m_file);
    EXPECT_EQ(message.rfind("Список «Не звонить» не сохранен.\n", 0), 0U) << message;
    EXPECT_NE(message.find("Новые номера списка «Не звонить» сохранены в «" + m_kept +
                           "» и будут внесены в него при следующем запуске:\n44-00-02"),
              std::string::npos)
        << message;
    // The removed number is named in the message only. The kept file holds additions, so 44-00-01
    // is in the list again after the next start.
    EXPECT_NE(message.find("убранные из списка:\n44-00-01"), std::string::npos) << message;
    EXPECT_EQ(fs::path(m_kept).filename(), "DoNotCall.unsaved.txt");
    EXPECT_EQ(contents(m_kept), "44-00-02\r\n");
    EXPECT_NE(m_kept, phonelist::unsavedListPath(phonelist::kBlacklistKind));

    // fs::remove deletes a directory only if it is empty, so the failed save must have left
    // nothing in it.
    fs::remove(m_file);
    put(m_file, "44-00-01\r\n");
    DoNotCallList next;
    // Loading enters the kept number in the list's file at once and then deletes the kept file, so
    // it is not entered a second time.
    EXPECT_EQ(phonelist::loadListAtStart(next, phonelist::kDoNotCallKind, m_file, m_file), "");
    EXPECT_EQ(contents(m_file), "44-00-01\r\n44-00-02\r\n");
    EXPECT_FALSE(fs::exists(m_kept));
}

TEST_F(DoNotCallFile, TheListIsPlacedAsTheBlacklistIs) {
    const std::string program = m_dir.dir("program");
    for (const bool writable : {true, false}) {
        phonelist::ListPlaces places{program, writable, m_dir.dir("data/quorlen"), false, false};
        const phonelist::ListLocation blacklist =
            phonelist::chooseListLocation(places, phonelist::kBlacklistKind.fileName);
        const phonelist::ListLocation doNotCall =
            phonelist::chooseListLocation(places, phonelist::kDoNotCallKind.fileName);
        EXPECT_EQ(fs::path(doNotCall.path).parent_path(), fs::path(blacklist.path).parent_path());
        EXPECT_EQ(fs::path(doNotCall.path).filename(), "DoNotCall.txt");
        // The list lies beside the program exactly when the program may write there.
        EXPECT_EQ(doNotCall.besideProgram, writable);
    }
    // A list beside a program that may not write there carries over, as the blacklist does.
    fs::create_directories(program);
    put(program + "DoNotCall.txt", "44-00-01\r\n");
    const phonelist::ListLocation installed = phonelist::chooseListLocation(
        {program, false, m_dir.dir("data/quorlen"), false, true}, "DoNotCall.txt");
    EXPECT_EQ(installed.readPath, program + "DoNotCall.txt");
    DoNotCallList list;
    // The list is read beside the program but belongs to another path from then on. That path must
    // hold the numbers after the exit, although none was edited.
    EXPECT_EQ(phonelist::loadListAtStart(list, phonelist::kDoNotCallKind, installed.readPath,
                                         installed.path),
              "");
    EXPECT_EQ(phonelist::keepListAtExit(list, phonelist::kDoNotCallKind, installed.path), "");
    EXPECT_EQ(contents(installed.path), "44-00-01\r\n");
}

}  // namespace
