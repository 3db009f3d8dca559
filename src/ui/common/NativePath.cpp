/*
 * Carries the file system's bytes through a QString and back without loss. Both directions copy
 * runs of ordinary text whole and handle escaped bytes singly: flushRun writes the pending run,
 * and run then moves past the escaped one.
 */
#include "NativePath.h"

#include "base/Utf8.h"
#include "io/Paths.h"

namespace ui {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool isEscapedByte(const QString& path, qsizetype i) {
    const char16_t unit = path[i].unicode();
    // A low surrogate after a high one is half of a real character, not an escaped byte.
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF &&
           (i == 0 || !path[i - 1].isHighSurrogate());
}

}  // namespace

QString decodePath(std::string_view bytes) {
    QString path;
    path.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t run = 0;
    auto flushRun = [&](std::size_t upTo) {
        if (upTo > run) {
            path += QString::fromUtf8(bytes.data() + run, static_cast<qsizetype>(upTo - run));
        }
    };
    for (std::size_t at = 0; at < bytes.size();) {
        if (const std::size_t size = base::utf8SequenceLength(bytes.substr(at)); size > 0) {
            at += size;
            continue;
        }
        flushRun(at);
        // Byte 0xC8 becomes 0xDC00 + 0xC8 = U+DCC8. A byte that is not valid UTF-8 is at least
        // 0x80, so the result falls in the range isEscapedByte accepts.
        path += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[at])));
        run = ++at;
    }
    flushRun(bytes.size());
    return path;
}

std::string encodePath(const QString& path) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(path.size()));
    qsizetype run = 0;
    auto flushRun = [&](qsizetype upTo) {
        if (upTo > run) bytes += path.sliced(run, upTo - run).toStdString();
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!isEscapedByte(path, i)) continue;
        // The text before the escaped unit goes out first, which keeps the bytes in order; U+DCC8
        // then gives 0xC8 back.
        flushRun(i);
        bytes += static_cast<char>(path[i].unicode() - kEscapeBase);
        run = i + 1;
    }
    flushRun(path.size());
    return bytes;
}

QString displayPath(const QString& path) {
    // io::displayPath works on the real bytes, so the escapes are undone first.
    return QString::fromStdString(io::displayPath(encodePath(path)));
}

}  // namespace ui
