/*
 * Turns the supervisor's settings lines into an immutable book of added result codes and publishes
 * one book for the whole program. Settings text goes through fromSettings, which trims and checks
 * each line, reports the unusable ones and hands the rest to the constructor, which sorts and
 * indexes them. install then puts the book into a process-wide store that keeps it alive, and
 * current reads it through an atomic pointer without taking the lock. Until something is
 * installed, current answers with a book that has no added codes.
 */
#include "CodeBook.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "base/Integer.h"
#include "base/Utf8.h"

namespace report {

namespace {

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

bool hasControlCharacter(std::string_view text) {
    // The cast matters: where char is signed, the UTF-8 bytes of Cyrillic letters are negative and
    // would count as below 0x20.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

/// A share from 0 to 1 as a supervisor types it, with a decimal comma or point: "0,62".
std::optional<double> shareOf(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    // Letting only digits and one separator through keeps out what strtod would also take, such as
    // signs, exponents, "inf" and "nan". "1,5" passes here as "1.5" and is refused by the range
    // check below.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(text.begin(), text.end(), '.') > 1 || text == ".") {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0 || value > 1) {
        return std::nullopt;
    }
    return value;
}

constexpr std::string_view kClassList = "I, P, R, NC, O, UH, UO, NE";

// Readers load current alone; the mutex only serialises installers, and kept owns each published
// book so that references handed out earlier stay good.
struct Installed {
    std::mutex mutex;
    std::vector<std::shared_ptr<const CodeBook>> kept;
    std::atomic<const CodeBook*> current{nullptr};
};

Installed& installed() {
    static Installed books;
    return books;
}

}  // namespace

std::optional<AaporClass> classNamed(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (AaporClass c : kAaporClasses) {
        if (className(c) == upper) return c;
    }
    return std::nullopt;
}

CodeBook::CodeBook(std::vector<ExtraCode> extraCodes, std::optional<double> enteredE)
    : m_codes(std::move(extraCodes)), m_enteredE(enteredE) {
    // Written as a negated range so that NaN, for which both comparisons fail, is refused too.
    if (m_enteredE && !(*m_enteredE >= 0 && *m_enteredE <= 1))
        throw std::invalid_argument("e must lie from 0 to 1");
    // Sorting must come before the indexing below, because m_places records positions in the
    // sorted vector.
    std::sort(m_codes.begin(), m_codes.end(),
              [](const ExtraCode& a, const ExtraCode& b) { return a.code < b.code; });
    for (std::size_t k = 0; k < m_codes.size(); ++k) {
        const std::int32_t code = m_codes[k].code;
        if (code < kFirstExtraCode || code > kLastExtraCode || isOwnCode(code))
            throw std::invalid_argument("an added code out of its range");
        auto& place = m_places[static_cast<std::size_t>(code)];
        if (place != 0) throw std::invalid_argument("an added code twice");
        // Zero is taken to mean "no such code", so positions are stored one higher: codes 7 and 12
        // get 1 and 2. At most 93 codes fit the range, so a byte is enough.
        place = static_cast<std::uint8_t>(k + 1);
    }
}

const ExtraCode* CodeBook::extra(std::int32_t code) const {
    // Tested before the cast, since a negative code would turn into a huge index.
    if (code < 0 || code > kLastExtraCode) return nullptr;
    const std::uint8_t place = m_places[static_cast<std::size_t>(code)];
    return place == 0 ? nullptr : &m_codes[place - 1u];
}

CodeBook CodeBook::fromSettings(const std::vector<std::pair<std::string, std::string>>& codeLines,
                                const std::string& eText, std::vector<std::string>& problems) {
    std::vector<ExtraCode> codes;
    std::vector<bool> taken(kLastExtraCode + 1, false);
    for (const auto& [key, value] : codeLines) {
        const std::string line =
            "Quorlen.ini, [Codes] " + base::validUtf8(key) + "=" + base::validUtf8(value);
        const auto refuse = [&](const std::string& why) {
            problems.push_back(line + ": " + why + "; строка не учтена");
        };
        const std::optional<std::int32_t> code = base::parseInt32(trimmed(key));
        if (!code || *code < kFirstExtraCode || *code > kLastExtraCode || isOwnCode(*code)) {
            refuse("код должен быть целым числом от " + std::to_string(kFirstExtraCode) + " до " +
                   std::to_string(kLastExtraCode));
            continue;
        }
        // The legend may hold a ";" of its own: the class is what follows the last one.
        const std::size_t split = value.rfind(';');
        if (split == std::string::npos) {
            refuse("нужны текст легенды и класс через «;», например «6=Частичное интервью;P»");
            continue;
        }
        const std::string legend = trimmed(std::string_view(value).substr(0, split));
        const std::string name = trimmed(std::string_view(value).substr(split + 1));
        const std::optional<AaporClass> aaporClass = classNamed(name);
        if (!aaporClass) {
            refuse("класс «" + base::validUtf8(name) + "» не из " + std::string(kClassList));
            continue;
        }
        if (legend.empty() || !base::isValidUtf8(legend) || hasControlCharacter(legend) ||
            base::characterCount(legend) > kExtraLegendLength) {
            refuse("текст легенды должен быть непустым, не длиннее " +
                   std::to_string(kExtraLegendLength) + " знаков");
            continue;
        }
        // The first usable line for a code wins. A code is marked as taken only after all the
        // checks, so a refused line does not block a later correct one.
        if (taken[static_cast<std::size_t>(*code)]) {
            refuse("код " + std::to_string(*code) + " уже задан выше");
            continue;
        }
        taken[static_cast<std::size_t>(*code)] = true;
        codes.push_back({*code, legend, *aaporClass});
    }
    std::optional<double> e;
    if (const std::string text = trimmed(eText); !text.empty()) {
        e = shareOf(text);
        if (!e) {
            problems.push_back("Quorlen.ini, [Outcomes] E=" + base::validUtf8(eText) +
                               ": e должно быть долей от 0 до 1, например 0,62; "
                               "e считается пропорционально");
        }
    }
    // The checks above cover what the constructor throws on: range, duplicates and the limits of
    // e.
    return CodeBook(std::move(codes), e);
}

void CodeBook::install(std::shared_ptr<const CodeBook> book) {
    if (!book) book = std::make_shared<const CodeBook>();
    Installed& books = installed();
    const std::lock_guard<std::mutex> lock(books.mutex);
    // The settings are read afresh before each figure; the same book again needs no copy.
    const CodeBook* now = books.current.load(std::memory_order_acquire);
    // Compared by content, so rereading unchanged settings adds nothing to kept; before the first
    // install, a default book counts as unchanged.
    if (now != nullptr ? *now == *book : *book == CodeBook()) return;
    // The release pairs with the acquire in current, so a thread that sees the pointer also sees
    // the finished book. The raw pointer is read before the move below empties book.
    books.current.store(book.get(), std::memory_order_release);
    books.kept.push_back(std::move(book));
}

const CodeBook& CodeBook::current() {
    static const CodeBook kSixCodes;
    const CodeBook* book = installed().current.load(std::memory_order_acquire);
    return book != nullptr ? *book : kSixCodes;
}

}  // namespace report
