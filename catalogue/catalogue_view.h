#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class StationCatalogue;
struct StationMatch;

// The rows of the station table for one level of the catalogue: the folders at the
// root, or the stations of the open folder headed by the way back. A row is a text
// whose cells are separated by "|". Nothing is kept between two calls.
namespace CatalogueView {

inline constexpr const char* k_folder_cell = "<Папка>";
inline constexpr const char* k_back_row = "<...>|Назад";
inline constexpr const char* k_back_cell = "<...>";

// The rows for folder_open over the published catalogue (array_spisok). A folder
// with no station any more sets folder_open to "" and gives the root. Nothing at all
// while no catalogue is published: the table keeps what it shows.
std::optional<QStringList> build_rows();

// The same over a given catalogue and folder; `folder` is updated like folder_open.
QStringList build_rows(const StationCatalogue& catalogue, QString& folder);

// The folder rows, sorted.
QStringList root_rows(const StationCatalogue& catalogue);

// The back row and the stations of the folder, sorted; `count` receives the number
// of the folder's records, those without a name (and so without a row) included.
QStringList folder_rows(const StationCatalogue& catalogue, const QString& folder, int* count = nullptr);

// The second cell of a station row: the label of every link block, taken with the
// block's opening bracket and cut at its first "&", joined by ",".
QString bitrates_cell(QStringView links);

// The record the selected row stands for: the text of select_station before its
// first "|", as a station of folder_open. Nothing without a "|" (no row selected)
// or without a published catalogue.
std::optional<StationMatch> selected_station();

// The rows as one text, each followed by CR LF.
QString rows_text(const QStringList& rows);

} // namespace CatalogueView
