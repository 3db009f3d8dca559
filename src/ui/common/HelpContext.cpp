/*
 * Keeps a widget's place in the guide as a dynamic property and finds it by walking up the
 * parents.
 */
#include "HelpContext.h"

#include <QVariant>
#include <QWidget>

namespace ui {

namespace {

const char* const kProperty = "helpContext";

}  // namespace

void setHelpContext(QWidget& widget, HelpContext context) {
    widget.setProperty(kProperty, static_cast<int>(context));
}

HelpContext helpContextOf(const QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget()) {
        const QVariant value = widget->property(kProperty);
        // A property never set reads as an invalid QVariant, which sends the search on to the
        // parent.
        if (value.isValid()) return static_cast<HelpContext>(value.toInt());
    }
    return HelpContext::MainWindow;
}

}  // namespace ui
