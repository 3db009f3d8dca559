#include "HelpKey.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "HelpViewer.h"
#include "ui/common/HelpContext.h"

namespace ui {

namespace {

bool isHelpKey(const QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_F1 &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::KeyboardModifiers();
}

}  // namespace

HelpKey::HelpKey(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event) {
    if (!isHelpKey(event)) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The key is taken here and comes back as a key press, whatever shortcut a window
        // gives it: the menus show F1 beside Справка, and the focus still decides the section.
        event->accept();
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return QObject::eventFilter(watched, event);
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        HelpViewer::showContext(widget, helpContextOf(widget));
    }
    return true;
}

}  // namespace ui
