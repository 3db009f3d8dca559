/*
 * Builds the heading and figures view that panes share, and fills both through showSummary.
 * Derived panes place the two in their own layouts, as none is made here.
 */
#include "ResultsPane.h"

#include <QLabel>

#include "ResultsPrintout.h"
#include "SummaryView.h"

namespace ui {

ResultsPane::ResultsPane(QWidget* parent) : QWidget(parent) {
    m_heading = new QLabel(this);
    // Headings contain folder and list names, which plain text keeps from being read as markup.
    m_heading->setTextFormat(Qt::PlainText);
    QFont headingFont = m_heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    m_heading->setFont(headingFont);
    m_view = new SummaryView(this);
}

QString ResultsPane::heading() const { return m_heading->text(); }

void ResultsPane::addToPrintout(ResultsPrintout&) const {}

void ResultsPane::showSummary(const QString& heading, const report::Summary* summary,
                              std::optional<std::int64_t> attempts) {
    m_heading->setText(heading);
    m_view->showSummary(summary, attempts);
}

}  // namespace ui
