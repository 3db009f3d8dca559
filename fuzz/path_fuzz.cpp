// Any bytes a file system may hold as a path survive the way into a QString and back, and
// the readable form is valid text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/NativePath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString path = files::decodePath(bytes);
    if (files::encodePath(path) != bytes) std::abort();
    // Text decoded from valid UTF-8 holds no escaped byte, so it encodes as plain UTF-8.
    const QString shown = files::displayPath(path);
    if (QString::fromUtf8(shown.toUtf8()) != shown) std::abort();
    if (shown.toStdString() != files::encodePath(shown)) std::abort();
    return 0;
}
