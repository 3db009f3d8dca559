#pragma once

#include <QApplication>

namespace app {

/// The application object. An exception that escapes an event handler is shown in an error
/// box with the application title, and the program goes on.
class QuorlenApplication : public QApplication {
    Q_OBJECT
public:
    QuorlenApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    /// True while an escaped error is on screen.
    bool showingError() const { return m_showingError; }

private:
    void showEscapedError(const QString& message);

    bool m_showingError = false;
};

/// Makes Qt's own dialogs and buttons speak Russian; false when the translation is missing.
bool installRussianTranslation(QCoreApplication& application);

}  // namespace app
