/*
 * Tests the parsed settings text without a file behind it. A document is built from bytes, answers
 * look-ups by section and key, and returns edited text as a new string while its own stays
 * unchanged. The cases settle which names count as equal, which of several equal names wins, and
 * that copies and large sections give the same answers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "settings/ProfileDocument.h"

namespace settings {
namespace {

// The name as it stands in the text, the name asked for, and whether the two have to match.
struct NameCase {
    const char* name;
    std::string inFile;
    std::string asked;
    bool matches;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class ProfileDocumentNameTest : public ::testing::TestWithParam<NameCase> {};

// The document finds keys and sections through an index; it must match names exactly as the
// rule does, for keys and sections alike.
TEST_P(ProfileDocumentNameTest, FindsAKeyOrSectionExactlyWhenTheNamesMatch) {
    const NameCase& c = GetParam();
    const ProfileDocument keys("[S]\n" + c.inFile + "=7\n");
    // The default 0 differs from the stored 7, so a result of 7 shows that the name was found.
    EXPECT_EQ(keys.readInteger("S", c.asked, 0), c.matches ? 7 : 0);
    const ProfileDocument sections("[" + c.inFile + "]\nK=7\n");
    EXPECT_EQ(sections.readInteger(c.asked, "K", 0), c.matches ? 7 : 0);
}

// Case is folded beyond ASCII where the name is valid UTF-8, one letter to one letter: the Kelvin
// sign equals k, but ß is not SS. In other byte strings only ASCII letters ignore case. Names are
// compared as text, so 10 is not 010, and blanks around a name in the file do not count.
INSTANTIATE_TEST_SUITE_P(
    Names, ProfileDocumentNameTest,
    ::testing::Values(NameCase{"AsciiCase", "Station", "sTATION", true},
                      NameCase{"Digits", "10", "010", false},
                      NameCase{"Cyrillic", "Ключ", "КЛЮЧ", true},
                      NameCase{"CyrillicYo", "Ёлка", "ёЛКА", true},
                      NameCase{"KelvinSignFoldsToK", "\xE2\x84\xAA", "k", true},
                      NameCase{"SharpSIsNotTwoLetters", "ß", "SS", false},
                      NameCase{"NotUtf8ByteForByte", "\xFF\xFE", "\xFF\xFE", true},
                      NameCase{"NotUtf8AsciiCase", "\xFFName", "\xFFNAME", true},
                      NameCase{"NotUtf8LettersOtherwiseExact", "\xD0", "\xD0\x96", false},
                      NameCase{"Blanks", "  Key ", "key", true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ProfileDocumentTest, SectionIntegersGiveEachNameTheValueOfItsFirstKey) {
    const ProfileDocument document("[S]\nA=1\nb=x\na=2\n[T]\nA=9\n[s]\nC=3\n");
    // One entry per key line of the first [S]: A gives 1, b is no number and gives the default,
    // and the later a repeats the value of A, not its own 2. The second [s] adds nothing.
    EXPECT_EQ(document.sectionIntegers("S", -1), (std::vector<std::int32_t>{1, -1, 1}));
    EXPECT_EQ(document.sectionIntegers("none", -1), std::vector<std::int32_t>{});
}

TEST(ProfileDocumentTest, AnswersFromItsOwnBytes) {
    std::string bytes = "[S]\nK=1\n";
    const ProfileDocument document(bytes);
    // Changing the source string afterwards must not reach the document, and the copy must answer
    // as the original does.
    bytes = "[S]\nK=2\n";
    const ProfileDocument copy = document;
    EXPECT_EQ(copy.readInteger("S", "K", 0), 1);
    EXPECT_EQ(*copy.withValue("S", "K", "3"), "[S]\nK=3\n");
    EXPECT_EQ(document.bytes(), "[S]\nK=1\n");
}

TEST(ProfileDocumentTest, InASectionOfThousandsOfKeysTheFirstOfANameCounts) {
    std::string bytes = "[Stations]\r\n";
    for (int i = 0; i < 5000; ++i)
        bytes += std::to_string(i) + "=" + std::to_string(i + 1) + "\r\n";
    // A second 4999 at the very end: an index that let later keys overwrite earlier ones would
    // return 0 here.
    bytes += "4999=0\r\n";
    const ProfileDocument document(bytes);
    EXPECT_EQ(document.readInteger("stations", "4999", -1), 5000);
    const std::string edited = *document.withValue("Stations", "4999", "7");
    // The last 16 bytes are two lines of 8. The first 4999 is rewritten and the duplicate behind
    // it is untouched.
    EXPECT_EQ(edited.substr(edited.size() - 16), "4999=7\r\n4999=0\r\n");
}

}  // namespace
}  // namespace settings
