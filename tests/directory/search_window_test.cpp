// The search window as a user meets it, from the station list's button to a
// station that plays and stays in the catalogue, against the loopback directory.
#include "catalogue/catalogue_ui_support.h"
#include "catalogue/station_catalogue.h"
#include "directory/directory_client.h"
#include "core/http_transport.h"
#include "platform/curl_http_transport.h"
#include "directory/found_stations_model.h"
#include "directory/station_search_window.h"
#include "directory_server.h"
#include "ui/image_button.h"
#include "ui/skin.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Sets the directory's address for one test and puts back what was there (the
// tests' main empties it, so nothing reaches the real directory).
class DirectoryAddress {
public:
    explicit DirectoryAddress(const QString& value) : previous_(qgetenv("ONDARI_DIRECTORY_URL"))
    {
        qputenv("ONDARI_DIRECTORY_URL", value.toUtf8());
    }
    ~DirectoryAddress() { qputenv("ONDARI_DIRECTORY_URL", previous_); }
    DirectoryAddress(const DirectoryAddress&) = delete;
    DirectoryAddress& operator=(const DirectoryAddress&) = delete;

private:
    QByteArray previous_;
};

// Notes the playlists the link resolver asks for.
class NotedPlaylists : public PlaylistFetcher {
public:
    void fetch(const QString& url, Done) override { urls.push_back(url); }
    void cancel_all() override {}
    std::vector<QString> urls;
};

class CountingTransport : public HttpTransport {
public:
    explicit CountingTransport(int* count) : count_(count) {}
    std::uint64_t get(const Request&, Done) override { return ++*count_; }
    void cancel(std::uint64_t) override {}

private:
    int* count_;
};

// The real player controller over an engine that notes what it was asked to open.
struct Player {
    std::shared_ptr<NotingEngine> engine = std::make_shared<NotingEngine>();
    NotedPlaylists* playlists = new NotedPlaylists;
    PlayerController controller{engine, std::unique_ptr<PlaylistFetcher>(playlists)};
    std::vector<QString> opened; // link_rec at each connection

    Player()
    {
        engine->on_free = [this] { opened.push_back(shared().link_url); };
    }
};

// Types text the way a keyboard would, letter by letter (QTest's own typing knows
// only Latin-1).
void type_text(QWidget* widget, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString letter = text.mid(i, n);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, letter);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, letter);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
        i += n - 1;
    }
}

QStringList rows_of(const FoundStationsModel& model)
{
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i)
        rows << model.station(i).name;
    return rows;
}

bool shows(const StationSearchWindow& window, const QString& text)
{
    return window.status_label()->text() == text;
}

void start_again_in(const TempDataFolder& data)
{
    reset_shared();
    shared().begin_link = data.path();
    shared().setting_link = data.file(QStringLiteral("setting.ini"));
    shared().pls_link = data.file(QStringLiteral("default.pls"));
}

const char* const k_rock_x = "<1>Rock<2>Radio X<3>Pakvel StuDio<4><128Кбит&http://a.example/x><5>t<6>";

} // namespace

TEST(SearchWindow, OffWithoutAnAddress)
{
    TempDataFolder data;
    FakePrompter prompter;
    DirectoryAddress off{QString()};
    int requests = 0;
    StationListWindow window;
    window.set_station_directory(std::make_unique<CountingTransport>(&requests));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(window.search_button()->isEnabled());
    EXPECT_EQ(window.search_button()->current_picture().toImage(), skin::bitmap(132).toImage());
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QTest::mouseClick(window.search_button(), Qt::LeftButton);
    window.open_search();
    EXPECT_FALSE(window.search_window()->isVisible());
    window.search_window()->search_now();
    QTest::qWait(50);
    EXPECT_EQ(requests, 0);

    // An address makes the same window search.
    DirectoryAddress on(QStringLiteral("http://127.0.0.1:9/"));
    window.set_station_directory(std::make_unique<CountingTransport>(&requests));
    EXPECT_TRUE(window.search_button()->isEnabled());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window.search_window()->isVisible());
    EXPECT_GT(requests, 0);
}

// Open, type, see, play, add, start again: the station is still there.
TEST(SearchWindow, FindPlayAddAndKeep)
{
    DirectoryServer server;
    ASSERT_TRUE(server.running());
    TempDataFolder data;
    FakePrompter prompter;
    data.write(QStringLiteral("default.pls"), catalogue_bytes({k_rock_x}));
    DirectoryAddress address(server.base("all"));
    {
        Player player;
        StationListWindow window(&player.controller);
        window.set_station_directory(create_http_transport());
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(window.search_button()->isEnabled());
        EXPECT_FALSE(window.search_button()->toolTip().isEmpty());

        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        StationSearchWindow& search = *window.search_window();
        ASSERT_TRUE(search.isVisible());
        EXPECT_EQ(search.windowTitle(), u("Ondari 3 - Поиск станций"));
        EXPECT_EQ(search.folder_field()->currentText(), u("Найденные"));
        // The most listened stations come first, and the countries.
        ASSERT_TRUE(wait_until([&] { return search.results()->rowCount() > 0; }));
        EXPECT_EQ(search.results()->station(0).name, u("Радио Ромашка"));
        EXPECT_TRUE(search.status_label()->text().startsWith(u("Найдено станций: ")));
        ASSERT_TRUE(wait_until([&] { return search.country_field()->count() > 1; }));
        EXPECT_EQ(search.country_field()->itemText(0), u("Все страны"));

        // Typing waits for the pause: one search for the whole word.
        const std::size_t searches_before = server.requests_for(u("/json/stations/search")).size();
        const QString shown = search.status_label()->text();
        type_text(search.name_field(), u("東京"));
        EXPECT_TRUE(search.typing_timer().isActive());
        EXPECT_EQ(search.status_label()->text(), shown);
        ASSERT_TRUE(wait_until([&] { return rows_of(*search.results()) == QStringList{u("東京 FM テスト")}; }));
        const auto searches = server.requests_for(u("/json/stations/search"));
        ASSERT_EQ(searches.size(), searches_before + 1);
        EXPECT_TRUE(searches.back().path.contains(u("name=%E6%9D%B1%E4%BA%AC&")));
        // Its hint tells the genres and the language.
        const QString hint = search.results()->data(search.results()->index(0, 0), Qt::ToolTipRole).toString();
        EXPECT_TRUE(hint.contains(u("Жанры: j-pop, anime")) && hint.contains(u("Язык: japanese")));
        EXPECT_EQ(search.results()->data(search.results()->index(0, 1)).toString(), u("AAC 64Кбит"));

        // Its link is a playlist: it goes to the resolver, as a catalogue link does.
        search.table()->select_row(0);
        QTest::keyClick(search.table(), Qt::Key_Return);
        ASSERT_EQ(player.playlists->urls.size(), 1u);
        EXPECT_EQ(player.playlists->urls[0], QStringLiteral("http://127.0.0.1:%1/stream/tone.m3u").arg(server.port()));
        EXPECT_EQ(shared().link_station, u("東京 FM テスト"));
        EXPECT_EQ(shared().status, u("Подключаюсь к 東京 FM テスト"));

        // Enter searches at once and hands the keyboard to the first station.
        search.name_field()->setFocus();
        search.name_field()->clear();
        type_text(search.name_field(), u("ελλην"));
        QTest::keyClick(search.name_field(), Qt::Key_Return);
        EXPECT_FALSE(search.typing_timer().isActive());
        ASSERT_TRUE(wait_until([&] { return rows_of(*search.results()) == QStringList{u("Ελληνικό Ραδιόφωνο")}; }));
        EXPECT_EQ(search.table()->selected_row(), 0);
        EXPECT_EQ(search.focusWidget(), search.table());
        // Enter on it plays it: a stream link connects straight away.
        QTest::keyClick(search.table(), Qt::Key_Return);
        ASSERT_FALSE(player.opened.empty());
        EXPECT_EQ(player.opened.back(), QStringLiteral("http://127.0.0.1:%1/stream/tone.mp3?gr").arg(server.port()));
        // The directory is told of each station played.
        auto clicked = [&](const char* uuid) {
            for (const auto& r : server.requests_for(u("/json/url/")))
                if (r.path == u("/json/url/") + u(uuid))
                    return true;
            return false;
        };
        EXPECT_TRUE(wait_until([&] { return clicked("a1b2c3d4-0000-4000-8000-000000000007"); }));
        EXPECT_TRUE(clicked("a1b2c3d4-0000-4000-8000-000000000002"));

        // A double click plays too, the tricky name as it is.
        search.name_field()->clear();
        type_text(search.name_field(), u("rock"));
        QTest::keyClick(search.name_field(), Qt::Key_Return);
        ASSERT_TRUE(wait_until([&] { return rows_of(*search.results()) == QStringList{u("Rock | Classics <2> &#26481;")}; }));
        const QPoint centre = search.table()->visualRect(search.results()->index(0, 0)).center();
        QTest::mouseDClick(search.table()->viewport(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(shared().link_station, u("Rock | Classics <2> &#26481;"));

        // Added once, to the folder of the folder field; twice is told, not doubled.
        QTest::mouseClick(search.add_button(), Qt::LeftButton);
        EXPECT_EQ(search.status_label()->text(), u("Станция \"Rock ¦ Classics ‹2› &#26481;\" добавлена в папку \"Найденные\"."));
        const int records = window.catalogue().size();
        EXPECT_EQ(records, 2);
        QTest::mouseClick(search.add_button(), Qt::LeftButton);
        EXPECT_TRUE(search.status_label()->text().startsWith(u("Эта станция уже есть в списке")));
        EXPECT_EQ(window.catalogue().size(), records);

        search.name_field()->clear();
        type_text(search.name_field(), u("東京"));
        QTest::keyClick(search.name_field(), Qt::Key_Return);
        ASSERT_TRUE(wait_until([&] { return rows_of(*search.results()) == QStringList{u("東京 FM テスト")}; }));
        search.folder_field()->setCurrentText(u("Мир 🌍"));
        QTest::mouseClick(search.add_button(), Qt::LeftButton);
        EXPECT_EQ(window.catalogue().size(), records + 1);
        // The list shows the new folders at once.
        EXPECT_TRUE(table_rows(window).contains(u("Найденные|<Папка>")));
        EXPECT_TRUE(table_rows(window).contains(u("Мир 🌍|<Папка>")));
        EXPECT_GE(search.folder_field()->findText(u("Мир 🌍")), 0);
    }
    // The file holds the names as the original platform reads them.
    const QByteArray file = data.read(QStringLiteral("default.pls"));
    EXPECT_TRUE(file.contains(cp1251("<1>Мир &#127757;<2>")));
    EXPECT_TRUE(file.contains("<2>&#26481;&#20140; FM &#12486;&#12473;&#12488;<3>"));

    // The next start finds them in their folders.
    start_again_in(data);
    Player player;
    StationListWindow again(&player.controller);
    const StationCatalogue& catalogue = again.catalogue();
    ASSERT_EQ(catalogue.size(), 3);
    const auto tokyo = catalogue.find_station(u("Мир 🌍"), u("東京 FM テスト"));
    ASSERT_TRUE(tokyo.has_value());
    EXPECT_EQ(tokyo->links, QStringLiteral("<64Кбит&http://127.0.0.1:%1/stream/tone.m3u>").arg(server.port()));
    EXPECT_TRUE(catalogue.find_station(u("Найденные"), u("Rock ¦ Classics ‹2› &#26481;")).has_value());
}

// Busy, empty and failed: told in the window, which goes on answering meanwhile.
TEST(SearchWindow, TellsWhatIsGoingOn)
{
    DirectoryServer server;
    ASSERT_TRUE(server.running());
    TempDataFolder data;
    FakePrompter prompter;
    DirectoryAddress address(server.base("de1"));
    StationListWindow window;
    window.set_station_directory(create_http_transport());
    StationSearchWindow& search = *window.search_window();
    window.open_search();
    ASSERT_TRUE(wait_until([&] { return search.results()->rowCount() > 0; }));
    // A full first page, one of its stations not playable: there is more all the same.
    EXPECT_EQ(search.results()->rowCount(), directory_api::k_page_size - 1);
    EXPECT_TRUE(search.more_button()->isEnabled());

    auto ask = [&](const char* name) {
        search.name_field()->setText(u(name));
        search.search_now();
    };
    // A search that fails leaves no stations of the one before to pass for its answer.
    ask("__error");
    ASSERT_TRUE(wait_until([&] { return shows(search, u("Каталог станций недоступен: сервер ответил ошибкой 500")); }));
    EXPECT_EQ(search.results()->rowCount(), 0);
    EXPECT_FALSE(search.more_button()->isEnabled());

    ask("__empty");
    EXPECT_TRUE(shows(search, u("Поиск станций...")));
    ASSERT_TRUE(wait_until([&] { return shows(search, u("Ничего не найдено")); }));
    EXPECT_EQ(search.results()->rowCount(), 0);

    ask("__huge");
    ASSERT_TRUE(wait_until([&] { return shows(search, u("Каталог станций недоступен: слишком большой ответ")); }));

    // A slow answer: the window keeps answering, and a newer search wins.
    ask("__slow");
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    QTest::qWait(500);
    EXPECT_GT(ticks, 10);
    EXPECT_TRUE(shows(search, u("Поиск станций...")));
    ask("Deutschlandfunk");
    ASSERT_TRUE(wait_until([&] { return rows_of(*search.results()) == QStringList{u("Deutschlandfunk Test")}; }));
    QTest::qWait(1500); // the slow one's answer is dropped
    EXPECT_EQ(rows_of(*search.results()), QStringList{u("Deutschlandfunk Test")});

    // A megabyte of name is cut to fit a row.
    ask("__longname");
    ASSERT_TRUE(wait_until([&] { return search.results()->station(0).name.startsWith(u("LLLL")); }));
    EXPECT_EQ(search.results()->rowCount(), 1);
    EXPECT_EQ(search.results()->station(0).name.size(), directory_api::k_max_name);

    // Names of another type, or none: every row still says which station it is,
    // and the one played is called so.
    ask("__wrongtypes");
    ASSERT_TRUE(wait_until([&] { return search.results()->rowCount() == 3; }));
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(search.results()->data(search.results()->index(row, 0)).toString().trimmed().isEmpty()) << row;
    search.table()->select_row(0);
    QTest::keyClick(search.table(), Qt::Key_Return);
    EXPECT_EQ(shared().link_station, u("Без названия"));

    // Pages: "Ещё" adds the next one below until the last.
    search.name_field()->clear();
    search.tag_field()->setText(u("jazz"));
    search.search_now();
    ASSERT_TRUE(wait_until([&] { return search.results()->rowCount() == 100; }));
    EXPECT_TRUE(search.more_button()->isEnabled());
    QTest::mouseClick(search.more_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return search.results()->rowCount() == 200; }));
    QTest::mouseClick(search.more_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return search.results()->rowCount() == 250; }));
    EXPECT_FALSE(search.more_button()->isEnabled());
    EXPECT_TRUE(shows(search, u("Найдено станций: 250")));

    // A country narrows it.
    ASSERT_TRUE(wait_until([&] { return search.country_field()->findData(u("GR")) > 0; }));
    search.tag_field()->clear();
    search.country_field()->setCurrentIndex(search.country_field()->findData(u("GR")));
    search.search_now();
    ASSERT_TRUE(wait_until([&] { return rows_of(*search.results()) == QStringList{u("Ελληνικό Ραδιόφωνο")}; }));

    // Adding without a station chosen says so.
    search.table()->select_row(-1);
    QTest::mouseClick(search.add_button(), Qt::LeftButton);
    EXPECT_TRUE(shows(search, u("Выберите станцию в таблице")));

    // Escape and the close button only hide it.
    QTest::keyClick(&search, Qt::Key_Escape);
    EXPECT_FALSE(search.isVisible());
}

TEST(SearchWindow, ADirectoryThatIsDownIsTold)
{
    DirectoryServer server;
    ASSERT_TRUE(server.running());
    TempDataFolder data;
    DirectoryAddress address(server.base("dead"));
    StationListWindow window;
    window.set_station_directory(create_http_transport());
    window.open_search();
    StationSearchWindow& search = *window.search_window();
    ASSERT_TRUE(wait_until([&] { return shows(search, u("Каталог станций недоступен: нет связи с сервером")); }));
    EXPECT_EQ(search.country_field()->count(), 1);
}

// The lists of the country and folder fields open in the fields' own colour, as
// the rest of the window is drawn: no plain white menu in the middle of the skin.
TEST(SearchWindow, ListsOpenInTheFieldsLook)
{
    TempDataFolder data;
    DirectoryAddress off{QString()};
    StationListWindow window;
    StationSearchWindow& search = *window.search_window();
    search.show();
    search.country_field()->addItem(u("Germany"), u("DE"));
    search.country_field()->addItem(u("Japan"), u("JP"));
    search.fill_folders();
    for (QComboBox* field : {search.country_field(), search.folder_field()}) {
        SCOPED_TRACE(field == search.country_field() ? "countries" : "folders");
        field->showPopup();
        QWidget* list = field->view()->window();
        ASSERT_TRUE(list->isVisible());
        const QImage picture = list->grab().toImage();
        // The last item is not the chosen one: its background is the list's.
        const QRect last = field->view()->visualRect(field->model()->index(field->count() - 1, 0));
        const QPoint inside = field->view()->viewport()->mapTo(list, QPoint(last.right() - 3, last.center().y()));
        // The fields' colour.
        EXPECT_EQ(picture.pixelColor(inside * picture.devicePixelRatio()).name().toStdString(), "#fcdc87");
        field->hidePopup();
    }
}
