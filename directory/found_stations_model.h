#pragma once

#include "directory/found_station.h"

#include <QAbstractTableModel>
#include <QSet>

#include <vector>

// The search window's rows: a found station each, in three columns (name, codec and
// bitrate, country), its hint the station's tags, language and home page. Pages
// are added to the end; a station already listed (by its directory id, or its link
// when it has none) is not listed twice.
class FoundStationsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // More would be no help in finding one: the user narrows the search instead.
    static constexpr int k_max_rows = 2000;
    static constexpr int k_name_width = 232;
    static constexpr int k_format_width = 78;
    static constexpr int k_country_width = 26;

    explicit FoundStationsModel(QObject* parent = nullptr);

    void clear();
    // Returns how many of them were new.
    int append(const std::vector<FoundStation>& stations);
    bool full() const { return static_cast<int>(stations_.size()) >= k_max_rows; }

    // A row's station; an empty one for a row that is not there.
    const FoundStation& station(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<FoundStation> stations_;
    QSet<QString> keys_;
};
