#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "phonelist/Fields.h"

namespace bench {

/// Rows of a whole exchange: every number of exchange 244 in order, five to a row.
inline constexpr int kExchangeRows = 2000;

/// The exchange as a worked list: codeOf gives each number's result code (nullopt for
/// none), and every seventh number carries a note.
std::vector<phonelist::Row> fullExchange(
    const std::function<std::optional<std::int32_t>(int number)>& codeOf);

}  // namespace bench
