#include "FileCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <QAction>
#include <QCollator>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStandardPaths>

#include "FolderListsDialog.h"
#include "base/Utf8.h"
#include "files/FileError.h"
#include "files/TelDirectory.h"
#include "files/TelFile.h"
#include "io/Error.h"
#include "io/Paths.h"
#include "io/Places.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/HelpContext.h"
#include "ui/common/NativePath.h"
#include "ui/document/TelDocUnit.h"

namespace ui {

namespace {

const char* const kListFilter = "Список телефонов (*.tel)";
const char* const kListSuffix = "tel";
// The file drop-down lists at most this many files, so that it stays one column on a
// small screen; the rest are a click away in the Open dialog.
constexpr int kDropDownFileLimit = 25;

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
    setHelpContext(dialog, HelpContext::Files);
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

/// The names of the list files in dir, as the windows hold paths, in the order the Open
/// dialog shows them: by name as this language sorts, digits by their value, without regard
/// to letter case; a guessed name stands where its letters put it, its mark aside.
QStringList listNamesIn(const QString& dir) {
    const QString mark = QString::fromUtf8(io::kGuessedNameMark.data(),
                                           static_cast<qsizetype>(io::kGuessedNameMark.size()));
    std::vector<std::pair<QString, QString>> named;
    for (const std::string& name : files::telFilesIn(encodePath(dir))) {
        const QString decoded = decodePath(name);
        named.emplace_back(displayPath(decoded).remove(mark), decoded);
    }
    QCollator byName;
    byName.setNumericMode(true);
    byName.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(named.begin(), named.end(), [&byName](const auto& a, const auto& b) {
        return byName.compare(a.first, b.first) < 0;
    });
    QStringList names;
    for (const auto& [shown, name] : named) names.append(name);
    return names;
}

/// Where a first save starts when DIR cannot take the list: the user's documents folder, or the
/// home folder when there is none to write.
QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && io::canKeepFilesIn(encodePath(documents))) return documents;
    return QDir::homePath();
}

/// A path in dir for a list file named base that nothing (not even a broken link) takes yet:
/// base.tel, else "base (2).tel" and so on. Throws files::FileError when a name cannot be
/// looked up.
QString unusedListPath(const QString& dir, const QString& base) {
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n);
        const QString path = withSeparator(dir) + name + QStringLiteral(".tel");
        struct stat info {};
        if (::lstat(encodePath(path).c_str(), &info) == 0) continue;
        if (errno == ENOENT) return path;
        throw files::FileError("Не удалось проверить имя «" + io::displayPath(encodePath(path)) +
                               "» (" + io::systemErrorText(errno) + ").");
    }
}

bool isUtf8(const QString& path) { return base::isValidUtf8(encodePath(path)); }

/// Whether the standard file dialog, which reads names as UTF-8, can show the folder's lists:
/// it cannot start in a folder whose path is not UTF-8, nor show a file so named.
bool fileDialogShowsAll(const QString& dir, const QStringList& names) {
    return isUtf8(dir) && std::all_of(names.begin(), names.end(), isUtf8);
}

/// The nearest folder above dir, or dir itself, whose path the standard dialog can start in.
QString nearestUtf8Folder(QString dir) {
    while (!isUtf8(dir)) {
        const qsizetype slash = dir.lastIndexOf(u'/', dir.endsWith(u'/') ? -2 : -1);
        if (slash <= 0) return QStringLiteral("/");
        dir.truncate(slash);
    }
    return dir;
}

}  // namespace

FileCommands::FileCommands(QWidget& window, settings::ProfileFile& iniFile,
                           const QString& programDirectory,
                           std::function<TTelDoc*()> createDocument,
                           std::function<QList<TTelDoc*>()> documents,
                           std::function<void()> listOffered, ErrorReport showMessage)
    : m_window(window),
      m_iniFile(iniFile),
      m_programDirectory(programDirectory),
      m_createDocument(std::move(createDocument)),
      m_documents(std::move(documents)),
      m_listOffered(std::move(listOffered)),
      m_showMessage(std::move(showMessage)) {}

QString FileCommands::startDirectory() const {
    return decodePath(
        settings::ProgramSettings::readFrom(m_iniFile).directory(encodePath(m_programDirectory)));
}

QString FileCommands::saveStartDirectory() const {
    // An installed program's own folder, or a folder that has gone, is no place for lists: a
    // save there would fail and take the user's next saves with it.
    const std::string dir = settings::ProgramSettings::readFrom(m_iniFile).directory({});
    if (!dir.empty() && io::canKeepFilesIn(dir)) return decodePath(dir);
    return documentsFolder();
}

void FileCommands::open() {
    const QString dir = startDirectory();
    const QStringList names = listNamesIn(dir);
    QString path;
    if (fileDialogShowsAll(dir, names)) {
        path = choosePath(&m_window, "OpenDialog1", QFileDialog::AcceptOpen, dir);
    } else {
        FolderListsDialog lists(&m_window, dir, names);
        const int answer = lists.exec();
        if (answer == QDialog::Accepted) path = lists.chosenPath();
        if (answer == FolderListsDialog::kOtherFile) {
            path = choosePath(&m_window, "OpenDialog1", QFileDialog::AcceptOpen,
                              nearestUtf8Folder(dir));
        }
    }
    if (path.isEmpty()) return;
    // A file that cannot be read goes to the error display; its window stays, empty.
    openDocument(path);
    m_listOffered();
}

void FileCommands::openFile(const QString& path) {
    runCommand([&] {
        openDocument(path);
        m_listOffered();
    });
}

void FileCommands::openRecent(QAction* entry) {
    m_listOffered();
    if (entry == nullptr) return;
    // The entry's data keeps the path's bytes, which its readable hint may not.
    const QString path = entry->data().isValid() ? entry->data().toString() : entry->statusTip();
    std::error_code ec;
    if (path.isEmpty() || !std::filesystem::is_regular_file(encodePath(path), ec)) return;
    // A file that cannot be read goes to the error display, as with Open.
    openDocument(path);
}

TTelDoc* FileCommands::documentOf(const QString& path) const {
    const std::filesystem::path wanted(ui::encodePath(path));
    for (TTelDoc* document : m_documents()) {
        const std::string& name = document->document().fileName();
        if (name.empty()) continue;
        std::error_code ec;
        if (std::filesystem::equivalent(wanted, std::filesystem::path(name), ec)) return document;
    }
    return nullptr;
}

void FileCommands::openDocument(const QString& path) {
    // Two windows of one file would each save over the other's work.
    if (TTelDoc* open = documentOf(path)) {
        QMdiSubWindow* window = open->subWindow();
        if (QMdiArea* frame = window->mdiArea()) frame->setActiveSubWindow(window);
        window->raise();
        return;
    }
    TTelDoc* document = m_createDocument();
    // The window becomes the file's list: its rows, its id and its parent.
    files::loadTelFile(encodePath(path), document->document());
    document->SetFileName(path);
}

void FileCommands::fillDropDown(QMenu& menu, const std::function<void(QAction*)>& chosen,
                                const std::function<void()>& more) {
    const QList<QAction*> entries = menu.actions();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        menu.removeAction(entries[i]);
        delete entries[i];
    }
    const QString dir = startDirectory();
    const QStringList names = listNamesIn(dir);
    const qsizetype shown = std::min<qsizetype>(names.size(), kDropDownFileLimit);
    for (qsizetype i = 0; i < shown; ++i) {
        const QString& name = names[i];
        // A "&" in a file name is shown, not taken as an access key.
        QAction* entry = menu.addAction(displayPath(name).replace(u'&', QStringLiteral("&&")));
        // The hint is the full path, which the status bar shows while the entry is
        // highlighted; a DIR typed into the settings without its separator still works.
        const QString path = withSeparator(dir) + name;
        entry->setData(path);
        entry->setStatusTip(displayPath(path));
        QObject::connect(entry, &QAction::triggered, entry, [chosen, entry] { chosen(entry); });
    }
    if (shown < names.size()) {
        menu.addSeparator();
        // The Open dialog starts in DIR, the folder listed here, and can search and scroll.
        QAction* rest = menu.addAction(QStringLiteral("Открыть…"));
        rest->setStatusTip(QStringLiteral("Выбрать любой файл этой папки в окне открытия"));
        QObject::connect(rest, &QAction::triggered, rest, more);
    }
}

SaveResult FileCommands::save(TTelDoc* document, SaveMode mode) {
    if (document == nullptr) return SaveResult::NotSaved;
    // The save reports its own errors, in the main window's box.
    SaveResult result = SaveResult::Failed;
    runCommand([&] { result = write(*document, mode); }, m_showMessage);
    return result;
}

SaveResult FileCommands::write(TTelDoc& document, SaveMode mode) {
    if (!document.ClientDataSet1.isOpen()) return SaveResult::NotSaved;
    // What the user has just typed is part of the list being saved.
    document.commitPendingEdit();
    const QString current = decodePath(document.document().fileName());
    if (mode == SaveMode::UnderNewName) {
        const QFileInfo named(current);
        const QString path = choosePath(
            &m_window, "SaveDialog1", QFileDialog::AcceptSave,
            current.isEmpty() ? saveStartDirectory() : named.absolutePath(), named.fileName());
        if (path.isEmpty()) return SaveResult::Cancelled;
        // A failed write leaves the list with the file it came from, not with one that
        // could not be written. The list stays itself under the new name: same id.
        files::saveTelFile(encodePath(path), document.document());
        document.SetFileName(path);
        document.SetModified(false);
        rememberFolder(path);
        return SaveResult::Saved;
    }
    if (current.isEmpty()) {
        const QString path =
            choosePath(&m_window, "SaveDialog1", QFileDialog::AcceptSave, saveStartDirectory());
        if (path.isEmpty()) return SaveResult::Cancelled;
        // A list whose first save failed keeps no name, so the next Save asks again, and the
        // folder that refused it is not remembered.
        files::saveTelFile(encodePath(path), document.document());
        document.SetFileName(path);
        document.SetModified(false);
        rememberFolder(path);
        return SaveResult::Saved;
    }
    files::saveTelFile(document.document().fileName(), document.document());
    document.SetModified(false);
    return SaveResult::Saved;
}

FileCommands::UnattendedSave FileCommands::saveUnattended(TTelDoc& document) {
    if (!document.ClientDataSet1.isOpen()) return {};
    document.commitPendingEdit();
    if (!document.document().modified()) return {};
    const QString current = decodePath(document.document().fileName());
    QString reason;
    try {
        if (current.isEmpty()) {
            const QString path = unusedListPath(saveStartDirectory(), QStringLiteral("Безымянный"));
            files::saveTelFile(encodePath(path), document.document());
            document.SetModified(false);
            return {true, QStringLiteral("Новый список сохранен в «%1».").arg(displayPath(path))};
        }
        files::saveTelFile(encodePath(current), document.document());
        document.SetModified(false);
        return {true, QStringLiteral("Список «%1» сохранен.").arg(displayPath(current))};
    } catch (const std::exception& error) {
        reason = errorText(error);
    }
    const QString shown = current.isEmpty() ? QStringLiteral("Безымянный") : displayPath(current);
    try {
        const std::string data = io::dataDirectory();
        io::makeDirectories(data);
        const QString copy = unusedListPath(
            decodePath(data), current.isEmpty() ? QStringLiteral("Безымянный")
                                                : QFileInfo(current).completeBaseName());
        files::saveTelFile(encodePath(copy), document.document());
        return {true, QStringLiteral("Список «%1» не сохранен: %2\nЕго копия сохранена в «%3».")
                          .arg(shown, reason, displayPath(copy))};
    } catch (const std::exception& error) {
        return {
            false,
            QStringLiteral("Список «%1» не сохранен: %2\n%3").arg(shown, reason, errorText(error))};
    }
}

void FileCommands::rememberFolder(const QString& path) {
    // The list is saved by now: a settings file that refuses the folder is told, and fails
    // nothing.
    runCommand(
        [&] {
            settings::ProgramSettings(m_iniFile).setDirectory(
                encodePath(withSeparator(QFileInfo(path).absolutePath())));
        },
        m_showMessage);
}

}  // namespace ui
