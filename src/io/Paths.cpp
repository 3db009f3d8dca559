/*
 * Splits and joins paths as plain bytes, and makes a separate UTF-8 text of them for people to
 * read. Only displayPath looks at the encoding; its result may differ from the real name, so it
 * must not be used to open a file.
 */
#include "Paths.h"

#include <cstdint>

#include "base/Utf8.h"

namespace io {

namespace {

/// The characters of CP1251's bytes 0x80 to 0xBF; from 0xC0 on it holds А to я in order.
constexpr std::uint16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Takes one 16-bit character, so three bytes are the most it writes. U+0418 gives 0xD0 0x98, and
// U+20AC gives 0xE2 0x82 0xAC.
void appendUtf8(std::string& out, std::uint16_t character) {
    if (character < 0x80) {
        out += static_cast<char>(character);
    } else if (character < 0x800) {
        out += static_cast<char>(0xC0 | (character >> 6));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (character >> 12));
        out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    }
}

void appendCp1251(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else if (byte < 0xC0) {
            // Byte 0x88 takes entry 8, U+20AC.
            appendUtf8(out, kCp1251High[byte - 0x80]);
        } else {
            // Byte 0xC8 becomes 0x0410 + 8 = U+0418, "И"; the last byte, 0xFF, becomes U+044F,
            // "я".
            appendUtf8(out, static_cast<std::uint16_t>(0x0410 + (byte - 0xC0)));
        }
    }
}

}  // namespace

std::string displayPath(std::string_view path) {
    std::string shown;
    shown.reserve(path.size() + path.size() / 2);
    // Part by part: a UTF-8 folder on the disk of today may hold lists copied from an older
    // machine, and only their names are guessed.
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        // Without a further slash the count is npos minus start, which substr cuts to the end of
        // the path. After a final slash start equals the size, which substr still accepts and
        // answers with an empty part.
        const std::string_view part = path.substr(start, slash - start);
        if (base::isValidUtf8(part)) {
            shown += part;
        } else {
            shown += kGuessedNameMark;
            appendCp1251(shown, part);
        }
        if (slash == std::string_view::npos) break;
        shown += '/';
        start = slash + 1;
    }
    return shown;
}

std::string fileNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    // A path that ends in a slash gives an empty name.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folderOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    // Cutting before the slash would leave an empty string here, which names no folder.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string pathInFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // An empty folder adds no slash, so the name stays relative and does not move to the root.
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace io
