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

namespace {

// How many characters the readable form of a path has, by the rule: a part between slashes
// that is UTF-8 shows its own characters, any other part the guess mark and one character a
// byte.
std::size_t shownCharacters(std::string_view path) {
    std::size_t count = 0;
    while (true) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        count += base::isValidUtf8(part) ? base::characterCount(part) : 1 + part.size();
        if (slash == std::string_view::npos) return count;
        ++count;
        path.remove_prefix(slash + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString path = ui::decodePath(bytes);
    if (ui::encodePath(path) != bytes) std::abort();
    // Text decoded from valid UTF-8 holds no escaped byte, so it encodes as plain UTF-8.
    const QString shown = ui::displayPath(path);
    if (QString::fromUtf8(shown.toUtf8()) != shown) std::abort();
    if (shown.toStdString() != ui::encodePath(shown)) std::abort();
    // The libraries show a path as the windows do.
    const std::string text = io::displayPath(bytes);
    if (!base::isValidUtf8(text) || QString::fromStdString(text) != shown) std::abort();
    if (base::characterCount(text) != shownCharacters(bytes)) std::abort();
    if (base::isValidUtf8(bytes) != (text == bytes)) std::abort();
    return 0;
}
