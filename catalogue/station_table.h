#pragma once

#include <QTableView>

// The station table: columns without a header, one whole row selected at most,
// the selection kept visible without the focus, and a tip with the full text of a
// cell that does not fit (or the cell's own hint, where its model gives one).
class StationTable : public QTableView {
    Q_OBJECT
public:
    explicit StationTable(QWidget* parent = nullptr);

    // The selected row, or -1.
    int selected_row() const;
    // Makes the row current and selected (no row: clears the selection).
    void select_row(int row);

    // Pixels at the bottom that other widgets cover: scrolling ends above them.
    void set_hidden_bottom(int pixels) { setViewportMargins(0, 0, 0, pixels); }

    // Takes the column widths of the station rows.
    void setModel(QAbstractItemModel* model) override;

signals:
    // A double click with the left button on a row, or Enter or F2.
    void row_activated();
    // The right button was pressed on the table (the row under it is selected first).
    void menu_requested();
    // A row became the selected one, or the selection was cleared.
    void row_selected();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void watch_selection();
};
