/*
 * Shows an HTML guide with a contents tree, a text view and a search field that are kept in step.
 * load fills the text, derives the headings and the tree from it, and then repeats the current
 * search, in that order. Moving through the tree, by anchor or by scrolling ends in the same two
 * things, a scroll bar value and a current tree entry. Since each of them signals a change of the
 * other, m_navigating is set while the code itself moves one, so that the handlers don't answer.
 * Searching keeps a list of matches and an index into it, which showMatches turns into highlights,
 * a counter and a scroll position.
 */
#include "HelpWindow.h"

#include <algorithm>
#include <functional>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/common/ErrorDisplay.h"
#include "ui/common/HelpContext.h"

namespace ui {

namespace {

// Data that buildContents puts on each tree entry: the heading's character position in the
// document and its anchor, which may be empty.
constexpr int kPositionRole = Qt::UserRole;
constexpr int kAnchorRole = Qt::UserRole + 1;
// Read for a long while beside the grid, the guide is set larger than the grid's cells.
constexpr qreal kMinimumTextPoints = 11.0;
const QColor kMatchColor(255, 227, 110);
const QColor kCurrentMatchColor(255, 150, 50);

// The search field keeps the keyboard: Enter goes to the next match, Shift+Enter to the
// previous one, and the keys that page through a text page through the guide.
class SearchKeys : public QObject {
public:
    SearchKeys(QObject* parent, QWidget* text, std::function<void(bool)> onEnter)
        : QObject(parent), m_text(text), m_onEnter(std::move(onEnter)) {}

protected:
    // Returning true consumes the key, so the line edit never sees it. Other keys go on to the
    // field and are typed or edited there as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                m_onEnter(key->modifiers().testFlag(Qt::ShiftModifier));
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown: {
                // The text view gets an event of its own rather than the one still being delivered
                // to the field. sendEvent returns after it is handled, so a local object is
                // enough.
                QKeyEvent copy(key->type(), key->key(), key->modifiers());
                QCoreApplication::sendEvent(m_text, &copy);
                return true;
            }
            default:
                return QObject::eventFilter(watched, event);
        }
    }

private:
    // Not owned; the text view and this filter are both children of the help window.
    QWidget* m_text;
    std::function<void(bool)> m_onEnter;
};

QToolButton* arrowButton(QWidget* parent, Qt::ArrowType arrow, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    return button;
}

}  // namespace

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_contents(new QTreeWidget(this)),
      m_browser(new QTextBrowser(this)),
      m_search(new QLineEdit(this)),
      m_matchInfo(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Справка — %1").arg(applicationTitle()));
    setObjectName(QStringLiteral("HelpWindow"));
    // Marks the window with its own help context, which HelpViewer maps to the guide's section
    // "help-window".
    setHelpContext(*this, HelpContext::HelpWindow);

    auto* searchLabel = new QLabel(QStringLiteral("&Найти:"), this);
    searchLabel->setBuddy(m_search);
    m_search->setPlaceholderText(QStringLiteral("слово или часть слова"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(260);
    m_search->installEventFilter(
        new SearchKeys(this, m_browser, [this](bool back) { findNext(back); }));
    // Typing searches at once; the keys for reading go on to the text.
    m_search->setFocus();
    QToolButton* previous =
        arrowButton(this, Qt::UpArrow, QStringLiteral("Предыдущее совпадение (Shift+Enter)"));
    QToolButton* next =
        arrowButton(this, Qt::DownArrow, QStringLiteral("Следующее совпадение (Enter)"));

    auto* searchBar = new QHBoxLayout;
    searchBar->addWidget(searchLabel);
    searchBar->addWidget(m_search, 1);
    searchBar->addWidget(previous);
    searchBar->addWidget(next);
    searchBar->addWidget(m_matchInfo, 1);

    m_contents->setHeaderHidden(true);
    m_contents->setRootIsDecorated(false);
    m_contents->setIndentation(16);
    // The browser must not follow links itself, as that would replace the loaded text; they arrive
    // at the anchorClicked handler below instead.
    m_browser->setOpenLinks(false);
    m_browser->document()->setDocumentMargin(12);
    QFont text = m_browser->font();
    // pointSizeF is -1 for a font sized in pixels, and such a font is left as it is. A 9 point
    // font becomes 11, a 12 point one stays.
    if (text.pointSizeF() > 0 && text.pointSizeF() < kMinimumTextPoints) {
        text.setPointSizeF(kMinimumTextPoints);
        m_browser->setFont(text);
        m_contents->setFont(text);
    }

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_contents);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    // The two widths add up to the 960 pixels the window starts with; the stretch factor above
    // gives later extra width to the text.
    splitter->setSizes({300, 660});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchBar);
    layout->addWidget(splitter, 1);

    auto* focusSearch = new QAction(this);
    focusSearch->setShortcut(QKeySequence::Find);
    addAction(focusSearch);
    auto* findForward = new QAction(this);
    findForward->setShortcut(QKeySequence::FindNext);
    addAction(findForward);
    auto* findBack = new QAction(this);
    findBack->setShortcut(QKeySequence::FindPrevious);
    addAction(findBack);
    // Read and done with, the guide goes as a window of a desktop program does.
    auto* closeWindow = new QAction(this);
    closeWindow->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    addAction(closeWindow);

    connect(focusSearch, &QAction::triggered, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    connect(findForward, &QAction::triggered, this, [this] { findNext(false); });
    connect(findBack, &QAction::triggered, this, [this] { findNext(true); });
    // Without WA_DeleteOnClose, closing only hides the window, so the loaded guide and the reading
    // position are still there when it is shown again.
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    connect(next, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(previous, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(m_search, &QLineEdit::textChanged, this, &HelpWindow::find);
    connect(m_contents, &QTreeWidget::currentItemChanged, this, &HelpWindow::contentsEntryChosen);
    connect(m_browser->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &HelpWindow::followScroll);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // A link such as "#files" has neither scheme nor path and leads within the guide; a link
        // with either of them is handed to the desktop.
        if (url.scheme().isEmpty() && url.path().isEmpty()) {
            showSection(url.fragment());
        } else {
            QDesktopServices::openUrl(url);
        }
    });

    // A page of the guide should be readable without resizing the window first.
    QSize size(960, 720);
    if (const QScreen* screen = parent != nullptr ? parent->screen() : this->screen()) {
        const QRect area = screen->availableGeometry();
        // At most nine tenths of the free screen area: on 1000 by 700 the window becomes 900 by
        // 630.
        size = size.boundedTo(QSize(area.width() * 9 / 10, area.height() * 9 / 10));
        // Over the middle of the program's window, where the reader was looking.
        if (parent != nullptr) {
            QRect frame(QPoint(), size);
            frame.moveCenter(parent->window()->geometry().center());
            // Keeps the left and top edges on the screen. Centred on x = 300, a window 960 wide
            // would start near -180, so it is moved to the area's left edge.
            move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
        }
    }
    resize(size);
}

// Both failure checks come before setHtml, so a file that cannot be read leaves the text, headings
// and matches as they were.
bool HelpWindow::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray html = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    m_browser->setHtml(QString::fromUtf8(html));
    buildContents();
    // The old matches are cursors into the replaced text, so the search is run again on the new
    // one.
    find(m_search->text());
    return true;
}

void HelpWindow::buildContents() {
    m_headings.clear();
    m_contents->clear();
    QTreeWidgetItem* section = nullptr;
    for (QTextBlock block = m_browser->document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        // The title of the guide (level 1) heads the whole page, not a section of it.
        if (level < 2 || level > 3) continue;
        QString anchor;
        // The anchor is the first name found on any fragment of the heading; without one it stays
        // empty, and the entry can still be reached by its position.
        for (auto fragment = block.begin(); !fragment.atEnd() && anchor.isEmpty(); ++fragment) {
            anchor = fragment.fragment().charFormat().anchorNames().value(0);
        }
        m_headings.append({anchor, block.position()});
        // A level 3 heading that comes before the first level 2 heading has no section to go under
        // and becomes a top-level entry.
        auto* item = level == 2 || section == nullptr ? new QTreeWidgetItem(m_contents)
                                                      : new QTreeWidgetItem(section);
        if (level == 2) section = item;
        item->setText(0, block.text().simplified());
        item->setData(0, kPositionRole, block.position());
        item->setData(0, kAnchorRole, anchor);
    }
    m_contents->expandAll();
}

// The height is worked out anew on each call, because resizing the window rewraps the text and
// moves headings, while their character positions stay the same. The result is in document pixels,
// the unit of the vertical scroll bar.
int HelpWindow::headingY(const Heading& heading) const {
    const QTextBlock block = m_browser->document()->findBlock(heading.position);
    return static_cast<int>(
        m_browser->document()->documentLayout()->blockBoundingRect(block).top());
}

void HelpWindow::showSection(const QString& anchor) {
    const auto found = std::find_if(m_headings.cbegin(), m_headings.cend(),
                                    [&](const Heading& h) { return h.anchor == anchor; });
    // Without the flag the scroll would reach followScroll, which could pick another entry. It is
    // a plain bool that selectContentsEntry also sets back to false, so that call comes after the
    // guarded part, not inside it.
    m_navigating = true;
    m_browser->verticalScrollBar()->setValue(
        found == m_headings.cend() || anchor.isEmpty() ? 0 : headingY(*found));
    m_navigating = false;
    selectContentsEntry(found == m_headings.cend() ? QString() : anchor);
}

QString HelpWindow::sectionAtTop() const {
    // A heading counts as at the top while its first line is still in view.
    return sectionAt(m_browser->verticalScrollBar()->value() + m_browser->fontMetrics().height());
}

// Finds the last heading with an anchor that starts at or above y. With headings at 100, 500 and
// 900, a y of 600 gives the second; a y of 50 gives an empty anchor. Stopping at the first heading
// below y relies on m_headings being in document order, as buildContents fills it.
QString HelpWindow::sectionAt(int y) const {
    QString anchor;
    for (const Heading& heading : m_headings) {
        if (heading.anchor.isEmpty()) continue;
        if (headingY(heading) > y) break;
        anchor = heading.anchor;
    }
    return anchor;
}

// Looks at top-level entries only. With an empty anchor or no match, entry stays null and the tree
// is left without a current item.
void HelpWindow::selectContentsEntry(const QString& anchor) {
    QTreeWidgetItem* entry = nullptr;
    for (int i = 0; i < m_contents->topLevelItemCount() && entry == nullptr; ++i) {
        QTreeWidgetItem* item = m_contents->topLevelItem(i);
        if (!anchor.isEmpty() && item->data(0, kAnchorRole).toString() == anchor) entry = item;
    }
    m_navigating = true;
    m_contents->setCurrentItem(entry);
    m_navigating = false;
}

void HelpWindow::contentsEntryChosen(QTreeWidgetItem* item) {
    if (m_navigating || item == nullptr) return;
    const int position = item->data(0, kPositionRole).toInt();
    // Matched by position, which is unique to a block, since an anchor can be empty.
    const auto found = std::find_if(m_headings.cbegin(), m_headings.cend(),
                                    [&](const Heading& h) { return h.position == position; });
    if (found == m_headings.cend()) return;
    m_navigating = true;
    m_browser->verticalScrollBar()->setValue(headingY(*found));
    m_navigating = false;
}

void HelpWindow::followScroll() {
    if (m_navigating) return;
    // The contents follow the section whose text fills the upper part of the view; a
    // subsection the reader picked stays picked while its section is that one.
    const QString anchor =
        sectionAt(m_browser->verticalScrollBar()->value() + m_browser->viewport()->height() / 3);
    const QTreeWidgetItem* current = m_contents->currentItem();
    if (current != nullptr) {
        const QTreeWidgetItem* section = current->parent() != nullptr ? current->parent() : current;
        if (section->data(0, kAnchorRole).toString() == anchor) return;
    }
    selectContentsEntry(anchor);
}

int HelpWindow::find(const QString& text) {
    m_matches.clear();
    m_current = -1;
    if (!text.isEmpty()) {
        const QTextDocument* document = m_browser->document();
        // Each search goes on after the end of the previous match, so matches don't overlap: "aa"
        // is found twice in "aaaa". Case is ignored, as is the default of QTextDocument::find.
        for (QTextCursor match = document->find(text); !match.isNull();
             match = document->find(text, match)) {
            m_matches.append(match);
        }
    }
    if (!m_matches.isEmpty()) {
        // The search starts where the reader is, not at the top of the guide.
        const int top =
            m_browser->cursorForPosition(m_browser->viewport()->rect().topLeft()).position();
        const auto first =
            std::find_if(m_matches.cbegin(), m_matches.cend(),
                         [top](const QTextCursor& match) { return match.selectionStart() >= top; });
        // With matches at 40, 900 and 2000 and the view starting at 1000, the third becomes
        // current. If all of them lie before the view, it goes round to the first.
        m_current = first == m_matches.cend() ? 0 : static_cast<int>(first - m_matches.cbegin());
    }
    showMatches();
    return static_cast<int>(m_matches.size());
}

bool HelpWindow::findNext(bool backward) {
    if (m_matches.isEmpty()) return false;
    const int count = static_cast<int>(m_matches.size());
    // Going back adds count - 1 instead of subtracting 1, so the remainder is never negative: with
    // 5 matches, back from 0 gives 4, and forward from 4 gives 0. find has set m_current to a
    // valid index whenever there are matches.
    m_current = (m_current + (backward ? count - 1 : 1)) % count;
    showMatches();
    return true;
}

QTextCursor HelpWindow::currentMatch() const {
    return m_current >= 0 ? m_matches.value(m_current) : QTextCursor();
}

void HelpWindow::showMatches() {
    QList<QTextEdit::ExtraSelection> selections;
    for (int i = 0; i < m_matches.size(); ++i) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = m_matches[i];
        selection.format.setBackground(i == m_current ? kCurrentMatchColor : kMatchColor);
        selections.append(selection);
    }
    // Replaces the whole earlier set, so an empty list removes the old highlights.
    m_browser->setExtraSelections(selections);

    // An empty field means that nothing is being searched for, so the label goes blank instead of
    // reporting no match.
    if (m_search->text().isEmpty()) {
        m_matchInfo->clear();
        return;
    }
    if (m_current < 0) {
        m_matchInfo->setText(QStringLiteral("Не найдено"));
        return;
    }
    m_matchInfo->setText(
        QStringLiteral("Совпадение %1 из %2").arg(m_current + 1).arg(m_matches.size()));
    // The match is brought to the upper third of the view, where the eye looks first.
    const QRect view = m_browser->viewport()->rect();
    QTextCursor start(m_matches[m_current]);
    // Setting the position drops the copy's selection, so the rectangle is that of the match's
    // first character; the stored match keeps its selection.
    start.setPosition(m_matches[m_current].selectionStart());
    const QRect rect = m_browser->cursorRect(start);
    if (!view.contains(rect)) {
        QScrollBar* bar = m_browser->verticalScrollBar();
        // rect is relative to the view, so the current scroll value is added. At 1000, with the
        // match at 900 in a view 600 high, the new value is 1000 + 900 - 200 = 1700. m_navigating
        // is not set here, so the contents follow to the match's section.
        bar->setValue(bar->value() + rect.top() - view.height() / 3);
    }
}

}  // namespace ui
