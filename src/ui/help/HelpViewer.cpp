#include "HelpViewer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWindow>

#include "HelpWindow.h"
#include "ui/common/ErrorDisplay.h"

namespace ui {

namespace {

// Where each topic of the old help file and each place of the program is told about in the
// guide.
struct Destination {
    const char* topic;
    HelpContext context;
    const char* section;
};
// clang-format off
constexpr Destination kDestinations[] = {
    {"IDH_10", HelpContext::MainWindow, "main"},
    {nullptr, HelpContext::Grid, "grid"},
    {nullptr, HelpContext::NewList, "new-list"},
    {nullptr, HelpContext::Files, "files"},
    {nullptr, HelpContext::Blacklist, "blacklist"},
    {nullptr, HelpContext::Print, "print"},
    {nullptr, HelpContext::Survey, "survey"},
    {nullptr, HelpContext::Team, "team"},
    {nullptr, HelpContext::HelpWindow, "help-window"},
    {nullptr, HelpContext::DoNotCall, "do-not-call"},
    {nullptr, HelpContext::Sample, "sample"},
};
// clang-format on

QString& helpFilePath() {
    static QString path;
    return path;
}

QString& guidePath() {
    static QString path;
    return path;
}

QPointer<HelpWindow>& helpWindow() {
    static QPointer<HelpWindow> window;
    return window;
}

// The guide the open window holds, so that a new guide is loaded instead of an old one shown.
QString& shownGuide() {
    static QString path;
    return path;
}

// The window the help belongs to: the main window, also when the help is asked for in one of
// its dialogs, which would take the help with it when it goes.
QWidget* outermostWindow(QWidget* widget) {
    if (widget == nullptr) return nullptr;
    QWidget* window = widget->window();
    while (window->parentWidget() != nullptr) window = window->parentWidget()->window();
    return window;
}

// While a modal dialog is open every other window is blocked, so help asked for in the dialog
// could be looked at but not scrolled, searched or closed. A window that stands on behalf of
// the dialog is not blocked by it; once the dialog is gone, the next help shown from the main
// window stands on behalf of that again.
void standOnBehalfOf(HelpWindow& window, QWidget* owner) {
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* behalfOf = modal != nullptr && modal != &window ? modal : owner;
    QWindow* handle = window.windowHandle();
    if (handle == nullptr || behalfOf == nullptr || behalfOf->windowHandle() == nullptr) return;
    handle->setTransientParent(behalfOf->windowHandle());
}

}  // namespace

void HelpViewer::setHelpFile(const QString& path) { helpFilePath() = path; }

QString HelpViewer::helpFile() { return helpFilePath(); }

void HelpViewer::setGuide(const QString& path) { guidePath() = path; }

QString HelpViewer::guide() { return guidePath(); }

QString HelpViewer::builtInGuide() { return QStringLiteral(":/help/index.html"); }

HelpWindow* HelpViewer::window() { return helpWindow(); }

bool HelpViewer::showTopic(QWidget* parent, const QString& topic) {
    QString section;
    for (const Destination& d : kDestinations) {
        if (d.topic != nullptr && topic == QLatin1String(d.topic))
            section = QString::fromLatin1(d.section);
    }
    return showGuide(parent, section);
}

bool HelpViewer::showContext(QWidget* parent, HelpContext context) {
    QString section;
    for (const Destination& d : kDestinations) {
        if (d.context == context) section = QString::fromLatin1(d.section);
    }
    return showGuide(parent, section);
}

bool HelpViewer::showGuide(QWidget* parent, const QString& section) {
    const QString path = guide();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return showFile(parent);
    QPointer<HelpWindow>& window = helpWindow();
    QWidget* owner = outermostWindow(parent);
    if (window.isNull()) {
        // Owned by the main window, so it goes with it, but a window of its own on screen.
        window = new HelpWindow(owner);
        shownGuide().clear();
    }
    if (shownGuide() != path) {
        if (!window->load(path)) {
            delete window;
            return showFile(parent);
        }
        shownGuide() = path;
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    // Made before it is shown, so that the window system learns whom it stands for at once.
    window->winId();
    standOnBehalfOf(*window, owner);
    window->show();
    window->raise();
    window->activateWindow();
    window->showSection(section);
    return true;
}

bool HelpViewer::showFile(QWidget* parent) {
    const QString path = helpFile();
    if (path.isEmpty()) {
        QMessageBox::information(parent, applicationTitle(),
                                 QStringLiteral("Файл справки не задан."));
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        QMessageBox::information(parent, applicationTitle(),
                                 QStringLiteral("Справка недоступна: файл справки «%1» не найден.")
                                     .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        QMessageBox::information(
            parent, applicationTitle(),
            QStringLiteral("Справка недоступна: нет программы, которая может показать файл «%1».")
                .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

}  // namespace ui
