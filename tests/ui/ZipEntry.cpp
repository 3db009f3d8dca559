/*
 * Pulls one named file out of a zip archive held in memory. zipEntry finds the end record near the
 * tail, walks the central directory it points to and, at the matching name, goes through the local
 * header to the data. little decodes the numbers on the way, and inflated unpacks compressed
 * entries.
 */
#include "ZipEntry.h"

#include <zlib.h>

#include <cstdint>

namespace testing_ui {

namespace {

// The lowest byte comes first, so the hex bytes 34 12 read as 0x1234. Nothing is checked here: the
// caller keeps the range inside bytes.
std::uint32_t little(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int k = size - 1; k >= 0; --k) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    }
    return value;
}

std::optional<std::string> inflated(std::string_view data, std::size_t size) {
    std::string out(size, '\0');
    z_stream stream{};
    // Raw deflate, as zip stores it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH asks for the whole stream in one call, so data that unpacks to more than size bytes
    // never reaches Z_STREAM_END and gives nullopt.
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> zipEntry(std::string_view archive, std::string_view name) {
    constexpr std::size_t kEndSize = 22;
    if (archive.size() < kEndSize) return std::nullopt;
    std::size_t end = archive.size() - kEndSize;
    // An archive comment may follow the record, so the search steps back one byte at a time.
    // Testing for 0 before the decrement keeps the unsigned position from wrapping.
    while (little(archive, end, 4) != 0x06054b50) {
        if (end == 0) return std::nullopt;
        --end;
    }
    const std::uint32_t entries = little(archive, end + 10, 2);
    std::size_t at = little(archive, end + 16, 4);
    for (std::uint32_t k = 0; k < entries; ++k) {
        if (at + 46 > archive.size() || little(archive, at, 4) != 0x02014b50) return std::nullopt;
        const std::uint32_t method = little(archive, at + 10, 2);
        const std::uint32_t packed = little(archive, at + 20, 4);
        const std::uint32_t size = little(archive, at + 24, 4);
        const std::uint32_t nameLength = little(archive, at + 28, 2);
        const std::uint32_t extra = little(archive, at + 30, 2);
        const std::uint32_t comment = little(archive, at + 32, 2);
        const std::uint32_t local = little(archive, at + 42, 4);
        if (archive.substr(at + 46, nameLength) == name) {
            if (local + 30 > archive.size()) return std::nullopt;
            // The local header carries its own name and extra lengths: with local 100, name 8 and
            // extra 4, the data starts at 142.
            const std::size_t data =
                local + 30 + little(archive, local + 26, 2) + little(archive, local + 28, 2);
            if (data + packed > archive.size()) return std::nullopt;
            const std::string_view bytes = archive.substr(data, packed);
            if (method == 0) return std::string(bytes);
            if (method == 8) return inflated(bytes, size);
            return std::nullopt;
        }
        at += 46 + nameLength + extra + comment;
    }
    return std::nullopt;
}

}  // namespace testing_ui
