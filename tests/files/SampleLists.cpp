/*
 * Builds the sample lists that the tests save, load and compare with the files of the seed corpus.
 * The version 2 samples take their rows from the version 1 samples by position and add identity,
 * save time and attempts, so both sets describe the same rows. Each set is built at its first use
 * and then shared unchanged; fill turns a version 2 sample into a table by feeding a RowBuffer
 * value by value.
 */
#include "SampleLists.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <variant>

namespace files::test {

using phonelist::markField;
using phonelist::noteField;
using phonelist::Row;
using phonelist::telField;

// Steps 37 on from first for each slot and keeps the last four digits, so the numbers within a row
// differ. numbersRow(44, 1234) starts with 1271 and 1308, written as 44-12-71 and 44-13-08; %02d
// keeps leading zeros, as in 244-00-37 for (244, 0).
Row numbersRow(int exchange, int first) {
    Row row{};
    for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
        const int n = (first + slot * 37) % 10000;
        char text[32];
        std::snprintf(text, sizeof text, "%d-%02d-%02d", exchange, n / 100, n % 100);
        row[telField(slot)] = std::string(text);
    }
    return row;
}

namespace {

// The order is part of the contract: makeVersion2Samples and the tests take extremes.tel as [1]
// and poll.tel as [2] or back(). A new sample in between would shift them.
std::vector<SampleList> makeSamples() {
    std::vector<SampleList> samples;
    samples.push_back({"empty.tel", {}});

    Row full{};
    full[telField(1)] = std::string("12345678901234567890");
    full[telField(2)] = std::string("Двадцать знаков ровн");
    full[telField(3)] = std::string("");
    full[telField(5)] = std::string("44-07-93");
    full[markField(1)] = std::numeric_limits<std::int32_t>::min();
    full[markField(2)] = std::numeric_limits<std::int32_t>::max();
    // Zero is a code like the others: the slot holds an integer, so it counts as coded and
    // extremes2.tel gives it an attempt.
    full[markField(3)] = 0;
    full[markField(4)] = 99;
    full[noteField(1)] = std::string("Перезвонит");
    // Ten characters, the full width of a note, but forty bytes of UTF-8, so a width counted in
    // bytes would refuse it.
    full[noteField(2)] = std::string("😀😀😀😀😀😀😀😀😀😀");
    full[noteField(3)] = std::string("");
    full[noteField(5)] = std::string("ok");
    samples.push_back({"extremes.tel", {full, Row{}}});

    std::vector<Row> poll;
    for (int i = 0; i < 6; ++i) poll.push_back(numbersRow(244, i * 5));
    poll[0][markField(1)] = 1;
    poll[0][noteField(1)] = std::string("Опрошен");
    poll[1][markField(3)] = 99;
    poll[2][markField(2)] = 2;
    poll[2][noteField(2)] = std::string("после 18");
    poll[4][markField(5)] = 3;
    samples.push_back({"poll.tel", poll});
    return samples;
}

}  // namespace

const std::vector<SampleList>& sampleLists() {
    // A function-local static is built on the first call, so makeVersion2Samples can use these
    // lists whatever order the source files are initialised in.
    static const std::vector<SampleList> samples = makeSamples();
    return samples;
}

void PrintTo(const SampleAttempt& a, std::ostream* out) {
    *out << a.row << "." << a.slot << " at " << a.attempt.utcMilliseconds << " "
         << a.attempt.offsetMinutes << " '" << a.attempt.interviewer << "'";
}

// Merges two sequences: the attempts of row r go into the buffer before the values of row r. The
// cursor only moves forward, so attempts must be sorted by row; one that belongs to an earlier row
// would never match and would hold back all that follow it.
void SampleList2::fill(phonelist::PhoneTable& table) const {
    phonelist::RowBuffer buffer;
    std::size_t next = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        while (next < attempts.size() && attempts[next].row == static_cast<int>(r)) {
            buffer.addAttempt(attempts[next].slot, attempts[next].attempt);
            ++next;
        }
        for (const phonelist::Value& value : rows[r]) {
            if (const auto* text = std::get_if<std::string>(&value)) {
                buffer.addText(*text);
            } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
                buffer.addInteger(*number);
            } else {
                buffer.addEmpty();
            }
        }
    }
    table.load(std::move(buffer));
}

namespace {

// Dereferences the result without a check, so the text must be one that fromHex accepts; the
// callers here pass 32 hex digits.
phonelist::ListId idOf(const char* hex) { return *phonelist::ListId::fromHex(hex); }

std::vector<SampleList2> makeVersion2Samples() {
    const std::vector<SampleList>& v1 = sampleLists();
    std::vector<SampleList2> samples;

    SampleList2 empty;
    empty.fileName = "empty2.tel";
    empty.info = {2, idOf("0123456789abcdef0123456789abcdef"), std::nullopt, 1'700'000'000'000};
    samples.push_back(empty);

    // The rows of extremes.tel, whose four codes get attempts at the limits of what a file
    // keeps, and a parent.
    SampleList2 extremes;
    extremes.fileName = "extremes2.tel";
    extremes.info = {2, idOf("ffffffffffffffffffffffffffffffff"),
                     idOf("00000000000000000000000000000001"), phonelist::kLatestUtcMilliseconds};
    extremes.rows = v1[1].rows;
    std::string longest;
    // Four bytes a character, so the byte length of the name is four times the character limit.
    for (std::size_t i = 0; i < phonelist::kMaxInterviewerCharacters; ++i) longest += "😀";
    extremes.attempts = {
        {0, 1, {0, -phonelist::kMaxOffsetMinutes, ""}},
        {0, 2, {phonelist::kLatestUtcMilliseconds, phonelist::kMaxOffsetMinutes, longest}},
        {0, 3, {1, 0, std::string(64, 'x')}},
        {0, 4, {1'000'000'000'000, -330, std::string("\0", 1)}},
    };
    samples.push_back(extremes);

    // The rows of poll.tel as a call-back round leaves them: worked by two interviewers on
    // a summer evening in Moscow.
    SampleList2 poll;
    poll.fileName = "poll2.tel";
    poll.info = {2, idOf("9f86d081884c7d659a2feaa0c55ad015"),
                 idOf("a3b0c44298fc1c149afbf4c8996fb924"), 1'719'860'400'000};
    poll.rows = v1[2].rows;
    // One attempt for each code that makeSamples puts into poll.tel, at the same row and slot. The
    // times run from 20:00 to 21:59 at offset 180, the last one a minute before the list's save
    // time.
    poll.attempts = {
        {0, 1, {1'719'853'200'000, 180, "Анна Петрова"}},
        {1, 3, {1'719'853'260'000, 180, "Анна Петрова"}},
        {2, 2, {1'719'856'800'000, 180, "Олег"}},
        {4, 5, {1'719'860'340'000, 180, "Олег"}},
    };
    samples.push_back(poll);
    return samples;
}

}  // namespace

const std::vector<SampleList2>& version2Samples() {
    static const std::vector<SampleList2> samples = makeVersion2Samples();
    return samples;
}

}  // namespace files::test
