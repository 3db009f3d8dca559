#pragma once

#include <QDialog>

#include "ui_AboutUnit.h"

class QFontMetrics;

namespace ui {

/// The About box: the product, its version, what it is for and where its blacklist is kept.
class TAboutBox : public QDialog, public Ui::TAboutBox {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* owner = nullptr);

    /// Shows the blacklist file's path on the last line, broken at its separators to fit.
    void showBlackListPath(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
};

/// The path in lines no wider than width, broken after a "/" where one fits, elsewhere where
/// it must; beyond maxLines the last line keeps the path's end and starts with "…".
QString wrappedPath(const QString& path, const QFontMetrics& metrics, int width, int maxLines);

}  // namespace ui
