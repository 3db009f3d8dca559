#include "TelUnit.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>

#include "AboutUnit.h"
#include "ErrorDisplay.h"
#include "HelpViewer.h"
#include "MasterUnit.h"
#include "PrintPreview.h"
#include "TelDocUnit.h"
#include "files/NativePath.h"
#include "files/TelDirectory.h"
#include "files/TelFile.h"
#include "phonelist/BlacklistLocation.h"
#include "phonelist/Clock.h"
#include "phonelist/Generator.h"
#include "phonelist/RandomSource.h"
#include "print/DateTimeText.h"
#include "settings/KnownStations.h"

namespace ui {

TMainForm* MainForm = nullptr;
const char* const kWebAddress = "https://example.org/quorlen";

namespace {

const QRect kRestoredBounds(200, 163, 548, 410);
constexpr int kMainHelpContext = 10;
constexpr int kSeparatorWidth = 8;
constexpr int kWindowMenuFixedEntries = 4;
const char* const kHelpTopic = "IDH_10";
const char* const kStationKey = "Station";
const char* const kSelectKey = "Select";
constexpr std::int32_t kDefaultStation = 44;
constexpr std::int32_t kDefaultSelect = 100;
const char* const kDirKey = "DIR";
const char* const kListFilter = "Список телефонов (*.tel)";
const char* const kListSuffix = "tel";
// The file drop-down lists at most this many files, so that it stays one column on a
// small screen; the rest are a click away in the Open dialog.
constexpr int kDropDownFileLimit = 25;

QIcon commandIcon(const char* themeName, const char* bundled) {
    return QIcon::fromTheme(QString::fromLatin1(themeName),
                            QIcon(QStringLiteral(":/icons/") + QString::fromLatin1(bundled)));
}

// Undoes what the menu does to a caption: "&&" stands for a literal "&", a lone "&" marks
// an access key and is dropped.
QString withoutAccessKeys(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == u'&') {
            out += u'&';
            ++i;
        }
    }
    return out;
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

QString withSeparator(QString directory) {
    if (!directory.isEmpty() && !directory.endsWith(u'/')) directory += u'/';
    return directory;
}

// Shows a file dialog of the kind the name says, made for this one use so that it starts in
// dir with fileName (or nothing) in the name field; returns the chosen path, or empty on
// cancel.
QString choosePath(QWidget* parent, const char* name, QFileDialog::AcceptMode mode,
                   const QString& dir, const QString& fileName = {}) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QString::fromLatin1(name));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromUtf8(kListFilter));
    dialog.setDefaultSuffix(QString::fromLatin1(kListSuffix));
    dialog.setDirectory(dir);
    if (!fileName.isEmpty()) dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

}  // namespace

TMainForm::TMainForm(const QString& profilePath, const QString& programDirectory, QWidget* parent)
    : QMainWindow(parent),
      FIniFile(files::encodePath(profilePath)),
      m_programDirectory(programDirectory.isEmpty()
                             ? files::decodePath(phonelist::executableDirectory())
                             : programDirectory) {
    if (!m_programDirectory.endsWith(u'/')) m_programDirectory += u'/';
    MainForm = this;
    setupUi(this);
    nameSeparators();
    setGeometry(kRestoredBounds);
    setWindowState(Qt::WindowMaximized);
    setProperty("helpContext", kMainHelpContext);
    mdiArea->setBackground(palette().color(QPalette::Dark));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    WebLink1->setText(QString::fromLatin1(kWebAddress).remove(QRegularExpression("^[a-z]+://")));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    m_contextHelp = new QAction(this);
    m_contextHelp->setShortcut(Qt::Key_F1);
    addAction(m_contextHelp);
    m_menuKey = new QAction(this);
    m_menuKey->setShortcut(Qt::Key_F10);
    addAction(m_menuKey);
    // With no list open the separator still closes off the three commands.
    N9->setSeparatorsCollapsible(false);

    setUpToolBar();
    setUpIcons();
    connectHandlers();
    setUpSaveCommands();
    FormCreate();
}

TMainForm::~TMainForm() {
    // The document windows go first, while everything they may reach is still whole.
    disconnect(mdiArea, nullptr, this, nullptr);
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
    connect(actNew, &QAction::triggered, this, guarded(&TMainForm::actNewExecute));
    connect(actOpen, &QAction::triggered, this, guarded(&TMainForm::actOpenExecute));
    connect(actSave, &QAction::triggered, this, guarded(&TMainForm::actSaveExecute));
    connect(actPrint, &QAction::triggered, this, guarded(&TMainForm::actPrintExecute));
    connect(PopupMenu1, &QMenu::aboutToShow, this, guarded(&TMainForm::PopupMenu1Popup));
    connect(N8, &QAction::triggered, this, &TMainForm::N8Click);
    connect(N9, &QMenu::aboutToShow, this, &TMainForm::N9Click);
    connect(N11, &QAction::triggered, this, &TMainForm::N11Click);
    connect(N12, &QAction::triggered, this, &TMainForm::N12Click);
    connect(N13, &QAction::triggered, this, &TMainForm::N13Click);
    connect(N15, &QAction::triggered, this, guarded(&TMainForm::N15Click));
    connect(N16, &QAction::triggered, this, &TMainForm::N16Click);
    connect(WebLink1, &QAction::triggered, this, guarded(&TMainForm::WebLink1Click));
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::subWindowActivated);
    connect(m_contextHelp, &QAction::triggered, this, &TMainForm::showContextHelp);
    connect(m_menuKey, &QAction::triggered, this, &TMainForm::openMenuBar);
}

template <typename Command>
void TMainForm::showErrors(Command&& command) {
    // Qt's widget libraries are built without exceptions, so an error must not unwind
    // through them: a command hands it to the standard error display itself.
    try {
        command();
    } catch (const std::exception& error) {
        showError(fromUtf8(error.what()));
    }
}

std::function<void()> TMainForm::guarded(void (TMainForm::*handler)()) {
    return [this, handler] { showErrors([&] { (this->*handler)(); }); };
}

void TMainForm::FormCreate() {
    phonelist::processRandom().seedFromClock(phonelist::systemClock());
    try {
        const QString source = blackListSource();
        Memo1.load(files::encodePath(source));
        // A blacklist carried over from beside the program goes whole to its new place.
        if (source != FBlackListPath) Memo1.countAllAsAdded();
    } catch (const std::exception& error) {
        showError(fromUtf8(error.what()));
    }
    // Numbers that an earlier run could not save join the blacklist now. Should the save
    // fail again, they stay kept and the exit tries once more.
    try {
        const std::string kept = phonelist::keptNumbersPath();
        if (Memo1.takeKept(kept) && !Memo1.loadFailed()) {
            Memo1.save(files::encodePath(GetBlackListPath()));
            Memo1.forgetKept(kept);
        }
    } catch (const std::exception&) {
        // The kept numbers stay where they are; the exit saves or keeps them again.
    }
}

QString TMainForm::GetBlackListPath() {
    FBlackListPath =
        files::decodePath(phonelist::blacklistLocation(files::encodePath(m_programDirectory)).path);
    return FBlackListPath;
}

QString TMainForm::blackListSource() {
    GetBlackListPath();
    return files::decodePath(
        phonelist::blacklistLocation(files::encodePath(m_programDirectory)).readPath);
}

QMenu* TMainForm::createPopupMenu() { return nullptr; }

TTelDoc* TMainForm::createDocumentWindow() {
    TelDoc = new TTelDoc(this);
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

void TMainForm::subWindowActivated(QMdiSubWindow* window) {
    // Save follows the list in front, so it never looks disabled over unsaved changes. No
    // window is also reported while another application has the focus; the list that stays
    // current then still decides, and only without one is there nothing to save.
    if (window == nullptr) window = mdiArea->currentSubWindow();
    const auto* document = window != nullptr ? qobject_cast<TTelDoc*>(window->widget()) : nullptr;
    if (document != nullptr) {
        actSave->setEnabled(document->document().modified());
    } else if (window == nullptr) {
        actSave->setEnabled(false);
    }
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
    return fromUtf8(
        phonelist::countRefusal(station, count, phonelist::freeNumberCount(station, Memo1.text())));
}

void TMainForm::actNewExecute() {
    using settings::kSettingsSection;
    using settings::kStationsSection;
    const std::vector<std::string> keys = FIniFile.sectionKeys(kStationsSection);
    TMasterForm dialog(this);
    for (const std::int32_t station : settings::knownStations(FIniFile, keys)) {
        dialog.ComboBox1->addItem(QString::number(station));
    }
    dialog.ComboBox1->setCurrentText(
        QString::number(FIniFile.readInteger(kSettingsSection, kStationKey, kDefaultStation)));
    dialog.Edit1->setText(
        QString::number(FIniFile.readInteger(kSettingsSection, kSelectKey, kDefaultSelect)));
    dialog.setCountCheck(
        [this](std::int32_t station, std::int32_t count) { return countRefusal(station, count); });
    if (dialog.exec() != QDialog::Accepted) return;

    const std::int32_t station = dialog.station();
    const std::int32_t count = dialog.count();
    settings::rememberStation(FIniFile, station);
    FIniFile.writeInteger(kSettingsSection, kStationKey, station);
    FIniFile.writeInteger(kSettingsSection, kSelectKey, count);
    TTelDoc* document = createDocumentWindow();
    document->document().setStation(station);
    document->Generate(count);
    actPrint->setEnabled(true);
}

QString TMainForm::startDirectory() const {
    return files::decodePath(FIniFile.readString(settings::kSettingsSection, kDirKey,
                                                 files::encodePath(m_programDirectory)));
}

void TMainForm::actOpenExecute() {
    const QString path = choosePath(this, "OpenDialog1", QFileDialog::AcceptOpen, startDirectory());
    if (path.isEmpty()) return;
    // A file that cannot be read goes to the error display; its window stays, empty.
    openDocument(path);
    actPrint->setEnabled(true);
}

void TMainForm::openDocument(const QString& path) {
    TTelDoc* document = createDocumentWindow();
    files::loadTelFile(path, document->ClientDataSet1);
    document->SetFileName(path);
}

void TMainForm::setUpSaveCommands() {
    actSaveAs->setIcon(commandIcon("document-save-as", "save.png"));
    connect(actSaveAs, &QAction::triggered, this, guarded(&TMainForm::actSaveAsExecute));
    connect(mdiArea, &QMdiArea::subWindowActivated, this,
            [this] { actSaveAs->setEnabled(activeDocument() != nullptr); });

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
    connect(m_saveTypedValue, &QAction::triggered, this, guarded(&TMainForm::saveTypedValue));
}

void TMainForm::saveTypedValue() {
    TTelDoc* document = activeDocument();
    if (document == nullptr || !document->ClientDataSet1.isOpen()) return;
    document->commitPendingEdit();
    if (actSave->isEnabled()) actSaveExecute();
}

void TMainForm::actSaveExecute() { saveDocument(activeDocument()); }

void TMainForm::actSaveAsExecute() { saveDocument(activeDocument(), SaveMode::UnderNewName); }

TMainForm::SaveResult TMainForm::saveDocument(TTelDoc* document, SaveMode mode) {
    if (mode == SaveMode::ToItsFile && !actSave->isEnabled()) return SaveResult::NotSaved;
    try {
        if (document == nullptr || !document->ClientDataSet1.isOpen()) return SaveResult::NotSaved;
        // What the user has just typed is part of the list being saved.
        document->commitPendingEdit();
        const QString current = files::decodePath(document->document().fileName());
        auto rememberFolder = [this](const QString& path) {
            FIniFile.writeString(settings::kSettingsSection, kDirKey,
                                 files::encodePath(withSeparator(QFileInfo(path).absolutePath())));
        };
        if (mode == SaveMode::UnderNewName) {
            const QFileInfo named(current);
            const QString path = choosePath(
                this, "SaveDialog1", QFileDialog::AcceptSave,
                current.isEmpty() ? startDirectory() : named.absolutePath(), named.fileName());
            if (path.isEmpty()) return SaveResult::Cancelled;
            // A failed write leaves the list with the file it came from, not with one that
            // could not be written.
            files::saveTelFile(path, document->ClientDataSet1);
            document->SetFileName(path);
            document->SetModified(false);
            rememberFolder(path);
            return SaveResult::Saved;
        }
        if (current.isEmpty()) {
            const QString path =
                choosePath(this, "SaveDialog1", QFileDialog::AcceptSave, startDirectory());
            if (path.isEmpty()) return SaveResult::Cancelled;
            document->SetFileName(path);
            rememberFolder(path);
        }
        files::saveTelFile(files::decodePath(document->document().fileName()),
                           document->ClientDataSet1);
        document->SetModified(false);
        return SaveResult::Saved;
    } catch (const std::exception& e) {
        ShowMsg(fromUtf8(e.what()));
        return SaveResult::Failed;
    }
}

void TMainForm::actPrintExecute() {
    if (!actPrint->isEnabled()) return;
    try {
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
        PrintDBGridEh1.clearFooterTexts();
        PrintDBGridEh1.addFooterRightText(print::footerDateTime());
        PrintDBGridEh1.addFooterLeftText(
            files::displayPath(files::decodePath(document->document().fileName())));
        showPrintPreview(PrintDBGridEh1, this,
                         [this](const QString& message) { ShowMsg(message); });
    } catch (const std::exception& e) {
        ShowMsg(QString::fromUtf8(e.what()));
    }
}

void TMainForm::PopupMenu1Popup() {
    const QList<QAction*> entries = PopupMenu1->actions();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        PopupMenu1->removeAction(entries[i]);
        delete entries[i];
    }
    const QString dir = startDirectory();
    QStringList names = files::telFilesIn(dir);
    // In the order the Open dialog shows them: by name as this language sorts, digits by
    // their value, without regard to letter case.
    QCollator byName;
    byName.setNumericMode(true);
    byName.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), byName);
    const qsizetype shown = std::min<qsizetype>(names.size(), kDropDownFileLimit);
    for (qsizetype i = 0; i < shown; ++i) {
        const QString& name = names[i];
        // A "&" in a file name is shown, not taken as an access key.
        QAction* entry =
            PopupMenu1->addAction(files::displayPath(name).replace(u'&', QStringLiteral("&&")));
        // The hint is the full path, which the status bar shows while the entry is
        // highlighted; a DIR typed into the settings without its separator still works.
        const QString path = withSeparator(dir) + name;
        entry->setData(path);
        entry->setStatusTip(files::displayPath(path));
        connect(entry, &QAction::triggered, this,
                [this, entry] { showErrors([&] { RecentFileClick(entry); }); });
    }
    if (shown < names.size()) {
        PopupMenu1->addSeparator();
        // The Open dialog starts in DIR, the folder listed here, and can search and scroll.
        QAction* more = PopupMenu1->addAction(QStringLiteral("Открыть…"));
        more->setStatusTip(QStringLiteral("Выбрать любой файл этой папки в окне открытия"));
        connect(more, &QAction::triggered, this, guarded(&TMainForm::actOpenExecute));
    }
}

void TMainForm::RecentFileClick(QAction* entry) {
    actPrint->setEnabled(true);
    if (entry == nullptr) return;
    // The entry's data keeps the path's bytes, which its readable hint may not.
    const QString path = entry->data().isValid() ? entry->data().toString() : entry->statusTip();
    std::error_code ec;
    if (path.isEmpty() || !std::filesystem::is_regular_file(files::encodePath(path), ec)) return;
    // A file that cannot be read goes to the error display, as with Open.
    openDocument(path);
}

void TMainForm::N8Click() { close(); }

void TMainForm::N9Click() {
    const QList<QAction*> entries = N9->actions();
    for (qsizetype i = entries.size() - 1; i >= kWindowMenuFixedEntries; --i) {
        N9->removeAction(entries[i]);
        delete entries[i];
    }
    const QMdiSubWindow* active = mdiArea->currentSubWindow();
    for (QMdiSubWindow* window : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        // A caption's own "&" would otherwise mark an access key instead of showing.
        QString caption = window->windowTitle();
        auto* entry = new QAction(caption.replace(u'&', QStringLiteral("&&")), N9);
        entry->setCheckable(true);
        entry->setChecked(window == active);
        connect(entry, &QAction::triggered, this, [this, entry] { WindowItemClick(entry); });
        N9->addAction(entry);
    }
}

void TMainForm::WindowItemClick(QAction* entry) {
    if (entry == nullptr) return;
    const QString caption = withoutAccessKeys(entry->text());
    for (QMdiSubWindow* window : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (window->windowTitle() == caption) {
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
        const QRect placed = window->geometry();
        QSize size = window->sizeHint().expandedTo(window->minimumSizeHint());
        size = size.boundedTo(
            QSize(area.right() + 1 - placed.left(), area.bottom() + 1 - placed.top()));
        window->resize(size);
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
    const QRect area = mdiArea->viewport()->rect();
    const int height = std::max(1, (area.height() - iconRow) / static_cast<int>(open.size()));
    for (qsizetype i = 0; i < open.size(); ++i) {
        QMdiSubWindow* window = open[i];
        if (window->isMaximized()) window->showNormal();
        window->setGeometry(area.left(), area.top() + static_cast<int>(i) * height, area.width(),
                            height);
    }
    N13Click();
}

void TMainForm::N13Click() {
    const QRect area = mdiArea->viewport()->rect();
    int x = area.left();
    int y = area.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* window : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (window->isHidden() || !window->isMinimized()) continue;
        const QSize size = window->size();
        if (x > area.left() && x + size.width() > area.right() + 1) {
            x = area.left();
            y -= rowHeight;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, size.height());
        window->move(x, y - size.height());
        x += size.width();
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

void TMainForm::showContextHelp() {
    int context = kMainHelpContext;
    for (const QWidget* widget = QApplication::focusWidget(); widget != nullptr;
         widget = widget->parentWidget()) {
        const QVariant value = widget->property("helpContext");
        if (value.isValid()) {
            context = value.toInt();
            break;
        }
    }
    HelpViewer::showContext(this, context);
}

void TMainForm::WebLink1Click() {
    if (!QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebAddress)))) {
        ShowMsg(QString("Не удалось открыть адрес %1.").arg(QString::fromLatin1(kWebAddress)));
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
    saveBlacklistAtExit();
    event->accept();
}

void TMainForm::saveBlacklistAtExit() {
    // A file that could not be read at start is left alone unless there is something to
    // add; the save then reads it afresh and keeps what it holds.
    if (Memo1.loadFailed() && Memo1.added().empty()) return;
    const std::string kept = phonelist::keptNumbersPath();
    try {
        Memo1.save(files::encodePath(GetBlackListPath()));
    } catch (const std::exception& error) {
        const QString reason = fromUtf8(error.what());
        const QString numbers = fromUtf8(std::string(Memo1.added())).trimmed();
        if (numbers.isEmpty()) {
            showError(reason);
            return;
        }
        try {
            Memo1.keepAdded(kept);
            showError(QStringLiteral("Черный список не сохранен.\n%1\nНовые номера черного списка "
                                     "сохранены в «%2» и будут внесены в него при следующем "
                                     "запуске:\n%3")
                          .arg(reason, fromUtf8(kept), numbers));
        } catch (const std::exception& keepError) {
            showError(QStringLiteral("Черный список не сохранен.\n%1\n%2\nНе сохранены номера:\n%3")
                          .arg(reason, fromUtf8(keepError.what()), numbers));
        }
        return;
    }
    try {
        if (QFileInfo::exists(fromUtf8(kept))) Memo1.forgetKept(kept);
    } catch (const std::exception&) {
        // Kept numbers that are already in the blacklist are only added once more.
    }
}

}  // namespace ui
