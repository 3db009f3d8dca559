#pragma once

#include <QString>

namespace ui {

/// The application title: the title of every message box the program shows.
QString applicationTitle();

/// The standard error display: an error box over the active window with the title and the
/// message. Returns when the user has closed it.
void showError(const QString& message);

}  // namespace ui
