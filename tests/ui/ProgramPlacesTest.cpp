/*
 * Checks where the program looks for its files and that folder names survive as raw bytes,
 * including names that are not valid UTF-8. Paths are handled as std::filesystem paths and turned
 * into Qt strings only through decodePath() and encodePath(). The fixture prepares a folder,
 * starts the main window as if the program lived there, and compares the files after the window
 * has closed. The last test starts from a system folder, where the blacklist moves to the user's
 * data directory.
 */
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include <QLabel>
#include <QMenu>

#include "TestSupport.h"
#include "files/TelFile.h"
#include "phonelist/PhoneTable.h"
#include "settings/KnownStations.h"
#include "ui/common/NativePath.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/AboutUnit.h"
#include "ui/main/RecallCommands.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

namespace fs = std::filesystem;

// "Пробный" in CP1251, as folders copied from older machines are often named.
const std::string kCp1251Name = "\xcf\xf0\xee\xe1\xed\xfb\xe9";

// Returns a marker for a file that cannot be opened, so a missing file is not taken for an empty
// one. Binary mode keeps the line ends as they are on disk.
std::string bytesOf(const fs::path& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "<missing>";
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

// The assertion leaves only this helper; the calling test goes on with its failure recorded.
void putBytes(const fs::path& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The main window of a program kept in a folder of the test's choosing.
class ProgramPlacesTest : public MainWindowTest {
protected:
    void TearDown() override {
        // The base class goes first, so the folder is removed only after its own cleanup has run.
        MainWindowTest::TearDown();
        // QTemporaryDir cannot remove names that are not UTF-8.
        fs::remove_all(root());
        if (m_oldDataHome) {
            ::setenv("XDG_DATA_HOME", m_oldDataHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

    fs::path root() const { return fs::path(ui::encodePath(m_dir.path())); }

    void setDataHome(const fs::path& path) {
        // The old value is copied into a string before setenv(), which may invalidate the pointer
        // that getenv() returned.
        if (const char* old = std::getenv("XDG_DATA_HOME")) m_oldDataHome = old;
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
    }

    // Builds the window itself, because the program folder is an argument of the constructor, and
    // ends that folder with a slash. Files and environment have to be prepared before this call.
    void startIn(const fs::path& programFolder) {
        m_main = std::make_unique<ui::TMainForm>(profilePath(),
                                                 ui::decodePath(programFolder.native() + "/"));
        // A clock still at zero counts as not set and gets noon, so the tests do not depend on the
        // hour at which they run.
        if (m_recallClock.now().utcMilliseconds == 0) m_recallClock.set(testing_ui::noonToday());
        m_main->recall().setClock(m_recallClock);
        m_main->show();
    }

    // Empty unless setDataHome() found the variable set.
    std::optional<std::string> m_oldDataHome;
};

class ProgramFolderNameTest : public ProgramPlacesTest,
                              public ::testing::WithParamInterface<std::string> {};

TEST_P(ProgramFolderNameTest, TheBlacklistBesideTheProgramLoadsAndSaves) {
    const fs::path folder = root() / GetParam();
    ASSERT_TRUE(fs::create_directory(folder));
    putBytes(folder / "BlackList.txt", "44-12-34\r\n");
    startIn(folder);
    EXPECT_EQ(m_main->blacklist().text(), "44-12-34\r\n");
    // Compared as bytes: the path must come back from its Qt string exactly as it went in.
    EXPECT_EQ(ui::encodePath(m_main->GetBlackListPath()), (folder / "BlackList.txt").native());
    m_main->blacklist().appendText("44-25-34\r\n");
    // The appended line reaches the file when the window closes, so the file is read only
    // afterwards.
    closeMainWindow();
    EXPECT_EQ(bytesOf(folder / "BlackList.txt"), "44-12-34\r\n44-25-34\r\n");
}

TEST_P(ProgramFolderNameTest, TheFileDropDownListsAndOpensListsThere) {
    const fs::path folder = root() / GetParam();
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string listName = kCp1251Name + ".tel";
    phonelist::PhoneTable table;
    table.load({{std::string("44-12-34")}});
    files::saveTelFile((folder / listName).native(), table);
    startMainWindow();
    // DIR names the folder that the drop-down lists; it is set after the start, and the popup slot
    // below reads it when it builds its entries.
    m_main->iniFile().writeString(settings::kSettingsSection, "DIR", folder.native() + "/");

    m_main->PopupMenu1Popup();
    const QList<QAction*> entries = parts().PopupMenu1->actions();
    ASSERT_EQ(entries.size(), 1);
    entries.front()->trigger();
    ASSERT_EQ(m_main->documents().size(), 1);
    const ui::TTelDoc* document = m_main->documents().front();
    EXPECT_EQ(document->document().fileName(), (folder / listName).native());
    EXPECT_EQ(document->ClientDataSet1.rows(), table.rows());
}

// The names are numbered, Folder0 and Folder1, since the folder names themselves hold bytes that a
// test name may not contain.
INSTANTIATE_TEST_SUITE_P(FolderNames, ProgramFolderNameTest,
                         ::testing::Values(kCp1251Name, std::string("Опросы")),
                         [](const auto& test) { return "Folder" + std::to_string(test.index); });

TEST_F(ProgramPlacesTest, AnInstalledProgramKeepsItsBlacklistInTheDataDirectoryAndSaysWhere) {
    // A long data directory, so that the About box has to break the path.
    const fs::path dataHome = root() / "home of the interviewer" / "a rather long folder name";
    setDataHome(dataHome);
    startIn("/usr/bin");
    const fs::path kept = dataHome / "quorlen" / "BlackList.txt";
    EXPECT_EQ(ui::encodePath(m_main->blackListPath()), kept.native());
    EXPECT_FALSE(fs::exists(dataHome)) << "nothing is written there before the exit";

    QString shown;
    m_dialogs->then([&](QWidget* dialog) {
        auto* about = qobject_cast<ui::TAboutBox*>(dialog);
        ASSERT_NE(about, nullptr);
        shown = about->Copyright->text();
        EXPECT_EQ(about->Copyright->textFormat(), Qt::PlainText);
        // The label must be wide enough for its longest line, which holds only if the long path
        // was broken.
        EXPECT_LE(about->Copyright->sizeHint().width(), about->Copyright->width());
        about->OKButton->click();
    });
    parts().N15->trigger();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Черный список:\n"))) << shown.toStdString();
    // The heading with its line end is 15 characters long. What follows is the path, and taking
    // out the line breaks must give it back unchanged.
    EXPECT_EQ(shown.sliced(15).remove(u'\n'), QString::fromStdString(kept.native()));

    // The data directory does not exist yet, so closing the window has to create both folders on
    // the way to the file.
    m_main->blacklist().appendText("44-25-34\r\n");
    closeMainWindow();
    EXPECT_EQ(bytesOf(kept), "44-25-34\r\n");
}

}  // namespace
}  // namespace testing_ui
