#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "phonelist/PhoneDocument.h"
#include "ui/common/CommandGuard.h"

class QLabel;
class QMainWindow;

namespace phonelist {
class Blacklist;
}
namespace settings {
class ProfileFile;
}

namespace ui {

class TTelDoc;
class TeamLink;

/// The main window's team work: the client for the [Team] settings with its state on the
/// status bar, the server's blacklist lines joined to the blacklist, New with its numbers
/// reserved on the server, and what saves and closes send there. Every answer of the server
/// comes by a background job; only New waits for one, through waitForJob.
class TeamCommands {
public:
    /// window parents the dialogs and holds the status label; the blacklist is the one New
    /// draws around; createDocument makes an empty document window in the frame; listOffered
    /// runs once a list may be printed; showMessage reports a refused list.
    TeamCommands(QMainWindow& window, settings::ProfileFile& iniFile,
                 phonelist::Blacklist& blacklist, std::string journalPath,
                 std::function<TTelDoc*()> createDocument, std::function<void()> listOffered,
                 ErrorReport showMessage);
    ~TeamCommands();
    TeamCommands(const TeamCommands&) = delete;
    TeamCommands& operator=(const TeamCommands&) = delete;

    TeamLink& link() { return *m_link; }
    /// The status bar's permanent label of the team's state.
    QLabel* statusLabel() const { return m_status; }

    /// The client for the stored [Team] settings, and the first look at the server's blacklist.
    void setUp();
    /// The team dialog; accepted settings take effect at once.
    void editSettings();
    /// Who is working: the [Team] Interviewer, else the login name, read from the settings
    /// as they are now.
    std::string interviewer() const;
    /// New with team settings: the list drawn with its numbers reserved on the server, after
    /// the blacklist has the server's new lines. The user may give up waiting.
    void newReservedList(std::int32_t station, std::int32_t count,
                         phonelist::GenerateEnvironment environment);
    /// A list saved to its file: its results go to the server.
    void listSaved(const TTelDoc& document);
    /// Lines a list's close added to the blacklist: they go to the server too.
    void blacklistLinesAdded(const QString& lines);
    /// Joins the server's lines that the blacklist lacks.
    void joinServerLines(const std::vector<std::string>& lines);

private:
    /// Asks the server for the blacklist lines added since this machine last looked; wait
    /// holds the command until they are in, and returns false when the user gave up;
    /// otherwise they join when they come.
    bool fetchServerBlacklist(bool wait);

    QMainWindow& m_window;
    settings::ProfileFile& m_iniFile;
    phonelist::Blacklist& m_blacklist;
    std::function<TTelDoc*()> m_createDocument;
    std::function<void()> m_listOffered;
    ErrorReport m_showMessage;
    std::unique_ptr<TeamLink> m_link;
    QLabel* m_status = nullptr;
};

}  // namespace ui
