/*
 * Sets up a table view in the skin's colours and turns mouse, key and selection events into
 * signals that carry no row, so a listener asks selected_row which one is meant. The constructor
 * fixes the looks; setModel then takes the column widths and connects the new selection model.
 * Until a model is set, selected_row gives -1 and select_row does nothing. Tips are decided per
 * cell in viewportEvent, from the model's texts and the cell's width.
 */
#include "catalogue/station_table.h"

#include "catalogue/station_rows_model.h"
#include "ui/fonts.h"
#include "ui/skin.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

namespace {

// Room the view leaves around a cell's text.
constexpr int k_text_margin = 6;

} // namespace

StationTable::StationTable(QWidget* parent) : QTableView(parent)
{
    setFont(skin_font(SkinFont::MsSansSerif, 6));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setTextElideMode(Qt::ElideRight);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Uniform rows: ten thousand of them lay out at once.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A style's own minimum may be taller than a row of this small font, so it is lowered before
    // the height is set. That height is measured with the table's font, which therefore has to be
    // set earlier: a font 10 pixels high gives rows of 13.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);
    horizontalHeader()->setMinimumSectionSize(1);

    QPalette p = palette();
    // A palette keeps separate colours for each group, so the background is set in all three;
    // otherwise it could change when the window loses activation or the table is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, skin::k_colour);
        p.setColor(group, QPalette::Window, skin::k_colour);
        p.setColor(group, QPalette::AlternateBase, skin::k_colour);
    }
    // The selection looks the same whether or not the table has the focus.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);

    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: rgb(252,220,135); width: 11px; margin: 0; border-left: 1px solid rgb(105,63,4); }"
        "QScrollBar::handle:vertical { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        "  stop:0 rgb(254,238,194), stop:1 rgb(255,202,20)); border: 1px solid rgb(105,63,4);"
        "  min-height: 16px; margin: 0 0 0 0; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
}

void StationTable::setModel(QAbstractItemModel* model)
{
    // The base class comes first: the columns exist only once it has the model, and it creates the
    // selection model that watch_selection connects to.
    QTableView::setModel(model);
    const QList<int> widths = StationRowsModel::column_widths();
    for (int column = 0; column < widths.size(); ++column)
        setColumnWidth(column, widths[column]);
    watch_selection();
}

void StationTable::watch_selection()
{
    if (!selectionModel())
        return;
    // Moving from row 2 to row 5 is one change, with row 5 in `selected`, so it is reported once.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                // A model reset clears the selection without this signal; a row
                // that is selected, or the last one deselected, is reported.
                if (!selected.isEmpty() || !selectionModel()->hasSelection())
                    emit row_selected();
            });
}

int StationTable::selected_row() const
{
    if (!selectionModel())
        return -1;
    // selectedRows() lists only rows selected across all their columns, which the SelectRows
    // behaviour set in the constructor ensures.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void StationTable::select_row(int row)
{
    if (!model() || !selectionModel())
        return;
    if (row < 0 || row >= model()->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void StationTable::mousePressEvent(QMouseEvent* event)
{
    // The base class moves the selection on the press, so it runs before the signal; a menu opened
    // earlier would act on the row selected before.
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::RightButton)
        emit menu_requested();
}

void StationTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        emit row_activated();
}

void StationTable::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        event->accept();
        // Sent even when no row is selected, so a receiver has to be ready for selected_row() to
        // be -1.
        emit row_activated();
        return;
    default:
        QTableView::keyPressEvent(event);
    }
}

bool StationTable::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    // A cell with a hint of its own shows it; any other only when its text is cut short.
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
    const QString hint = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    if (!hint.isEmpty() && hint != text) {
        QToolTip::showText(help->globalPos(), hint, viewport(), visualRect(index));
        return true;
    }
    // In a cell 100 pixels wide, a text of 94 fits with its margin and gets no tip, while one of
    // 95 does.
    if (text.isEmpty() || fontMetrics().horizontalAdvance(text) + k_text_margin <= visualRect(index).width()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
    return true;
}
