#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/TelFile.h"
#include "io/Crc32.h"

namespace {

// Every value has exactly one encoding, so a file the reader accepts must come out of the
// writer byte for byte as it went in; the writer refusing what the reader took is a fault as
// well. The table's own path (the one Open takes) must agree with the plain rows.
void parseAndCompare(std::string_view bytes) {
    static const std::string name = "fuzz.tel";
    std::vector<phonelist::Row> rows;
    try {
        rows = files::parseTel(bytes, name);
    } catch (const files::FileError&) {
        try {
            (void)files::parseTelRows(bytes, name);
        } catch (const files::FileError&) {
            return;
        }
        std::abort();  // the table's path took a file the plain reader refused
    }
    std::string written;
    try {
        written = files::serializeTel(rows);
    } catch (...) {
        std::abort();
    }
    if (written != bytes) std::abort();

    phonelist::PhoneTable table;
    try {
        table.load(files::parseTelRows(bytes, name));
    } catch (...) {
        std::abort();
    }
    if (table.rowCount() != static_cast<int>(rows.size())) std::abort();
    for (int r = 0; r < table.rowCount(); ++r) {
        if (table.row(r) != rows[static_cast<std::size_t>(r)]) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    parseAndCompare(bytes);
    // Random changes almost never keep the checksum right; this second pass puts a fitting one
    // at the end so that the checks behind it are explored too.
    if (size >= 4) {
        std::string sealed(bytes.substr(0, size - 4));
        const std::uint32_t crc = io::crc32(sealed);
        for (int shift = 0; shift < 32; shift += 8)
            sealed.push_back(static_cast<char>(crc >> shift));
        parseAndCompare(sealed);
    }
    return 0;
}
