#pragma once

#include "directory/directory_api.h"
#include "core/http_transport.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

// The station directory as the search window sees it: searches, the country list
// (asked for once a run) and click reports, each over the directory's mirrors. A
// mirror that does not answer, answers with an error or with something that is no
// answer is passed over for the next one, and the next request starts at the one
// that worked. Lives on the UI thread; nothing here waits.
class DirectoryClient : public QObject {
    Q_OBJECT
public:
    // The reasons the user is told after "Каталог станций недоступен: ".
    static constexpr const char* k_no_connection = "нет связи с сервером";
    static constexpr const char* k_timed_out = "сервер не ответил вовремя";
    static constexpr const char* k_http_error = "сервер ответил ошибкой %1";
    static constexpr const char* k_too_large = "слишком большой ответ";
    static constexpr const char* k_not_understood = "непонятный ответ сервера";

    // An empty or unusable base leaves the client off: it never makes a request.
    DirectoryClient(std::unique_ptr<HttpTransport> transport, const QString& base, QObject* parent = nullptr);
    ~DirectoryClient() override;

    bool enabled() const { return !base_.isEmpty() && transport_; }
    static QByteArray user_agent();

    // Asks for a page; a search still running is dropped, its answer never told.
    void search(const DirectoryQuery& query);
    void cancel_search();
    bool searching() const { return search_ != nullptr; }

    // countries_ready at once when the list is here already, else once it came.
    void request_countries();
    const std::vector<DirectoryCountry>& countries() const { return countries_; }

    // Tells the directory a station was played (it ranks stations by it). Nothing
    // is waited for and no answer is read.
    void report_click(const QString& uuid);

    // The mirrors in the order they are tried (known once the first request went).
    const QStringList& mirrors() const { return mirrors_; }
    // Tests ask for the server list's order instead of a shuffled one.
    void keep_mirror_order(bool keep) { keep_order_ = keep; }

signals:
    // `page_full`: the answer held as many entries as asked for, so there may be more.
    void stations_found(const DirectoryQuery& query, const std::vector<FoundStation>& stations, bool page_full);
    void search_failed(const DirectoryQuery& query, const QString& reason);
    void countries_ready();
    void countries_failed(const QString& reason);

private:
    struct Job;

    void run(const std::shared_ptr<Job>& job);
    void resolve_mirrors();
    void take_mirrors(const QStringList& mirrors);
    void attempt(const std::shared_ptr<Job>& job);
    void on_answer(const std::shared_ptr<Job>& job, int mirror, const HttpTransport::Answer& answer);
    void drop(std::shared_ptr<Job>& job);

    std::unique_ptr<HttpTransport> transport_;
    QString base_;
    QStringList mirrors_;
    bool mirrors_known_ = false;
    std::uint64_t servers_request_ = 0;
    // The mirror the next request starts with: the last that worked.
    int current_ = 0;
    bool keep_order_ = false;
    // Requests waiting for the server list.
    std::vector<std::shared_ptr<Job>> waiting_;
    std::shared_ptr<Job> search_;
    std::shared_ptr<Job> countries_job_;
    std::vector<DirectoryCountry> countries_;
    bool countries_known_ = false;
};
