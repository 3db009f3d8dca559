#pragma once

class QWidget;

namespace ui {

/// The places of the guide that F1 opens. A window or control says which place it stands for
/// (setHelpContext); F1 opens the section of the nearest one around the focus. The numbers of
/// the main window and the grid are those of the old help file.
enum class HelpContext {
    Grid = 1,
    MainWindow = 10,
    NewList = 20,
    Files = 30,
    Blacklist = 40,
    Print = 50,
    Survey = 60,
    Team = 70,
    HelpWindow = 80,
    DoNotCall = 90,
    Sample = 100,
};

/// Marks widget, and whatever lies within it, as standing for this place of the guide.
void setHelpContext(QWidget& widget, HelpContext context);

/// The place of the guide for a focus in widget: its own, or that of the nearest widget or
/// window it lies within (a dialog lies within its owner); the main window's when none has
/// one.
HelpContext helpContextOf(const QWidget* widget);

}  // namespace ui
