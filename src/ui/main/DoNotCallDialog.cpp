/*
 * Lets the user search a list of numbers, add to it and take numbers out, and gives the outcome as
 * two differences, added and removed. The dialog edits a copy held by NeverCallNumbers, where a
 * removed number is only marked, and the view shows the rows that refilter picks. A change to the
 * model ends in refilter, whose reset clears the selection and calls updateButtons; the count has
 * no such signal, so the dialog's methods call showCount themselves. Keys for adding and removing
 * arrive through eventFilter, and accept first takes in a number still waiting in the field.
 */
#include "DoNotCallDialog.h"

#include <algorithm>

#include <QAbstractListModel>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "phonelist/DoNotCallList.h"
#include "phonelist/Fields.h"
#include "ui/common/DialogFrame.h"
#include "ui/common/HelpContext.h"

namespace ui {

namespace {

constexpr int kListWidth = 260;
constexpr int kListHeight = 320;

// The characters a search and a number are compared on: spaces and dashes left out.
std::string searchForm(std::string_view text) {
    std::string form;
    form.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '-' && c != '\t') form += c;
    }
    return form;
}

// wanted must already be in search form, as setSearch makes it; only number is stripped here. For
// "44-12-34" the buffer becomes "441234", so a search for "123" finds it across the dash.
bool holds(std::string_view number, std::string_view wanted) {
    if (wanted.empty()) return true;
    // Most numbers are short: their search form fits a buffer on the stack.
    char buffer[64];
    std::size_t length = 0;
    for (const char c : number) {
        if (c == ' ' || c == '-' || c == '\t') continue;
        // Checked before the write: 64 characters fit, and a 65th that counts sends the whole
        // number through searchForm on the heap instead.
        if (length == sizeof buffer) return searchForm(number).find(wanted) != std::string::npos;
        buffer[length++] = c;
    }
    return std::string_view(buffer, length).find(wanted) != std::string_view::npos;
}

}  // namespace

/// The dialog's numbers: those given, marked when removed, and those added after them; the
/// view shows the ones kept that hold the search.
class NeverCallNumbers : public QAbstractListModel {
public:
    // m_given remembers how many entries came from the caller. Entries below that index can end up
    // in removed(), those from it on in added().
    NeverCallNumbers(std::vector<std::string> numbers, QObject* parent)
        : QAbstractListModel(parent), m_given(numbers.size()) {
        m_entries.reserve(numbers.size());
        for (std::string& number : numbers) m_entries.push_back({std::move(number), false});
        refilter();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // The list is flat, so a valid parent, which is one of its rows, has no rows of its own.
        return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // entryAt indexes without a check, so a row outside m_shown has to be stopped here.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole) {
            return {};
        }
        return QString::fromStdString(entryAt(index.row()).number);
    }

    void setSearch(const QString& text) {
        // Text made only of spaces and dashes becomes an empty search, which shows every kept
        // number and makes showCount give the plain total.
        m_search = searchForm(text.toStdString());
        refilter();
    }
    const std::string& search() const { return m_search; }

    // The row of the number among those shown, or -1.
    int rowOf(std::string_view number) const {
        // Only shown rows are searched, so -1 can also mean a kept number that the current search
        // hides; addTypedNumber relies on that to decide whether to clear the search.
        for (std::size_t row = 0; row < m_shown.size(); ++row) {
            if (m_entries[m_shown[row]].number == number) return static_cast<int>(row);
        }
        return -1;
    }

    enum class Added { New, Present };
    // The text is compared exactly, dashes included, so the caller passes the number in its final
    // form. Say A and B were given, A is removed, C is added and A is added again: A's mark is
    // lifted, removed() is empty and added() holds just C. Bringing a number back counts as New.
    Added add(const std::string& number) {
        for (Entry& entry : m_entries) {
            if (entry.number != number) continue;
            if (!entry.removed) return Added::Present;
            // Taken out a moment ago and wanted back: the list keeps it as it was.
            entry.removed = false;
            refilter();
            return Added::New;
        }
        m_entries.push_back({number, false});
        refilter();
        return Added::New;
    }

    // rows are positions in m_shown, which refilter rebuilds. All are therefore marked first and
    // the filter runs once at the end; refiltering in between would shift the later rows onto
    // other numbers.
    void remove(std::vector<int> rows) {
        for (const int row : rows) {
            m_entries[m_shown[static_cast<std::size_t>(row)]].removed = true;
        }
        refilter();
    }

    // Counts the numbers not removed, whatever the search; shown() counts those of them that match
    // it.
    std::size_t kept() const { return m_kept; }
    std::size_t shown() const { return m_shown.size(); }

    std::vector<std::string> added() const {
        std::vector<std::string> numbers;
        // A number added and then removed in the same session is skipped here and lies outside the
        // range of removed(), so the caller never hears of it.
        for (std::size_t i = m_given; i < m_entries.size(); ++i) {
            if (!m_entries[i].removed) numbers.push_back(m_entries[i].number);
        }
        return numbers;
    }

    std::vector<std::string> removed() const {
        std::vector<std::string> numbers;
        for (std::size_t i = 0; i < m_given; ++i) {
            if (m_entries[i].removed) numbers.push_back(m_entries[i].number);
        }
        return numbers;
    }

private:
    struct Entry {
        std::string number;
        bool removed;
    };

    const Entry& entryAt(int row) const {
        return m_entries[m_shown[static_cast<std::size_t>(row)]];
    }

    // Rebuilds the rows and the count from all entries in one pass, keeping the entries' order. It
    // must follow any change to a removed flag, to m_entries or to m_search, or the view would
    // show stale rows. The reset also drops the view's selection and current row.
    void refilter() {
        beginResetModel();
        m_shown.clear();
        m_kept = 0;
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].removed) continue;
            ++m_kept;
            if (holds(m_entries[i].number, m_search)) m_shown.push_back(i);
        }
        endResetModel();
    }

    // Entries are neither erased nor reordered: m_given and the indices in m_shown stay right only
    // because of that.
    std::vector<Entry> m_entries;
    std::size_t m_given;
    // The index in m_entries of each visible row, so row 0 may stand for entry 7 when a search
    // hides the ones before it.
    std::vector<std::size_t> m_shown;
    std::size_t m_kept = 0;
    std::string m_search;
};

DoNotCallDialog::DoNotCallDialog(QWidget* parent, std::vector<std::string> numbers)
    : QDialog(parent), m_numbers(new NeverCallNumbers(std::move(numbers), this)) {
    setObjectName(QStringLiteral("DoNotCallDialog"));
    setHelpContext(*this, HelpContext::DoNotCall);
    setWindowTitle(QStringLiteral("Не звонить"));

    // Lines broken by hand: a label that wraps itself would let the window be made too small
    // for what it then needs.
    auto* about = new QLabel(QStringLiteral("По этим номерам больше не звонят: их нет\nв новых "
                                            "списках и в списках «Перезвонить»."),
                             this);

    filterEdit = new QLineEdit(this);
    filterEdit->setObjectName(QStringLiteral("filterEdit"));
    filterEdit->setClearButtonEnabled(true);
    filterEdit->setPlaceholderText(QStringLiteral("часть номера"));
    auto* filterLabel = new QLabel(QStringLiteral("&Найти:"), this);
    filterLabel->setBuddy(filterEdit);

    numbersView = new QListView(this);
    numbersView->setObjectName(QStringLiteral("numbersView"));
    numbersView->setModel(m_numbers);
    // A million numbers scroll at once when every row is known to be as high as the first.
    numbersView->setUniformItemSizes(true);
    numbersView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    numbersView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    numbersView->setMinimumSize(kListWidth, kListHeight);
    numbersView->setAccessibleName(QStringLiteral("Номера"));
    // Brings the list's key presses to eventFilter, which handles Delete.
    numbersView->installEventFilter(this);

    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("countLabel"));

    numberEdit = new QLineEdit(this);
    numberEdit->setObjectName(QStringLiteral("numberEdit"));
    numberEdit->setPlaceholderText(QStringLiteral("44-12-34"));
    // As long as a list's number field, which also keeps the message below it short.
    numberEdit->setMaxLength(phonelist::kTelWidth);
    numberEdit->installEventFilter(this);
    auto* numberLabel = new QLabel(QStringLiteral("Н&омер:"), this);
    numberLabel->setBuddy(numberEdit);
    addButton = new QPushButton(QStringLiteral("&Добавить"), this);
    addButton->setObjectName(QStringLiteral("addButton"));
    // An auto-default button becomes the dialog's default while it has the focus, which would take
    // Enter away from OK.
    addButton->setAutoDefault(false);
    removeButton = new QPushButton(QStringLiteral("&Удалить"), this);
    removeButton->setObjectName(QStringLiteral("removeButton"));
    removeButton->setAutoDefault(false);
    removeButton->setToolTip(QStringLiteral("Убрать выбранные номера из списка (Delete)"));

    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    okButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &DoNotCallDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DoNotCallDialog::reject);

    connect(filterEdit, &QLineEdit::textChanged, this, &DoNotCallDialog::setFilter);
    connect(addButton, &QPushButton::clicked, this, [this] { addTypedNumber(); });
    connect(removeButton, &QPushButton::clicked, this, &DoNotCallDialog::removeSelected);
    // Typing wipes the last message. Clearing the field in code does so too, which addTypedNumber
    // has to allow for.
    connect(numberEdit, &QLineEdit::textChanged, this, [this] {
        messageLabel->clear();
        updateButtons();
    });
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(numbersView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DoNotCallDialog::updateButtons);
    // A model reset clears the selection without sending selectionChanged; without this the remove
    // button would stay enabled with nothing selected.
    connect(m_numbers, &QAbstractItemModel::modelReset, this, &DoNotCallDialog::updateButtons);

    auto* search = new QHBoxLayout;
    search->addWidget(filterLabel);
    search->addWidget(filterEdit);
    auto* edit = new QGridLayout;
    edit->addWidget(numberLabel, 0, 0);
    edit->addWidget(numberEdit, 0, 1);
    edit->addWidget(addButton, 0, 2);
    edit->addWidget(removeButton, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(about);
    layout->addLayout(search);
    layout->addWidget(numbersView, 1);
    layout->addWidget(countLabel);
    layout->addLayout(edit);
    layout->addWidget(messageLabel);
    layout->addWidget(buttons);

    // The form's font, as the other dialogs have, and room for a message of two lines, so
    // that one appearing moves nothing; the window may grow, never shrink below that.
    setFont(formFont());
    // Measured after setFont, since the label takes its font from the dialog. With a line spacing
    // of 16 the height is 34.
    messageLabel->setFixedHeight(2 * messageLabel->fontMetrics().lineSpacing() + 2);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // The model was filled before anything was connected to it, so the count and the buttons get
    // their first state by hand.
    showCount();
    updateButtons();
    adjustSize();
    filterEdit->setFocus();
}

DoNotCallDialog::~DoNotCallDialog() = default;

std::vector<std::string> DoNotCallDialog::added() const { return m_numbers->added(); }

std::vector<std::string> DoNotCallDialog::removed() const { return m_numbers->removed(); }

// Serves both as the slot of the search field and as a direct call. Called directly with a new
// text, setText comes back here through textChanged; the texts then match, so it goes no deeper.
void DoNotCallDialog::setFilter(const QString& text) {
    if (filterEdit->text() != text) filterEdit->setText(text);
    m_numbers->setSearch(text);
    showCount();
}

// Returns true only when the list gained the number. An empty field, text that is no number and a
// number already in the list all give false, so a caller that must tell these apart needs its own
// check, as accept has.
bool DoNotCallDialog::addTypedNumber() {
    const QString typed = numberEdit->text().trimmed();
    if (typed.isEmpty()) return false;
    const std::string number = phonelist::doNotCallForm(typed.toStdString());
    if (number.empty()) {
        messageLabel->setText(QStringLiteral("«%1» — не номер: нужны станция и четыре цифры, "
                                             "например 44-12-34.")
                                  .arg(typed));
        numberEdit->setFocus();
        return false;
    }
    const QString written = QString::fromStdString(number);
    const bool present = m_numbers->add(number) == NeverCallNumbers::Added::Present;
    // The number is shown, whatever was searched for.
    if (m_numbers->rowOf(number) < 0) filterEdit->clear();
    // Looked up again because clearing the search runs setFilter at once and rebuilds the rows. A
    // number already in the list is selected too, so the user sees where it stands.
    const int row = m_numbers->rowOf(number);
    if (row >= 0) {
        const QModelIndex index = m_numbers->index(row);
        numbersView->setCurrentIndex(index);
        numbersView->scrollTo(index);
    }
    showCount();
    if (present) {
        messageLabel->setText(QStringLiteral("Номер %1 уже в списке.").arg(written));
        // The field keeps its text, selected, so that the next typing replaces it.
        numberEdit->selectAll();
        return false;
    }
    // Clearing the field wipes the message through textChanged, so the new message is set only
    // after it.
    numberEdit->clear();
    numberEdit->setFocus();
    messageLabel->setText(QStringLiteral("Номер %1 добавлен.").arg(written));
    return true;
}

void DoNotCallDialog::removeSelected() {
    // The rows are copied out first, because removing resets the model and the selection with it.
    std::vector<int> rows;
    for (const QModelIndex& index : numbersView->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    // After sorting, this is the topmost removed row, where the cursor goes back to.
    const int next = rows.front();
    // remove takes its own copy, so rows still gives the count for the message.
    m_numbers->remove(rows);
    messageLabel->setText(rows.size() == 1
                              ? QStringLiteral("Номер убран из списка.")
                              : QStringLiteral("Убрано номеров: %1.").arg(rows.size()));
    showCount();
    // The cursor stays where the first removed number was, for the next one.
    const int count = m_numbers->rowCount();
    if (count > 0) {
        // With 6 rows shown, removing rows 2 and 4 leaves 4 and the cursor goes to row 2; removing
        // row 5 alone leaves 5 and min(5, 4) puts it on the new last row. Making the row current
        // also selects it, so Delete can be pressed again.
        const QModelIndex index = m_numbers->index(std::min(next, count - 1));
        numbersView->setCurrentIndex(index);
        numbersView->scrollTo(index);
    }
    numbersView->setFocus();
}

void DoNotCallDialog::accept() {
    // A number typed and not yet added is meant to go in with OK; one that is no number
    // keeps the dialog open with the reason.
    if (!numberEdit->text().trimmed().isEmpty()) {
        // Asked before adding, which may empty the field. The result of addTypedNumber would not
        // do: it is false for a number already in the list as well, and that one should not keep
        // the dialog open.
        const bool isNumber = !phonelist::doNotCallForm(numberEdit->text().toStdString()).empty();
        addTypedNumber();
        if (!isNumber) return;
    }
    QDialog::accept();
}

// Returning true swallows the key. For Enter that keeps the press from reaching the dialog, where
// it would set off the default OK button. Key presses not handled here go on to the base class.
bool DoNotCallDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter in the number field adds it; it does not close the dialog.
        if (watched == numberEdit && enter && key->modifiers() == Qt::NoModifier) {
            addTypedNumber();
            return true;
        }
        if (watched == numbersView && key->key() == Qt::Key_Delete &&
            key->modifiers() == Qt::NoModifier) {
            removeSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// With a search the label gives matches out of all kept numbers, such as 3 of 120; removed numbers
// are in neither figure. It has to be called after each change to the search or the entries.
void DoNotCallDialog::showCount() {
    const std::size_t kept = m_numbers->kept();
    if (m_numbers->search().empty()) {
        countLabel->setText(QStringLiteral("Номеров в списке: %1").arg(kept));
    } else {
        countLabel->setText(QStringLiteral("Найдено: %1 из %2").arg(m_numbers->shown()).arg(kept));
    }
}

void DoNotCallDialog::updateButtons() {
    removeButton->setEnabled(numbersView->selectionModel()->hasSelection());
    // Trimmed as in addTypedNumber, so a field of spaces alone does not offer to add anything.
    addButton->setEnabled(!numberEdit->text().trimmed().isEmpty());
}

}  // namespace ui
