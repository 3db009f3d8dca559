#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QString>

#include "io/Paths.h"
#include "ui/common/NativePath.h"

namespace ui {
namespace {

// "Пробный" in CP1251, as a folder copied from an older machine is often named.
const std::string kCp1251Folder = "\xcf\xf0\xee\xe1\xed\xfb\xe9";

TEST(NativePathTest, EveryPathComesBackByteForByte) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"Ascii", "/home/anna/lists/poll.tel"},
        {"Utf8Cyrillic", "/home/anna/Опросы/май.tel"},
        {"Cp1251Folder", "/mnt/old/" + kCp1251Folder + "/poll.tel"},
        {"Cp1251AndUtf8Mixed", "/Опросы/" + kCp1251Folder + "/май.tel"},
        {"LoneContinuationBytes", "/a\x80\xbf/b"},
        {"TruncatedSequenceAtTheEnd", "/a/\xd0"},
        {"OverlongSlash",
         "/a\xc0\xaf"
         "b"},
        {"EncodedSurrogate",
         "/a\xed\xa0\x80"
         "b"},
        {"AboveU10FFFF", "/a\xf4\x90\x80\x80"},
        // U+10080 is D800 DC80 in UTF-16: its low half must not be taken for byte 0x80.
        {"FourByteCharacterWhoseLowHalfLooksEscaped", "/\xf0\x90\x82\x80/x"},
        {"AllHighBytes", std::string("\x80\x81\xfe\xff", 4)},
        {"Empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodePath(decodePath(c.bytes)), c.bytes);
    }
}

TEST(NativePathTest, ValidUtf8ReadsAsTextAndOtherNamesShowAsMarkedCp1251) {
    EXPECT_EQ(decodePath("/Опросы/май.tel"), QStringLiteral("/Опросы/май.tel"));
    EXPECT_EQ(encodePath(QStringLiteral("/Опросы/май.tel")), "/Опросы/май.tel");
    const QString folder = decodePath("/old/" + kCp1251Folder);
    EXPECT_EQ(folder.size(), 5 + static_cast<qsizetype>(kCp1251Folder.size()));
    EXPECT_EQ(displayPath(folder), QStringLiteral("/old/≈Пробный"));
    // The windows show a path as the libraries name it in their messages.
    EXPECT_EQ(displayPath(folder).toStdString(), io::displayPath("/old/" + kCp1251Folder));
}

}  // namespace
}  // namespace ui
