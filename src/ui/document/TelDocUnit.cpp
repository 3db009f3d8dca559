#include "TelDocUnit.h"

#include <utility>

#include <QAbstractItemDelegate>
#include <QCloseEvent>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QTimer>

#include "AppointmentDialog.h"
#include "BlackListUnit.h"
#include "PhoneListModel.h"
#include "phonelist/Blacklist.h"
#include "phonelist/Clock.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/NativePath.h"

namespace ui {

TTelDoc* TelDoc = nullptr;

namespace {

// Where a child window goes when it is no longer maximised.
const QRect kRestoredBounds(243, 147, 544, 375);

}  // namespace

TTelDoc::TTelDoc(QMdiArea& frame, phonelist::Blacklist& blacklist, SaveService save)
    : m_blacklist(blacklist),
      m_save(std::move(save)),
      m_document(this),
      ClientDataSet1(m_document.table()),
      m_clock(&phonelist::systemClock()) {
    setupUi(this);
    DataSource1 = new PhoneListModel(ClientDataSet1, this);
    DBGridEh1->setPhoneModel(DataSource1);
    DBGridEh1->hide();
    connect(DBGridEh1, &PhoneGrid::editRefused, this, &TTelDoc::statusMessage);
    connect(DBGridEh1, &PhoneGrid::neverCallRequested, this, &TTelDoc::neverCallRequested);
    // The model hears every change of the table; whoever shows figures of the list hears it
    // from here.
    connect(DataSource1, &QAbstractItemModel::dataChanged, this, &TTelDoc::listChanged);
    connect(DataSource1, &QAbstractItemModel::rowsInserted, this, &TTelDoc::listChanged);
    connect(DataSource1, &QAbstractItemModel::rowsRemoved, this, &TTelDoc::listChanged);
    connect(DataSource1, &QAbstractItemModel::modelReset, this, &TTelDoc::listChanged);
    connect(DBGridEh1, &PhoneGrid::appointmentRequested, this, &TTelDoc::appoint);
    DataSource1->setCodeCheck([this](const QModelIndex& index, const QString& text) {
        return checkCodeTime(index, text);
    });
    ClientDataSet1.setAfterOpen([this] { ClientDataSet1AfterOpen(); });
    ClientDataSet1.setAfterPost([this] { ClientDataSet1AfterPost(); });
    // Every code the grid sets is an attempt of this interviewer, now.
    ClientDataSet1.setAttemptStamper([this] {
        const phonelist::Moment now = m_clock->now();
        return phonelist::Attempt{now.utcMilliseconds, now.offsetMinutes, m_interviewer};
    });
    setWindowTitle(QString::fromStdString(m_document.caption()));

    m_subWindow = frame.addSubWindow(this);
    m_subWindow->setAttribute(Qt::WA_DeleteOnClose);
    m_subWindow->setGeometry(kRestoredBounds);
    m_subWindow->showMaximized();
    frame.setActiveSubWindow(m_subWindow);
}

TTelDoc::~TTelDoc() {
    if (TelDoc == this) TelDoc = nullptr;
    // The grid outlives this object's members; it must not look at a model that is gone.
    DBGridEh1->setPhoneModel(nullptr);
    delete DataSource1;
}

void TTelDoc::SetFileName(const QString& path) { m_document.setFileName(encodePath(path)); }

void TTelDoc::SetModified(bool value) { m_document.setModified(value); }

phonelist::GenerateResult TTelDoc::Generate(std::int32_t count,
                                            phonelist::GenerateEnvironment environment) {
    if (environment.decimalSeparator.empty()) {
        environment.decimalSeparator = QLocale::system().decimalPoint().toStdString();
    }
    phonelist::GenerateResult result;
    {
        // One reset of the grid instead of one update per generated row.
        const phonelist::ControlsDisabled quiet(ClientDataSet1);
        result = m_document.generate(count, m_blacklist.text(), environment);
    }
    if (!result.complete()) {
        QMessageBox::warning(window(), applicationTitle(),
                             QString::fromStdString(result.message()));
    }
    return result;
}

bool TTelDoc::askToSaveBeforeClose() {
    if (!m_document.modified()) return true;
    // The question names this list, so it is the one in front while it is asked.
    if (QMdiArea* frame = m_subWindow->mdiArea()) frame->setActiveSubWindow(m_subWindow);
    // Escape and the box's close button go back to the list, as they do everywhere else;
    // throwing the work away takes a button of its own.
    const auto answer = showMessage(
        window(), QMessageBox::Question,
        QStringLiteral("Сохранить '%1'?").arg(QString::fromStdString(m_document.caption())),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save,
        {{QMessageBox::Save, QStringLiteral("&Сохранить")},
         {QMessageBox::Discard, QStringLiteral("&Не сохранять")},
         {QMessageBox::Cancel, QStringLiteral("&Отмена")}});
    if (answer == QMessageBox::Discard) return true;
    if (answer != QMessageBox::Save) return false;
    // Having asked to save, the user must not lose the list to a save that failed or to a
    // file dialog closed without a name.
    const SaveResult saved = m_save ? m_save(*this) : SaveResult::NotSaved;
    return saved != SaveResult::Failed && saved != SaveResult::Cancelled;
}

void TTelDoc::commitPendingEdit() {
    if (!ClientDataSet1.isOpen()) return;
    DBGridEh1->commitCurrentEditor();
    DataSource1->dropPendingRow();
}

void TTelDoc::closeEvent(QCloseEvent* event) { FormClose(event); }

void TTelDoc::closeUnattended() {
    m_unattended = true;
    m_subWindow->close();
}

void TTelDoc::FormClose(QCloseEvent* event) {
    // What was typed into an open cell counts for the save question; an untouched new row
    // at the end is no part of the list.
    commitPendingEdit();
    if (!m_unattended && !askToSaveBeforeClose()) {
        event->ignore();
        return;
    }
    if (!m_unattended && ClientDataSet1.isOpen()) reviewNotExisting();
    ClientDataSet1.close();
    event->accept();
}

void TTelDoc::reviewNotExisting() {
    const std::string offered = phonelist::harvestNotExisting(ClientDataSet1, m_blacklist.text());
    if (offered.empty()) return;
    TBlackListForm review(this);
    review.Memo1->setPlainText(
        QString::fromStdString(offered).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (review.exec() == QDialog::Accepted) {
        const std::string confirmed = review.confirmedText().toStdString();
        if (confirmed.empty()) return;
        m_blacklist.appendText(confirmed);
        emit blacklistLinesAdded(QString::fromStdString(confirmed));
    }
}

void TTelDoc::ClientDataSet1AfterOpen() {
    DBGridEh1->show();
    // The frame gives the focus back to where it was when it is active again; that must be
    // this list, not the grid of the list in front before.
    DBGridEh1->setFocus();
}

void TTelDoc::ClientDataSet1AfterPost() { SetModified(true); }

void TTelDoc::captionChanged(const std::string&) { showTitle(); }

void TTelDoc::setTitleNote(const QString& note) {
    m_titleNote = note;
    showTitle();
}

void TTelDoc::showTitle() {
    // The caption is the file's name as the file system holds it; people read it as every
    // other name is shown.
    const QString caption = displayPath(decodePath(m_document.caption()));
    setWindowTitle(m_titleNote.isEmpty() ? caption
                                         : QStringLiteral("%1 (%2)").arg(caption, m_titleNote));
}

void TTelDoc::saveEnabledChanged(bool enabled) { emit modifiedChanged(enabled); }

bool TTelDoc::checkCodeTime(const QModelIndex& index, const QString& text) {
    if (m_codeTimeConfirmed || !m_callingHours) return true;
    const std::optional<QString> outside = m_callingHours();
    if (!outside) return true;
    // The question is asked once the grid has finished with the cell: a box opened while the
    // editor commits would take its focus, and the commit would come again.
    if (m_askingCodeTime) return false;
    m_askingCodeTime = true;
    const QString question =
        *outside + QStringLiteral(" Звонок по этому номеру действительно был сейчас?");
    QTimer::singleShot(0, this, [this, cell = QPersistentModelIndex(index), text, question] {
        const auto answer =
            showMessage(window(), QMessageBox::Question, question,
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                        {{QMessageBox::Yes, QStringLiteral("&Да, звонок был сейчас")},
                         {QMessageBox::No, QStringLiteral("&Нет")}});
        m_askingCodeTime = false;
        if (answer != QMessageBox::Yes) {
            emit statusMessage(QStringLiteral("Код не записан: звонок был не сейчас."));
            return;
        }
        m_codeTimeConfirmed = true;
        if (cell.isValid() && ClientDataSet1.isOpen()) DataSource1->setData(cell, text);
    });
    return false;
}

void TTelDoc::appoint(const QString& number) {
    const std::string key = number.toStdString();
    const phonelist::Appointment* current = ClientDataSet1.appointment(key);
    const phonelist::Moment now = m_clock->now();
    // A suggestion an hour from now, on the minute.
    const QDateTime suggested =
        QDateTime::fromMSecsSinceEpoch(now.utcMilliseconds / 60'000 * 60'000 + 3'600'000)
            .toLocalTime();
    AppointmentDialog dialog(this, number, current, suggested);
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.removed()) {
        ClientDataSet1.setAppointment(key, std::nullopt);
    } else {
        const QDateTime time = dialog.time();
        phonelist::Appointment appointment;
        appointment.utcMilliseconds = time.toMSecsSinceEpoch();
        appointment.offsetMinutes = static_cast<std::int16_t>(time.offsetFromUtc() / 60);
        appointment.onlyMine = dialog.onlyMine();
        appointment.interviewer = m_interviewer;
        appointment.madeAt = now.utcMilliseconds;
        ClientDataSet1.setAppointment(key, appointment);
    }
    DataSource1->appointmentChanged();
    SetModified(true);
    emit appointmentsChanged();
}

}  // namespace ui
