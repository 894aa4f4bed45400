// quorvane-bench check --rows N [--hang P]
//
// Lists N rows pointing at a local HTTP server in the real window (offscreen), runs a check run
// to completion, then runs again with P percent of the requests hanging and cancels it while
// they hang. Prints one JSON line.

#include "BenchWindow.h"
#include "Commands.h"

#include "../tests/checker/TestHttpServer.h"
#include "app/QuorvaneApplication.h"
#include "checker/CheckRun.h"
#include "platform/LinkGridModel.h"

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

void fillRows(LinkGridModel& grid, const TestHttpServer& server, int rows, double hangPercent)
{
    grid.setGridRowCount(rows + 1);
    const int hanging = int(rows * hangPercent / 100.0 + 0.5);
    for (int r = 1; r <= rows; ++r) {
        grid.setCheckBox(r, false);
        // Hanging rows spread evenly over the grid.
        const bool hang = hanging > 0 && (qint64(r - 1) * hanging) / rows != (qint64(r) * hanging) / rows;
        const QByteArray path = hang ? QByteArray("/hang") : QByteArray("/page/") + QByteArray::number(r);
        grid.setCell(LinkGridModel::TitleColumn, r, QStringLiteral("row %1").arg(r));
        grid.setCell(LinkGridModel::UrlColumn, r, QString::fromLatin1(server.url(path)));
    }
}

} // namespace

int runCheck(const QStringList& args)
{
    int rows = 1000;
    double hang = 10;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--rows"))
            rows = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--hang"))
            hang = args.at(i + 1).toDouble();
    }
    if (rows <= 0 || hang < 0 || hang > 100) {
        std::fprintf(stderr, "usage: quorvane-bench check --rows N [--hang P]\n");
        return 2;
    }

    TestHttpServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the local HTTP server\n");
        return 1;
    }
    BenchWindow bench(false);
    TfrmMain& window = bench.window();
    CheckRun& run = window.checkRun();

    // A full run over rows that all answer.
    fillRows(window.linkGrid(), server, rows, 0);
    StallMeter stall;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer t;
    stall.start();
    t.start();
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    if (!waitFor([&] { return !run.isRunning(); }, 600000)) {
        std::fprintf(stderr, "the check run did not finish\n");
        return 1;
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    stall.stop();
    const double cpu = cpuSeconds() - cpuBefore;
    waitFor([&] { return run.liveThreadCount() == 0; }, 60000);
    const int valid = run.validCount();

    // A run with hanging requests, cancelled while they hang.
    fillRows(window.linkGrid(), server, rows, hang);
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    waitFor([] { return false; }, 1500); // every worker is past its first pause and inside a request
    t.start();
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    if (!waitFor([&] { return run.liveThreadCount() == 0; }, 60000)) {
        std::fprintf(stderr, "the cancelled run's workers did not end\n");
        return 1;
    }
    const double cancelMs = t.nsecsElapsed() / 1e6;
    server.stop();

    std::printf("{\"op\":\"check\",\"rows\":%d,\"valid\":%d,\"seconds\":%.3f,\"floor_seconds\":%.3f,\"cancel_"
                "ms\":%.1f,"
                "\"max_stall_ms\":%.1f,\"peak_rss_mb\":%.1f,\"cpu_seconds\":%.3f}\n",
                rows, valid, seconds, rows * 1.5 / CheckRun::WorkerCount, cancelMs, stall.maxStallMs(),
                BenchWindow::peakRssMb(), cpu);
    return 0;
}
