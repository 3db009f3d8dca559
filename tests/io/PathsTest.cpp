#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "io/Paths.h"

namespace io {
namespace {

// A name that is not UTF-8 comes from a disk of an older machine, in CP1251: it is read so,
// part by part, and marked as a guess; Иванов.tel and Петров.tel stay apart.
TEST(PathsTest, APathShowsItsTextAndReadsOtherNamesAsMarkedCp1251) {
    struct Case {
        std::string_view path;
        std::string shown;
    };
    const Case cases[] = {
        {"/home/anna/Опросы/май.tel", "/home/anna/Опросы/май.tel"},
        {"/old/\xcf\xf0\xee\xe1\xed\xfb\xe9/a.tel", "/old/≈Пробный/a.tel"},
        {"/lists/\xc8\xe2\xe0\xed\xee\xe2.tel", "/lists/≈Иванов.tel"},
        {"/lists/\xcf\xe5\xf2\xf0\xee\xe2.tel", "/lists/≈Петров.tel"},
        {"\xc8\xe2\xe0\xed\xee\xe2.tel", "≈Иванов.tel"},
        // Both parts guessed, each marked; a folder's closing slash stays.
        {"/\xce\xef\xf0\xee\xf1/\xff\xed\xe2\xe0\xf0\xfc/", "/≈Опрос/≈январь/"},
        {"\xa8\xeb\xea\xe8 \xb8 \xb9\x31 \xab\x96\xbb", "≈Ёлки ё №1 «–»"},
        // The one byte CP1251 leaves undefined.
        {"a\x98.tel", "≈a\uFFFD.tel"},
        {"", ""},
        {"/", "/"},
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
