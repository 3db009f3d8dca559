#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QString>

#include "files/Crc32.h"
#include "files/TelFile.h"

namespace {

// Every value has exactly one encoding, so a file the reader accepts must come out of the
// writer byte for byte as it went in.
void parseAndCompare(std::string_view bytes) {
    static const QString name = QStringLiteral("fuzz.tel");
    try {
        const std::vector<phonelist::Row> rows = files::parseTel(bytes, name);
        if (files::serializeTel(rows) != bytes) std::abort();
    } catch (const files::FileError&) {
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
        const std::uint32_t crc = files::crc32(sealed);
        for (int shift = 0; shift < 32; shift += 8)
            sealed.push_back(static_cast<char>(crc >> shift));
        parseAndCompare(sealed);
    }
    return 0;
}
