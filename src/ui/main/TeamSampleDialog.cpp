/*
 * Shows the state of a survey's sample as text and lets a login that may release do so, one part
 * at a time. The dialog holds a single copy of the state, from which the label, the button and the
 * confirming question are all drawn. A confirmed release goes through the callback given at
 * construction, and the state it returns replaces the copy before everything is redrawn.
 */
#include "TeamSampleDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "sample/ExchangeList.h"
#include "ui/common/DialogFrame.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/HelpContext.h"

namespace ui {

// Frame sizes and empty banks are summed over the strata, and passed numbers over their own list,
// so empty lists simply give 0.
QString teamSampleStateText(const team::TeamSampleState& state) {
    std::uint64_t frame = 0;
    std::uint64_t emptyBanks = 0;
    for (const sample::Stratum& stratum : state.strata) {
        frame += stratum.frameSize;
        emptyBanks += stratum.emptyBanks;
    }
    std::int64_t passed = 0;
    for (const std::int64_t p : state.passed) passed += p;
    // Parts are indexed from 0, so 4 parts end at index 3. With no parts, the subtraction would
    // wrap to 65535 in this type, hence the fallback to 0.
    const std::uint16_t last = state.plan.replicates > 0 ? state.plan.replicates - 1 : 0;
    // Each arg call fills the lowest-numbered marker left, so the calls must keep the order of the
    // numbers. Part sizes print as one number when the first and last agree; otherwise the last
    // comes first, so 34 for the first and 33 for the last give "33–34".
    QString text =
        QStringLiteral(
            "Выборка на сервере команды: %1 номеров из %2 станций; в основе выборки %3 номеров, "
            "без %4 "
            "сотен, все номера которых не существуют. Составил %5, %6.\nЧастей: %7 по %8 "
            "номеров, выпущено %9; роздано в списки %10 номеров, пропущено %11 (уже выданы "
            "или в списке «Не звонить»), осталось выпущенных %12.")
            .arg(state.plan.size)
            .arg(state.strata.size())
            .arg(frame)
            .arg(emptyBanks)
            .arg(QString::fromStdString(state.madeBy), QString::fromStdString(state.madeAt))
            .arg(state.plan.replicates)
            .arg(state.replicateSize(last) == state.replicateSize(0)
                     ? QString::number(state.replicateSize(0))
                     : QStringLiteral("%1–%2")
                           .arg(state.replicateSize(last))
                           .arg(state.replicateSize(0)))
            .arg(state.released)
            .arg(state.givenTotal())
            .arg(passed)
            .arg(state.left());
    if (state.seedKnown) text += QStringLiteral("\nНачальное число: %1.").arg(state.plan.seed);
    return text;
}

// The body must read m_state, as the state parameter has already been moved from.
TeamSampleDialog::TeamSampleDialog(QWidget* parent, const QString& survey,
                                   team::TeamSampleState state,
                                   std::function<std::optional<team::TeamSampleState>()> release)
    : QDialog(parent), m_survey(survey), m_state(std::move(state)), m_release(std::move(release)) {
    setObjectName(QStringLiteral("TeamSampleDialog"));
    setHelpContext(*this, HelpContext::Sample);
    setWindowTitle(QStringLiteral("Выборка опроса «%1»").arg(survey));
    setFont(formFont());

    exchangesEdit = new QPlainTextEdit(this);
    exchangesEdit->setReadOnly(true);
    exchangesEdit->setTabChangesFocus(true);
    exchangesEdit->setPlainText(
        QString::fromStdString(sample::exchangesText(m_state.plan.exchanges)).trimmed());
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Станции района:"), exchangesEdit);

    stateLabel = new QLabel(this);
    stateLabel->setWordWrap(true);
    // The text includes the maker's name from the state; plain format keeps Qt from reading markup
    // in it.
    stateLabel->setTextFormat(Qt::PlainText);
    stateLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(this);
    // The action role leaves the dialog open after a click, so several parts can be released in
    // turn.
    releaseButton = buttons->addButton(QStringLiteral("&Выпустить следующую часть"),
                                       QDialogButtonBox::ActionRole);
    closeButton = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(releaseButton, &QPushButton::clicked, this, [this] { releaseNext(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(stateLabel);
    layout->addWidget(buttons);
    resize(560, 380);
    // Must come after the label and the button are created, since it writes to both.
    showState();
}

void TeamSampleDialog::showState() {
    QString text = teamSampleStateText(m_state);
    // Only a supervisor's login may release; the server refuses the others all the same.
    if (!m_state.seedKnown) {
        text += QStringLiteral("\nЧасти выпускает руководитель опроса.");
    } else if (m_state.released >= m_state.plan.replicates) {
        text += QStringLiteral("\nВсе части выпущены.");
    }
    stateLabel->setText(text);
    // With 4 of 4 parts released the button stays visible but disabled; without the seed it is
    // hidden as well.
    releaseButton->setEnabled(m_state.seedKnown && m_state.released < m_state.plan.replicates);
    releaseButton->setVisible(m_state.seedKnown);
}

// Returns true only when a new state came back; a refusal or an empty result leaves the old state
// on show.
bool TeamSampleDialog::releaseNext() {
    // Holds direct calls to the same rule as clicks, and so keeps the released count a valid index
    // for the part size below.
    if (!releaseButton->isEnabled()) return false;
    const QMessageBox::StandardButton answer = showMessage(
        this, QMessageBox::Question,
        QStringLiteral("Выпустить часть %1 из %2 выборки опроса «%3» (%4 номеров)? Выпущенную "
                       "часть уже не вернуть: её номера раздаются интервьюерам.")
            .arg(m_state.released + 1)
            .arg(m_state.plan.replicates)
            .arg(m_survey)
            .arg(m_state.replicateSize(m_state.released)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
        {{QMessageBox::Yes, QStringLiteral("&Выпустить")}});
    if (answer != QMessageBox::Yes) return false;
    std::optional<team::TeamSampleState> after = m_release();
    if (!after) return false;
    m_state = std::move(*after);
    showState();
    return true;
}

}  // namespace ui
