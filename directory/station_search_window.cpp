/*
 * Runs the directory search from the window's fields and shows its answers. Typing, Enter, a
 * country choice and the button for more all end in start(), which notes the query in asked_ and
 * hands it to the client. The answer returns through on_found or on_failed, which ignore a query
 * other than asked_. shown_ moves on only when a page arrives, and load_more counts the next page
 * from it. Playing and adding leave as signals, so the window itself never touches the player or
 * changes the catalogue.
 */
#include "directory/station_search_window.h"

#include "app/shared_values.h"
#include "catalogue/station_catalogue.h"
#include "catalogue/station_table.h"
#include "core/text_format.h"
#include "directory/directory_client.h"
#include "directory/found_stations_model.h"
#include "ui/fonts.h"
#include "ui/image_button.h"
#include "ui/skin.h"
#include "ui/skin_fields.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Takes three bitmaps with consecutive numbers: 134 stands for 134, 135 and 136.
ImageButton* picture_button(QWidget* parent, int first_bitmap, int x, int y, const char* hint)
{
    auto* button = new ImageButton(parent);
    button->set_bitmaps(first_bitmap, first_bitmap + 1, first_bitmap + 2);
    button->move(x, y);
    button->setToolTip(text(hint));
    return button;
}

} // namespace

StationSearchWindow::StationSearchWindow(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(text("Ondari 3 - Поиск станций"));
    setFont(skin_font(SkinFont::MsSansSerif, 8));
    set_face(skin::bitmap(133), skin::k_white_key);
    set_opacity(250);

    close_ = picture_button(this, 134, 353, 7, "Закрыть окно");

    skin_fields::caption(this, "Название станции", 14, 27, 160, 15);
    name_ = skin_fields::line_edit(this, 14, 42, 160, 20);
    name_->setMaxLength(directory_api::k_max_query_length);
    name_->setToolTip(text("Часть названия станции; Enter - искать сразу"));
    skin_fields::caption(this, "Жанр", 180, 27, 80, 15);
    tag_ = skin_fields::line_edit(this, 180, 42, 80, 20);
    tag_->setMaxLength(directory_api::k_max_query_length);
    tag_->setToolTip(text("Жанр или метка станции: rock, jazz, news"));
    skin_fields::caption(this, "Страна", 266, 27, 100, 15);
    country_ = skin_fields::combo_box(this, 266, 42, 100, 21);
    country_->setEditable(false);
    // A choice that cannot be typed would open as the style's menu, in the menus'
    // plain colours; as a list it opens in the field's colours, like the folder field.
    country_->setItemDelegate(new QStyledItemDelegate(country_));
    country_->setMaxVisibleItems(20);
    // This row carries an empty code, which query_from_fields passes on as no country filter.
    country_->addItem(text(k_all_countries), QString());
    country_->setToolTip(text("Страна станции"));

    model_ = new FoundStationsModel(this);
    table_ = new StationTable(this);
    table_->setModel(model_);
    table_->setColumnWidth(0, FoundStationsModel::k_name_width);
    table_->setColumnWidth(1, FoundStationsModel::k_format_width);
    table_->setColumnWidth(2, FoundStationsModel::k_country_width);
    table_->setGeometry(14, 70, 352, 196);

    status_ = skin_fields::caption(this, "", 14, 270, 352, 16);
    QPalette status_palette = status_->palette();
    status_palette.setColor(QPalette::WindowText, skin::k_outline);
    status_->setPalette(status_palette);

    more_ = picture_button(this, 137, 14, 292, "Показать следующие найденные станции");
    // Replaces the three bitmaps the helper set with four; this is the button that set_busy
    // disables.
    more_->set_bitmaps(137, 138, 139, 140);
    more_->setEnabled(false);
    skin_fields::caption(this, "Папка:", 102, 295, 36, 15);
    folder_ = skin_fields::combo_box(this, 140, 292, 90, 21);
    folder_->setToolTip(text("Папка списка станций, в которую добавить станцию"));
    add_ = picture_button(this, 141, 236, 292, "Добавить выбранную станцию в список станций");

    // Each key restarts the single shot, so a burst of typing gives one search, 300 ms after the
    // last key.
    typing_.setSingleShot(true);
    typing_.setInterval(k_typing_pause_ms);
    connect(&typing_, &QTimer::timeout, this, &StationSearchWindow::search_now);
    for (QLineEdit* field : {name_, tag_}) {
        connect(field, &QLineEdit::textEdited, this, [this] { typing_.start(); });
        connect(field, &QLineEdit::returnPressed, this, [this] {
            // A timer left running would repeat the search and, through search_now, drop the wish
            // to move the focus to the results.
            typing_.stop();
            start(query_from_fields(), true);
        });
    }
    // activated comes only from the user's own choice, so refilling the list in fill_countries
    // starts no search.
    connect(country_, &QComboBox::activated, this, [this] {
        typing_.stop();
        search_now();
    });
    connect(table_, &StationTable::row_activated, this, &StationSearchWindow::play_selected);
    connect(close_, &QAbstractButton::clicked, this, &QWidget::hide);
    connect(more_, &QAbstractButton::clicked, this, &StationSearchWindow::load_more);
    connect(add_, &QAbstractButton::clicked, this, &StationSearchWindow::add_selected);

    centre_on_screen();
}

StationSearchWindow::~StationSearchWindow() = default;

void StationSearchWindow::set_client(DirectoryClient* client)
{
    // Without this a replaced client that still lives would go on delivering answers here. client_
    // is a QPointer and turns null by itself when the client is destroyed.
    if (client_)
        disconnect(client_, nullptr, this, nullptr);
    client_ = client;
    if (!client)
        return;
    connect(client, &DirectoryClient::stations_found, this, &StationSearchWindow::on_found);
    connect(client, &DirectoryClient::search_failed, this, &StationSearchWindow::on_failed);
    connect(client, &DirectoryClient::countries_ready, this, &StationSearchWindow::fill_countries);
}

void StationSearchWindow::open_search()
{
    // Refilled at each opening, as the catalogue's folders may have changed since; done before the
    // client check, so the field is filled even with no directory.
    fill_folders();
    show();
    raise();
    activateWindow();
    name_->setFocus();
    name_->selectAll();
    if (!client_ || !client_->enabled())
        return;
    client_->request_countries();
    // The most listened stations, until the user asks for others.
    if (model_->rowCount() == 0 && !client_->searching())
        search_now();
}

void StationSearchWindow::tell(const QString& line)
{
    status_->setText(cut_for_display(line));
}

DirectoryQuery StationSearchWindow::query_from_fields() const
{
    DirectoryQuery query;
    query.name = name_->text().trimmed();
    query.tag = tag_->text().trimmed();
    query.countrycode = country_->currentData().toString();
    query.limit = directory_api::k_page_size;
    return query;
}

void StationSearchWindow::search_now()
{
    start(query_from_fields(), false);
}

void StationSearchWindow::load_more()
{
    if (!more_possible_ || (client_ && client_->searching()))
        return;
    // The page after the last one shown: a page that failed is asked for again.
    DirectoryQuery next = shown_;
    // With a limit of 50 and offset 0 shown, this asks for offset 50; if that fails, shown_ stays
    // at 0 and the next press asks for 50 again. Starting from shown_ rather than the fields keeps
    // text typed since then out of the later pages.
    next.offset += next.limit;
    start(next, false);
}

void StationSearchWindow::start(const DirectoryQuery& query, bool focus_results)
{
    if (!client_ || !client_->enabled())
        return;
    // Noted before search() is called, so an answer can be matched however soon it comes.
    asked_ = query;
    asked_any_ = true;
    focus_results_ = focus_results;
    set_busy(true);
    tell(text(k_searching_text));
    client_->search(query);
}

void StationSearchWindow::set_busy(bool busy)
{
    // The button needs both an idle window and a full last page, so more_possible_ must be set
    // before this is called.
    more_->setEnabled(!busy && more_possible_);
}

void StationSearchWindow::on_found(const DirectoryQuery& query, const std::vector<FoundStation>& stations,
                                   bool page_full)
{
    // Drops the answer to a search that a newer one has replaced. asked_any_ keeps a default query
    // from matching before anything was asked.
    if (!asked_any_ || query != asked_)
        return;
    // The old rows stay visible until the first page of the new search is here; later pages are
    // added below them.
    if (query.offset == 0)
        model_->clear();
    model_->append(stations);
    shown_ = query;
    // A full model ends the paging even when the directory has more, since append() would take no
    // further rows.
    more_possible_ = page_full && !model_->full();
    set_busy(false);
    // Counts the rows listed, not the entries received: two pages of 50 with 3 repeats give 97.
    const int rows = model_->rowCount();
    tell(rows == 0 ? text(k_nothing_found_text) : fill_pattern(text(k_found_text), {QString::number(rows)}));
    // Only a first page moves the view; a further one leaves the user's place in the table alone.
    if (query.offset == 0 && rows > 0) {
        table_->scrollToTop();
        if (focus_results_) {
            table_->select_row(0);
            table_->setFocus();
        }
    }
    focus_results_ = false;
}

void StationSearchWindow::on_failed(const DirectoryQuery& query, const QString& reason)
{
    if (!asked_any_ || query != asked_)
        return;
    focus_results_ = false;
    // The stations of an earlier search would pass for the answer to this one.
    if (query.offset == 0) {
        model_->clear();
        more_possible_ = false;
    }
    // After a failed later page more_possible_ is still true, so the button comes back and the
    // page can be asked for again.
    set_busy(false);
    tell(fill_pattern(text(k_unavailable_text), {reason}));
}

void StationSearchWindow::fill_countries()
{
    if (!client_)
        return;
    // Remembered by code, not by position, because the rebuilt list may order the countries
    // differently.
    const QString chosen = country_->currentData().toString();
    const QSignalBlocker quiet(country_);
    country_->clear();
    country_->addItem(text(k_all_countries), QString());
    for (const DirectoryCountry& c : client_->countries())
        country_->addItem(c.name, c.code);
    // findData gives -1 for a code no longer listed; max turns that into row 0, all countries.
    country_->setCurrentIndex(std::max(0, country_->findData(chosen)));
}

void StationSearchWindow::fill_folders()
{
    // Read before clear() empties the field, so the user's folder outlives the refill; the default
    // stands in while the field is empty.
    const QString chosen = folder_->currentText().isEmpty() ? text(k_default_folder) : folder_->currentText();
    folder_->clear();
    QStringList groups;
    if (const StationCatalogue* catalogue = shared().array_spisok)
        groups = catalogue->groups();
    // Offered even when the catalogue has no such folder or is not loaded, and added only when
    // missing, so it is not listed twice.
    if (!groups.contains(text(k_default_folder)))
        groups.prepend(text(k_default_folder));
    folder_->addItems(groups);
    folder_->setCurrentText(chosen);
}

void StationSearchWindow::play_selected()
{
    const int row = table_->selected_row();
    if (row < 0)
        return;
    // A copy, because a slot of play_requested could change the model, and a reference into it
    // would dangle before report_click.
    const FoundStation station = model_->station(row);
    emit play_requested(station);
    if (client_)
        client_->report_click(station.uuid);
}

void StationSearchWindow::add_selected()
{
    const int row = table_->selected_row();
    // Unlike playing, adding with no row selected is answered in the status line.
    if (row < 0) {
        tell(text(k_choose_station_text));
        return;
    }
    emit add_requested(model_->station(row), folder_->currentText().trimmed());
}

void StationSearchWindow::keyPressEvent(QKeyEvent* event)
{
    // Hides rather than closes, so the results are still there at the next opening.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        name_->setFocus();
        name_->selectAll();
        return;
    }
    SkinnedWindow::keyPressEvent(event);
}
