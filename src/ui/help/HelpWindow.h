#pragma once

#include <QList>
#include <QString>
#include <QTextCursor>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

/// The program's guide in a window of its own: the contents on the left, the text on the
/// right and a search field above it. It is not modal, so the guide can stay open beside
/// the list being worked on.
class HelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);

    /// Loads the guide from an HTML file (a resource path will do); false when it cannot
    /// be read.
    bool load(const QString& path);
    /// Scrolls to the section with this anchor; an empty or unknown anchor shows the start.
    void showSection(const QString& anchor);
    /// The anchor of the section whose text is at the top of the view.
    QString sectionAtTop() const;

    /// Highlights every occurrence of the text and moves to the first one; the number of
    /// occurrences.
    int find(const QString& text);
    /// Moves to the next (or previous) occurrence, going round at the end; false when
    /// there is none.
    bool findNext(bool backward = false);
    /// The occurrence moved to last; a null cursor when there is none.
    QTextCursor currentMatch() const;

    QTextBrowser* browser() const { return m_browser; }
    QLineEdit* searchField() const { return m_search; }
    QTreeWidget* contents() const { return m_contents; }

private:
    struct Heading {
        QString anchor;
        int position;
    };

    void buildContents();
    void contentsEntryChosen(QTreeWidgetItem* item);
    void followScroll();
    void selectContentsEntry(const QString& anchor);
    void showMatches();
    int headingY(const Heading& heading) const;
    QString sectionAt(int y) const;

    QTreeWidget* m_contents;
    QTextBrowser* m_browser;
    QLineEdit* m_search;
    QLabel* m_matchInfo;
    QList<Heading> m_headings;
    QList<QTextCursor> m_matches;
    int m_current = -1;
    bool m_navigating = false;
};

}  // namespace ui
