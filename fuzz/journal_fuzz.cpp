#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/Crc32.h"
#include "team/Error.h"
#include "team/Journal.h"

namespace {

// The reader is the one a file goes through, given the file's bytes, so nothing touches the
// disk: a run leaves nothing behind and is not slowed by two files per input.
constexpr const char* kPath = "/nonexistent/Quorlen.team-journal";

// A journal the reader accepts is written back as text that reads as the same journal, and
// that text is written back as it is: nothing waiting for the server is lost or changed by
// a round through the disk. A refusal is an Error, never a crash or a hang.
void readAndCompare(std::string_view bytes) {
    try {
        const team::Journal journal = team::Journal::fromText(kPath, bytes);
        const std::string text = journal.serialized();
        const team::Journal again = team::Journal::fromText(kPath, text);
        if (again.entries() != journal.entries()) std::abort();
        if (again.notices() != journal.notices()) std::abort();
        if (again.blacklistPosition() != journal.blacklistPosition()) std::abort();
        if (again.doNotCallPosition() != journal.doNotCallPosition()) std::abort();
        if (again.serialized() != text) std::abort();
    } catch (const team::Error&) {
    }
}

std::string hex8(std::uint32_t value) {
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08x", value);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readAndCompare(bytes);
    // Random changes almost never keep the checksum right; this second pass seals the input
    // with a fitting one, so that the reader's checks behind it are explored too.
    std::string sealed(bytes.substr(0, bytes.rfind("crc32 ")));
    sealed += "crc32 " + hex8(io::crc32(sealed)) + "\n";
    readAndCompare(sealed);
    return 0;
}
