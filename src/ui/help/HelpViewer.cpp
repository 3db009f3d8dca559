#include "HelpViewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include "HelpWindow.h"
#include "ui/common/ErrorDisplay.h"

namespace ui {

namespace {

// Where each topic and context of the old help file is told about in the guide.
struct Destination {
    const char* topic;
    int context;
    const char* section;
};
constexpr Destination kDestinations[] = {
    {"IDH_10", 10, "main"},
    {nullptr, 1, "grid"},
};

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

bool HelpViewer::showContext(QWidget* parent, int context) {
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
    if (window.isNull()) {
        // Owned by the main window, so it goes with it, but a window of its own on screen.
        window = new HelpWindow(parent != nullptr ? parent->window() : nullptr);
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
