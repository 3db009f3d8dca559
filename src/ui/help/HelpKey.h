#pragma once

#include <QObject>

namespace ui {

/// F1 wherever the program has the keyboard: the main window, its dialogs, Qt's own dialogs
/// and message boxes. It opens the guide at the section for the place the focus is in
/// (helpContextOf). Watches the application's keys for as long as it lives.
class HelpKey : public QObject {
    Q_OBJECT
public:
    explicit HelpKey(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ui
