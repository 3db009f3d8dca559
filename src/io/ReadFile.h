#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace io {

/// What a reader accepts of a file.
struct ReadLimits {
    /// A larger file is refused before anything of it is read.
    std::uint64_t maxBytes = 0;
    /// What the file is meant to hold, in the genitive, for the refusal of a larger one:
    /// "Файл «…» слишком велик для списка телефонов."; when empty, "Файл «…» слишком велик."
    std::string_view tooLargeFor;
};

/// The whole file at path. Only a regular file is read (a symbolic link is followed): a
/// folder, a device or a pipe is refused at once rather than waited on, as is a file larger
/// than the limits allow. Throws io::Error naming the path.
std::string readFile(const std::string& path, const ReadLimits& limits);

/// As readFile, except that nothing comes back when there is no file at path (nor the
/// folder it would be in).
std::optional<std::string> readFileIfExists(const std::string& path, const ReadLimits& limits);

}  // namespace io
