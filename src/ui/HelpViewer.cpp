/*
 * Hands one help file to the desktop's own viewer. Topic and context requests both end in
 * showFile, which reads the path stored by setHelpFile; an empty path, a missing file or a refused
 * open each gives the user a message and returns false.
 */
#include "HelpViewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "ErrorDisplay.h"

namespace ui {

namespace {

// Built on first use and empty until setHelpFile runs, which showFile reports as no help file set.
QString& helpFilePath() {
    static QString path;
    return path;
}

}  // namespace

void HelpViewer::setHelpFile(const QString& path) { helpFilePath() = path; }

QString HelpViewer::helpFile() { return helpFilePath(); }

// A desktop viewer cannot be pointed at a topic or context, so both open the file itself.
bool HelpViewer::showTopic(QWidget* parent, const QString& /*topic*/) { return showFile(parent); }

bool HelpViewer::showContext(QWidget* parent, int /*context*/) { return showFile(parent); }

bool HelpViewer::showFile(QWidget* parent) {
    const QString path = helpFile();
    if (path.isEmpty()) {
        QMessageBox::information(parent, applicationTitle(), "Файл справки не задан.");
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        QMessageBox::information(parent, applicationTitle(),
                                 QString("Справка недоступна: файл справки «%1» не найден.")
                                     .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // Success means that the desktop took the request, not that the file was displayed.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        QMessageBox::information(
            parent, applicationTitle(),
            QString("Справка недоступна: нет программы, которая может показать файл «%1».")
                .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

}  // namespace ui
