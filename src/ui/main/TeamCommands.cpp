#include "TeamCommands.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

#include "io/Places.h"
#include "phonelist/Blacklist.h"
#include "phonelist/PhoneDocument.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"
#include "team/SavedListUpload.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/JobWait.h"
#include "ui/document/TelDocUnit.h"
#include "ui/team/TeamDialog.h"
#include "ui/team/TeamLink.h"

namespace ui {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TeamCommands::TeamCommands(QMainWindow& window, settings::ProfileFile& iniFile,
                           phonelist::Blacklist& blacklist, std::string journalPath,
                           std::function<TTelDoc*()> createDocument,
                           std::function<void()> listOffered, ErrorReport showMessage)
    : m_window(window),
      m_iniFile(iniFile),
      m_blacklist(blacklist),
      m_createDocument(std::move(createDocument)),
      m_listOffered(std::move(listOffered)),
      m_showMessage(std::move(showMessage)),
      m_link(std::make_unique<TeamLink>(std::move(journalPath))) {}

TeamCommands::~TeamCommands() = default;

void TeamCommands::setUp() {
    m_status = new QLabel(m_link->statusText(), m_window.statusBar());
    m_status->setObjectName(QStringLiteral("teamStatus"));
    m_window.statusBar()->addPermanentWidget(m_status);
    QObject::connect(m_link.get(), &TeamLink::statusChanged, m_status, &QLabel::setText);
    settings::TeamKeys keys;
    try {
        keys = settings::ProgramSettings(m_iniFile).team();
    } catch (const std::exception&) {
        // An unreadable settings file reads as the defaults everywhere else too.
    }
    m_link->configure(keys);
    fetchServerBlacklist(false);
}

void TeamCommands::editSettings() {
    settings::ProgramSettings programSettings(m_iniFile);
    const settings::TeamKeys before = programSettings.team();
    TeamDialog dialog(&m_window, before);
    if (dialog.exec() != QDialog::Accepted) return;
    const settings::TeamKeys after = dialog.keys();
    if (after == before) return;
    programSettings.setTeam(after);
    m_link->configure(after);
    fetchServerBlacklist(false);
}

std::string TeamCommands::interviewer() const {
    try {
        return settings::ProgramSettings::readFrom(m_iniFile).team().interviewer;
    } catch (const std::exception&) {
        // An unreadable settings file reads as the defaults, and the interviewer's is the
        // login name.
        return io::loginName();
    }
}

void TeamCommands::joinServerLines(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    // Lines this machine sent come back too; the blacklist keeps each line once.
    const std::vector<std::string> present = m_blacklist.lines();
    std::unordered_set<std::string_view> known(present.begin(), present.end());
    std::string text;
    for (const std::string& line : lines) {
        if (line.empty() || !known.insert(line).second) continue;
        text += line;
        text += "\r\n";
    }
    if (!text.empty()) m_blacklist.appendText(text);
}

bool TeamCommands::fetchServerBlacklist(bool wait) {
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return true;
    BackgroundJob* job = m_link->whenReady(
        client->fetchNewBlacklistLines(),
        [this](const team::BlacklistUpdate& update) { joinServerLines(update.lines); },
        [](const QString&) {
            // Offline: the status bar says so, the next look catches up, and a list is
            // drawn around the blacklist this machine has.
        });
    return !wait || waitForJob(&m_window, job, serverWaitBox());
}

void TeamCommands::newReservedList(std::int32_t station, std::int32_t count,
                                   phonelist::GenerateEnvironment environment) {
    const QString cancelled = QStringLiteral("Новый список отменён.");
    if (!fetchServerBlacklist(true)) {
        m_window.statusBar()->showMessage(cancelled);
        return;
    }
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return;
    auto drawn = std::make_unique<phonelist::PhoneDocument>();
    drawn->setStation(station);
    environment.decimalSeparator = QLocale::system().decimalPoint().toStdString();
    std::optional<team::ReservedList> answer;
    QString refusal;
    BackgroundJob* job = m_link->whenReady(
        client->makeReservedList(std::move(drawn), count, m_blacklist.text(), environment),
        [&answer](team::ReservedList list) { answer = std::move(list); },
        [&refusal](const QString& message) { refusal = message; });
    if (!waitForJob(&m_window, job, serverWaitBox())) {
        // The list may be drawn and reserved all the same; nobody will see it, and the
        // reservation stays on the server under this interviewer.
        m_window.statusBar()->showMessage(cancelled);
        return;
    }
    if (!answer) {
        // A refused count, as the dialog refuses one, or a refusal of the server.
        m_showMessage(refusal);
        return;
    }
    const team::ReservedList& list = *answer;
    const bool reserved = list.status == team::ReserveStatus::Reserved;
    if (!reserved) {
        showMessage(&m_window, QMessageBox::Warning,
                    list.message.empty()
                        ? QStringLiteral("Нет связи с сервером: номера не зарезервированы. "
                                         "Другие интервьюеры могут получить те же номера.")
                        : fromUtf8(list.message));
    }
    TTelDoc* document = m_createDocument();
    document->document().setStation(station);
    // The list the server knows of is this one: it keeps the id it was drawn under.
    document->document().setListId(list.document->listId());
    // One load, one reset of the grid.
    document->ClientDataSet1.load(list.document->table().rows());
    if (!reserved) document->setTitleNote(QStringLiteral("не зарезервирован"));
    if (!list.result.complete()) {
        QMessageBox::warning(&m_window, applicationTitle(), fromUtf8(list.result.message()));
    }
    // The wait's own loop ran while the frame had no list in front; the keys go to the
    // new list as they do after a New without the server.
    document->DBGridEh1->setFocus();
    m_listOffered();
}

void TeamCommands::listSaved(const TTelDoc& document) {
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return;
    // The upload is in the journal once this returns, and goes to the server when it can:
    // the save is done and stays done whatever becomes of it. What the server makes of it
    // the status label tells; only a journal that cannot be written is known at once.
    try {
        std::future<void> upload =
            team::uploadSavedList(*client, document.document().fileName(), document.ClientDataSet1);
        if (upload.wait_for(std::chrono::seconds(0)) == std::future_status::ready) upload.get();
    } catch (const std::exception& error) {
        m_window.statusBar()->showMessage(errorText(error));
    }
}

void TeamCommands::blacklistLinesAdded(const QString& lines) {
    if (team::TeamClient* client = m_link->client()) {
        // Journaled before this returns; the status label tells how the sending goes.
        client->sendBlacklistLines(phonelist::splitLines(lines.toStdString()));
    }
}

}  // namespace ui
