#include "loopback.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

namespace {

const QString test_dir = QStringLiteral(ONDARI_ENGINE_TEST_DIR);

bool run(const QString& program, const QStringList& args, int timeout_ms = 60000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeout_ms))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out)
{
    static_cast<QByteArray*>(out)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

} // namespace

int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool wait_for_port(int port, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (ok)
            return true;
        QThread::msleep(50);
    }
    return false;
}

QByteArray loopback_get(const QString& url, const QByteArray& user_password)
{
    QByteArray body;
    CURL* e = curl_easy_init();
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(e, CURLOPT_URL, u.constData());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    if (!user_password.isEmpty())
        curl_easy_setopt(e, CURLOPT_USERPWD, user_password.constData());
    const CURLcode r = curl_easy_perform(e);
    curl_easy_cleanup(e);
    return r == CURLE_OK ? body : QByteArray();
}

ChildProcess::ChildProcess(const QString& program, const QStringList& args, const QString& log_file)
    : process_(std::make_unique<QProcess>())
{
    if (log_file.isEmpty()) {
        process_->setStandardOutputFile(QProcess::nullDevice());
        process_->setStandardErrorFile(QProcess::nullDevice());
    } else {
        process_->setStandardOutputFile(log_file);
        process_->setStandardErrorFile(log_file, QIODevice::Append);
    }
    process_->start(program, args);
    process_->waitForStarted(5000);
}

ChildProcess::~ChildProcess()
{
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

bool ChildProcess::running() const
{
    // With no event loop turning, the state learns of an exit only when it waits.
    process_->waitForFinished(0);
    return process_->state() == QProcess::Running;
}

SharedScratch::SharedScratch()
{
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                           | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
}

QString SharedScratch::path(const QString& name) const
{
    return dir_.filePath(name);
}

bool make_tone_mp3(const QString& path, int frequency, int seconds)
{
    return run(QStringLiteral("ffmpeg"),
               {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds), "-ac",
                "2", "-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3", path});
}

bool make_tone_file(const QString& path, int frequency, int seconds, const QStringList& output_args)
{
    QStringList args{"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds)};
    args += output_args;
    args.append(path);
    return run(QStringLiteral("ffmpeg"), args);
}

bool make_chained_ogg(const QString& path)
{
    const QString first = path + QStringLiteral(".1");
    const QString second = path + QStringLiteral(".2");
    const bool ok = run(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                   "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2",
                                                   "-c:a", "libvorbis", "-f", "ogg", first})
                    && run(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                      "sine=frequency=880:sample_rate=22050:duration=3", "-ac", "1",
                                                      "-c:a", "libvorbis", "-f", "ogg", second});
    if (!ok)
        return false;
    QFile a(first), b(second), out(path);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    // Concatenated Ogg files are one chained Ogg stream.
    out.write(a.readAll());
    out.write(b.readAll());
    return true;
}

bool make_hls(const QString& folder, int frequency)
{
    return run(QStringLiteral("ffmpeg"),
               {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=20").arg(frequency), "-ac", "2", "-c:a",
                "aac", "-b:a", "96k", "-f", "hls", "-hls_time", "2", "-hls_list_size", "0", "-hls_segment_filename",
                folder + QStringLiteral("/seg%03d.ts"), folder + QStringLiteral("/live.m3u8")});
}

IcecastServer::IcecastServer(const QStringList& mounts_with_utf8)
    : utf8_mounts_(mounts_with_utf8)
{
}

IcecastServer::~IcecastServer()
{
    sources_.clear();
    server_.reset();
}

bool IcecastServer::start()
{
    // Icecast 2.4 crashes when its statistics thread first runs after a connection
    // was already counted (a counter made with no value), which a loaded machine
    // makes likely: a server that dies while starting is started again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (launch() && wait_for_port(port_) && counting())
            return true;
    }
    return false;
}

bool IcecastServer::counting() const
{
    // The counters exist once that thread has run; every connection before it is
    // then behind it in its queue.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && server_->running()) {
        if (loopback_get(QStringLiteral("http://127.0.0.1:%1/admin/stats").arg(port_), "admin:admpass")
                .contains("<connections>"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool IcecastServer::launch()
{
    port_ = free_port();
    QString mounts;
    for (const QString& m : utf8_mounts_)
        mounts += QStringLiteral("<mount><mount-name>%1</mount-name><charset>UTF-8</charset></mount>").arg(m);
    const QString config = QStringLiteral(
        "<icecast><limits><clients>100</clients><sources>10</sources><burst-on-connect>1</burst-on-connect>"
        "<burst-size>65536</burst-size><source-timeout>10</source-timeout></limits>"
        "<authentication><source-password>srcpass</source-password><admin-user>admin</admin-user>"
        "<admin-password>admpass</admin-password></authentication><hostname>127.0.0.1</hostname>"
        "<listen-socket><port>%1</port><bind-address>127.0.0.1</bind-address></listen-socket>%2"
        "<fileserve>1</fileserve><paths><basedir>/usr/share/icecast2</basedir><logdir>%3</logdir>"
        "<webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>"
        "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>"
        "<security><chroot>0</chroot></security></icecast>")
                               .arg(port_)
                               .arg(mounts, scratch_.path(QString()));
    QFile file(scratch_.path(QStringLiteral("icecast.xml")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(config.toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    // icecast2 refuses to run as root.
    if (::geteuid() == 0)
        server_ = std::make_unique<ChildProcess>(
            QStringLiteral("setpriv"),
            QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "icecast2", "-c", file.fileName()});
    else
        server_ = std::make_unique<ChildProcess>(QStringLiteral("icecast2"), QStringList{"-c", file.fileName()});
    return true;
}

QString IcecastServer::url(const QString& mount) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(mount);
}

bool IcecastServer::add_source(const SourceSetup& source)
{
    QStringList args{"-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                     source.input.isEmpty() ? QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(source.frequency)
                                            : source.input};
    args += source.metadata;
    args += source.codec;
    args.append(QStringLiteral("icecast://source:srcpass@127.0.0.1:%1%2").arg(port_).arg(source.mount));
    const QString log = scratch_.path(QStringLiteral("source%1.log").arg(sources_.size()));
    sources_.push_back(std::make_unique<ChildProcess>(QStringLiteral("ffmpeg"), args, log));
    // Live once the mount answers a listener.
    // ffmpeg and icecast2 may take a while to start on a busy machine.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const QByteArray mounts =
            loopback_get(QStringLiteral("http://127.0.0.1:%1/admin/listmounts").arg(port_), "admin:admpass");
        if (mounts.contains(("mount=\"" + source.mount + "\"").toUtf8())) {
            QThread::msleep(1500); // let the burst buffer fill
            return true;
        }
        QThread::msleep(100);
    }
    QFile f(log);
    if (f.open(QIODevice::ReadOnly))
        qWarning("ffmpeg source: %s", f.readAll().constData());
    QFile e(scratch_.path(QStringLiteral("error.log")));
    if (e.open(QIODevice::ReadOnly))
        qWarning("icecast: %s", e.readAll().right(2000).constData());
    return false;
}

bool IcecastServer::set_title(const QString& mount, const QString& song)
{
    const QByteArray song_enc = QUrl::toPercentEncoding(song);
    const QByteArray answer = loopback_get(QStringLiteral("http://127.0.0.1:%1/admin/metadata?mount=%2&mode=updinfo&song=%3")
                                               .arg(port_)
                                               .arg(mount, QString::fromLatin1(song_enc)),
                                           "admin:admpass");
    return answer.contains("<return>1</return>");
}

int IcecastServer::requests_for(const QString& mount) const
{
    QFile log(scratch_.path(QStringLiteral("access.log")));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    const QByteArray needle = ("\"GET " + mount + " ").toUtf8();
    for (const QByteArray& line : log.readAll().split('\n'))
        if (line.contains(needle))
            ++n;
    return n;
}

int IcecastServer::kill_listeners(const QString& mount, const QString& agent)
{
    const QByteArray list = loopback_get(QStringLiteral("http://127.0.0.1:%1/admin/listclients?mount=%2").arg(port_).arg(mount),
                                         "admin:admpass");
    int cut = 0;
    static const QRegularExpression listener(QStringLiteral("<listener>(.*?)</listener>"));
    static const QRegularExpression id(QStringLiteral("<ID>(\\d+)</ID>"));
    for (auto it = listener.globalMatch(QString::fromUtf8(list)); it.hasNext();) {
        const QString entry = it.next().captured(1);
        if (!entry.contains(agent))
            continue;
        const QString number = id.match(entry).captured(1);
        if (!number.isEmpty()
            && loopback_get(QStringLiteral("http://127.0.0.1:%1/admin/killclient?mount=%2&id=%3").arg(port_).arg(mount, number),
                            "admin:admpass")
                   .contains("<return>1</return>"))
            ++cut;
    }
    return cut;
}

ScriptedServer::ScriptedServer(const QString& data_dir, bool tls, const QString& script)
    : data_dir_(data_dir)
    , tls_(tls)
    , script_(script)
{
}

bool ScriptedServer::start()
{
    port_ = free_port();
    QStringList args{test_dir + u'/' + script_, QString::number(port_), data_dir_,
                     scratch_.path(QStringLiteral("requests.log"))};
    if (tls_) {
        // A certificate nobody vouches for, made for this run.
        const QString cert = scratch_.path(QStringLiteral("cert.pem"));
        const QString key = scratch_.path(QStringLiteral("key.pem"));
        if (!run(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                                             cert, "-days", "1", "-subj", "/CN=127.0.0.1"}))
            return false;
        args << cert << key;
    }
    server_ = std::make_unique<ChildProcess>(QStringLiteral("python3"), args, scratch_.path(QStringLiteral("server.out")));
    return wait_for_port(port_);
}

QString ScriptedServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(tls_ ? "https" : "http").arg(port_).arg(path);
}

int ScriptedServer::requests_for(const QString& path) const
{
    QFile log(scratch_.path(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (QJsonDocument::fromJson(line).object().value(QStringLiteral("path")).toString() == path)
            ++n;
    return n;
}

QString ScriptedServer::header_of_first(const QString& path, const QString& header) const
{
    QFile log(scratch_.path(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QStringLiteral("path")).toString() != path)
            continue;
        const QJsonObject headers = o.value(QStringLiteral("headers")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            if (it.key().compare(header, Qt::CaseInsensitive) == 0)
                return it.value().toString();
    }
    return {};
}

Capture::Capture(QString path)
    : path_(std::move(path))
{
}

double Capture::seconds(int rate) const
{
    return static_cast<double>(QFileInfo(path_).size()) / (2.0 * sizeof(float) * rate);
}

std::vector<float> Capture::mono_tail(int rate, double window) const
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const qint64 frame_bytes = 2 * sizeof(float);
    const qint64 frames = f.size() / frame_bytes;
    const qint64 want = std::min<qint64>(frames, static_cast<qint64>(window * rate));
    f.seek((frames - want) * frame_bytes);
    const QByteArray bytes = f.read(want * frame_bytes);
    std::vector<float> mono;
    mono.reserve(static_cast<std::size_t>(want));
    const auto* s = reinterpret_cast<const float*>(bytes.constData());
    // What was played, without the silence of a gap (the network is not judged here).
    const qint64 piece = rate / 100;
    for (qint64 at = 0; at + piece <= want; at += piece) {
        double energy = 0;
        for (qint64 i = at; i < at + piece; ++i)
            energy += static_cast<double>(s[i * 2]) * s[i * 2] + static_cast<double>(s[i * 2 + 1]) * s[i * 2 + 1];
        if (energy / static_cast<double>(piece) < 1e-8)
            continue;
        for (qint64 i = at; i < at + piece; ++i)
            mono.push_back(0.5f * (s[i * 2] + s[i * 2 + 1]));
    }
    return mono;
}

namespace {

// Goertzel: the amplitude of one frequency.
double goertzel(const float* x, std::size_t count, std::size_t stride, int rate, double frequency)
{
    if (count == 0)
        return 0;
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double s0 = x[i * stride] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(count);
}

} // namespace

double Capture::tone_level(int rate, double frequency, double window) const
{
    const std::vector<float> x = mono_tail(rate, window);
    return goertzel(x.data(), x.size(), 1, rate, frequency);
}

double Capture::tone_level_between(int rate, double frequency, double from, double to) const
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly) || to <= from)
        return 0;
    const qint64 frame_bytes = 2 * sizeof(float);
    f.seek(static_cast<qint64>(from * rate) * frame_bytes);
    const QByteArray bytes = f.read(static_cast<qint64>((to - from) * rate) * frame_bytes);
    // The left channel: both carry the same tone.
    return goertzel(reinterpret_cast<const float*>(bytes.constData()), static_cast<std::size_t>(bytes.size() / frame_bytes),
                    2, rate, frequency);
}

qint64 Capture::first_sound_frame() const
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    const auto* s = reinterpret_cast<const float*>(bytes.constData());
    const qint64 samples = bytes.size() / static_cast<qint64>(sizeof(float));
    for (qint64 i = 0; i < samples; ++i)
        if (s[i] != 0.0f)
            return i / 2;
    return -1;
}

double Capture::rms(int rate, double window) const
{
    const std::vector<float> x = mono_tail(rate, window);
    if (x.empty())
        return 0;
    double sum = 0;
    for (const float v : x)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}
