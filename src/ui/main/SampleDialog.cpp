/*
 * Lets the user draw a sample plan for a folder and release its parts one by one. m_file holds the
 * plan as last read or written and m_readError why reading failed; showPlan() derives the state
 * text and which controls are enabled from these two. showFolder() reloads both, while drawPlan()
 * and releaseNext() replace m_file with what the plan store returns and then call showPlan().
 * Nothing waits for the dialog to be closed: each of the two actions goes through the store at
 * once.
 */
#include "SampleDialog.h"

#include <charconv>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "sample/ExchangeList.h"
#include "sample/PlanStore.h"
#include "sample/Release.h"
#include "ui/common/DialogFrame.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/HelpContext.h"
#include "ui/common/NativePath.h"

namespace ui {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text); }

}  // namespace

QString sampleStateText(const sample::PlanFile& file) {
    if (!file.sample) return QStringLiteral("Выборка ещё не сделана.");
    const sample::Sample& s = *file.sample;
    // The sums are kept in 64 bits, wider than the 32-bit counts handed out per replicate.
    std::uint64_t frame = 0;
    std::uint64_t emptyBanks = 0;
    for (const sample::Stratum& stratum : s.strata) {
        frame += stratum.frameSize;
        emptyBanks += stratum.emptyBanks;
    }
    std::uint64_t handed = 0;
    // handedOut has one entry for each released replicate, holding how many of its numbers went
    // into lists. With entries 100 and 40, two replicates are released and 140 numbers handed out.
    for (const std::uint32_t h : file.handedOut) handed += h;
    return QStringLiteral(
               "Выборка: %1 номеров из %2 станций; в основе выборки %3 номеров, без %4 сотен, все "
               "номера которых не существуют.\nЧастей: %5 по %6 номеров, выпущено %7; "
               "роздано в списки %8 номеров, осталось выпущенных %9.")
        .arg(s.numbers.size())
        .arg(s.strata.size())
        .arg(frame)
        .arg(emptyBanks)
        .arg(file.plan.replicates)
        .arg(s.replicateSize(file.plan.replicates - 1) == s.replicateSize(0)
                 ? QString::number(s.replicateSize(0))
                 : QStringLiteral("%1–%2")
                       .arg(s.replicateSize(file.plan.replicates - 1))
                       .arg(s.replicateSize(0)))
        .arg(file.handedOut.size())
        .arg(handed)
        .arg(sample::numbersLeft(file));
}

SampleDialog::SampleDialog(QWidget* parent, std::string folder, std::string_view blacklistText,
                           const phonelist::DoNotCallList& doNotCall)
    : QDialog(parent), m_blacklistText(blacklistText), m_doNotCall(doNotCall) {
    setObjectName(QStringLiteral("SampleDialog"));
    setHelpContext(*this, HelpContext::Sample);
    setWindowTitle(QStringLiteral("Выборка опроса"));
    setFont(formFont());

    folderEdit = new QLineEdit(this);
    folderEdit->setReadOnly(true);
    folderButton = new QPushButton(QStringLiteral("&Папка…"), this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderEdit, 1);
    folderRow->addWidget(folderButton);

    exchangesEdit = new QPlainTextEdit(this);
    exchangesEdit->setTabChangesFocus(true);
    exchangesEdit->setPlaceholderText(
        QStringLiteral("По станции в строке: «44» — вся станция, «45 30%» — её доля в районе"));
    sizeBox = new QSpinBox(this);
    // The range has to be set before the value: a spin box starts with a maximum of 99 and would
    // cut 1000 down to it.
    sizeBox->setRange(1, static_cast<int>(sample::kMaxSampleSize));
    sizeBox->setValue(1000);
    replicatesBox = new QSpinBox(this);
    replicatesBox->setRange(1, sample::kMaxReplicates);
    replicatesBox->setValue(10);
    seedEdit = new QLineEdit(this);
    // Twenty digits are as many as the largest 64-bit number has, but the pattern does not limit
    // the value: twenty nines pass here and are turned down in drawPlan().
    seedEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,20}")), this));
    seedEdit->setPlaceholderText(QStringLiteral("новое при выборке"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Папка опроса:"), folderRow);
    form->addRow(QStringLiteral("&Станции района:"), exchangesEdit);
    form->addRow(QStringLiteral("&Размер выборки:"), sizeBox);
    form->addRow(QStringLiteral("&Частей:"), replicatesBox);
    form->addRow(QStringLiteral("&Начальное число:"), seedEdit);

    stateLabel = new QLabel(this);
    stateLabel->setWordWrap(true);
    // Error messages land in this label too, and plain text keeps any markup-like characters in
    // them from being interpreted.
    stateLabel->setTextFormat(Qt::PlainText);

    auto* buttons = new QDialogButtonBox(this);
    // Buttons with the action role do not close the dialog, so the user can draw and then release
    // in one sitting. Only the closing button has the reject role.
    drawButton =
        buttons->addButton(QStringLiteral("Сделать в&ыборку"), QDialogButtonBox::ActionRole);
    releaseButton = buttons->addButton(QStringLiteral("&Выпустить следующую часть"),
                                       QDialogButtonBox::ActionRole);
    closeButton = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(folderButton, &QPushButton::clicked, this, &SampleDialog::chooseFolder);
    connect(drawButton, &QPushButton::clicked, this, [this] { drawPlan(); });
    connect(releaseButton, &QPushButton::clicked, this, [this] { releaseNext(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(stateLabel);
    layout->addWidget(buttons);
    resize(560, 420);
    // This comes last because it fills the fields and sets the state of the buttons and the label,
    // all of which must exist by then.
    showFolder(std::move(folder));
}

// The folder is taken by value, so releaseNext() can pass m_folder itself. Afterwards there are
// three cases: a plan in m_file, a reason in m_readError, or neither when the folder has no plan.
void SampleDialog::showFolder(std::string folder) {
    m_folder = std::move(folder);
    folderEdit->setText(displayPath(decodePath(m_folder)));
    m_file.reset();
    m_readError.clear();
    try {
        m_file = sample::PlanStore(sample::planFilePath(m_folder)).read();
    } catch (const std::exception& error) {
        m_readError = errorText(error);
    }
    // Without a plan the fields keep their contents, so what was typed, seed included, carries
    // over to a newly chosen folder.
    if (m_file) {
        exchangesEdit->setPlainText(fromUtf8(sample::exchangesText(m_file->plan.exchanges)));
        sizeBox->setValue(static_cast<int>(m_file->plan.size));
        replicatesBox->setValue(m_file->plan.replicates);
        seedEdit->setText(QString::number(m_file->plan.seed));
    }
    showPlan();
}

void SampleDialog::showPlan() {
    // Once numbers of a replicate are out, the plan they came from stays as it was.
    const bool fixed = m_file && !m_file->handedOut.empty();
    // The draw button is in this list on purpose: the loop first sets it from fixed alone, and the
    // line further down can then only narrow that. Without this reset, a button disabled by a read
    // error would stay disabled for the next folder.
    for (QWidget* field : std::initializer_list<QWidget*>{exchangesEdit, sizeBox, replicatesBox,
                                                          seedEdit, drawButton}) {
        field->setEnabled(!fixed);
    }
    exchangesEdit->setReadOnly(fixed);
    // The number of entries in handedOut is the number of released replicates, so with 10 of 10
    // out there is nothing more to release.
    releaseButton->setEnabled(m_file && m_file->sample &&
                              m_file->handedOut.size() < m_file->plan.replicates);
    // A plan that cannot be read is never drawn over: whatever it gave out stays known.
    drawButton->setEnabled(drawButton->isEnabled() && m_readError.isEmpty());
    // The read error comes first, because m_file is empty in that case as well and the text would
    // otherwise claim that the folder has no plan.
    stateLabel->setText(!m_readError.isEmpty() ? m_readError
                        : m_file               ? sampleStateText(*m_file)
                                 : QStringLiteral("В папке опроса нет плана выборки."));
}

void SampleDialog::chooseFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Папка опроса"),
                                                             decodePath(m_folder));
    // A cancelled folder dialog returns an empty string, and the current folder and anything typed
    // stay as they are.
    if (!chosen.isEmpty()) showFolder(encodePath(chosen));
}

bool SampleDialog::drawPlan() {
    try {
        sample::SamplePlan plan;
        plan.exchanges = sample::exchangesFromText(exchangesEdit->toPlainText().toStdString());
        plan.size = static_cast<std::uint32_t>(sizeBox->value());
        plan.replicates = static_cast<std::uint16_t>(replicatesBox->value());
        const std::string seedText = seedEdit->text().toStdString();
        // The fresh seed is set first and replaced only if the field holds text, so an empty field
        // means a new random start and not seed 0.
        plan.seed = sample::freshSeed();
        if (!seedText.empty()) {
            const auto [end, ec] =
                std::from_chars(seedText.data(), seedText.data() + seedText.size(), plan.seed);
            // Both tests are needed: the error code catches overflow, as with
            // 18446744073709551616, one above the maximum, and the end pointer catches characters
            // left over after the digits.
            if (ec != std::errc{} || end != seedText.data() + seedText.size()) {
                showMessage(this, QMessageBox::Warning,
                            QStringLiteral("Начальное число должно быть от 0 до "
                                           "18446744073709551615."));
                return false;
            }
        }
        if (const std::string refusal = sample::planRefusal(plan); !refusal.empty()) {
            showMessage(this, QMessageBox::Warning, fromUtf8(refusal));
            return false;
        }
        // Only a plan that already has a sample is asked about; one without is replaced without a
        // question. No is the default button, so a hasty Enter keeps the existing sample.
        if (m_file && m_file->sample &&
            showMessage(this, QMessageBox::Question,
                        QStringLiteral("Выборка этого опроса уже сделана. Заменить её новой?"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            return false;
        }
        // If the draw throws, the assignment does not happen and m_file still holds the earlier
        // plan.
        m_file = sample::PlanStore(sample::planFilePath(m_folder))
                     .drawAndSave(plan, m_blacklistText, m_doNotCall);
        // Shows the seed actually used, which the user could not otherwise know when it was a
        // fresh one. It then stays in the field, so a further draw uses the same seed unless the
        // field is cleared.
        seedEdit->setText(QString::number(plan.seed));
        showPlan();
        return true;
    } catch (const std::exception& error) {
        // The plan typed in stays, to be mended.
        showMessage(this, QMessageBox::Warning, errorText(error));
        return false;
    }
}

bool SampleDialog::releaseNext() {
    if (!m_file || !m_file->sample) return false;
    // Replicates are indexed from zero, so the count of released ones is also the index of the
    // next. With 3 of 10 released, next is 3 and the question speaks of part 4 of 10.
    const auto next = static_cast<std::uint16_t>(m_file->handedOut.size());
    if (next >= m_file->plan.replicates) return false;
    const QString question = QStringLiteral(
                                 "Выпустить часть %1 из %2 (%3 номеров)? Выпущенную часть нельзя "
                                 "отозвать: её номера будут розданы в новые списки.")
                                 .arg(next + 1)
                                 .arg(m_file->plan.replicates)
                                 .arg(m_file->sample->replicateSize(next));
    if (showMessage(this, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No) != QMessageBox::Yes) {
        return false;
    }
    try {
        m_file = sample::PlanStore(sample::planFilePath(m_folder)).releaseNext();
        showPlan();
        return true;
    } catch (const std::exception& error) {
        showMessage(this, QMessageBox::Warning, errorText(error));
        // Reading the file again replaces the copy in m_file, on which the refused release was
        // based. The call also resets the fields and buttons to what the file now says.
        showFolder(m_folder);
        return false;
    }
}

}  // namespace ui
