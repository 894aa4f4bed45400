#pragma once

#include "../support/SessionFromHtml.h"
#include "TestHttpServer.h"
#include "checker/CheckRun.h"
#include "checker/RowClient.h"
#include "session/Progress.h"
#include "views/LinkGridModel.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>

inline const QString Idle = QStringLiteral("检测有效性");
inline const QString Running = QStringLiteral("停止检测");
inline const QString Success = QStringLiteral("\u221A");
inline const QString Failure = QStringLiteral("\u00D7");
inline const QString NotChecked = QStringLiteral("\u2013");
inline const QString Restricted = QStringLiteral("!");
inline const QString Suspect = QStringLiteral("?");
inline constexpr uint Green = 65280;
inline constexpr uint Red = 255;
inline constexpr uint Orange = 255 + 256 * 165;

// The window as the run sees it: a session with a link grid that presents it, the check button
// (click() does what the window's does) and what the run tells it, recorded and checked to be
// told on the UI thread only.
class FakeWindow : public Progress
{
public:
    FakeWindow() { grid.setSession(&session); }

    BookmarkSession session;
    LinkGridModel grid;
    ProxyFields proxy;
    QString caption = Idle;
    int tag = 0;
    QString valid, invalid, status;
    bool progressVisible = true;
    int progressMax = -1;
    int progressPos = -1;
    QStringList errors;
    QStringList proxyMessages;
    bool goOnWithoutNetwork = false;
    QList<int> networkQuestions; // the number of silent hosts each question named
    QStringList statusLog;
    QList<int> progressLog;
    int callsOffUiThread = 0;

    void attach(CheckRun& run)
    {
        run.setProgress(this);
        run.setNetworkQuestion([this](int silentHosts) {
            onUi(), networkQuestions << silentHosts;
            return goOnWithoutNetwork;
        });
        QObject::connect(&run, &CheckRun::runningChanged, &grid, [this](bool running) {
            onUi(), caption = running ? Running : Idle, tag = running ? 1 : 0;
        });
        QObject::connect(&run, &CheckRun::countsChanged, &grid, [this](int v, int i) {
            onUi(), valid = QString::number(v), invalid = QString::number(i);
        });
        QObject::connect(&run, &CheckRun::statusChanged, &grid,
                         [this](const QString& text) { onUi(), status = text, statusLog << text; });
        QObject::connect(&run, &CheckRun::proxyFailed, &grid,
                         [this](const QString& message) { onUi(), proxyMessages << message; });
    }
    // The check button: cancels a run, or checks the grid's rows as they stand.
    void click(CheckRun& run)
    {
        if (run.isRunning()) {
            run.cancel();
            return;
        }
        std::vector<WorkItem> work;
        for (int row = 1; row < grid.gridRowCount(); ++row)
            work.push_back({grid.rowId(row), grid.cell(LinkGridModel::UrlColumn, row)});
        run.setProxyFields(proxy);
        const QString problem = run.start(std::move(work));
        if (!problem.isEmpty())
            errors << problem;
        else
            grid.clearAttemptColumns();
    }

    void setProgressVisible(bool visible) override { onUi(), progressVisible = visible; }
    void setProgressMax(int max) override { onUi(), progressMax = max; }
    void setProgressPos(int pos) override { onUi(), progressPos = pos, progressLog << pos; }

    void fillUrls(const QStringList& urls)
    {
        loadSessionWithUrls(session, urls);
        grid.listSession();
    }
    QString marks(int row) const
    {
        return grid.cell(LinkGridModel::Attempt1Column, row) + grid.cell(LinkGridModel::Attempt2Column, row) +
               grid.cell(LinkGridModel::Attempt3Column, row);
    }
    QString tooltip(int row, int attempt) const
    {
        return grid.data(grid.index(row - 1, LinkGridModel::UrlColumn + attempt), Qt::ToolTipRole).toString();
    }
    QString verdict(int row) const
    {
        const CheckNotes* notes = grid.checkNotes(row);
        return notes && notes->verdict != Verdict::None ? verdictText(notes->verdict) : QString();
    }
    int ticked() const
    {
        int n = 0;
        for (int row = 1; row < grid.gridRowCount(); ++row)
            n += grid.isChecked(row);
        return n;
    }
    QList<uint> colours(int row) const
    {
        return {grid.fontColor(LinkGridModel::Attempt1Column, row),
                grid.fontColor(LinkGridModel::Attempt2Column, row),
                grid.fontColor(LinkGridModel::Attempt3Column, row)};
    }

private:
    void onUi()
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++callsOffUiThread;
    }
};

// The progress bar only moves forward, from 0 to the last position shown.
inline bool rises(const QList<int>& log, int from, int to)
{
    return !log.isEmpty() && log.first() == from && log.last() == to &&
           std::is_sorted(log.begin(), log.end());
}

// The in-test server both check-run tests run against, on ten loopback addresses, and the
// addresses their rows point at.
class CheckRunFixture
{
protected:
    void startServer()
    {
        initHttpClient();
        QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
        QList<QByteArray> addresses;
        for (int i = 1; i <= 10; ++i)
            addresses << "127.0.0." + QByteArray::number(i);
        QVERIFY(m_server.start(addresses));
    }
    // Called before each case.
    void awaitClosedConnections()
    {
        // Connections of the previous case close on the server's threads a moment later.
        QTRY_COMPARE(m_server.openConnections(), 0);
        m_server.clearLog();
    }
    QString url(const QByteArray& path, int address = 0) const
    {
        return QString::fromLatin1(m_server.url(path, address % m_server.addressCount()));
    }
    // Rows whose requests never get an answer, spread over the server's addresses.
    QStringList hangingUrls(int count) const
    {
        QStringList urls;
        for (int i = 0; i < count; ++i)
            urls << url("/hang", i);
        return urls;
    }
    // A loopback address where nothing listens: every connection is refused.
    QString refusingUrl(int host) const
    {
        return QStringLiteral("http://127.0.3.%1:%2/").arg(host + 1).arg(m_server.port());
    }
    // Waits until the given number of requests hang in the server.
    bool waitForHanging(int count)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            int hanging = 0;
            for (const TestHttpServer::Request& r : m_server.requests())
                hanging += r.target == "/hang";
            if (hanging >= count)
                return true;
        }
        return false;
    }

    TestHttpServer m_server;
};
