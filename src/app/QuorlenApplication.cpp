#include "QuorlenApplication.h"

#include <exception>

#include <QLibraryInfo>
#include <QTranslator>

#include "ui/common/ErrorDisplay.h"

namespace app {

QuorlenApplication::QuorlenApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QuorlenApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showEscapedError(ui::errorText(error));
    } catch (...) {
        showEscapedError(QStringLiteral("Неизвестная ошибка."));
    }
    return false;
}

void QuorlenApplication::showEscapedError(const QString& message) {
    // The box runs an event loop of its own; an error raised meanwhile, for instance by a
    // handler that fails again on every repaint, must not stack up boxes without end.
    if (m_showingError) return;
    m_showingError = true;
    try {
        ui::showError(message);
    } catch (...) {
    }
    m_showingError = false;
}

bool installRussianTranslation(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    const QString name = QStringLiteral("qtbase_ru");
    if (translator->load(name, QStringLiteral(":/translations")) ||
        translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

}  // namespace app
