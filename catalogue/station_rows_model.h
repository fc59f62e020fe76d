#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

// The station table's rows: two columns, the station or folder name and the
// bitrates. A row is added from a text whose cells are separated by "|": the text
// before the first "|" fills the first column, the text up to the next "|" the
// second, and further cells are not shown. Read back, a row is its two cells joined
// by "|".
class StationRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Column captions and widths as the table was designed ("caption=width").
    static constexpr const char* k_columns = "Имя станции=100\r\nБитрейд=52";

    explicit StationRowsModel(QObject* parent = nullptr);

    // Replaces every row.
    void set_rows(const QStringList& rows);
    void clear();

    QString row_text(int row) const;
    QString cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The captions and widths parsed from k_columns.
    static QStringList column_captions();
    static QList<int> column_widths();

private:
    struct Row {
        QString name;
        QString second;
    };
    std::vector<Row> rows_;
};
