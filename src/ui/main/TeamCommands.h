#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QList>
#include <QPointer>
#include <QString>

#include "phonelist/PhoneDocument.h"
#include "ui/common/CommandGuard.h"

class QLabel;
class QMainWindow;

namespace phonelist {
class Blacklist;
class DoNotCallList;
}  // namespace phonelist
namespace settings {
class ProfileFile;
}
namespace team {
struct BlacklistUpdate;
struct TeamNotice;
struct TeamSampleState;
}  // namespace team

namespace ui {

class BackgroundJob;
class ElidedLabel;
class TTelDoc;
class TeamLink;

/// The main window's team work: the client for the [Team] settings with its state on the
/// status bar, the notices the user has not seen beside it, the server's blacklist lines
/// joined to the blacklist, New with its numbers reserved on the server, and what saves and
/// closes send there. Every answer of the server comes by a background job; only New waits
/// for one, through waitForJob.
class TeamCommands {
public:
    /// window parents the dialogs and holds the status labels; the blacklist and the
    /// do-not-call list are those New draws around; createDocument makes an empty document
    /// window in the frame and documents lists them all; listOffered runs once a list may be
    /// printed; showMessage reports a refused list.
    TeamCommands(QMainWindow& window, settings::ProfileFile& iniFile,
                 phonelist::Blacklist& blacklist, const phonelist::DoNotCallList& doNotCall,
                 std::string journalPath, std::function<TTelDoc*()> createDocument,
                 std::function<QList<TTelDoc*>()> documents, std::function<void()> listOffered,
                 ErrorReport showMessage);
    ~TeamCommands();
    TeamCommands(const TeamCommands&) = delete;
    TeamCommands& operator=(const TeamCommands&) = delete;

    TeamLink& link() { return *m_link; }
    /// The status bar's permanent label of the team's state: the whole text is its text and
    /// tool tip, and it shows what fits.
    ElidedLabel* statusLabel() const { return m_status; }
    /// The status bar's label of the notices not yet seen, hidden while there are none; a
    /// click on it shows them (showNotices).
    ElidedLabel* noticesLabel() const { return m_notices; }

    /// The client for the stored [Team] settings, and the first look at the server's blacklist.
    void setUp();
    /// The team dialog; accepted settings take effect at once.
    void editSettings();
    /// Who is working: the [Team] Interviewer, else the login name, read from the settings
    /// as they are now.
    std::string interviewer() const;
    /// New with team settings: the list drawn with its numbers reserved on the server, after
    /// the blacklist has the server's new lines, and none of the do-not-call list's; it opens
    /// modified, as any new list. The user may give up waiting, and the list is then given
    /// back.
    void newReservedList(std::int32_t station, std::int32_t count,
                         phonelist::GenerateEnvironment environment);
    /// New with team settings when the survey has a sample plan on the server: offers the
    /// next numbers of its released replicates ("Из выборки опроса"), taken on the server for
    /// this login, and opens the list of them, modified. Without the server, when the survey
    /// was last seen with a plan, says plainly that its numbers cannot be had now; no number
    /// is ever taken from anywhere else. Returns true when New is done with (a list was made,
    /// the user cancelled), false when New is to go on with an exchange and a count.
    bool newListFromTeamSample();
    /// "Опрос → Выборка опроса…" with team settings: the server's plan, which a supervisor's
    /// login releases the next replicate of (TeamSampleDialog).
    void showTeamSample();
    /// A list saved to its file: its results go to the server.
    void listSaved(const TTelDoc& document);
    /// Lines a list's close added to the blacklist: they go to the server too.
    void blacklistLinesAdded(const QString& lines);
    /// The numbers the do-not-call list gained: they go to the firm's list on the server.
    void doNotCallNumbersAdded(const std::vector<std::string>& numbers);
    /// Joins the server's lines that the blacklist lacks; later looks ask from beyond them.
    void joinServerLines(const team::BlacklistUpdate& update);
    /// The blacklist file holding the joined lines is saved: the next start asks the server
    /// only for lines beyond them.
    void blacklistKept();
    /// Who joins what became of the firm's do-not-call list to this machine's
    /// (DoNotCallCommands::joinTeamChanges): true once the files hold it, and the next look
    /// asks from beyond it.
    void setDoNotCallJoin(
        std::function<bool(const std::vector<std::string>&, const std::vector<std::string>&)>
            join) {
        m_joinDoNotCall = std::move(join);
    }

    /// Shows the notices not yet seen, oldest first, up to ten in one box; those the user has
    /// read are acknowledged and go, the rest wait for the next look.
    void showNotices();
    /// Marks in the open lists the numbers the notices name: numbers of a list drawn without
    /// the server that others held (in the list of that ListId), and numbers of an upload
    /// issued to others (in the list of that file's name). Runs when the notices change and
    /// when a list is filled.
    void markNoticedNumbers();

private:
    /// Asks the server for the blacklist lines added since this machine last looked; wait
    /// holds the command until they are in, and returns false when the user gave up;
    /// otherwise they join when they come.
    bool fetchServerBlacklist(bool wait);
    /// Asks the server what became of the firm's do-not-call list since this machine last
    /// joined it, and joins it when it comes; reported is set once it came or failed.
    void fetchServerDoNotCall(const std::shared_ptr<bool>& reported);
    void showStatus(const QString& text);
    void showNoticeCount();
    /// Learns in the background whether the survey has a sample plan on the server.
    void lookAtSample();
    /// The survey's sample plan on the server, waited for in the server's box; nothing when
    /// it has none. Throws Problem::Cancelled when the user gave up, or what the server said.
    std::optional<team::TeamSampleState> fetchSampleState();
    /// Whether the notice is about this list.
    bool concerns(const team::TeamNotice& notice, const TTelDoc& document) const;

    QMainWindow& m_window;
    settings::ProfileFile& m_iniFile;
    phonelist::Blacklist& m_blacklist;
    const phonelist::DoNotCallList& m_doNotCall;
    std::function<TTelDoc*()> m_createDocument;
    std::function<QList<TTelDoc*>()> m_documents;
    std::function<void()> m_listOffered;
    ErrorReport m_showMessage;
    std::unique_ptr<TeamLink> m_link;
    std::function<bool(const std::vector<std::string>&, const std::vector<std::string>&)>
        m_joinDoNotCall;
    QPointer<BackgroundJob> m_neverCallJob;
    ElidedLabel* m_status = nullptr;
    ElidedLabel* m_notices = nullptr;
    /// Whether the survey had a sample plan when the server last said, so that New without
    /// the server tells the user its numbers cannot be had rather than draw as if none.
    bool m_samplePlanSeen = false;
    /// The id of a list from the sample the user gave up waiting for, which the server may
    /// have taken numbers for: the next list from the sample takes them under it.
    std::optional<phonelist::ListId> m_unfinishedSampleList;
};

}  // namespace ui
