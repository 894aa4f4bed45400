// quorvane-cli check: the verdicts it gives and its report, the runs it stops (an interrupt, the
// network or the proxy down) with nothing written, and links that moved for good.

#include "CliFixture.h"
#include "app/QuorvaneApplication.h"
#include "checker/CheckRun.h"
#include "checker/RowClient.h"

#include <QElapsedTimer>

#include <csignal>

#include <unistd.h>

// Runs the check command of quorvane-cli as a child process against a local test HTTP server and
// compares its exit code, output streams and files with what each case expects. Every test builds
// its own CliFixture, writes a small bookmark file whose links lead mostly to that server or to
// loopback addresses, runs the program on it and reads back what it left. The _data functions fill
// tables, and Qt Test calls the function of the same name once per row. The {port} mark in the
// verdict table is filled in only when a row runs, because the port is known only once the fixture
// exists.
class TestCliVerdicts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initHttpClient(); }
    void interruptCancelsAndWritesNothing();
    void verdictsReportsAndStops_data();
    void verdictsReportsAndStops();
    void updateMoved_data();
    void updateMoved();
};

void TestCliVerdicts::interruptCancelsAndWritesNothing()
{
    CliFixture fx;
    QString body;
    // 60 links are ten more than the 50 connections awaited below, so at the interrupt some links
    // are still waiting for their turn as well. The modulo spreads them over the server's
    // addresses.
    for (int i = 0; i < 60; ++i)
        body += QStringLiteral("<DT><A HREF=\"%1\">Hangs %2</A>\n")
                    .arg(QString::fromLatin1(fx.server.url("/hang", i % fx.server.addressCount())))
                    .arg(i);
    const QString input = fx.path("hang.html");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<DL><p>\n%1</DL><p>\n").arg(body).toUtf8());
    // Closing flushes the buffered text to disk; the child process must find the whole file when
    // it starts.
    file.close();

    QProcess process;
    fx.start(process, {QStringLiteral("check"), input, QStringLiteral("--out"), fx.path("out.html"),
                       QStringLiteral("--dead"), fx.path("dead.html")});
    // Every worker sits in a request that never returns.
    QTRY_COMPARE_WITH_TIMEOUT(fx.server.openConnections(), 50, 10000);
    // The clock starts just before the signal, so it measures only the shutdown. The wait allows
    // 10 s, but passing needs an end within 2 s, which no run that waits for the hanging requests
    // can reach.
    QElapsedTimer t;
    t.start();
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    QVERIFY2(t.elapsed() < 2000, "the interrupt waited for the requests");
    // 130 is 128 plus SIGINT's number 2. NormalExit shows that the program ended by itself with
    // that code, and was not simply killed by the signal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(!QFile::exists(fx.path("out.html")));
    QVERIFY(!QFile::exists(fx.path("dead.html")));
    // The server notices closed connections a little after the process ends, hence a retried
    // comparison.
    QTRY_COMPARE_WITH_TIMEOUT(fx.server.openConnections(), 0, 5000);
}

void TestCliVerdicts::verdictsReportsAndStops_data()
{
    QTest::addColumn<QStringList>("urls"); // {port} stands for the server's port
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary"); // the start of standard output; empty: nothing
    QTest::addColumn<QString>("message"); // part of standard error
    QTest::addColumn<bool>("written");    // OUT and DEAD
    QTest::addColumn<QList<int>>("dead"); // the links that DEAD holds, when written

    // Each address is a host of its own, so the count of silent hosts passes the threshold by
    // five. The rows below spell out 25 and 325 links, which fits only a SilentHostsForOutage of
    // 20; whoever changes the constant must change those texts too.
    QStringList refusing;
    for (int i = 1; i <= CheckRun::SilentHostsForOutage + 5; ++i)
        refusing << QStringLiteral("http://127.0.7.%1:{port}/").arg(i);
    const QString alive = QStringLiteral("http://127.0.0.1:{port}/status/200");
    const QString gone = QStringLiteral("http://127.0.0.2:{port}/status/404");

    // The dead column holds positions in urls, counted from 0: here only the 404 at position 1.
    // Undecided links must stay out of DEAD.
    QTest::newRow("links that are not web links are undecided")
        << QStringList{alive, gone, QStringLiteral("javascript:void(0)"), QStringLiteral("place:sort=8")}
        << QStringList() << 0 << "links 4, valid 1, invalid 1, suspect 0, undecided 2"
        << "" << true << QList<int>{1};
    QTest::newRow("rate-limited links are undecided")
        << QStringList{alive, QStringLiteral("http://127.0.0.3:{port}/rate-limited")} << QStringList() << 0
        << "links 2, valid 1, invalid 0, suspect 0, undecided 1"
        << "" << true << QList<int>{};
    // Position 1 is the suspect, 2 the invalid link, and the 401 at position 3 counts as valid.
    // Both rows below therefore share one summary, and only DEAD differs: {2} by default, {1, 2}
    // with --tick-suspect.
    const QStringList suspects = {alive, QStringLiteral("http://127.0.0.4:{port}/gone-home/old-post"),
                                  QStringLiteral("http://127.0.0.5:{port}/html/soft-404"),
                                  QStringLiteral("http://127.0.0.6:{port}/status/401")};
    QTest::newRow("suspects are kept")
        << suspects << QStringList() << 0 << "links 4, valid 2, invalid 1, suspect 1, undecided 0"
        << "" << true << QList<int>{2};
    QTest::newRow("suspects ticked on request") << suspects << QStringList{QStringLiteral("--tick-suspect")}
                                                << 0 << "links 4, valid 2, invalid 1, suspect 1, undecided 0"
                                                << "" << true << QList<int>{1, 2};
    QTest::newRow("network down: nothing judged, nothing written")
        << refusing << QStringList() << 3 << "links 25, valid 0, invalid 0, suspect 0, undecided 25"
        << "the network seems down" << false << QList<int>{};
    QList<int> all;
    for (int i = 0; i < refusing.size(); ++i)
        all << i;
    QTest::newRow("network down, assumed online")
        << refusing << QStringList{QStringLiteral("--assume-online")} << 0
        << "links 25, valid 0, invalid 25, suspect 0, undecided 0"
        << "" << true << all;
    // The hosts that answered before answer again: the network is up, the silent hosts are gone.
    QStringList answeredFirst;
    QList<int> silentAtTheEnd;
    for (int i = 0; i < 300; ++i)
        answeredFirst << QStringLiteral("http://127.0.0.%1:{port}/status/200?%2").arg(i % 10 + 1).arg(i);
    // The silent hosts follow the 300 answering links, so their positions run from 300 to 324.
    for (int i = 0; i < refusing.size(); ++i)
        silentAtTheEnd << 300 + i;
    QTest::newRow("300 answered, then 25 silent hosts")
        << answeredFirst + refusing << QStringList() << 0
        << "links 325, valid 300, invalid 25, suspect 0, undecided 0"
        << "" << true << silentAtTheEnd;
    // Twenty links leave enough requests for the proxy to reach the 10 failures named in the
    // message.
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << alive + QStringLiteral("?%1").arg(i);
    QTest::newRow("proxy failure: nothing written")
        << many << QStringList{QStringLiteral("--proxy"), QStringLiteral("http://127.0.8.1:{port}")} << 1
        << ""
        << "the proxy 127.0.8.1:{port} failed 10 times" << false << QList<int>{};
}

void TestCliVerdicts::verdictsReportsAndStops()
{
    QFETCH(QStringList, urls);
    QFETCH(QStringList, extra);
    QFETCH(int, exitCode);
    QFETCH(QString, summary);
    QFETCH(QString, message);
    QFETCH(bool, written);
    QFETCH(QList<int>, dead);
    CliFixture fx;
    const QString port = QString::number(fx.server.port());
    QString body;
    for (int i = 0; i < urls.size(); ++i)
        body += QStringLiteral("<DT><A HREF=\"%1\">Link %2</A>\n")
                    .arg(urls[i].replace(QLatin1String("{port}"), port))
                    .arg(i);
    const QString input = fx.path("in.html");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<DL><p>\n%1</DL><p>\n").arg(body).toUtf8());
    file.close();

    // The proxy address in the options carries the {port} mark too.
    for (QString& arg : extra)
        arg.replace(QLatin1String("{port}"), port);
    const Result r = fx.run(QStringList{QStringLiteral("check"), input, QStringLiteral("--out"),
                                        fx.path("out.html"), QStringLiteral("--dead"), fx.path("dead.html"),
                                        QStringLiteral("--report"), fx.path("report.csv")} +
                            extra);
    QVERIFY2(r.exitCode == exitCode, r.err.constData());
    QVERIFY2(r.out.startsWith(summary.toUtf8()), r.out.constData());
    // Every text starts with an empty string, so the check above proves nothing for an empty
    // summary; this one demands that standard output is really empty.
    if (summary.isEmpty())
        QVERIFY(r.out.isEmpty());
    // An empty message matches anything, so those rows leave standard error unchecked.
    QVERIFY2(r.err.contains(message.replace(QLatin1String("{port}"), port).toUtf8()), r.err.constData());
    QCOMPARE(QFile::exists(fx.path("out.html")), written);
    QCOMPARE(QFile::exists(fx.path("dead.html")), written);
    if (written) {
        const QByteArray deadFile = fileBytes(fx.path("dead.html"));
        // Comparing the two truths catches a missing dead link as well as a live one listed by
        // mistake. The > and < around the title keep "Link 1" from matching "Link 10".
        for (int i = 0; i < urls.size(); ++i)
            QVERIFY2(deadFile.contains(">Link " + QByteArray::number(i) + "<") == dead.contains(i),
                     qPrintable(QStringLiteral("link %1").arg(i)));
    }

    // The report tells why in every case: one line per link after the header.
    const QByteArray report = fileBytes(fx.path("report.csv"));
    // The report opens with the UTF-8 byte order mark. These checks stand outside the branch above
    // because stopped runs must leave a full report too: 25 links give 26 line ends.
    QVERIFY(report.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(report.count("\r\n"), urls.size() + 1);
}

void TestCliVerdicts::updateMoved_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("summary"); // the start of standard output
    QTest::addColumn<bool>("updated");
    // The text runs on to "seconds" so that a "moved" count appearing without the option would
    // fail the row.
    QTest::newRow("without the option, as ever")
        << QStringList() << "links 3, valid 3, invalid 0, suspect 0, undecided 0, seconds " << false;
    QTest::newRow("--update-moved")
        << QStringList{QStringLiteral("--update-moved")}
        << "links 3, valid 3, invalid 0, suspect 0, undecided 0, moved 1, seconds " << true;
}

// A link that moved for good gets its new URL in OUT on request, every other attribute kept; one
// sent on by a temporary redirect and one that never moved keep theirs.
void TestCliVerdicts::updateMoved()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, summary);
    QFETCH(bool, updated);
    CliFixture fx;
    // Two permanent redirects in a row, 301 then 308, so the new URL must be the end of the chain
    // and not its first stop.
    const QByteArray moved = fx.server.url("/hop/301?/hop/308?/html/new", 1);
    const QByteArray movedTo = fx.server.url("/html/new", 1);
    const QByteArray forNow = fx.server.url("/hop/302?/html/elsewhere", 2);
    const QByteArray stays = fx.server.url("/html/stays", 3);
    const QString input = fx.path("in.html");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<DL><p>\n<DT><A HREF=\"" + moved +
               "\" ADD_DATE=\"1600000000\" ICON=\"data:,x\">Moved</A>\n"
               "<DT><A HREF=\"" +
               forNow +
               "\" ADD_DATE=\"1600000001\">For now</A>\n"
               "<DT><A HREF=\"" +
               stays + "\">Stays</A>\n</DL><p>\n");
    file.close();

    const Result r =
        fx.run(QStringList{QStringLiteral("check"), input, QStringLiteral("--out"), fx.path("out.html"),
                           QStringLiteral("--report"), fx.path("report.csv")} +
               extra);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY2(r.out.startsWith(summary.toUtf8()), r.out.constData());
    const QByteArray out = fileBytes(fx.path("out.html"));
    // The whole tag is compared, so a lost or reordered attribute fails as well as a wrong URL.
    QVERIFY2(out.contains("<A HREF=\"" + (updated ? movedTo : moved) +
                          "\" ADD_DATE=\"1600000000\" ICON=\"data:,x\">Moved</A>"),
             out.constData());
    QVERIFY(out.contains("<A HREF=\"" + forNow + "\" ADD_DATE=\"1600000001\">For now</A>"));
    QVERIFY(out.contains("<A HREF=\"" + stays + "\">Stays</A>"));
    // The report says where the link moved, whether or not it was updated.
    const QList<QByteArray> report = fileBytes(fx.path("report.csv")).split('\n');
    // Entry 0 is the header, so 1 is "Moved" and 2 "For now". Splitting at the line feed leaves
    // the carriage return on each line. The last column holds the new URL, and stays empty for the
    // temporary redirect.
    QVERIFY(report.value(1).endsWith("," + movedTo + "\r"));
    QVERIFY(report.value(2).endsWith(",\r"));
}

int main(int argc, char** argv)
{
    // Qt requires this attribute to be set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestCliVerdicts test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCliVerdicts.moc"
