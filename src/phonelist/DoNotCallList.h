#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Generator.h"
#include "LineFile.h"

namespace phonelist {

/// The numbers that asked never to be called again, one a line: whole numbers, unlike the
/// blacklist's lines, so 44-12-34 keeps out 44-12-34 alone and never 144-12-34. A line and a
/// number match when they are the same text once the blanks around them are taken off. The
/// lines are kept, saved and merged with other copies' as the blacklist's are (LineFile);
/// what the questions need is built from them when first asked and kept while the lines are
/// only added to.
class DoNotCallList : public LineFile {
public:
    DoNotCallList();
    ~DoNotCallList();
    DoNotCallList(DoNotCallList&&) noexcept;
    DoNotCallList& operator=(DoNotCallList&&) noexcept;

    /// Builds now what the questions below need, which they otherwise build when first
    /// asked: a few milliseconds for a million lines, better spent at start-up than at New.
    void prepare() const;

    /// Whether the number, blanks around it aside, is a line of the list.
    bool contains(std::string_view number) const;

    /// The numbers of the exchange (index first * 100 + second) that the list holds in their
    /// written form: those a new list must not draw.
    std::bitset<kNumbersPerExchange> exchangeNumbers(std::int32_t station) const;
    /// exchangeNumbers of each of the stations, in one walk over the list for all of them
    /// (a survey's sample asks about hundreds of exchanges at once).
    std::vector<std::bitset<kNumbersPerExchange>> exchangeNumbersOfEach(
        const std::vector<std::int32_t>& stations) const;
    /// The same numbers in their written form, each followed by CR LF, in index order.
    std::string exchangeText(std::int32_t station) const;

    /// The numbers, blanks around them taken off, in the list's order and each once; lines
    /// of blanks alone hold none.
    std::vector<std::string> numbers() const;

    /// Adds the number, blanks around it taken off, unless the list holds it; returns whether
    /// it was added.
    bool add(std::string_view number);
    /// Adds those of the numbers that the list lacks, in their order and each once (as a
    /// team's shared list joins); returns those added.
    std::vector<std::string> addAll(const std::vector<std::string>& numbers);
    /// Takes the numbers out of the list (and, at the next save, out of its file); returns how
    /// many lines went.
    std::size_t removeAll(const std::vector<std::string>& numbers);

private:
    struct Index;
    /// The index, brought up to the text as it is now.
    const Index& index() const;

    mutable std::unique_ptr<Index> m_index;
};

/// The form in which a number typed by the user goes into the list: the written form when the
/// text is an exchange and four digits, with or without spaces and dashes between them
/// ("441234", "44 12 34", "044-12-34" are 44-12-34); empty when it is not such a number.
std::string doNotCallForm(std::string_view typed);

}  // namespace phonelist
