#include "TeamCommands.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QStringList>

#include "SampleCommands.h"
#include "TeamSampleDialog.h"
#include "io/Places.h"
#include "phonelist/Blacklist.h"
#include "phonelist/DoNotCallList.h"
#include "phonelist/PhoneDocument.h"
#include "sample/PlanStore.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"
#include "team/SavedListUpload.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/JobWait.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/team/TeamDialog.h"
#include "ui/team/TeamLink.h"

namespace ui {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// What a marked slot's tool tip says.
QString markReason(const team::TeamNotice& notice) {
    if (notice.kind == team::TeamNotice::Kind::NotCounted) {
        return QStringLiteral("Номер выдан не вам: его результат не вошёл в итоги команды.");
    }
    if (notice.kind == team::TeamNotice::Kind::NeverCall) {
        return QStringLiteral("Номер в общем списке «Не звонить»: по нему не звоните.");
    }
    return QStringLiteral(
        "Номер выдан другому интервьюеру, пока список составлялся без связи с сервером: не "
        "звоните по нему, его результат не войдёт в итоги команды.");
}

bool marksNumbers(const team::TeamNotice& notice) {
    return !notice.numbers.empty() && (notice.kind == team::TeamNotice::Kind::Overlap ||
                                       notice.kind == team::TeamNotice::Kind::NotCounted ||
                                       notice.kind == team::TeamNotice::Kind::NeverCall);
}

}  // namespace

TeamCommands::TeamCommands(QMainWindow& window, settings::ProfileFile& iniFile,
                           phonelist::Blacklist& blacklist,
                           const phonelist::DoNotCallList& doNotCall, std::string journalPath,
                           std::function<TTelDoc*()> createDocument,
                           std::function<QList<TTelDoc*>()> documents,
                           std::function<void()> listOffered, ErrorReport showMessage)
    : m_window(window),
      m_iniFile(iniFile),
      m_blacklist(blacklist),
      m_doNotCall(doNotCall),
      m_createDocument(std::move(createDocument)),
      m_documents(std::move(documents)),
      m_listOffered(std::move(listOffered)),
      m_showMessage(std::move(showMessage)),
      m_link(std::make_unique<TeamLink>(std::move(journalPath))) {}

TeamCommands::~TeamCommands() = default;

void TeamCommands::setUp() {
    // Both labels show what fits and keep the rest for their tool tips, so that a long
    // message of the server never widens the window beyond the screen.
    m_notices = new ElidedLabel(m_window.statusBar());
    m_notices->setObjectName(QStringLiteral("teamNotices"));
    m_notices->setAccessibleName(QStringLiteral("Сообщения команды"));
    m_notices->setCursor(Qt::PointingHandCursor);
    m_notices->setFocusPolicy(Qt::TabFocus);
    QPalette colors = m_notices->palette();
    colors.setColor(QPalette::WindowText, QColor(160, 0, 0));
    m_notices->setPalette(colors);
    m_notices->hide();
    m_window.statusBar()->addPermanentWidget(m_notices);
    m_status = new ElidedLabel(m_window.statusBar());
    m_status->setObjectName(QStringLiteral("teamStatus"));
    m_status->setAccessibleName(QStringLiteral("Командная работа"));
    showStatus(m_link->statusText());
    m_window.statusBar()->addPermanentWidget(m_status);
    QObject::connect(m_link.get(), &TeamLink::statusChanged, m_status,
                     [this](const QString& text) { showStatus(text); });
    QObject::connect(m_link.get(), &TeamLink::noticesChanged, m_notices, [this] {
        showNoticeCount();
        markNoticedNumbers();
    });
    QObject::connect(m_notices, &ElidedLabel::clicked, m_notices, [this] { showNotices(); });
    settings::TeamKeys keys;
    try {
        keys = settings::ProgramSettings(m_iniFile).team();
    } catch (const std::exception&) {
        // An unreadable settings file reads as the defaults everywhere else too.
    }
    m_link->configure(keys);
    showNoticeCount();
    fetchServerBlacklist(false);
    lookAtSample();
}

void TeamCommands::showStatus(const QString& text) { m_status->setFullText(text); }

void TeamCommands::showNoticeCount() {
    const team::TeamStatus& status = m_link->status();
    if (status.notices == 0 || !m_link->used()) {
        m_notices->hide();
        m_notices->setFullText({});
        return;
    }
    const QString oldest = fromUtf8(status.notice);
    m_notices->setFullText(
        status.notices == 1
            ? QStringLiteral("Сообщение команды: %1").arg(oldest)
            : QStringLiteral("Сообщения команды (%1): %2").arg(status.notices).arg(oldest),
        QStringLiteral("Щёлкните, чтобы прочитать."));
    m_notices->show();
}

void TeamCommands::showNotices() {
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return;
    std::vector<team::TeamNotice> notices = client->noticesToShow();
    if (notices.empty()) return;
    // A few at a time, oldest first: those not in this box stay for the next look.
    constexpr std::size_t kMostShown = 10;
    if (notices.size() > kMostShown) notices.resize(kMostShown);
    QStringList texts;
    for (const team::TeamNotice& notice : notices) texts << fromUtf8(notice.text);
    showMessage(&m_window, QMessageBox::Information, texts.join(QStringLiteral("\n\n")));
    // The box may have outlived the client: new settings came meanwhile.
    if (m_link->client() != client) return;
    try {
        for (const team::TeamNotice& notice : notices) client->acknowledge(notice.id);
    } catch (const std::exception& error) {
        // What was not acknowledged stays, and is shown again at the next look.
        m_window.statusBar()->showMessage(errorText(error));
    }
}

bool TeamCommands::concerns(const team::TeamNotice& notice, const TTelDoc& document) const {
    // The register and the uploads know a list by the identity its files keep.
    if (document.document().listId().hex() == notice.list) return true;
    // An upload of before was known by its file's name.
    const std::string& file = document.document().fileName();
    return notice.kind == team::TeamNotice::Kind::NotCounted && !file.empty() &&
           team::uploadNameOf(file) == notice.list;
}

void TeamCommands::markNoticedNumbers() {
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return;
    std::vector<team::TeamNotice> notices = client->noticesToShow();
    std::erase_if(notices, [](const team::TeamNotice& n) { return !marksNumbers(n); });
    if (notices.empty()) return;
    for (TTelDoc* document : m_documents()) {
        QHash<QString, QString> marks;
        for (const team::TeamNotice& notice : notices) {
            if (!concerns(notice, *document)) continue;
            const QString reason = markReason(notice);
            for (const std::string& number : notice.numbers) marks.insert(fromUtf8(number), reason);
        }
        document->DataSource1->markNumbers(marks);
    }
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
    lookAtSample();
}

std::string TeamCommands::interviewer() const {
    try {
        const std::string name = settings::ProgramSettings::readFrom(m_iniFile).team().interviewer;
        // Left empty, the server names the results by the database user; a list names
        // its codes by the login name.
        if (!name.empty()) return name;
    } catch (const std::exception&) {
        // An unreadable settings file reads as the defaults.
    }
    return io::loginName();
}

void TeamCommands::joinServerLines(const team::BlacklistUpdate& update) {
    // Later looks ask only for what came after these.
    if (team::TeamClient* client = m_link->client()) client->blacklistLinesJoined(update.next);
    if (update.lines.empty()) return;
    // Lines this machine sent come back too; the blacklist keeps each line once.
    const std::vector<std::string> present = m_blacklist.lines();
    std::unordered_set<std::string_view> known(present.begin(), present.end());
    std::string text;
    for (const std::string& line : update.lines) {
        if (line.empty() || !known.insert(line).second) continue;
        text += line;
        text += "\r\n";
    }
    if (!text.empty()) m_blacklist.appendText(text);
}

void TeamCommands::blacklistKept() {
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return;
    try {
        client->confirmBlacklistLines();
    } catch (const std::exception&) {
        // The next start fetches the lines again, and the blacklist keeps each once.
    }
}

bool TeamCommands::fetchServerBlacklist(bool wait) {
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return true;
    BackgroundJob* job = m_link->whenReady(
        client->fetchNewBlacklistLines(),
        [this](const team::BlacklistUpdate& update) { joinServerLines(update); },
        [](const QString&) {
            // Offline: the status bar says so, the next look catches up, and a list is
            // drawn around the blacklist this machine has.
        });
    const auto neverCallIn = std::make_shared<bool>(false);
    fetchServerDoNotCall(neverCallIn);
    // The survey's own rules reach the window with the status; nothing waits for them.
    m_link->whenReady(
        client->refreshSurveyRules(), [](const std::optional<team::SurveyRules>&) {},
        [](const QString&) {});
    if (!wait || !waitForJob(&m_window, job, serverWaitBox())) return !wait;
    // The worker answers in order, so the do-not-call list's answer is near; a job that has
    // reported already is not waited for, as it goes without reporting again.
    if (*neverCallIn || m_link->client() != client) return true;
    return m_neverCallJob == nullptr || waitForJob(&m_window, m_neverCallJob, serverWaitBox());
}

void TeamCommands::fetchServerDoNotCall(const std::shared_ptr<bool>& reported) {
    team::TeamClient* client = m_link->client();
    if (client == nullptr || !m_joinDoNotCall) {
        *reported = true;
        return;
    }
    m_neverCallJob = m_link->whenReady(
        client->fetchDoNotCallChanges(),
        [this, client, reported](const team::DoNotCallUpdate& update) {
            *reported = true;
            if (m_link->client() != client) return;
            if (!m_joinDoNotCall(update.added, update.removed)) return;
            client->doNotCallChangesJoined(update.next);
            try {
                client->confirmDoNotCallChanges();
            } catch (const std::exception&) {
                // The next start asks again from the last position kept, and joining the
                // same changes twice changes nothing.
            }
        },
        [reported](const QString&) {
            // Offline: the list this machine has keeps the numbers it joined before.
            *reported = true;
        });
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
    // The draw runs on the team's thread, which may outlive this wait when the user gives it
    // up, so the do-not-call numbers go with the text it copies: their written forms of this
    // exchange keep out exactly those numbers, as reserved ones would.
    std::string drawnAround = m_blacklist.text();
    drawnAround += m_doNotCall.exchangeText(station);
    team::Cancellation cancellation;
    BackgroundJob* job = m_link->whenReady(
        client->makeReservedList(std::move(drawn), count, std::move(drawnAround), environment,
                                 cancellation),
        [&answer](team::ReservedList list) { answer = std::move(list); },
        [&refusal](const QString& message) { refusal = message; });
    if (!waitForJob(&m_window, job, serverWaitBox())) {
        // Nobody will see the list: its numbers go back to the survey, now or once the
        // server is back.
        if (m_link->client() == client) client->cancelList(cancellation);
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
    // A new list is a list to save, as one drawn without the server: closing it asks.
    document->SetModified(true);
    if (!list.result.complete()) {
        QMessageBox::warning(&m_window, applicationTitle(), fromUtf8(list.result.message()));
    }
    // The wait's own loop ran while the frame had no list in front; the keys go to the
    // new list as they do after a New without the server.
    document->DBGridEh1->setFocus();
    m_listOffered();
}

void TeamCommands::lookAtSample() {
    m_samplePlanSeen = false;
    m_unfinishedSampleList.reset();
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return;
    m_link->whenReady(
        client->sampleState(),
        [this](const std::optional<team::TeamSampleState>& state) {
            m_samplePlanSeen = state.has_value();
        },
        [](const QString&) {
            // Without the server New goes by exchange until the plan is seen.
        });
}

std::optional<team::TeamSampleState> TeamCommands::fetchSampleState() {
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return std::nullopt;
    std::optional<std::optional<team::TeamSampleState>> answer;
    QString refusal;
    BackgroundJob* job = m_link->whenReady(
        client->sampleState(),
        [&answer](std::optional<team::TeamSampleState> state) { answer = std::move(state); },
        [&refusal](const QString& message) { refusal = message; });
    if (!waitForJob(&m_window, job, serverWaitBox())) {
        throw team::Error(team::Problem::Cancelled, "Отменено.");
    }
    if (!answer) throw team::Error(team::Problem::Unreachable, refusal.toStdString());
    m_samplePlanSeen = answer->has_value();
    return *answer;
}

bool TeamCommands::newListFromTeamSample() {
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return false;
    const QString cancelled = QStringLiteral("Новый список отменён.");
    std::optional<team::TeamSampleState> state;
    try {
        // Only a server that answered is asked before New goes on: one that never did (or no
        // longer does) would hold up a list by exchange too.
        if (client->status().state != team::LinkState::Connected) {
            const std::string why = client->status().message;
            throw team::Error(team::Problem::Unreachable,
                              why.empty() ? "Сервер команды пока не ответил." : why);
        }
        state = fetchSampleState();
    } catch (const team::Error& error) {
        if (error.problem() == team::Problem::Cancelled) {
            m_window.statusBar()->showMessage(cancelled);
            return true;
        }
        // A survey never seen with a plan is drawn by exchange, as without one.
        if (!m_samplePlanSeen) return false;
        const QMessageBox::StandardButton answer = showMessage(
            &m_window, QMessageBox::Warning,
            QStringLiteral("Номера из выборки опроса берутся только с сервера команды, а сейчас "
                           "их с него не получить:\n%1\nСделать список по станции?")
                .arg(errorText(error)),
            QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
            {{QMessageBox::No, QStringLiteral("По &станции…")}});
        if (answer == QMessageBox::No) return false;
        m_window.statusBar()->showMessage(cancelled);
        return true;
    }
    if (!state) return false;

    const SampleChoice choice = chooseSampleList(
        &m_window, state->left(), state->released < state->plan.replicates,
        settings::ProgramSettings(m_iniFile).count(), phonelist::kNumbersPerExchange);
    if (choice.kind == SampleChoice::OwnExchange) return false;
    if (choice.kind == SampleChoice::Cancelled) return true;

    // The register knows the list by the identity its file keeps. A list given up while the
    // server answered asks again under its id: what the server took for it comes now.
    const phonelist::ListId listId =
        m_unfinishedSampleList ? *m_unfinishedSampleList : phonelist::ListId::random();
    m_unfinishedSampleList.reset();
    std::optional<team::TeamSampleList> list;
    QString refusal;
    BackgroundJob* job = m_link->whenReady(
        client->takeSampleList(listId.hex(), choice.count),
        [&list](team::TeamSampleList taken) { list = std::move(taken); },
        [&refusal](const QString& message) { refusal = message; });
    if (!waitForJob(&m_window, job, serverWaitBox())) {
        // What the server took by now is never given to anyone else: the next list from the
        // sample asks for it again.
        m_unfinishedSampleList = listId;
        m_window.statusBar()->showMessage(cancelled);
        return true;
    }
    if (!list) {
        m_showMessage(refusal);
        return true;
    }
    std::vector<std::string> numbers;
    numbers.reserve(list->numbers.size());
    for (const team::TeamSampleNumber& number : list->numbers) numbers.push_back(number.number);
    TTelDoc* document = m_createDocument();
    document->document().setStation(commonStation(numbers));
    document->document().setListId(listId);
    document->ClientDataSet1.load(sample::listRows(numbers));
    // The numbers are out of the sample now: the list must be saved, or they are lost to it.
    document->SetModified(true);
    m_window.statusBar()->showMessage(
        static_cast<int>(numbers.size()) < choice.count
            ? QStringLiteral("Список из выборки опроса: %1 номеров, больше в выпущенных частях "
                             "не осталось.")
                  .arg(numbers.size())
            : QStringLiteral("Список из выборки опроса: %1 номеров.").arg(numbers.size()));
    document->DBGridEh1->setFocus();
    m_listOffered();
    return true;
}

void TeamCommands::showTeamSample() {
    std::optional<team::TeamSampleState> state;
    try {
        state = fetchSampleState();
    } catch (const team::Error& error) {
        if (error.problem() == team::Problem::Cancelled) return;
        showMessage(&m_window, QMessageBox::Warning,
                    QStringLiteral("Выборка опроса в командной работе хранится на сервере "
                                   "команды, а сейчас её с него не получить:\n%1")
                        .arg(errorText(error)));
        return;
    }
    const QString survey =
        QString::fromStdString(teamSettingsOf(settings::ProgramSettings(m_iniFile).team()).survey);
    if (!state) {
        showMessage(&m_window, QMessageBox::Information,
                    QStringLiteral("У опроса «%1» нет выборки на сервере команды. Её составляет "
                                   "руководитель командой quorlen-team sample create.")
                        .arg(survey));
        return;
    }
    TeamSampleDialog dialog(&m_window, survey, std::move(*state), [this] {
        std::optional<team::TeamSampleState> after;
        team::TeamClient* client = m_link->client();
        if (client == nullptr) return after;
        QString refusal;
        BackgroundJob* job = m_link->whenReady(
            client->releaseReplicate(),
            [&after](team::TeamSampleState released) { after = std::move(released); },
            [&refusal](const QString& message) { refusal = message; });
        if (waitForJob(&m_window, job, serverWaitBox()) && !after) {
            showMessage(&m_window, QMessageBox::Warning, refusal);
        }
        return after;
    });
    dialog.exec();
}

void TeamCommands::listSaved(const TTelDoc& document) {
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return;
    // The upload is in the journal once this returns, and goes to the server when it can:
    // the save is done and stays done whatever becomes of it. What the server makes of it
    // the status label tells; only a journal that cannot be written is known at once.
    try {
        std::future<void> upload =
            team::uploadSavedList(*client, document.document().fileName(), document.document());
        if (upload.wait_for(std::chrono::seconds(0)) == std::future_status::ready) upload.get();
    } catch (const std::exception& error) {
        m_window.statusBar()->showMessage(errorText(error));
    }
}

void TeamCommands::blacklistLinesAdded(const QString& lines) {
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return;
    try {
        // Journaled before this returns; the status label tells how the sending goes.
        client->sendBlacklistLines(phonelist::splitLines(lines.toStdString()));
    } catch (const std::exception& error) {
        // The journal could not be written; the lines stay in this machine's blacklist.
        m_window.statusBar()->showMessage(errorText(error));
    }
}

void TeamCommands::doNotCallNumbersAdded(const std::vector<std::string>& numbers) {
    team::TeamClient* client = m_link->client();
    if (client == nullptr) return;
    try {
        client->sendDoNotCallNumbers(numbers);
    } catch (const std::exception& error) {
        // The numbers stay in this machine's do-not-call list.
        m_window.statusBar()->showMessage(errorText(error));
    }
}

}  // namespace ui
