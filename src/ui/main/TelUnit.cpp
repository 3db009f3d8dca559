#include "TelUnit.h"

#include <algorithm>
#include <bitset>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "AboutUnit.h"
#include "CodeSettings.h"
#include "DoNotCallCommands.h"
#include "FileCommands.h"
#include "MasterUnit.h"
#include "MdiLayout.h"
#include "RecallCommands.h"
#include "SampleCommands.h"
#include "SurveyCommands.h"
#include "TeamCommands.h"
#include "io/Paths.h"
#include "io/Places.h"
#include "phonelist/BlacklistKeeping.h"
#include "phonelist/BlacklistLocation.h"
#include "phonelist/Clock.h"
#include "phonelist/Generator.h"
#include "phonelist/RandomSource.h"
#include "print/DateTimeText.h"
#include "report/CodeBook.h"
#include "settings/ProgramSettings.h"
#include "ui/common/CommandGuard.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/HelpContext.h"
#include "ui/common/NativePath.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/help/HelpKey.h"
#include "ui/help/HelpViewer.h"
#include "ui/preview/PrintPreview.h"
#include "ui/team/TeamLink.h"

namespace ui {

TMainForm* MainForm = nullptr;
const char* const kWebAddress = "https://example.org/quorlen";

namespace {

const QRect kRestoredBounds(200, 163, 548, 410);
constexpr int kSeparatorWidth = 8;
constexpr int kWindowMenuFixedEntries = 4;
// How often an end the system asked for looks for a dialog to close.
constexpr int kUnattendedStepMs = 20;
const char* const kHelpTopic = "IDH_10";
QIcon commandIcon(const char* themeName, const char* bundled) {
    return QIcon::fromTheme(QString::fromLatin1(themeName),
                            QIcon(QStringLiteral(":/icons/") + QString::fromLatin1(bundled)));
}

// The captions of the Windows menu's entries, one for each window in order: a caption that
// an earlier window already has is told apart by its place among the windows that share it.
QStringList distinctCaptions(const QList<QMdiSubWindow*>& windows) {
    QStringList captions;
    QHash<QString, int> seen;
    for (const QMdiSubWindow* window : windows) {
        const QString caption = window->windowTitle();
        const int count = ++seen[caption];
        captions << (count == 1 ? caption : QStringLiteral("%1 (%2)").arg(caption).arg(count));
    }
    return captions;
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

std::string userErrorText(const std::exception& error) { return errorText(error).toStdString(); }

}  // namespace

TMainForm::TMainForm(const QString& profilePath, const QString& programDirectory, QWidget* parent)
    : QMainWindow(parent),
      FIniFile(encodePath(profilePath)),
      m_programDirectory(programDirectory.isEmpty() ? decodePath(io::executableDirectory())
                                                    : programDirectory) {
    if (!m_programDirectory.endsWith(u'/')) m_programDirectory += u'/';
    MainForm = this;
    setupUi(this);
    nameSeparators();
    setGeometry(kRestoredBounds);
    setWindowState(Qt::WindowMaximized);
    setHelpContext(*this, HelpContext::MainWindow);
    mdiArea->setBackground(palette().color(QPalette::Dark));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    WebLink1->setText(
        QString::fromLatin1(kWebAddress).remove(QRegularExpression(QStringLiteral("^[a-z]+://"))));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    new HelpKey(this);
    m_nextList = new QAction(this);
    m_nextList->setShortcuts(QKeySequence::NextChild);
    addAction(m_nextList);
    m_previousList = new QAction(this);
    m_previousList->setShortcuts(QKeySequence::PreviousChild);
    addAction(m_previousList);
    m_menuKey = new QAction(this);
    m_menuKey->setShortcut(Qt::Key_F10);
    addAction(m_menuKey);
    // With no list open the separator still closes off the three commands.
    N9->setSeparatorsCollapsible(false);

    m_files = std::make_unique<FileCommands>(
        *this, FIniFile, m_programDirectory, [this] { return createDocumentWindow(); },
        [this] { return documents(); }, [this] { enablePrint(); },
        [this](const QString& text) { ShowMsg(text); });
    m_doNotCall = std::make_unique<DoNotCallCommands>(
        *this, encodePath(m_programDirectory),
        [this](const QString& text) { StatusBar1->showMessage(text); });
    m_team = std::make_unique<TeamCommands>(
        *this, FIniFile, Memo1, m_doNotCall->list(), encodePath(teamJournalPath()),
        [this] { return createDocumentWindow(); }, [this] { return documents(); },
        [this] { enablePrint(); }, [this](const QString& text) { ShowMsg(text); });
    m_doNotCall->setNumbersAdded([this](const std::vector<std::string>& numbers) {
        m_team->doNotCallNumbersAdded(numbers);
    });
    m_team->setDoNotCallJoin(
        [this](const std::vector<std::string>& added, const std::vector<std::string>& removed) {
            return m_doNotCall->joinTeamChanges(added, removed);
        });

    m_recall = new RecallCommands(*this);

    setUpToolBar();
    setUpIcons();
    connectHandlers();
    setUpSaveCommands();
    FormCreate();
    m_team->setUp();
}

TMainForm::~TMainForm() {
    // The document windows go first, while everything they may reach is still whole, and
    // without telling this window, which is half gone.
    disconnect(mdiArea, nullptr, this, nullptr);
    for (TTelDoc* document : documents()) disconnect(document, nullptr, this, nullptr);
    delete mdiArea;
    mdiArea = nullptr;
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::setUpToolBar() {
    QPalette colors = ToolBar1->palette();
    colors.setColor(QPalette::Window, QApplication::palette("QMenu").color(QPalette::Window));
    ToolBar1->setPalette(colors);
    ToolBar1->setAutoFillBackground(true);

    ToolButton1 = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(actNew));
    ToolButton3 = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(actOpen));
    ToolButton4 = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(actSave));
    ToolButton2 = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(actPrint));
    ToolButton6 = ToolBar1->actions().at(ToolBar1->actions().indexOf(actPrint) - 1);
    if (QWidget* gap = ToolBar1->widgetForAction(ToolButton6)) gap->setFixedWidth(kSeparatorWidth);
    // The toolbar's parts go by the names they had on the form, as its other parts do.
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolButton3->setObjectName(QStringLiteral("ToolButton3"));
    ToolButton4->setObjectName(QStringLiteral("ToolButton4"));
    ToolButton2->setObjectName(QStringLiteral("ToolButton2"));
    ToolButton6->setObjectName(QStringLiteral("ToolButton6"));

    ToolButton3->setMenu(PopupMenu1);
    ToolButton3->setPopupMode(QToolButton::MenuButtonPopup);
}

void TMainForm::setUpIcons() {
    actPrint->setIcon(commandIcon("document-print", "print.png"));
    actSave->setIcon(commandIcon("document-save", "save.png"));
    actNew->setIcon(commandIcon("document-new", "new.png"));
    actOpen->setIcon(commandIcon("document-open", "open.png"));
}

void TMainForm::connectHandlers() {
    connect(actNew, &QAction::triggered, this, guarded([this] { actNewExecute(); }));
    connect(actOpen, &QAction::triggered, this, guarded([this] { actOpenExecute(); }));
    connect(actSave, &QAction::triggered, this, guarded([this] { actSaveExecute(); }));
    connect(actPrint, &QAction::triggered, this, guarded([this] { actPrintExecute(); }));
    connect(PopupMenu1, &QMenu::aboutToShow, this, guarded([this] { PopupMenu1Popup(); }));
    connect(actClose, &QAction::triggered, this, &TMainForm::actCloseExecute);
    connect(N8, &QAction::triggered, this, &TMainForm::N8Click);
    connect(N9, &QMenu::aboutToShow, this, &TMainForm::N9Click);
    connect(N11, &QAction::triggered, this, &TMainForm::N11Click);
    connect(N12, &QAction::triggered, this, &TMainForm::N12Click);
    connect(N13, &QAction::triggered, this, &TMainForm::N13Click);
    connect(N15, &QAction::triggered, this, guarded([this] { N15Click(); }));
    connect(N16, &QAction::triggered, this, &TMainForm::N16Click);
    connect(WebLink1, &QAction::triggered, this, guarded([this] { WebLink1Click(); }));
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::updateMenus);
    // The results window's "Этот список" follows the list in front.
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::activeListChanged);
    connect(mdiArea, &QMdiArea::subWindowActivated, m_recall,
            &RecallCommands::surveyFolderMayHaveChanged);
    connect(m_nextList, &QAction::triggered, mdiArea, &QMdiArea::activateNextSubWindow);
    connect(m_previousList, &QAction::triggered, mdiArea, &QMdiArea::activatePreviousSubWindow);
    connect(m_menuKey, &QAction::triggered, this, &TMainForm::openMenuBar);
    setUpSurveyCommands();
}

void TMainForm::FormCreate() {
    phonelist::processRandom().seedFromClock(phonelist::systemClock());
    const QString source = blackListSource();
    const std::string message = phonelist::loadBlacklistAtStart(
        Memo1, encodePath(source), encodePath(FBlackListPath), userErrorText);
    if (!message.empty()) showError(fromUtf8(message));
    m_doNotCall->loadAtStart();
    if (const std::string problem = FIniFile.readProblem(); !problem.empty()) {
        showError(fromUtf8(problem));
    }
    refreshCodeBook();
}

void TMainForm::refreshCodeBook() {
    // In team mode the survey's own codes, when a supervisor set them, stand for [Codes].
    const team::TeamStatus& status = team().status();
    const std::string* teamCodes =
        team().used() && status.rules && status.rules->codes ? &*status.rules->codes : nullptr;
    if (const QString problems = installCodeBook(FIniFile, teamCodes); !problems.isEmpty()) {
        showError(problems);
    }
}

QString TMainForm::GetBlackListPath() {
    FBlackListPath = decodePath(phonelist::blacklistLocation(encodePath(m_programDirectory)).path);
    return FBlackListPath;
}

QString TMainForm::blackListSource() {
    GetBlackListPath();
    return decodePath(phonelist::blacklistLocation(encodePath(m_programDirectory)).readPath);
}

QMenu* TMainForm::createPopupMenu() { return nullptr; }

TTelDoc* TMainForm::createDocumentWindow() {
    TelDoc = new TTelDoc(*mdiArea, Memo1, [this](TTelDoc& document) {
        return saveDocument(&document, SaveMode::ToItsFile);
    });
    // The child window's own close takes Ctrl+W as well, which would leave the key to
    // neither; Закрыть closes the list the same way.
    for (QAction* action : TelDoc->subWindow()->systemMenu()->actions()) {
        QList<QKeySequence> keys = action->shortcuts();
        if (keys.removeAll(actClose->shortcut()) > 0) action->setShortcuts(keys);
    }
    connect(TelDoc, &TTelDoc::modifiedChanged, this, &TMainForm::updateMenus);
    connect(TelDoc, &TTelDoc::listChanged, this, [this, document = TelDoc] {
        if (document == activeDocument()) activeListChanged();
    });
    connect(TelDoc, &TTelDoc::statusMessage, this,
            [this](const QString& text) { StatusBar1->showMessage(text); });
    connect(TelDoc, &TTelDoc::blacklistLinesAdded, this, [this](const QString& lines) {
        m_team->blacklistLinesAdded(lines);
        // Confirmed numbers go to the file at once, not only at an exit that may never come.
        saveBlacklist();
    });
    connect(TelDoc, &TTelDoc::neverCallRequested, this,
            [this, document = TelDoc](const QString& number) {
                runCommand([&] { m_doNotCall->neverCall(document, number); });
            });
    TelDoc->setInterviewer(m_team->interviewer());
    TelDoc->setCallingHours([this] { return m_recall->outsideHours(); });
    connect(TelDoc, &TTelDoc::appointmentsChanged, m_recall, &RecallCommands::refresh);
    // A list saved or closed changes what the survey's folder holds for the count.
    connect(TelDoc, &TTelDoc::modifiedChanged, m_recall, [this](bool modified) {
        if (!modified) m_recall->scanSurveyFolder();
    });
    connect(TelDoc, &QObject::destroyed, m_recall, &RecallCommands::scanSurveyFolder,
            Qt::QueuedConnection);
    connect(TelDoc->DataSource1, &QAbstractItemModel::modelReset, m_recall,
            &RecallCommands::refresh, Qt::QueuedConnection);
    // Whatever fills the list (New, Open, a call-back list), the numbers the team's notices
    // name are marked in it once the command that filled it is done and has named it.
    connect(TelDoc->DataSource1, &QAbstractItemModel::modelReset, this,
            [this] { QTimer::singleShot(0, this, [this] { m_team->markNoticedNumbers(); }); });
    return TelDoc;
}

TTelDoc* TMainForm::activeDocument() const {
    // The current child window stays current while another application has the focus.
    QMdiSubWindow* window = mdiArea->currentSubWindow();
    return window != nullptr ? qobject_cast<TTelDoc*>(window->widget()) : nullptr;
}

QList<TTelDoc*> TMainForm::documents() const {
    QList<TTelDoc*> result;
    for (QMdiSubWindow* window : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (auto* document = qobject_cast<TTelDoc*>(window->widget())) result.append(document);
    }
    return result;
}

void TMainForm::updateMenus() {
    // Save follows the list in front, so it never looks disabled over unsaved changes. No
    // window is also reported while another application has the focus; the list that stays
    // current then still decides, and only without one is there nothing to save. Print does
    // not follow the window: New and Open enable it once, and it stays enabled.
    const QMdiSubWindow* window = mdiArea->currentSubWindow();
    const TTelDoc* document = activeDocument();
    if (document != nullptr) {
        actSave->setEnabled(document->document().modified());
    } else if (window == nullptr) {
        actSave->setEnabled(false);
    }
    actSaveAs->setEnabled(document != nullptr);
    actClose->setEnabled(window != nullptr);
}

void TMainForm::openMenuBar() {
    MainMenu1->setFocus(Qt::ShortcutFocusReason);
    MainMenu1->setActiveAction(N1->menuAction());
}

void TMainForm::ShowMsg(const QString& text) {
    if (!isVisible()) return;
    showMessage(this, QMessageBox::Critical, text);
}

QString TMainForm::countRefusal(std::int32_t station, std::int32_t count) const {
    const std::bitset<phonelist::kNumbersPerExchange> neverCall =
        m_doNotCall->list().exchangeNumbers(station);
    const int free =
        static_cast<int>((~(phonelist::numbersInText(station, Memo1.text()) | neverCall)).count());
    return fromUtf8(phonelist::countRefusal(station, count, free, false, neverCall.any()));
}

void TMainForm::actNewExecute() {
    // On one machine a survey's sample, once released, gives the numbers of new lists.
    if (!team().used() && newListFromSample(*this)) return;
    // In team mode the survey's sample lives on the server, and only there.
    if (team().used() && m_team->newListFromTeamSample()) return;
    settings::ProgramSettings programSettings(FIniFile);
    const settings::ProgramSettings::Reading reading = programSettings.read();
    TMasterForm dialog(this);
    // One model made whole: thousands of remembered exchanges added one item at a time
    // would keep the dialog from opening promptly.
    QStringList stations;
    for (const std::int32_t station : reading.knownStations()) stations << QString::number(station);
    dialog.ComboBox1->setModel(new QStringListModel(stations, dialog.ComboBox1));
    dialog.ComboBox1->setCurrentText(QString::number(reading.station()));
    dialog.Edit1->setText(QString::number(reading.count()));
    dialog.setCountCheck(
        [this](std::int32_t station, std::int32_t count) { return countRefusal(station, count); });
    if (dialog.exec() != QDialog::Accepted) return;
    if (!m_recall->goOnOutsideHours(QStringLiteral("составить новый список"))) return;

    const std::int32_t station = dialog.station();
    const std::int32_t count = dialog.count();
    programSettings.rememberStation(station);
    programSettings.setStation(station);
    programSettings.setCount(count);
    if (team().used()) {
        m_team->newReservedList(station, count, generationEnvironment());
        return;
    }
    // The numbers that asked never to be called again count as taken.
    const std::bitset<phonelist::kNumbersPerExchange> neverCall =
        m_doNotCall->list().exchangeNumbers(station);
    phonelist::GenerateEnvironment environment = generationEnvironment();
    environment.reserved = &neverCall;
    TTelDoc* document = createDocumentWindow();
    document->document().setStation(station);
    document->Generate(count, environment);
    enablePrint();
}

void TMainForm::setUpSurveyCommands() {
    connect(actResults, &QAction::triggered, this, guarded([this] { actResultsExecute(); }));
    connect(actExport, &QAction::triggered, this, guarded([this] { actExportExecute(); }));
    connect(actCallBack, &QAction::triggered, this, guarded([this] { actCallBackExecute(); }));
    connect(actCallBackSurvey, &QAction::triggered, this,
            guarded([this] { actCallBackSurveyExecute(); }));
    try {
        actUniformSampling->setChecked(settings::ProgramSettings(FIniFile).sampling() ==
                                       phonelist::Sampling::Uniform);
    } catch (const std::exception&) {
        // An unreadable settings file reads as the defaults everywhere else too.
    }
    connect(actUniformSampling, &QAction::toggled, this, &TMainForm::actUniformSamplingToggled);
    connect(actTeam, &QAction::triggered, this, guarded([this] { actTeamExecute(); }));
    connect(actDoNotCall, &QAction::triggered, this, guarded([this] { actDoNotCallExecute(); }));
    connect(actSamplePlan, &QAction::triggered, this, guarded([this] { actSamplePlanExecute(); }));
}

void TMainForm::activeListChanged() {
    if (m_results != nullptr && m_results->isVisible()) m_results->activeListChanged();
}

phonelist::GenerateEnvironment TMainForm::generationEnvironment() const {
    phonelist::GenerateEnvironment environment;
    environment.sampling = settings::ProgramSettings::readFrom(FIniFile).sampling();
    return environment;
}

void TMainForm::actResultsExecute() {
    refreshCodeBook();
    // One results window at a time; a closed one is made afresh, so its folder chooser starts
    // in the DIR of now.
    if (m_results == nullptr || !m_results->isVisible()) {
        delete m_results;
        m_results = new ResultsWindow(this, resultsSources(*this));
        setHelpContext(*m_results, HelpContext::Survey);
    }
    m_results->showActiveList();
    m_results->show();
    m_results->raise();
    m_results->activateWindow();
}

void TMainForm::actExportExecute() {
    refreshCodeBook();
    exportSurvey(*this);
}

void TMainForm::actCallBackExecute() {
    if (!m_recall->goOnOutsideHours(QStringLiteral("составить список «Перезвонить»"))) return;
    openCallBackList(*this);
}

void TMainForm::actCallBackSurveyExecute() {
    try {
        m_recall->openSurveyCallBackList();
    } catch (const std::exception& error) {
        ShowMsg(errorText(error));
    }
}

std::string TMainForm::interviewer() const { return m_team->interviewer(); }

void TMainForm::actUniformSamplingToggled(bool on) {
    try {
        settings::ProgramSettings(FIniFile).setSampling(on ? phonelist::Sampling::Uniform
                                                           : phonelist::Sampling::Classic);
    } catch (const std::exception& error) {
        const QSignalBlocker quiet(actUniformSampling);
        actUniformSampling->setChecked(!on);
        showError(errorText(error));
    }
}

void TMainForm::setUpSaveCommands() {
    actSaveAs->setIcon(commandIcon("document-save-as", "save.png"));
    connect(actSaveAs, &QAction::triggered, this, guarded([this] { actSaveAsExecute(); }));

    // A disabled command's shortcut does nothing, and Save is disabled until the first change
    // is posted. This second holder of Ctrl+S is enabled exactly while Save is not, so the
    // key is never claimed twice.
    m_saveTypedValue = new QAction(this);
    m_saveTypedValue->setObjectName(QStringLiteral("saveTypedValue"));
    m_saveTypedValue->setShortcut(actSave->shortcut());
    m_saveTypedValue->setEnabled(!actSave->isEnabled());
    addAction(m_saveTypedValue);
    connect(actSave, &QAction::enabledChanged, m_saveTypedValue,
            [this](bool enabled) { m_saveTypedValue->setEnabled(!enabled); });
    connect(m_saveTypedValue, &QAction::triggered, this, guarded([this] { saveTypedValue(); }));
}

void TMainForm::saveTypedValue() {
    TTelDoc* document = activeDocument();
    if (document == nullptr || !document->ClientDataSet1.isOpen()) return;
    document->commitPendingEdit();
    if (actSave->isEnabled()) actSaveExecute();
}

void TMainForm::actOpenExecute() { m_files->open(); }

void TMainForm::actSaveExecute() {
    if (actSave->isEnabled()) saveDocument(activeDocument(), SaveMode::ToItsFile);
}

void TMainForm::actSaveAsExecute() { saveDocument(activeDocument(), SaveMode::UnderNewName); }

SaveResult TMainForm::saveDocument(TTelDoc* document, SaveMode mode) {
    const SaveResult result = m_files->save(document, mode);
    if (result == SaveResult::Saved && document != nullptr) m_team->listSaved(*document);
    return result;
}

void TMainForm::actPrintExecute() {
    if (!actPrint->isEnabled()) return;
    runCommand([this] { printActiveList(); }, [this](const QString& message) { ShowMsg(message); });
}

void TMainForm::printActiveList() {
    TTelDoc* document = activeDocument();
    if (document == nullptr || !document->ClientDataSet1.isOpen()) return;
    // What the user has just typed belongs on the form; an untouched new row does not.
    document->commitPendingEdit();
    // The form is printed with the columns as wide as the user left them on screen.
    std::vector<int> widths;
    const QHeaderView* header = document->DBGridEh1->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        widths.push_back(header->isSectionHidden(column) ? 0 : header->sectionSize(column));
    }
    PrintDBGridEh1.setGrid(document->ClientDataSet1, widths);
    refreshCodeBook();
    std::vector<print::LegendCode> extraCodes;
    for (const report::ExtraCode& extra : report::CodeBook::current().extraCodes()) {
        extraCodes.push_back({extra.code, QString::fromStdString(extra.legend)});
    }
    PrintDBGridEh1.setExtraCodes(std::move(extraCodes));
    PrintDBGridEh1.clearFooterTexts();
    PrintDBGridEh1.addFooterRightText(print::footerDateTime());
    PrintDBGridEh1.addFooterLeftText(
        QString::fromStdString(io::displayPath(document->document().fileName())));
    showPrintPreview(PrintDBGridEh1, this, [this](const QString& message) { ShowMsg(message); });
}

void TMainForm::PopupMenu1Popup() {
    m_files->fillDropDown(
        *PopupMenu1, [this](QAction* entry) { runCommand([&] { RecentFileClick(entry); }); },
        guarded([this] { actOpenExecute(); }));
}

void TMainForm::RecentFileClick(QAction* entry) { m_files->openRecent(entry); }

void TMainForm::actCloseExecute() {
    // The list's own close sequence runs: the save question, then the blacklist review.
    if (QMdiSubWindow* window = mdiArea->currentSubWindow()) window->close();
}

void TMainForm::N8Click() { close(); }

void TMainForm::N9Click() {
    const QList<QAction*> entries = N9->actions();
    for (qsizetype i = entries.size() - 1; i >= kWindowMenuFixedEntries; --i) {
        N9->removeAction(entries[i]);
        delete entries[i];
    }
    const QMdiSubWindow* active = mdiArea->currentSubWindow();
    const QList<QMdiSubWindow*> windows = mdiArea->subWindowList(QMdiArea::CreationOrder);
    const QStringList captions = distinctCaptions(windows);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        // A caption's own "&" would otherwise mark an access key instead of showing.
        auto* entry = new QAction(QString(captions[i]).replace(u'&', QStringLiteral("&&")), N9);
        // The entry stands for its window, whatever the captions of the others.
        entry->setData(QVariant::fromValue(static_cast<QObject*>(window)));
        if (const auto* document = qobject_cast<const TTelDoc*>(window->widget())) {
            const QString path = ui::decodePath(document->document().fileName());
            if (!path.isEmpty()) entry->setStatusTip(ui::displayPath(path));
        }
        entry->setCheckable(true);
        entry->setChecked(window == active);
        connect(entry, &QAction::triggered, this, [this, entry] { WindowItemClick(entry); });
        N9->addAction(entry);
    }
}

void TMainForm::WindowItemClick(QAction* entry) {
    if (entry == nullptr) return;
    // The window may have closed since the menu was filled; only one still open is brought
    // forward.
    const QObject* wanted = entry->data().value<QObject*>();
    for (QMdiSubWindow* window : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (window == wanted) {
            mdiArea->setActiveSubWindow(window);
            window->raise();
            return;
        }
    }
}

void TMainForm::N11Click() {
    // The frame places each window at its size hint, which a list takes from its columns;
    // a window that would reach past the frame is held inside it.
    mdiArea->cascadeSubWindows();
    const QRect area = mdiArea->viewport()->rect();
    for (QMdiSubWindow* window : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (window->isHidden() || window->isMinimized()) continue;
        const QSize wanted = window->sizeHint().expandedTo(window->minimumSizeHint());
        window->resize(cascadedBounds(window->geometry(), wanted, area).size());
    }
}

void TMainForm::N12Click() {
    // Horizontal tiling: the windows one above the other, each as wide as the frame, with
    // the bottom row left to the minimised ones.
    QList<QMdiSubWindow*> open;
    int iconRow = 0;
    for (QMdiSubWindow* window : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (window->isHidden()) continue;
        if (window->isMinimized()) {
            iconRow = std::max(iconRow, window->height());
        } else {
            open.append(window);
        }
    }
    if (open.isEmpty()) return;
    const std::vector<QRect> tiles =
        horizontalTiles(mdiArea->viewport()->rect(), static_cast<int>(open.size()), iconRow);
    for (qsizetype i = 0; i < open.size(); ++i) {
        QMdiSubWindow* window = open[i];
        if (window->isMaximized()) window->showNormal();
        window->setGeometry(tiles[static_cast<std::size_t>(i)]);
    }
    N13Click();
}

void TMainForm::N13Click() {
    QList<QMdiSubWindow*> minimised;
    std::vector<QSize> sizes;
    for (QMdiSubWindow* window : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (window->isHidden() || !window->isMinimized()) continue;
        minimised.append(window);
        sizes.push_back(window->size());
    }
    const std::vector<QRect> places = iconPlaces(mdiArea->viewport()->rect(), sizes);
    for (qsizetype i = 0; i < minimised.size(); ++i) {
        minimised[i]->move(places[static_cast<std::size_t>(i)].topLeft());
    }
}

void TMainForm::N15Click() {
    TAboutBox about(this);
    about.showBlackListPath(GetBlackListPath());
    about.exec();
}

void TMainForm::N16Click() {
    try {
        HelpViewer::showTopic(this, QString::fromLatin1(kHelpTopic));
    } catch (...) {
        // The help command never reports an error of its own.
    }
}

void TMainForm::WebLink1Click() {
    if (!QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebAddress)))) {
        ShowMsg(
            QStringLiteral("Не удалось открыть адрес %1.").arg(QString::fromLatin1(kWebAddress)));
    }
}

void TMainForm::nameSeparators() {
    // The form lists separators without names; they keep the names the menus know them by.
    const struct {
        QMenu* menu;
        int index;
        const char* name;
    } separators[] = {{N1, 4, "N5"}, {N1, 6, "N7"}, {N9, 3, "N14"}, {N10, 2, "N17"}};
    for (const auto& s : separators) {
        QAction* action = s.menu->actions().value(s.index);
        if (action != nullptr && action->isSeparator()) action->setObjectName(s.name);
    }
}

void TMainForm::closeEvent(QCloseEvent* event) { FormClose(event); }

QString TMainForm::teamJournalPath() const {
    return QFileInfo(decodePath(FIniFile.path())).absolutePath() +
           QStringLiteral("/Quorlen.team-journal");
}

TeamLink& TMainForm::team() { return m_team->link(); }

ElidedLabel* TMainForm::teamStatusLabel() const { return m_team->statusLabel(); }

ElidedLabel* TMainForm::teamNoticesLabel() const { return m_team->noticesLabel(); }

void TMainForm::actTeamExecute() {
    m_team->editSettings();
    // The codes typed from now on are the new interviewer's, in the lists already open too.
    const std::string interviewer = m_team->interviewer();
    for (TTelDoc* document : documents()) document->setInterviewer(interviewer);
}

void TMainForm::actDoNotCallExecute() { m_doNotCall->editList(); }

void TMainForm::actSamplePlanExecute() {
    if (team().used()) {
        m_team->showTeamSample();
        return;
    }
    editSamplePlan(*this);
}

phonelist::DoNotCallList& TMainForm::doNotCall() { return m_doNotCall->list(); }

void TMainForm::enablePrint() { actPrint->setEnabled(true); }

void TMainForm::FormClose(QCloseEvent* event) {
    while (!mdiArea->subWindowList().isEmpty()) {
        QMdiSubWindow* window = mdiArea->currentSubWindow();
        if (window == nullptr)
            window = mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder).last();
        if (!window->close()) {
            event->ignore();
            return;
        }
        delete window;
    }
    saveBlacklist();
    m_doNotCall->saveAtExit();
    event->accept();
}

void TMainForm::endUnattended(std::function<void(const QString&)> tell) {
    if (m_unattendedEnd != nullptr) return;
    m_tell = std::move(tell);
    // The dialogs up, and the boxes the end itself shows, each run an event loop of their
    // own, in which this timer goes on and closes them in turn.
    m_unattendedEnd = new QTimer(this);
    connect(m_unattendedEnd, &QTimer::timeout, this, &TMainForm::dismissOrEnd);
    m_unattendedEnd->start(kUnattendedStepMs);
    dismissOrEnd();
}

void TMainForm::dismissOrEnd() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // A question asked before the end is left unanswered: a save question closed so
        // stops the user's own exit, and the end takes over. A box of the end's own is told.
        if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && m_ending) {
            m_tell(box->text());
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        return;
    }
    if (m_ending) return;
    m_ending = true;
    QStringList lost;
    for (TTelDoc* document : documents()) {
        const FileCommands::UnattendedSave saved = m_files->saveUnattended(*document);
        if (!saved.told.isEmpty()) m_tell(saved.told);
        if (!saved.kept) {
            lost << saved.told;
            continue;
        }
        QMdiSubWindow* window = document->subWindow();
        document->closeUnattended();
        delete window;
    }
    if (!lost.isEmpty()) {
        // Ending now would lose those lists: the program stays, with them open, for the user.
        delete m_unattendedEnd;
        m_unattendedEnd = nullptr;
        m_ending = false;
        ShowMsg(QStringLiteral("Программу попросили завершиться, но не все списки удалось "
                               "сохранить; они остались открытыми.\n") +
                lost.join(u'\n'));
        return;
    }
    close();
    QCoreApplication::quit();
}

void TMainForm::saveBlacklist() {
    const std::string message =
        phonelist::keepBlacklistAtExit(Memo1, encodePath(GetBlackListPath()), userErrorText);
    if (message.empty()) {
        // The server's lines joined this run are in the blacklist file now: the next start
        // asks only for lines beyond them.
        m_team->blacklistKept();
    } else {
        showError(fromUtf8(message));
    }
}

}  // namespace ui
