#pragma once

#include <cstdint>

#include <QWidget>

#include "phonelist/PhoneDocument.h"
#include "ui_TelDocUnit.h"

class QMdiSubWindow;

namespace ui {

class PhoneListModel;
class TMainForm;

/// The document window of one phone list: the list's table, its document state and the
/// grid over them, inside a child window of the main window's frame.
class TTelDoc : public QWidget, public Ui::TTelDoc, private phonelist::DocumentObserver {
    Q_OBJECT

    TMainForm* m_owner;
    phonelist::PhoneDocument m_document;

public:
    /// Creates the window in the owner's frame and shows it maximised.
    explicit TTelDoc(TMainForm* owner);
    ~TTelDoc() override;

    phonelist::PhoneTable& ClientDataSet1;
    PhoneListModel* DataSource1;

    phonelist::PhoneDocument& document() { return m_document; }
    const phonelist::PhoneDocument& document() const { return m_document; }
    /// The frame's child window that holds this document.
    QMdiSubWindow* subWindow() const { return m_subWindow; }

    void SetFileName(const QString& path);
    void SetModified(bool value);
    /// Generates the list from the owner's blacklist. When the draws run dry the window
    /// keeps what was generated and the user is told.
    phonelist::GenerateResult Generate(std::int32_t count,
                                       phonelist::GenerateEnvironment environment = {});

    /// The save question of the close sequence, asked for a modified list. Returns false
    /// when the window must stay open: the user chose to save and the save failed or the
    /// file dialog was cancelled.
    bool askToSaveBeforeClose();

    /// Hands the text of an open cell editor to the table and drops a new row at the end
    /// that nothing was typed into, so the table holds what the grid shows.
    void commitPendingEdit();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    /// The close sequence: the save question, the offer of the numbers marked "does not
    /// exist" for the blacklist, then the table is closed.
    void FormClose(QCloseEvent* event);
    void ClientDataSet1AfterOpen();
    void ClientDataSet1AfterPost();
    void reviewNotExisting();

    void captionChanged(const std::string& caption) override;
    void saveEnabledChanged(bool enabled) override;

    QMdiSubWindow* m_subWindow = nullptr;
};

/// The document window created last by New or Open.
extern TTelDoc* TelDoc;

}  // namespace ui
