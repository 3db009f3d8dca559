// Any bytes a file system may hold as a path survive the way into the windows' QString and
// back, and the readable form is valid text, the same in the windows as in the libraries'
// messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Utf8.h"
#include "io/Paths.h"
#include "ui/common/NativePath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString path = ui::decodePath(bytes);
    if (ui::encodePath(path) != bytes) std::abort();
    // Text decoded from valid UTF-8 holds no escaped byte, so it encodes as plain UTF-8.
    const QString shown = ui::displayPath(path);
    if (QString::fromUtf8(shown.toUtf8()) != shown) std::abort();
    if (shown.toStdString() != ui::encodePath(shown)) std::abort();
    // The libraries show a path as the windows do; a name that is no UTF-8 is guessed, and
    // marked so, never shown as its bytes.
    const std::string text = io::displayPath(bytes);
    if (!base::isValidUtf8(text) || QString::fromStdString(text) != shown) std::abort();
    if (base::isValidUtf8(bytes) != (text == bytes)) std::abort();
    return 0;
}
