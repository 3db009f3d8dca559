#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "phonelist/Fields.h"
#include "phonelist/PhoneTable.h"

namespace report {

/// The result code of a number that did not answer or was busy: worth another call.
inline constexpr std::int32_t kCallBackCode = 3;

/// A fresh list of the numbers to call again.
struct CallBackList {
    /// Five numbers to a row (the last row possibly short), each with its note, codes empty.
    std::vector<phonelist::Row> rows;
    /// The exchange the numbers belong to; 0 when it cannot be told.
    std::int32_t station = 0;
    /// How many numbers the rows hold.
    int numbers = 0;
    /// How many numbers with the code were left out, as they must not be called again.
    int leftOut = 0;
};

/// Whether a number must never be called again (a do-not-call list's).
using NeverCall = std::function<bool(std::string_view number)>;

/// The exchange a written number belongs to: the digits before its first "-", or 0 when
/// they are missing, are not all digits or do not fit.
std::int32_t stationOfNumber(const std::string& number);

/// Every number of the table whose code is kCallBackCode, in table order (row, then slot),
/// five to a row, each with its note (which tells when to call), except those neverCall names.
/// The exchange is station when it is not 0 (a list generated in this run knows its own),
/// otherwise read from the first of those numbers.
CallBackList callBackList(const phonelist::PhoneTable& table, std::int32_t station = 0,
                          const NeverCall& neverCall = {});

}  // namespace report
