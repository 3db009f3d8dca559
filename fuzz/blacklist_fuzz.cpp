#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "phonelist/Blacklist.h"

namespace {

// The line rule written out again, byte by byte, independently of the blacklist's own
// vectorised splitter: CR LF, LF or a lone CR ends a line, and a final line end adds none.
std::vector<std::string> modelLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool pending = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
            pending = false;
        } else {
            line += c;
            pending = true;
        }
    }
    if (pending) lines.push_back(line);
    return lines;
}

std::string crLfText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace

// Whatever the bytes, the blacklist holds the model's lines, its text view is those lines each
// followed by CR LF, and appended text adds the model's lines of that text after them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> expected = modelLines(input);

    phonelist::Blacklist list;
    list.setText(std::string(input));
    if (list.lines() != expected) std::abort();
    if (list.text() != crLfText(expected)) std::abort();

    // Split in two at a point of the input's choosing, the halves appended one after the
    // other give the lines of each half in turn.
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    phonelist::Blacklist appended;
    appended.appendText(input.substr(0, cut));
    appended.appendText(input.substr(cut));
    std::vector<std::string> halves = modelLines(input.substr(0, cut));
    const std::vector<std::string> second = modelLines(input.substr(cut));
    halves.insert(halves.end(), second.begin(), second.end());
    if (appended.lines() != halves) std::abort();
    return 0;
}
