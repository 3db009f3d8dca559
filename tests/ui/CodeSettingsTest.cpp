/*
 * Checks how the result codes and outcome settings of a profile file become the program's current
 * code book. Each step writes a profile, calls ui::installCodeBook and looks at two things: the
 * text it returns about wrong lines and the book now in force. That book is shared by the whole
 * process, and so the fixture puts an empty one back after the test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include <QTemporaryDir>

#include "report/CodeBook.h"
#include "settings/ProfileFile.h"
#include "ui/common/NativePath.h"
#include "ui/main/CodeSettings.h"

namespace testing_ui {
namespace {

class CodeSettingsTest : public ::testing::Test {
protected:
    // Without this the codes installed here would stay in force for later tests in the same
    // program.
    void TearDown() override {
        report::CodeBook::install(std::make_shared<const report::CodeBook>());
    }
    std::string profile(const std::string& text) const {
        const std::string path = ui::encodePath(m_dir.filePath(QStringLiteral("Quorlen.ini")));
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is returned. A second call replaces the earlier contents.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    QTemporaryDir m_dir;
};

// The settings are read again before each figure; a wrong line is told the first time only,
// and a line that goes wrong later is told then.
TEST_F(CodeSettingsTest, TheSettingsCodesAreInstalledAndEachProblemToldOnce) {
    const settings::ProfileFile file(
        profile("[Codes]\n6=Частичное интервью;P\n7=Автоответчик\n[Outcomes]\nE=0,4\n"));
    const QString first = ui::installCodeBook(file);
    EXPECT_TRUE(first.contains(QStringLiteral("[Codes] 7=Автоответчик"))) << first.toStdString();
    // One line of text means one problem: code 6 and the outcome setting were accepted, and only
    // code 7, which has no class, is reported.
    EXPECT_FALSE(first.contains(QLatin1Char('\n')));
    const report::CodeBook& book = report::CodeBook::current();
    ASSERT_NE(book.extra(6), nullptr);
    EXPECT_EQ(book.extra(6)->aaporClass, report::AaporClass::P);
    // The file has "0,4" with a decimal comma, which must be read as 0.4.
    EXPECT_EQ(book.enteredE(), 0.4);

    // The same file again: the wrong line is still there, but it has been told already.
    EXPECT_EQ(ui::installCodeBook(file), QString());

    profile("[Codes]\n6=Частичное интервью;P\n7=Автоответчик\n8=Что-то;Z\n");
    const QString later = ui::installCodeBook(file);
    EXPECT_TRUE(later.contains(QStringLiteral("8=Что-то;Z"))) << later.toStdString();
    EXPECT_FALSE(later.contains(QStringLiteral("7=Автоответчик"))) << later.toStdString();
    // The new text has no [Outcomes] section, so the earlier 0.4 must not linger in the new book.
    EXPECT_EQ(report::CodeBook::current().enteredE(), std::nullopt);
}

}  // namespace
}  // namespace testing_ui
