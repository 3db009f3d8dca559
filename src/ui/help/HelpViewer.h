#pragma once

#include <QString>

#include "ui/common/HelpContext.h"

class QWidget;

namespace ui {

class HelpWindow;

/// The program's help: its own guide, opened in the help window at the section for a topic or
/// a numbered context. Without the guide it falls back to the help file named by the entry,
/// and when that cannot be shown either the user is told which file it is, and the program
/// goes on.
class HelpViewer {
public:
    static void setHelpFile(const QString& path);
    static QString helpFile();

    /// The guide the help window shows, an HTML file or resource; empty for none.
    static void setGuide(const QString& path);
    static QString guide();
    /// The guide built into the program.
    static QString builtInGuide();

    /// Shows the help at a named topic; false when it could not be shown. parent is where
    /// the help was asked for: the help window belongs to the outermost window around it, and
    /// a modal dialog there leaves it free to read.
    static bool showTopic(QWidget* parent, const QString& topic);
    /// Shows the help at the section for a place of the program; false when it could not be
    /// shown.
    static bool showContext(QWidget* parent, HelpContext context);

    /// The help window while one exists; it is made on first use and then reused.
    static HelpWindow* window();

private:
    static bool showGuide(QWidget* parent, const QString& section);
    static bool showFile(QWidget* parent);
};

}  // namespace ui
