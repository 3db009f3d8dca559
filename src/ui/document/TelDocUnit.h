#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "SaveResult.h"
#include "phonelist/PhoneDocument.h"
#include "ui_TelDocUnit.h"

class QMdiArea;
class QMdiSubWindow;

namespace phonelist {
class Blacklist;
class Clock;
}  // namespace phonelist

namespace ui {

class PhoneListModel;

/// The document window of one phone list: the list's table, its document state and the
/// grid over them, inside a child window of the main window's frame. It tells the main
/// window of its state through signals and knows nothing of it.
class TTelDoc : public QWidget, public Ui::TTelDoc, private phonelist::DocumentObserver {
    Q_OBJECT

public:
    /// Saves a list to its own file, asking for a name when it has none.
    using SaveService = std::function<SaveResult(TTelDoc& document)>;

private:
    phonelist::Blacklist& m_blacklist;
    SaveService m_save;
    phonelist::PhoneDocument m_document;

public:
    /// Creates the window in the frame and shows it maximised. Generate draws around the
    /// blacklist and the close sequence offers it new numbers; the save question saves through
    /// save. Both outlive the window.
    TTelDoc(QMdiArea& frame, phonelist::Blacklist& blacklist, SaveService save);
    ~TTelDoc() override;

    phonelist::PhoneTable& ClientDataSet1;
    PhoneListModel* DataSource1;

    phonelist::PhoneDocument& document() { return m_document; }
    const phonelist::PhoneDocument& document() const { return m_document; }
    /// The frame's child window that holds this document.
    QMdiSubWindow* subWindow() const { return m_subWindow; }

    /// The form's names for the document's setFileName, with the path as the windows hold it,
    /// and setModified.
    void SetFileName(const QString& path);
    void SetModified(bool value);
    /// Generates the list around the blacklist. When the draws run dry the window
    /// keeps what was generated and the user is told.
    phonelist::GenerateResult Generate(std::int32_t count,
                                       phonelist::GenerateEnvironment environment = {});

    /// The save question of the close sequence, asked for a modified list: save, do not
    /// save, or cancel. Returns false when the window must stay open: the user cancelled
    /// (Escape, the box's close button), or chose to save and the save failed or the file
    /// dialog was cancelled.
    bool askToSaveBeforeClose();

    /// Closes the window without the save question and without the blacklist review, for an
    /// end that nobody is there to answer: whatever the list holds must be kept first. The
    /// numbers marked "does not exist" stay unconfirmed in the list's file, to be offered
    /// when it is next closed.
    void closeUnattended();

    /// Hands the text of an open cell editor to the table and drops a new row at the end
    /// that nothing was typed into, so the table holds what the grid shows.
    void commitPendingEdit();

    /// A note shown after the caption in the window's title, such as that the list's numbers
    /// are not reserved; empty for none. The caption itself, and what it means for saving,
    /// stays as it is.
    void setTitleNote(const QString& note);

    /// Who sets the codes typed into this list from now on: the name each attempt is
    /// stamped with (empty for unknown).
    void setInterviewer(const std::string& name) { m_interviewer = name; }
    const std::string& interviewer() const { return m_interviewer; }
    /// The clock each attempt is stamped from; the system's unless set. It outlives the
    /// window.
    void setAttemptClock(const phonelist::Clock& clock) { m_clock = &clock; }

    /// Says, when now lies outside the calling hours, why a code typed now is asked about;
    /// nothing inside them. The first code typed outside them asks whether the call really
    /// happened now, once for this list.
    using CallingHours = std::function<std::optional<QString>()>;
    void setCallingHours(CallingHours outsideNow) { m_callingHours = std::move(outsideNow); }

    /// "Назначить звонок": asks when to call number again and for whom, and keeps the
    /// appointment in the list (or takes it away).
    void appoint(const QString& number);

signals:
    /// The list has changes that are not saved, or no longer has any.
    void modifiedChanged(bool modified);
    /// The list's rows have changed: a value posted, rows added, removed or replaced.
    void listChanged();
    /// A short notice for the status bar, such as why a cell took no edit.
    void statusMessage(const QString& text);
    /// The close sequence added these lines (CR LF between them) to the blacklist.
    void blacklistLinesAdded(const QString& lines);
    /// The user asked, on a slot of the grid, never to call this number again.
    void neverCallRequested(const QString& number);
    /// An appointment of the list was made, changed or taken away.
    void appointmentsChanged();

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

    void showTitle();
    /// The code check of the grid's model: the calling hours' question, asked once.
    bool checkCodeTime(const QModelIndex& index, const QString& text);

    QMdiSubWindow* m_subWindow = nullptr;
    QString m_titleNote;
    std::string m_interviewer;
    const phonelist::Clock* m_clock;
    CallingHours m_callingHours;
    bool m_codeTimeConfirmed = false;
    bool m_askingCodeTime = false;
    bool m_unattended = false;
};

/// The document window created last by New or Open.
extern TTelDoc* TelDoc;

}  // namespace ui
