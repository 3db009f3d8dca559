#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace testing_ui {

/// The bytes of the entry named name in a zip archive (a workbook, say), read through its
/// central directory and inflated; none when the archive has no such entry or cannot be read.
std::optional<std::string> zipEntry(std::string_view archive, std::string_view name);

}  // namespace testing_ui
