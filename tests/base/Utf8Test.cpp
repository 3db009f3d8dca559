#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "base/Utf8.h"

namespace base {
namespace {

// Bytes that begin no valid sequence, each of a kind the rule must refuse.
const std::string_view kNoSequence[] = {
    "\x80",              // a continuation byte alone
    "\xC0\x80",          // an overlong form of U+0000
    "\xE0\x80\xAF",      // an overlong form of "/"
    "\xED\xA0\x80",      // a UTF-16 surrogate
    "\xF4\x90\x80\x80",  // above U+10FFFF
    "\xF5\x80\x80\x80",  // a lead byte no sequence has
    "\xE2\x82",          // cut short
    "\xCF",              // a letter of CP1251
};

TEST(Utf8Test, ASequenceIsValidUtf8OfItsFullLengthOrNone) {
    struct Case {
        std::string_view text;
        std::size_t length;
    };
    const Case cases[] = {
        {"", 0}, {"a", 1}, {"Жук", 2}, {"€", 3}, {"😀!", 4}, {"\xF4\x8F\xBF\xBF", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8SequenceLength(c.text), c.length) << c.text;
    for (std::string_view bytes : kNoSequence) {
        EXPECT_EQ(utf8SequenceLength(bytes), 0u) << testing::PrintToString(bytes);
        EXPECT_EQ(characterLength(bytes), 1u) << testing::PrintToString(bytes);
        EXPECT_FALSE(isValidUtf8(bytes)) << testing::PrintToString(bytes);
    }
}

TEST(Utf8Test, EveryByteThatBeginsNoSequenceIsACharacterOfItsOwn) {
    struct Case {
        std::string_view text;
        std::size_t characters;
        std::size_t valid;
        std::string shown;
    };
    const Case cases[] = {
        {"", 0, 0, ""},
        {"Опросы", 6, 6, "Опросы"},
        // Long enough for the eight-byte steps over ASCII, with the fault behind them.
        {"poll-2024-spring-\xCF\xF0", 19, kNotUtf8, "poll-2024-spring-\uFFFD\uFFFD"},
        {"a\x80"
         "b",
         3, kNotUtf8,
         "a\uFFFD"
         "b"},
        {"\xE2\x82x", 3, kNotUtf8, "\uFFFD\uFFFDx"},
        {"\xC0\x80", 2, kNotUtf8, "\uFFFD\uFFFD"},
        {"\xED\xA0\x80й", 4, kNotUtf8, "\uFFFD\uFFFD\uFFFDй"},
        {"\xEF\xBF\xBD", 1, 1, "\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(characterCount(c.text), c.characters);
        EXPECT_EQ(validCharacterCount(c.text), c.valid);
        EXPECT_EQ(validUtf8(c.text), c.shown);
        EXPECT_EQ(characterCount(validUtf8(c.text)), c.characters);
    }
}

// The counts take shortcuts over long texts; they must agree with a walk one character at a
// time whatever the bytes, at every length around the sixteen-byte blocks they read.
TEST(Utf8Test, TheCountsAgreeWithAWalkOverAnyBytes) {
    // Bytes of one- and two-byte sequences first: most rounds draw only from those, as a text
    // with a byte of a longer sequence is walked anyway.
    const std::string_view pieces[] = {"a",    " ", "Ж", "\x80", "\xBF", "\xC0", "\xC1", "\xC2",
                                       "\xDF", "€", "😀", "\xE0", "\xED", "\xF4", "\xF5", "\xFF"};
    constexpr std::size_t kShortPieces = 9;
    std::mt19937 random(20240);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const auto length = random() % 60;
        const std::size_t drawn = round % 4 == 0 ? std::size(pieces) : kShortPieces;
        while (text.size() < length) text += pieces[random() % drawn];
        std::size_t walked = 0;
        bool valid = true;
        for (std::size_t at = 0; at < text.size(); ++walked) {
            valid = valid && utf8SequenceLength(std::string_view(text).substr(at)) > 0;
            at += characterLength(std::string_view(text).substr(at));
        }
        ASSERT_EQ(characterCount(text), walked) << testing::PrintToString(text);
        ASSERT_EQ(validCharacterCount(text), valid ? walked : kNotUtf8)
            << testing::PrintToString(text);
    }
}

TEST(Utf8Test, TheFirstCharactersNeverEndInsideASequence) {
    struct Case {
        std::string_view text;
        std::size_t count;
        std::string_view first;
    };
    const Case cases[] = {
        {"Опросы", 2, "Оп"},
        {"Опросы", 0, ""},
        {"ab", 5, "ab"},
        {"\xCF\xF0x", 2, "\xCF\xF0"},
        {"a\xE2\x82\xAC"
         "b",
         2, "a\xE2\x82\xAC"},
        {"\xE2\x82"
         "b",
         1, "\xE2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstCharacters(c.text, c.count), c.first)
            << testing::PrintToString(c.text) << " " << c.count;
    }
}

}  // namespace
}  // namespace base
