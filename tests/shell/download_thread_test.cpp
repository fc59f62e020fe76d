// Downloads made from the UI thread (the last station's playlist, the update check,
// the counter), in an executable that does not link libcurl: the program opens it.
#include "platform/download_worker.h"

#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

bool curl_mapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libcurl.so");
}

void wait_for(const DownloadWorker& worker)
{
    for (int i = 0; i < 500 && !worker.finished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

TEST(DownloadWorker, OpensLibcurlOnItsOwnThreadNotOnTheOneThatAsks)
{
    if (curl_mapped())
        GTEST_SKIP() << "libcurl is open in this process already";
    DownloadWorker::Request request;
    request.url = "http://127.0.0.1:1/nothing.m3u"; // refused at once
    // Made on the UI thread at start-up, for the last station's playlist: loading
    // libcurl there held the windows back by 7 to 10 ms.
    DownloadWorker worker(request, nullptr, {});
    EXPECT_FALSE(curl_mapped());
    worker.start();
    wait_for(worker);
    EXPECT_TRUE(worker.finished());
    EXPECT_TRUE(curl_mapped());
}

TEST(DownloadWorker, AStopBeforeItsThreadMadeTheTransferEndsItAtOnce)
{
    DownloadWorker::Request request;
    request.url = "http://127.0.0.1:1/nothing.m3u";
    DownloadWorker worker(request, nullptr, {});
    worker.stop();
    worker.start();
    wait_for(worker);
    EXPECT_TRUE(worker.finished());
}
