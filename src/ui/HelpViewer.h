#pragma once

#include <QString>

class QWidget;

namespace ui {

/// The program's help: one help file, opened at a topic or a numbered context. There is no
/// viewer for the old help format here, so when the file cannot be shown the user is told
/// which file it is, and the program goes on.
class HelpViewer {
public:
    static void setHelpFile(const QString& path);
    static QString helpFile();

    /// Shows the help file at a named topic; false when it could not be shown.
    static bool showTopic(QWidget* parent, const QString& topic);
    /// Shows the help file at a numbered context; false when it could not be shown.
    static bool showContext(QWidget* parent, int context);

private:
    static bool showFile(QWidget* parent);
};

}  // namespace ui
