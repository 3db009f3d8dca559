/*
 * Checks that a file is read whole up to a size limit and that other things are refused with an
 * exact Russian message. The fixture writes small files into a scratch directory. The tests then
 * set readFile, which throws when there is no file, against readFileIfExists, which returns
 * nothing in that case.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ScratchDir.h"
#include "io/Error.h"
#include "io/ReadFile.h"

namespace io {
namespace {

namespace fs = std::filesystem;

// The limit is inclusive: 1000 bytes are read and 1001 refused. The text completes the message
// about a file that is too big.
constexpr ReadLimits kLimits{1000, "списка телефонов"};

/// Ends the test program, and with it the test, should a read wait instead of refusing.
class HangGuard {
public:
    // SIGALRM ends the process by default. The destructor cancels the alarm, so it cannot strike a
    // later test.
    HangGuard() { ::alarm(10); }
    ~HangGuard() { ::alarm(0); }
};

class ReadFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return m_scratch.file(name); }
    std::string fileWith(const std::string& name, const std::string& bytes) const {
        // The temporary stream is destroyed at the end of this statement, so the bytes are in the
        // file before its path is returned.
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    testing_support::ScratchDir m_scratch{"quorlen-read"};
};

TEST_F(ReadFileTest, AFileComesInWholeUpToTheLimit) {
    // Covers an empty file, five bytes with a zero inside, whose explicit length keeps what
    // follows the zero, and exactly 1000 bytes.
    for (const std::string& bytes :
         {std::string(), std::string("a\0b\r\n", 5), std::string(kLimits.maxBytes, 'x')}) {
        const std::string file = fileWith("list.tel", bytes);
        EXPECT_EQ(readFile(file, kLimits), bytes);
        EXPECT_EQ(readFileIfExists(file, kLimits), bytes);
    }
}

TEST_F(ReadFileTest, WhatIsNotARegularFileOfAllowedSizeIsRefusedAtOnce) {
    const std::string folder = path("folder.tel");
    fs::create_directory(folder);
    const std::string pipe = path("BlackList.txt");
    // Nobody writes to this pipe, so a plain blocking open for reading would wait for ever.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string huge = fileWith("huge.tel", std::string(kLimits.maxBytes + 1, 'x'));
    const std::string link = path("link.tel");
    // The link leads to the pipe, yet the message expected below names the link, the path the
    // caller gave.
    fs::create_symlink(pipe, link);
    struct Case {
        std::string path;
        ReadLimits limits;
        std::string message;
    };
    const Case cases[] = {
        {path("missing.tel"), kLimits, "Файл «" + path("missing.tel") + "» не найден."},
        {folder, kLimits, "«" + folder + "» — папка, а не файл."},
        {pipe, kLimits, "«" + pipe + "» — не обычный файл."},
        {link, kLimits, "«" + link + "» — не обычный файл."},
        {huge, kLimits, "Файл «" + huge + "» слишком велик для списка телефонов."},
        {huge, ReadLimits{10, {}}, "Файл «" + huge + "» слишком велик."},
        {huge + "/inner", kLimits,
         "Не удалось прочитать файл «" + huge + "/inner» (часть пути не является папкой)."},
    };
    const HangGuard guard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            readFile(c.path, c.limits);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST_F(ReadFileTest, OnlyAMissingFileOrFolderReadsAsNothing) {
    const std::string plain = fileWith("plain", "not a folder");
    EXPECT_EQ(readFileIfExists(path("missing.tel"), kLimits), std::nullopt);
    EXPECT_EQ(readFileIfExists(path("gone/list.tel"), kLimits), std::nullopt);
    // Here a plain file in the folder's place reads as nothing, whereas readFile reports such a
    // path as an error in the test above.
    EXPECT_EQ(readFileIfExists(plain + "/list.tel", kLimits), std::nullopt);
    fs::create_directory(path("folder"));
    EXPECT_THROW(readFileIfExists(path("folder"), kLimits), Error);
}

}  // namespace
}  // namespace io
