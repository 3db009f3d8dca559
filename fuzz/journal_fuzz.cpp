#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "io/Crc32.h"
#include "team/Error.h"
#include "team/Journal.h"

namespace {

// One scratch folder for the whole run: the journal is read from a file.
const std::string& scratch() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/quorlen-fuzz-journal-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) std::abort();
        return std::string(made);
    }();
    return dir;
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

// A journal the reader accepts is written back as a file that reads as the same journal, and
// that file is written back as it is: nothing waiting for the server is lost or changed by
// a round through the disk. A refusal is an Error, never a crash or a hang.
void readAndCompare(std::string_view bytes) {
    const std::string first = scratch() + "/first";
    writeFile(first, bytes);
    try {
        const team::Journal journal(first);
        const std::string text = journal.serialized();
        const std::string second = scratch() + "/second";
        writeFile(second, text);
        const team::Journal again(second);
        if (again.entries() != journal.entries()) std::abort();
        if (again.notices() != journal.notices()) std::abort();
        if (again.blacklistPosition() != journal.blacklistPosition()) std::abort();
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
