#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "io/Paths.h"

namespace io {
namespace {

TEST(PathsTest, APathShowsItsBytesAsTextAndTheRestAsReplacements) {
    struct Case {
        std::string_view path;
        std::string shown;
    };
    const Case cases[] = {
        {"/home/anna/Опросы/май.tel", "/home/anna/Опросы/май.tel"},
        // "Пробный" in CP1251: one mark a byte, as the windows show it.
        {"/old/\xcf\xf0\xee\xe1\xed\xfb\xe9/a.tel",
         "/old/\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD/a.tel"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(displayPath(c.path), c.shown) << c.path;
}

TEST(PathsTest, NamesAndFoldersAreJoinedAndTakenApartByTheirBytes) {
    EXPECT_EQ(fileNameOf("/old/\xcf\xf0/\xcf.tel"), "\xcf.tel");
    EXPECT_EQ(fileNameOf("poll.tel"), "poll.tel");
    EXPECT_EQ(fileNameOf("/lists/"), "");
    EXPECT_EQ(pathInFolder("/lists", "a.tel"), "/lists/a.tel");
    EXPECT_EQ(pathInFolder("/lists/", "a.tel"), "/lists/a.tel");
    EXPECT_EQ(pathInFolder("", "a.tel"), "a.tel");
    EXPECT_EQ(folderOf("/old/\xcf\xf0/\xcf.tel"), "/old/\xcf\xf0");
    EXPECT_EQ(folderOf("/poll.tel"), "/");
    EXPECT_EQ(folderOf("poll.tel"), ".");
}

}  // namespace
}  // namespace io
