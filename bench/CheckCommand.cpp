// quorvane-bench check --rows N [--hang P] [--hosts H] [--hostile P]
//
// Lists N rows pointing at a local HTTP server that listens on H loopback addresses (so that the
// per-host limits leave the run its speed) in the real window (offscreen), and:
//  - runs a check run to completion over rows that serve small HTML pages, which are read and
//    judged;
//  - runs again with P percent of the requests hanging and cancels it while they hang;
//  - runs again with P percent hostile rows, in turn endless bodies, headers dripped a byte at a
//    time and endless HTML that never says anything, to completion;
//  - fetches a 1 GB body once and counts the bytes that came in;
//  - probes one row of endless HTML and one of a small page three times, as a worker does, and
//    counts the bytes that came in.
// Prints one JSON line.

#include "BenchWindow.h"
#include "Commands.h"

#include "../tests/checker/TestHttpServer.h"
#include "../tests/support/SessionFromHtml.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "checker/CheckRun.h"
#include "checker/RowClient.h"
#include "views/LinkGridModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits in the event loop until done() holds or the time is up.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Rows of one kind spread evenly over the grid: true for row r when it is one of `percent`.
bool spread(int r, int rows, double percent)
{
    const int count = int(rows * percent / 100.0 + 0.5);
    return count > 0 && (qint64(r - 1) * count) / rows != (qint64(r) * count) / rows;
}

// Rows go round the server's addresses. Hanging rows and hostile rows are spread evenly; hostile
// rows take turns between an endless body, a drip of headers and endless HTML.
void fillRows(TfrmMain& window, const TestHttpServer& server, int rows, double hangPercent,
              double hostilePercent)
{
    QStringList urls;
    int hostile = 0;
    for (int r = 1; r <= rows; ++r) {
        QByteArray path = QByteArray("/html/page-") + QByteArray::number(r);
        if (spread(r, rows, hangPercent))
            path = "/hang";
        else if (spread(r, rows, hostilePercent))
            path = QList<QByteArray>{"/endless", "/drip", "/endless-html"}.at(hostile++ % 3);
        urls << QString::fromLatin1(server.url(path, r % server.addressCount()));
    }
    loadSessionWithUrls(window.session(), urls);
    window.linkGrid().listSession();
}

struct Timed
{
    double seconds = 0;
    double cpu = 0;        // of the checker alone
    double processCpu = 0; // the in-process server's connections included
    double stallMs = 0;
    bool finished = false;
};

struct RowBytes
{
    qint64 received = 0; // over the connections the attempts closed, as the system's TCP stack counted
    qint64 body = 0;     // of the body, read by the client
    qint64 sent = 0;     // by the server, into connections that may have taken in less
};

// One row's three attempts, as a worker makes them.
RowBytes probeRow(const TestHttpServer& server, const QByteArray& path)
{
    RowBytes bytes;
    const qint64 sentBefore = server.bytesSent();
    {
        RowClient client;
        for (int attempt = 0; attempt < 3; ++attempt) {
            client.get(QString::fromLatin1(server.url(path)), {});
            bytes.received += client.bytesReceived();
            bytes.body += client.bodyBytesRead();
        }
    }
    waitFor([&] { return server.openConnections() == 0; }, 10000);
    bytes.sent = server.bytesSent() - sentBefore;
    return bytes;
}

Timed runToEnd(TfrmMain& window, const TestHttpServer& server)
{
    CheckRun& run = window.checkRun();
    StallMeter stall;
    Timed timed;
    // The server runs in this process; its connections' time is not the checker's.
    const double processBefore = cpuSeconds();
    const double cpuBefore = processBefore - server.cpuSeconds();
    QElapsedTimer t;
    stall.start();
    t.start();
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    timed.finished = waitFor([&] { return !run.isRunning(); }, 900000);
    timed.seconds = t.nsecsElapsed() / 1e9;
    stall.stop();
    waitFor([&] { return server.openConnections() == 0; }, 10000);
    timed.cpu = cpuSeconds() - server.cpuSeconds() - cpuBefore;
    timed.processCpu = cpuSeconds() - processBefore;
    timed.stallMs = stall.maxStallMs();
    waitFor([&] { return run.liveThreadCount() == 0; }, 60000);
    return timed;
}

} // namespace

int runCheck(const QStringList& args)
{
    int rows = 1000;
    double hang = 10;
    int hosts = 64;
    double hostile = 10;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--rows"))
            rows = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--hang"))
            hang = args.at(i + 1).toDouble();
        else if (args.at(i) == QLatin1String("--hosts"))
            hosts = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--hostile"))
            hostile = args.at(i + 1).toDouble();
    }
    if (rows <= 0 || hang < 0 || hang > 100 || hosts < 1 || hosts > 250 || hostile < 0 || hostile > 100) {
        std::fprintf(stderr, "usage: quorvane-bench check --rows N [--hang P] [--hosts H] [--hostile P]\n");
        return 2;
    }

    QList<QByteArray> addresses;
    for (int i = 1; i <= hosts; ++i)
        addresses << "127.0.0." + QByteArray::number(i);
    TestHttpServer server;
    if (!server.start(addresses)) {
        std::fprintf(stderr, "cannot start the local HTTP server\n");
        return 1;
    }
    BenchWindow bench(false);
    TfrmMain& window = bench.window();
    CheckRun& run = window.checkRun();
    const double floor = rows * 1.5 / CheckRun::WorkerCount;

    // A full run over rows that all answer.
    fillRows(window, server, rows, 0, 0);
    const Timed full = runToEnd(window, server);
    if (!full.finished) {
        std::fprintf(stderr, "the check run did not finish\n");
        return 1;
    }
    const int valid = run.validCount();

    // A run with hanging requests, cancelled while they hang.
    fillRows(window, server, rows, hang, 0);
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    waitFor([] { return false; }, 1500); // every worker is past its first pause and inside a request
    QElapsedTimer t;
    t.start();
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    if (!waitFor([&] { return run.liveThreadCount() == 0; }, 60000)) {
        std::fprintf(stderr, "the cancelled run's workers did not end\n");
        return 1;
    }
    const double cancelMs = t.nsecsElapsed() / 1e6;

    // A run with hostile rows, to its end.
    Timed hostileRun;
    int hostileValid = 0;
    if (hostile > 0) {
        fillRows(window, server, rows, 0, hostile);
        hostileRun = runToEnd(window, server);
        if (!hostileRun.finished) {
            std::fprintf(stderr, "the run with hostile rows did not finish\n");
            return 1;
        }
        hostileValid = run.validCount();
    }

    // One attempt at a 1 GB body.
    const qint64 sentBefore = server.bytesSent();
    RowClient client;
    QElapsedTimer hugeTimer;
    hugeTimer.start();
    const bool hugeOk = client.get(QString::fromLatin1(server.url("/huge")), {});
    const double hugeMs = hugeTimer.nsecsElapsed() / 1e6;
    const qint64 hugeReceived = client.bytesReceived();
    waitFor([&] { return server.openConnections() == 0; }, 10000);
    const qint64 hugeSent = server.bytesSent() - sentBefore;
    const RowBytes endlessHtml = probeRow(server, "/endless-html");
    const RowBytes page = probeRow(server, "/html/page-1");
    server.stop();

    std::printf(
        "{\"op\":\"check\",\"rows\":%d,\"hosts\":%d,\"valid\":%d,\"seconds\":%.3f,\"floor_seconds\":%.3f,"
        "\"cancel_ms\":%.1f,\"max_stall_ms\":%.1f,\"cpu_seconds\":%.3f,"
        "\"hostile_percent\":%.1f,\"hostile_seconds\":%.3f,\"hostile_bound_seconds\":%.3f,"
        "\"hostile_valid\":%d,\"hostile_max_stall_ms\":%.1f,"
        "\"huge_ok\":%s,\"huge_ms\":%.1f,\"huge_bytes_received\":%lld,\"huge_bytes_sent_by_server\":%lld,"
        "\"cpu_percent_of_wall\":%.1f,\"process_cpu_seconds\":%.3f,\"endless_html_row_bytes_received\":%lld,"
        "\"endless_html_row_body_bytes\":%lld,\"page_row_bytes_sent_and_read\":%lld,\"row_bytes_bound\":%d,"
        "\"peak_rss_mb\":%.1f}\n",
        rows, hosts, valid, full.seconds, floor, cancelMs, full.stallMs, full.cpu, hostile,
        hostileRun.seconds, floor + 3 * RowClient::AttemptLimitMs / 1000.0, hostileValid, hostileRun.stallMs,
        hugeOk ? "true" : "false", hugeMs, static_cast<long long>(hugeReceived),
        static_cast<long long>(hugeSent), 100.0 * full.cpu / full.seconds, full.processCpu,
        static_cast<long long>(endlessHtml.received), static_cast<long long>(endlessHtml.body),
        static_cast<long long>(page.sent), 3 * PageJudge::MaxBodyBytes, BenchWindow::peakRssMb());
    return 0;
}
