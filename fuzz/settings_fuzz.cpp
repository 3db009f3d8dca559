// The settings file's reader and editor, in memory. The promises checked: reads never fail
// and agree with one another; names match as an independent model of the matching rule says;
// a write comes back as written, keeps every other key and every byte outside the one line
// it changes or the lines it adds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>

#include "settings/KnownStations.h"
#include "settings/ProfileDocument.h"

namespace {

using settings::ProfileDocument;

constexpr std::size_t kKeysProbed = 8;
constexpr std::string_view kBlanks = " \t\r\v\f";

void check(bool condition) {
    if (!condition) std::abort();
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The rule as written: equal but for ASCII letter case, or both UTF-8 and equal as text
// without regard to case.
bool sameName(std::string_view a, std::string_view b) {
    a = trimmed(a);
    b = trimmed(b);
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                           [&](char x, char y) { return lower(x) == lower(y); }))
        return true;
    const QByteArray bytesA(a.data(), static_cast<qsizetype>(a.size()));
    const QByteArray bytesB(b.data(), static_cast<qsizetype>(b.size()));
    const QString textA = QString::fromUtf8(bytesA);
    const QString textB = QString::fromUtf8(bytesB);
    return textA.toUtf8() == bytesA && textB.toUtf8() == bytesB &&
           textA.compare(textB, Qt::CaseInsensitive) == 0;
}

std::vector<std::string_view> linesOf(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

void checkReads(const ProfileDocument& document, const std::string& section) {
    std::vector<std::string> keys = document.sectionKeys(section);
    const std::vector<std::int32_t> values = document.sectionIntegers(section, -1);
    check(values.size() == keys.size());
    if (keys.size() > kKeysProbed) keys.resize(kKeysProbed);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        check(document.readInteger(section, keys[i], -1) == values[i]);
        check(document.readString(section, keys[i], "").size() <= 4 * 2047);
    }
}

// Two names taken from the input match in a document exactly when the model says they do.
void checkMatching(std::string_view a, std::string_view b) {
    if (!ProfileDocument::canHold("S", a, "") || !ProfileDocument::canHold("S", b, "")) return;
    const ProfileDocument document("[S]\n" + std::string(a) + "=1\n" + std::string(b) + "=2\n");
    const bool same = sameName(a, b);
    check(document.readInteger("S", b, 0) == (same ? 1 : 2));
    check(document.sectionIntegers("S", 0) == (std::vector<std::int32_t>{1, same ? 1 : 2}));
    const ProfileDocument sections("[" + std::string(a) + "]\nK=1\n[" + std::string(b) +
                                   "]\nK=2\n");
    if (a.find(']') == std::string_view::npos && b.find(']') == std::string_view::npos)
        check(sections.readInteger(b, "K", 0) == (same ? 1 : 2));
}

void checkWrite(const ProfileDocument& before, const std::string& section, const std::string& key,
                const std::string& value) {
    const auto written = before.withValue(section, key, value);
    check(written.has_value() == ProfileDocument::canHold(section, key, value));
    if (!written) return;
    const std::string& in = before.bytes();
    const std::string& out = *written;
    const ProfileDocument after(out);
    check(after.readString(section, key, value + "?") == value);

    // Outside one stretch of a single line, every byte of the input is in the output.
    std::size_t prefix = 0;
    while (prefix < in.size() && prefix < out.size() && in[prefix] == out[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < in.size() - prefix && suffix < out.size() - prefix &&
           in[in.size() - 1 - suffix] == out[out.size() - 1 - suffix])
        ++suffix;
    const std::string_view removed =
        std::string_view(in).substr(prefix, in.size() - prefix - suffix);
    const std::string_view added =
        std::string_view(out).substr(prefix, out.size() - prefix - suffix);
    check(removed.find('\n') == std::string_view::npos);
    const auto newlines = std::count(added.begin(), added.end(), '\n');

    // The key is added when it was not there, after the section's keys; the others keep
    // their values.
    const std::vector<std::string> keysBefore = before.sectionKeys(section);
    const bool existed = std::any_of(keysBefore.begin(), keysBefore.end(),
                                     [&](const std::string& k) { return sameName(k, key); });
    std::vector<std::string> keysAfter = after.sectionKeys(section);
    if (existed) {
        check(keysAfter == keysBefore);
        check(newlines == 0);
    } else {
        check(!keysAfter.empty() && sameName(keysAfter.back(), key));
        keysAfter.pop_back();
        check(keysAfter == keysBefore);
        check(newlines >= 1 && newlines <= 2);
    }
    for (std::size_t i = 0; i < keysBefore.size() && i < kKeysProbed; ++i) {
        if (sameName(keysBefore[i], key)) continue;
        check(after.readString(section, keysBefore[i], "") ==
              before.readString(section, keysBefore[i], ""));
    }
    for (const char* other : {settings::kStationsSection, settings::kSettingsSection}) {
        if (sameName(other, section)) continue;
        check(after.sectionKeys(other) == before.sectionKeys(other));
    }
    if (!sameName(settings::kStationsSection, section))
        check(settings::knownStations(after) == settings::knownStations(before));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const ProfileDocument document(bytes);
    checkReads(document, settings::kStationsSection);
    checkReads(document, settings::kSettingsSection);
    settings::knownStations(document);

    // Names and a value from the input's first lines, so that the fuzzer steers them.
    const std::vector<std::string_view> lines = linesOf(bytes);
    auto line = [&](std::size_t i) { return i < lines.size() ? lines[i].substr(0, 64) : ""; };
    checkMatching(line(0), line(1));
    const std::string value(line(0));
    checkWrite(document, settings::kSettingsSection, "DIR", value);
    checkWrite(document, settings::kStationsSection, std::to_string(size), std::to_string(size));
    const std::vector<std::string> keys = document.sectionKeys(settings::kStationsSection);
    if (!keys.empty()) checkWrite(document, settings::kStationsSection, keys.front(), value);
    checkWrite(document, std::string(line(1)), std::string(line(2)), value);
    return 0;
}
