#pragma once

class QDialog;
class QFont;

namespace ui {

/// Gives a dialog the font it was laid out for and a fixed border at its designed size:
/// no resizing, no maximising.
void fixDialogBorder(QDialog* dialog);

/// The font the forms were laid out for: a small sans serif of 11 pixels. Their fixed
/// geometry leaves no room for the larger default font of a desktop.
QFont formFont();

/// Centres a window on the screen it is shown on.
void centreOnScreen(QDialog* dialog);

}  // namespace ui
