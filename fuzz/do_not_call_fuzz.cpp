// The do-not-call list read from any file: which numbers it holds, which numbers of an
// exchange a new list must leave out, what a removal leaves of its lines and what a save
// writes. Checked against a model that keeps the lines as separate strings: a number is on
// the list when it is, blanks around it aside, one of its lines.
//
// The input is a byte of flags followed by three texts separated by NUL bytes: the list's
// file, the numbers removed, and the numbers added (also asked about).

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "phonelist/DoNotCallList.h"
#include "phonelist/PhoneNumber.h"

namespace {

using Lines = std::vector<std::string>;

void check(bool condition) {
    if (!condition) std::abort();
}

// CR LF, LF or a lone CR ends a line, and a final line end adds none; byte by byte.
Lines linesOf(std::string_view text) {
    Lines lines;
    std::string line;
    bool pending = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
            pending = false;
        } else {
            line += c;
            pending = true;
        }
    }
    if (pending) lines.push_back(line);
    return lines;
}

std::string trim(const std::string& line) {
    std::size_t first = 0;
    std::size_t last = line.size();
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
    };
    while (first < last && blank(line[first])) ++first;
    while (last > first && blank(line[last - 1])) --last;
    return line.substr(first, last - first);
}

std::set<std::string> trimmedSet(const Lines& lines) {
    std::set<std::string> set;
    for (const std::string& line : lines) {
        if (const std::string t = trim(line); !t.empty()) set.insert(t);
    }
    return set;
}

std::string crLfText(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

Lines without(const Lines& lines, const std::set<std::string>& removed) {
    Lines kept;
    for (const std::string& line : lines) {
        if (removed.count(trim(line)) == 0) kept.push_back(line);
    }
    return kept;
}

// The exchanges the lines name: the digits before a line's first "-".
std::set<std::int32_t> exchangesOf(const Lines& lines) {
    std::set<std::int32_t> exchanges{0, 44};
    for (const std::string& line : lines) {
        const std::string t = trim(line);
        const std::size_t dash = t.find('-');
        if (dash == std::string::npos || dash == 0 || dash > 9) continue;
        std::int32_t station = 0;
        bool digits = true;
        for (std::size_t i = 0; i < dash && digits; ++i) {
            digits = t[i] >= '0' && t[i] <= '9';
            if (digits) station = station * 10 + (t[i] - '0');
        }
        if (digits) exchanges.insert(station);
        if (exchanges.size() >= 4) break;
    }
    return exchanges;
}

struct Input {
    std::uint8_t flags = 0;
    std::string_view file, removed, added;
};

Input inputOf(std::string_view bytes) {
    Input in;
    if (bytes.empty()) return in;
    in.flags = static_cast<std::uint8_t>(bytes[0]);
    bytes.remove_prefix(1);
    for (std::string_view* part : {&in.file, &in.removed, &in.added}) {
        const std::size_t end = bytes.find('\0');
        *part = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return in;
}

void checkHolds(const phonelist::DoNotCallList& list, const Lines& lines, const Lines& asked) {
    const std::set<std::string> held = trimmedSet(lines);
    for (const Lines* questions : {&lines, &asked}) {
        for (const std::string& number : *questions) {
            check(list.contains(number) == (held.count(trim(number)) != 0));
        }
    }
    Lines numbers;
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        const std::string t = trim(line);
        if (!t.empty() && seen.insert(t).second) numbers.push_back(t);
    }
    check(list.numbers() == numbers);
    // A held line is number `index` of an exchange when it is that number's written form.
    for (const std::int32_t station : exchangesOf(lines)) {
        std::bitset<phonelist::kNumbersPerExchange> expected;
        for (const std::string& h : held) {
            if (h.size() < 6) continue;
            const std::string tail = h.substr(h.size() - 5);
            const auto digit = [&](std::size_t i) { return tail[i] >= '0' && tail[i] <= '9'; };
            if (!digit(0) || !digit(1) || tail[2] != '-' || !digit(3) || !digit(4)) continue;
            const int index = ((tail[0] - '0') * 10 + (tail[1] - '0')) * 100 +
                              (tail[3] - '0') * 10 + (tail[4] - '0');
            if (phonelist::writtenForm(station, index / 100, index % 100) == h) {
                expected.set(static_cast<std::size_t>(index));
            }
        }
        check(list.exchangeNumbers(station) == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = inputOf(std::string_view(reinterpret_cast<const char*>(data), size));
    const Lines file = linesOf(in.file);
    const Lines removed = linesOf(in.removed);
    const Lines added = linesOf(in.added);

    phonelist::DoNotCallList list;
    list.setText(std::string(in.file));
    // Asked about before the changes, so that what was built from the lines must follow them.
    if ((in.flags & 1) != 0) checkHolds(list, file, added);

    Lines now = without(file, trimmedSet(removed));
    check(list.removeLines(in.removed) == file.size() - now.size());
    check(list.lines() == now);
    if ((in.flags & 2) != 0) checkHolds(list, now, added);

    list.appendText(in.added);
    now.insert(now.end(), added.begin(), added.end());
    checkHolds(list, now, removed);

    // What a save writes over a file that another copy left as `file`.
    Lines merged = without(file, trimmedSet(removed));
    const std::set<std::string> there(merged.begin(), merged.end());
    std::set<std::string> taken;
    for (const std::string& line : added) {
        if (there.count(line) == 0 && taken.insert(line).second) merged.push_back(line);
    }
    check(phonelist::mergedLines(std::string(in.file), in.added, in.removed) == crLfText(merged));
    return 0;
}
