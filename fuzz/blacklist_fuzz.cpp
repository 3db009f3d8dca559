#include <cstdint>
#include <cstdlib>
#include <string>

#include "phonelist/Blacklist.h"

// Whatever the bytes, the text view ends every line with CR LF, holds no stray CR or LF,
// and reading it again gives the same lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    phonelist::Blacklist list;
    list.setText(std::string(reinterpret_cast<const char*>(data), size));
    const std::string& text = list.text();
    if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)) {
        std::abort();
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) std::abort();
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) std::abort();
    }
    phonelist::Blacklist again;
    again.setText(text);
    if (again.text() != text) std::abort();
    if (list.lines() != again.lines()) std::abort();
    return 0;
}
