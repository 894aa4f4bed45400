#include "../app/AppTestSupport.h"
#include "../checker/TestHttpServer.h"
#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "checker/CheckRun.h"
#include "checker/RowClient.h"
#include "store/StoreClaim.h"
#include "views/LinkGridModel.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

#include <unistd.h>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// quorvane-cli copied into a folder of its own with a fresh favorites.db, so that the folder's
// database is the one it finds next to itself; a local server for the links it checks.
struct CliFixture
{
    QTemporaryDir dir;
    TestHttpServer server;
    QString program = dir.filePath(QStringLiteral("quorvane-cli"));

    CliFixture()
    {
        // Several loopback addresses, so that the per-host limits let many requests run at once.
        QList<QByteArray> addresses;
        for (int i = 1; i <= 10; ++i)
            addresses << "127.0.0." + QByteArray::number(i);
        if (!server.start(addresses))
            qFatal("cannot start the local server");
        if (!QFile::copy(QStringLiteral(QV_BUILD_DIR "/quorvane-cli"), program) ||
            !QFile::copy(QStringLiteral(QV_BUILD_DIR "/favorites.db"),
                         dir.filePath(QStringLiteral("favorites.db"))))
            qFatal("cannot copy the program");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeUser);
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Starts the program with no display of any kind, on a Chinese desktop: the command line
    // speaks English all the same.
    void start(QProcess& process, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("zh_CN"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(program, args);
        QVERIFY(process.waitForStarted());
    }

    Result run(const QStringList& args)
    {
        QProcess process;
        start(process, args);
        Result result;
        if (!process.waitForFinished(60000))
            return result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // Links to the local server in nested folders: two that answer, one that fails, one without
    // an address, two sharing an address, a separator and an empty folder.
    QString writeInput()
    {
        const QString html =
            QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                           "<DT><A HREF=\"%1\">Alive</A>\n"
                           "<DT><H3>Work</H3>\n<DL><p>\n"
                           "  <DT><A HREF=\"%2\">Gone</A>\n"
                           "  <DT><H3>Docs</H3>\n  <DL><p>\n    <DT><A HREF=\"%3\">Wiki</A>\n"
                           "    <DT><A HREF=\"%4\">Missing &amp; gone</A>\n  </DL><p>\n"
                           "  <HR>\n"
                           "  <DT><A HREF=\"\">No address</A>\n"
                           "  <DT><H3>Empty</H3>\n  <DL><p>\n  </DL><p>\n"
                           "</DL><p>\n"
                           "<DT><A HREF=\"%1\">Alive again</A>\n"
                           "</DL><p>\n")
                .arg(QString::fromLatin1(server.url("/status/200")),
                     QString::fromLatin1(server.url("/status/404")),
                     QString::fromLatin1(server.url("/status/204")),
                     QString::fromLatin1(server.url("/status/410")));
        const QString input = path("in.html");
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the input");
        file.write(html.toUtf8());
        return input;
    }
};

const QRegularExpression SummaryLine(
    QStringLiteral("^links (\\d+), valid (\\d+), invalid (\\d+), suspect (\\d+), undecided (\\d+), seconds "
                   "\\d+\\.\\d\\n$"));

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initHttpClient(); }
    void usageAndRuntimeErrors_data();
    void usageAndRuntimeErrors();
    void listPrintsOneLinePerLink();
    void dupsPrintsGroups_data();
    void dupsPrintsGroups();
    void dropNearDuplicates();
    void checkWritesWhatTheWindowWrites_data();
    void checkWritesWhatTheWindowWrites();
    void deadFileGrowsRunAfterRun();
    void unreadableDeadFileStays_data();
    void unreadableDeadFileStays();
    void interruptCancelsAndWritesNothing();
    void verdictsReportsAndStops_data();
    void verdictsReportsAndStops();
    void linksNeitherWidgetsNorWebEngine();
    void updateMoved_data();
    void updateMoved();
    void outputsThatCollide_data();
    void outputsThatCollide();
    void outputPlaces_data();
    void outputPlaces();
    void doubtfulFiles_data();
    void doubtfulFiles();
};

void TestCli::usageAndRuntimeErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrHolds");
    QTest::addColumn<bool>("storeHeld"); // by this process, while the program runs
    QTest::newRow("no command") << QStringList() << 2 << "usage: quorvane-cli" << false;
    QTest::newRow("unknown command") << QStringList({"clean", "x.html"}) << 2 << "unknown command: clean"
                                     << false;
    QTest::newRow("no file") << QStringList({"list"}) << 2 << "no FILE given" << false;
    QTest::newRow("option of another command") << QStringList({"list", "x.html", "--dead", "d.html"}) << 2
                                               << "unknown option for list: --dead" << false;
    QTest::newRow("--near without dups")
        << QStringList({"list", "x.html", "--near"}) << 2 << "unknown option for list: --near" << false;
    QTest::newRow("option without its value")
        << QStringList({"check", "x.html", "--out"}) << 2 << "--out needs a value" << false;
    QTest::newRow("save without --out")
        << QStringList({"save", "x.html"}) << 2 << "save needs --out" << false;
    QTest::newRow("proxy of another kind") << QStringList({"check", "x.html", "--proxy", "ftp://h:21"}) << 2
                                           << "--proxy needs an http:// or socks5:// address" << false;
    QTest::newRow("proxy without port") << QStringList({"check", "x.html", "--proxy", "socks5://u:p@h"}) << 2
                                        << "--proxy needs host and port" << false;
    QTest::newRow("help") << QStringList({"--help"}) << 0 << "" << false;
    QTest::newRow("unreadable file") << QStringList({"list", "@dir/missing.html"}) << 1
                                     << "quorvane-cli: Cannot open the file “@dir/missing.html”: No such file"
                                     << false;
    QTest::newRow("folder") << QStringList({"check", "@dir"}) << 1
                            << "quorvane-cli: “@dir” is a folder, not a bookmark file" << false;
    QTest::newRow("store in use") << QStringList({"list", "@input"}) << 1
                                  << "quorvane-cli: @dir/favorites.db is in use by another Quorvane process "
                                     "(pid @pid); close it and try again"
                                  << true;
}

void TestCli::usageAndRuntimeErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrHolds);
    QFETCH(bool, storeHeld);
    CliFixture fx;
    const QString input = fx.writeInput();
    for (QString& arg : args)
        arg.replace(QStringLiteral("@input"), input).replace(QStringLiteral("@dir"), fx.dir.path());
    stderrHolds.replace(QStringLiteral("@dir"), fx.dir.path())
        .replace(QStringLiteral("@pid"), QString::number(QCoreApplication::applicationPid()));
    StoreClaim claim;
    if (storeHeld)
        claim.take(fx.path("favorites.db"));
    const Result r = fx.run(args);
    QCOMPARE(r.exitCode, exitCode);
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(err.contains(stderrHolds), qPrintable(err));
    if (exitCode == 2)
        QVERIFY(err.contains(QStringLiteral("usage: quorvane-cli")));
    if (exitCode == 1)
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
    if (exitCode == 0)
        QVERIFY(r.out.startsWith("usage: quorvane-cli list FILE"));
    else
        QVERIFY(r.out.isEmpty());
}

void TestCli::listPrintsOneLinePerLink()
{
    CliFixture fx;
    const Result r = fx.run({QStringLiteral("list"), fx.writeInput()});
    QCOMPARE(r.exitCode, 0);
    // Links only, in the store's order; the separator and the empty folder are not links.
    const QByteArray ok = fx.server.url("/status/200");
    QCOMPARE(r.out, QByteArray("\tAlive\t" + ok + "\n" + "Work\tGone\t" + fx.server.url("/status/404") +
                               "\n" + "Work\\Docs\tWiki\t" + fx.server.url("/status/204") + "\n" +
                               "Work\\Docs\tMissing & gone\t" + fx.server.url("/status/410") + "\n" +
                               "Work\tNo address\t\n" + "\tAlive again\t" + ok + "\n"));
}

void TestCli::dupsPrintsGroups_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected");

    // Copies alone make a group of their own only without --near; with it, a group holds the
    // copies of its first link too. The content parameter keeps c.example's links apart.
    QTest::newRow("exact") << QStringList()
                           << QString::fromUtf8("1\t\tA\thttps://a.example/page\t\n"
                                                "1\tNews\tA again\thttps://a.example/page\t\n"
                                                "2\tNews\tD\thttp://d.example/\t\n"
                                                "2\t\tD again\thttp://d.example/\t\n");
    QTest::newRow("near") << QStringList{QStringLiteral("--near")}
                          << QString::fromUtf8(
                                 "1\t\tA\thttps://a.example/page\t\n"
                                 "1\tNews\tA again\thttps://a.example/page\t\n"
                                 "1\tNews\tA from a feed\thttp://www.a.example/page?utm_source=x"
                                 "\t协议、www 前缀、追踪参数不同\n"
                                 "2\tNews\tB\thttp://b.example/\t\n"
                                 "2\t\tB\thttp://b.example:80\t末尾斜杠、默认端口不同\n");
}

void TestCli::dupsPrintsGroups()
{
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    CliFixture fx;
    const QString input = fx.path("dups.html");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
               "<DT><A HREF=\"https://a.example/page\">A</A>\n"
               "<DT><H3>News</H3>\n<DL><p>\n"
               "  <DT><A HREF=\"http://b.example/\">B</A>\n"
               "  <DT><A HREF=\"https://a.example/page\">A\tagain</A>\n"
               "  <DT><A HREF=\"http://www.a.example/page?utm_source=x\">A from a feed</A>\n"
               "  <DT><A HREF=\"http://c.example/?id=3\">C3</A>\n"
               "  <DT><A HREF=\"http://d.example/\">D</A>\n"
               "</DL><p>\n"
               "<DT><A HREF=\"http://b.example:80\">B</A>\n"
               "<DT><A HREF=\"http://c.example/?id=4\">C4</A>\n"
               "<DT><A HREF=\"http://d.example/\">D again</A>\n"
               "</DL><p>\n");
    file.close();
    const Result r = fx.run(QStringList{QStringLiteral("dups"), input} + options);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QString::fromUtf8(r.out), expected);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
}

// --drop-near-duplicates keeps one link of each near group: the first https one, else the first.
void TestCli::dropNearDuplicates()
{
    CliFixture fx;
    const QString input = fx.path("near.html");
    const QString out = fx.path("out.html");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
               "<DT><A HREF=\"http://www.a.example/page?utm_source=x\">A from a feed</A>\n"
               "<DT><A HREF=\"https://a.example/page\">A</A>\n"
               "<DT><A HREF=\"http://b.example/\">B</A>\n"
               "<DT><A HREF=\"http://b.example:80\">B port</A>\n"
               "<DT><A HREF=\"http://c.example/?id=3\">C3</A>\n"
               "<DT><A HREF=\"http://c.example/?id=4\">C4</A>\n"
               "</DL><p>\n");
    file.close();
    const Result r = fx.run({QStringLiteral("save"), input, QStringLiteral("--out"), out,
                             QStringLiteral("--drop-near-duplicates")});
    QCOMPARE(r.exitCode, 0);
    const Result listed = fx.run({QStringLiteral("list"), out});
    QCOMPARE(QString::fromUtf8(listed.out), QStringLiteral("\tA\thttps://a.example/page\n"
                                                           "\tB\thttp://b.example/\n"
                                                           "\tC3\thttp://c.example/?id=3\n"
                                                           "\tC4\thttp://c.example/?id=4\n"));
}

void TestCli::outputsThatCollide_data()
{
    QTest::addColumn<QStringList>("args");
    // The two that the one line names, as "NAME (PATH".
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    const QString check = QStringLiteral("check");
    const QString save = QStringLiteral("save");
    const auto row = [](const char* name, const QStringList& args, const char* first, const char* second) {
        QTest::newRow(name) << args << QString::fromUtf8(first) << QString::fromUtf8(second);
    };
    // Outputs among themselves.
    row("--out and --dead", {check, "@input", "--out", "@dir/o.html", "--dead", "@dir/o.html"},
        "--out (@dir/o.html", "--dead (@dir/o.html");
    row("--out and --report", {check, "@input", "--report", "@dir/o.html", "--out", "@dir/o.html"},
        "--out (@dir/o.html", "--report (@dir/o.html");
    row("--dead and --report through a linked folder",
        {check, "@input", "--dead", "@dir/d.html", "--report", "@dir/linkdir/d.html"}, "--dead (@dir/d.html",
        "--report (@dir/linkdir/d.html");
    // An output and the input.
    row("--report is the input", {check, "@input", "--report", "@input"}, "--report (@input", "FILE (@input");
    row("--dead is the input through a symbolic link", {check, "@input", "--dead", "@dir/link.html"},
        "--dead (@dir/link.html", "FILE (@input");
    row("--out is the input through a hard link", {save, "@input", "--out", "@dir/hard.html"},
        "--out (@dir/hard.html", "FILE (@input");
    row("--out is the input through a linked folder", {save, "@input", "--out", "@dir/linkdir/in.html"},
        "--out (@dir/linkdir/in.html", "FILE (@input");
    // An output and the store or its lock file.
    row("--out is the store", {save, "@input", "--out", "@dir/favorites.db"}, "--out (@dir/favorites.db",
        "the store (@dir/favorites.db");
    row("--report is the store through a hard link", {check, "@input", "--report", "@dir/store-link.db"},
        "--report (@dir/store-link.db", "the store (@dir/favorites.db");
    row("--dead is the store's lock file", {check, "@input", "--dead", "@dir/favorites.db.lock"},
        "--dead (@dir/favorites.db.lock", "the store's lock file (@dir/favorites.db.lock");
    // An output and the program's own files.
    row("--out is this program", {save, "@input", "--out", "@dir/quorvane-cli"}, "--out (@dir/quorvane-cli",
        "this program (@dir/quorvane-cli");
    row("--out is this program through a symbolic link", {save, "@input", "--out", "@dir/program-link"},
        "--out (@dir/program-link", "this program (@dir/quorvane-cli");
    row("--dead is the window's program", {check, "@input", "--dead", "@dir/quorvane"},
        "--dead (@dir/quorvane", "the window's program (@dir/quorvane");
    row("--dead is the window's dead-link file", {check, "@input", "--dead", "@dir/失效链接.html"},
        "--dead (@dir/失效链接.html", "the window's dead-link file (@dir/失效链接.html");
}

void TestCli::outputsThatCollide()
{
    QFETCH(QStringList, args);
    QFETCH(QString, first);
    QFETCH(QString, second);
    CliFixture fx;
    const QString input = fx.writeInput();
    QVERIFY(QFile::link(input, fx.path("link.html")));
    QVERIFY(::link(QFile::encodeName(input).constData(),
                   QFile::encodeName(fx.path("hard.html")).constData()) == 0);
    QVERIFY(::link(QFile::encodeName(fx.path("favorites.db")).constData(),
                   QFile::encodeName(fx.path("store-link.db")).constData()) == 0);
    QVERIFY(QFile::link(fx.program, fx.path("program-link")));
    QVERIFY(QFile::link(fx.dir.path(), fx.path("linkdir")));
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("@input"), input).replace(QStringLiteral("@dir"), fx.dir.path());
    };
    for (QString& arg : args)
        arg = expand(arg);
    const QByteArray inputBefore = fileBytes(input);
    const QByteArray storeBefore = fileBytes(fx.path("favorites.db"));
    const QByteArray programBefore = fileBytes(fx.program);
    const QStringList filesBefore = QDir(fx.dir.path()).entryList(QDir::AllEntries | QDir::System);

    // Refused before anything is read: a program that opened the store would find it held.
    StoreClaim claim;
    claim.take(fx.path("favorites.db"));
    const Result r = fx.run(args);
    claim.release();
    QCOMPARE(r.exitCode, 2);
    const QString err = QString::fromUtf8(r.err);
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY2(err.startsWith(QStringLiteral("quorvane-cli: ") + expand(first)), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral(" and ") + expand(second)), qPrintable(err));
    QVERIFY(!err.contains(QStringLiteral("usage:")));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(fileBytes(input), inputBefore);
    QCOMPARE(fileBytes(fx.path("favorites.db")), storeBefore);
    QCOMPARE(fileBytes(fx.program), programBefore);
    QCOMPARE(QDir(fx.dir.path()).entryList(QDir::AllEntries | QDir::System), filesBefore);
    QVERIFY(fx.server.requests().isEmpty());
}

void TestCli::outputPlaces_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing --out folder") << QStringList({"save", "@input", "--out", "@dir/no/such/out.html"})
                                          << "quorvane-cli: --out: the folder @dir/no/such does not exist\n";
    QTest::newRow("--report folder that cannot be written to, after --out and --dead")
        << QStringList({"check", "@input", "--out", "@dir/o.html", "--dead", "@dir/d.html", "--report",
                        "@dir/readonly/r.csv"})
        << "quorvane-cli: --report: the folder @dir/readonly cannot be written to\n";
    QTest::newRow("--dead that is a folder") << QStringList({"check", "@input", "--dead", "@dir/readonly"})
                                             << "quorvane-cli: --dead: @dir/readonly is a folder\n";
}

void TestCli::outputPlaces()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    CliFixture fx;
    const QString input = fx.writeInput();
    QVERIFY(QDir(fx.dir.path()).mkdir(QStringLiteral("readonly")));
    QVERIFY(QFile::setPermissions(fx.path("readonly"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    for (QString& arg : args)
        arg.replace(QStringLiteral("@input"), input).replace(QStringLiteral("@dir"), fx.dir.path());
    const Result r = fx.run(args);
    QFile::setPermissions(fx.path("readonly"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(QString::fromUtf8(r.err), message.replace(QStringLiteral("@dir"), fx.dir.path()));
    QVERIFY(r.out.isEmpty());
    // Nothing was checked or written.
    QVERIFY(fx.server.requests().isEmpty());
    QVERIFY(!QFile::exists(fx.path("o.html")));
    QVERIFY(!QFile::exists(fx.path("d.html")));
}

void TestCli::doubtfulFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // @file stands for the input
    QTest::addColumn<QByteArray>("out");
    const QByteArray head =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://a.example/\">A</A>\n";
    const QStringList list{QStringLiteral("list"), QStringLiteral("@file")};
    QTest::newRow("cut off inside an attribute value")
        << head + "<DT><A HREF=\"http://b.exam" << list << 0
        << "quorvane-cli: warning: @file: The file ends inside an attribute value of the tag that starts at "
           "line "
           "4, column 5: it may be cut off, and its last bookmark may be missing\n"
        << QByteArray("\tA\thttp://a.example/\n");
    QTest::newRow("cut off inside a comment")
        << head + "<!-- <DT><A HREF=\"http://b.example/\">B</A>" << list << 0
        << "quorvane-cli: warning: @file: The file ends inside the comment that starts at line 4, column 1: "
           "it "
           "may be cut off, and the bookmarks after it may be missing\n"
        << QByteArray("\tA\thttp://a.example/\n");
    QTest::newRow("invalid bytes in declared UTF-8")
        << "<META CHARSET=\"UTF-8\">" + head + "<DT><A HREF=\"http://b.example/\">B\xFF\xFE</A>\n</DL>\n"
        << list << 0
        << "quorvane-cli: warning: @file: 2 bytes of the file are not valid in the character set it declares "
           "and were replaced by “\uFFFD”\n"
        << QByteArray("\tA\thttp://a.example/\n\tB\xEF\xBF\xBD\xEF\xBF\xBD\thttp://b.example/\n");
    const QString noBookmarks =
        QStringLiteral("quorvane-cli: @file: The file holds no bookmark (no link and no "
                       "folder): it may not be a bookmark file exported by a browser\n");
    QTest::newRow("no bookmark: list")
        << QByteArray("just a text file\n") << list << 1 << noBookmarks << QByteArray();
    QTest::newRow("no bookmark: save")
        << QByteArray("<ul><li>a list</li></ul>") << QStringList({"save", "@file", "--out", "@dir/o.html"})
        << 1 << noBookmarks << QByteArray();
    QTest::newRow("no bookmark: check")
        << QByteArray("") << QStringList({"check", "@file", "--dead", "@dir/d.html"}) << 1 << noBookmarks
        << QByteArray();
}

void TestCli::doubtfulFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QByteArray, out);
    CliFixture fx;
    const QString input = fx.path("doubtful.html");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    for (QString& arg : args)
        arg.replace(QStringLiteral("@file"), input).replace(QStringLiteral("@dir"), fx.dir.path());
    const Result r = fx.run(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(QString::fromUtf8(r.err), err.replace(QStringLiteral("@file"), input));
    QCOMPARE(r.out, out);
    QVERIFY(!QFile::exists(fx.path("o.html")));
    QVERIFY(!QFile::exists(fx.path("d.html")));
}

void TestCli::checkWritesWhatTheWindowWrites_data()
{
    QTest::addColumn<bool>("dropDuplicates");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("lastProgress");
    // "Alive again" shares its address with "Alive"; the separator, the empty folder and "No
    // address" share the empty address, which makes no duplicates. The grid lists links, the
    // separator and the empty folder.
    QTest::newRow("duplicates kept") << false << "links 6, valid 3, invalid 2, suspect 0, undecided 1"
                                     << "rows 8/8, valid 3, invalid 2, elapsed ";
    QTest::newRow("duplicates dropped") << true << "links 5, valid 2, invalid 2, suspect 0, undecided 1"
                                        << "rows 7/7, valid 2, invalid 2, elapsed ";
}

void TestCli::checkWritesWhatTheWindowWrites()
{
    QFETCH(bool, dropDuplicates);
    QFETCH(QString, summary);
    QFETCH(QString, lastProgress);
    CliFixture fx;
    const QString input = fx.writeInput();
    QStringList args = {QStringLiteral("check"),  input,
                        QStringLiteral("--out"),  fx.path("out.html"),
                        QStringLiteral("--dead"), fx.path("dead.html")};
    if (dropDuplicates)
        args << QStringLiteral("--drop-duplicates");
    const Result r = fx.run(args);
    QCOMPARE(r.exitCode, 0);
    const QRegularExpressionMatch summaryLine = SummaryLine.match(QString::fromUtf8(r.out));
    QVERIFY2(summaryLine.hasMatch(), r.out.constData());
    QVERIFY2(r.out.startsWith(summary.toUtf8() + ", seconds "), r.out.constData());
    // Progress on standard error, which is no terminal here: plain lines only.
    QVERIFY2(r.err.contains(lastProgress.toUtf8()), r.err.constData());
    for (const char c : r.err)
        QVERIFY2(c == '\n' || uchar(c) >= 0x20, r.err.constData());

    // The window, from the same file against the same server: import, check, remove, save.
    AppFixture app;
    TfrmMain window(app.store.get());
    Tfrmdup::setAutoAnswer(
        [dropDuplicates](Tfrmdup&) { return int(dropDuplicates ? QDialog::Accepted : QDialog::Rejected); });
    QuorvaneApplication::runHandler([&] { window.TFfile({input}); });
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    QTRY_VERIFY_WITH_TIMEOUT(!window.checkRun().isRunning(), 30000);
    QFile::remove(window.deadLinkFilePath());
    QuorvaneApplication::runHandler([&] { window.btn3Click(); });
    FileDialog::setNextFileName(fx.path("window-out.html"));
    QuorvaneApplication::runHandler([&] { window.btn4Click(); });
    Tfrmdup::setAutoAnswer({});
    QCOMPARE(app.errorCount, 0);
    QCOMPARE(QStringLiteral("valid %1, invalid %2")
                 .arg(window.checkRun().validCount())
                 .arg(window.checkRun().invalidCount()),
             QStringLiteral("valid %1, invalid %2").arg(summaryLine.captured(2), summaryLine.captured(3)));

    const QByteArray dead = fileBytes(fx.path("dead.html"));
    QVERIFY(dead.contains("Missing &amp; gone"));
    QCOMPARE(withoutRemovalTimes(dead), withoutRemovalTimes(fileBytes(window.deadLinkFilePath())));
    const QByteArray out = fileBytes(fx.path("out.html"));
    QVERIFY(out.contains("Wiki") && !out.contains(">Gone<"));
    QCOMPARE(out, fileBytes(fx.path("window-out.html")));
}

namespace {

// The item lines of a dead-link file (headings, links, descriptions) without indentation, the
// removal times as "T".
QStringList itemLines(const QByteArray& bytes)
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(withoutRemovalTimes(bytes)).split(QStringLiteral("\r\n"))) {
        if (line.contains(QLatin1String("<DT>")) || line.contains(QLatin1String("<DD>")))
            lines << line.trimmed();
    }
    return lines;
}

QString writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write a file");
    file.write(text.toUtf8());
    return path;
}

} // namespace

void TestCli::deadFileGrowsRunAfterRun()
{
    CliFixture fx;
    const QString dead = fx.path("dead.html");
    const QString first = fx.writeInput();
    Result r = fx.run({QStringLiteral("check"), first, QStringLiteral("--dead"), dead});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.count("quorvane-cli:") == 0, r.err.constData());
    const QStringList once = itemLines(fileBytes(dead));
    QCOMPARE(once, (QStringList{"<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Work</H3>",
                                "<DT><A HREF=\"" + QString::fromLatin1(fx.server.url("/status/404")) +
                                    "\">Gone</A>",
                                "<DD>检测结果: HTTP 404 ×3<BR>检测时间: T",
                                "<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Docs</H3>",
                                "<DT><A HREF=\"" + QString::fromLatin1(fx.server.url("/status/410")) +
                                    "\">Missing &amp; gone</A>",
                                "<DD>检测结果: HTTP 410 ×3<BR>检测时间: T"}));

    // Another file's dead links join the same folder path; the earlier ones keep their place.
    const QString gone = QString::fromLatin1(fx.server.url("/status/404")) + QStringLiteral("?other");
    const QString second =
        writeFile(fx.path("other.html"),
                  QStringLiteral("<DL><p><DT><H3>Work</H3><DL><p><DT><A HREF=\"%1\">Other</A></DL><p>"
                                 "<DT><H3>New</H3><DL><p><DT><A HREF=\"%1\">In new</A></DL><p></DL><p>")
                      .arg(gone));
    r = fx.run({QStringLiteral("check"), second, QStringLiteral("--dead"), dead});
    QCOMPARE(r.exitCode, 0);
    const QByteArray twiceBytes = fileBytes(dead);
    const QStringList twice = itemLines(twiceBytes);
    QCOMPARE(twice.mid(0, 6), once);
    QCOMPARE(
        twice.mid(6),
        (QStringList{"<DT><A HREF=\"" + gone + "\">Other</A>", "<DD>检测结果: HTTP 404 ×3<BR>检测时间: T",
                     "<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >New</H3>",
                     "<DT><A HREF=\"" + gone + "\">In new</A>", "<DD>检测结果: HTTP 404 ×3<BR>检测时间: T"}));

    // A run without dead links leaves the file as it is, byte for byte.
    const QString alive =
        writeFile(fx.path("alive.html"), QStringLiteral("<DL><p><DT><A HREF=\"%1\">Alive</A></DL><p>")
                                             .arg(QString::fromLatin1(fx.server.url("/status/200"))));
    r = fx.run({QStringLiteral("check"), alive, QStringLiteral("--dead"), dead});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(fileBytes(dead), twiceBytes);
}

void TestCli::unreadableDeadFileStays_data()
{
    QTest::addColumn<QString>("besideIsOut");    // --out names the first name beside
    QTest::addColumn<bool>("besideFromEarlier"); // a bookmark file of an earlier run is there
    QTest::addColumn<QString>("written");        // where the dead links go

    QTest::newRow("the links go beside it") << "" << false << "dead-2.html";
    QTest::newRow("not to a name that is another output") << "dead-2.html" << false << "dead-3.html";
    QTest::newRow("to the file an earlier run wrote beside it") << "" << true << "dead-2.html";
}

void TestCli::unreadableDeadFileStays()
{
    QFETCH(QString, besideIsOut);
    QFETCH(bool, besideFromEarlier);
    QFETCH(QString, written);

    CliFixture fx;
    const QString input = fx.writeInput();
    const QString dead = writeFile(fx.path("dead.html"), QStringLiteral("my notes, not bookmarks\n"));
    QStringList args{QStringLiteral("check"), input, QStringLiteral("--dead"), dead};
    if (!besideIsOut.isEmpty())
        args << QStringLiteral("--out") << fx.dir.filePath(besideIsOut);
    const QString earlierLine = QStringLiteral("<DT><A HREF=\"http://earlier.example/\">Earlier</A>");
    if (besideFromEarlier)
        writeFile(
            fx.path("dead-2.html"),
            QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n%1\n</DL><p>\n").arg(earlierLine));

    const Result r = fx.run(args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(fileBytes(dead), QByteArray("my notes, not bookmarks\n"));
    const QString target = fx.dir.filePath(written);
    const QString said = QString::fromUtf8(r.err);
    QVERIFY2(said.contains(
                 QStringLiteral("quorvane-cli: --dead: %1 is not a bookmark file that can be read whole (")
                     .arg(dead)),
             r.err.constData());
    QVERIFY2(
        said.contains(QStringLiteral("); it was left as it was and the dead links went to %1\n").arg(target)),
        r.err.constData());
    const QStringList lines = itemLines(fileBytes(target));
    QVERIFY2(lines.contains(QStringLiteral("<DD>检测结果: HTTP 410 ×3<BR>检测时间: T")),
             qPrintable(lines.join('\n')));
    QCOMPARE(lines.contains(earlierLine), besideFromEarlier);
    if (besideFromEarlier)
        QCOMPARE(lines.constFirst(), earlierLine);
    if (!besideIsOut.isEmpty())
        QVERIFY(fileBytes(fx.dir.filePath(besideIsOut)).contains("Alive again"));
}

void TestCli::interruptCancelsAndWritesNothing()
{
    CliFixture fx;
    QString body;
    for (int i = 0; i < 60; ++i)
        body += QStringLiteral("<DT><A HREF=\"%1\">Hangs %2</A>\n")
                    .arg(QString::fromLatin1(fx.server.url("/hang", i % fx.server.addressCount())))
                    .arg(i);
    const QString input = fx.path("hang.html");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<DL><p>\n%1</DL><p>\n").arg(body).toUtf8());
    file.close();

    QProcess process;
    fx.start(process, {QStringLiteral("check"), input, QStringLiteral("--out"), fx.path("out.html"),
                       QStringLiteral("--dead"), fx.path("dead.html")});
    // Every worker sits in a request that never returns.
    QTRY_COMPARE_WITH_TIMEOUT(fx.server.openConnections(), 50, 10000);
    QElapsedTimer t;
    t.start();
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    QVERIFY2(t.elapsed() < 2000, "the interrupt waited for the requests");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(!QFile::exists(fx.path("out.html")));
    QVERIFY(!QFile::exists(fx.path("dead.html")));
    QTRY_COMPARE_WITH_TIMEOUT(fx.server.openConnections(), 0, 5000);
}

void TestCli::verdictsReportsAndStops_data()
{
    QTest::addColumn<QStringList>("urls"); // {port} stands for the server's port
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary"); // the start of standard output; empty: nothing
    QTest::addColumn<QString>("message"); // part of standard error
    QTest::addColumn<bool>("written");    // OUT and DEAD
    QTest::addColumn<QList<int>>("dead"); // the links that DEAD holds, when written

    QStringList refusing;
    for (int i = 1; i <= CheckRun::SilentHostsForOutage + 5; ++i)
        refusing << QStringLiteral("http://127.0.7.%1:{port}/").arg(i);
    const QString alive = QStringLiteral("http://127.0.0.1:{port}/status/200");
    const QString gone = QStringLiteral("http://127.0.0.2:{port}/status/404");

    QTest::newRow("links that are not web links are undecided")
        << QStringList{alive, gone, QStringLiteral("javascript:void(0)"), QStringLiteral("place:sort=8")}
        << QStringList() << 0 << "links 4, valid 1, invalid 1, suspect 0, undecided 2"
        << "" << true << QList<int>{1};
    QTest::newRow("rate-limited links are undecided")
        << QStringList{alive, QStringLiteral("http://127.0.0.3:{port}/rate-limited")} << QStringList() << 0
        << "links 2, valid 1, invalid 0, suspect 0, undecided 1"
        << "" << true << QList<int>{};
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
    for (int i = 0; i < refusing.size(); ++i)
        silentAtTheEnd << 300 + i;
    QTest::newRow("300 answered, then 25 silent hosts")
        << answeredFirst + refusing << QStringList() << 0
        << "links 325, valid 300, invalid 25, suspect 0, undecided 0"
        << "" << true << silentAtTheEnd;
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << alive + QStringLiteral("?%1").arg(i);
    QTest::newRow("proxy failure: nothing written")
        << many << QStringList{QStringLiteral("--proxy"), QStringLiteral("http://127.0.8.1:{port}")} << 1
        << ""
        << "the proxy 127.0.8.1:{port} failed 10 times" << false << QList<int>{};
}

void TestCli::verdictsReportsAndStops()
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

    for (QString& arg : extra)
        arg.replace(QLatin1String("{port}"), port);
    const Result r = fx.run(QStringList{QStringLiteral("check"), input, QStringLiteral("--out"),
                                        fx.path("out.html"), QStringLiteral("--dead"), fx.path("dead.html"),
                                        QStringLiteral("--report"), fx.path("report.csv")} +
                            extra);
    QVERIFY2(r.exitCode == exitCode, r.err.constData());
    QVERIFY2(r.out.startsWith(summary.toUtf8()), r.out.constData());
    if (summary.isEmpty())
        QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(message.replace(QLatin1String("{port}"), port).toUtf8()), r.err.constData());
    QCOMPARE(QFile::exists(fx.path("out.html")), written);
    QCOMPARE(QFile::exists(fx.path("dead.html")), written);
    if (written) {
        const QByteArray deadFile = fileBytes(fx.path("dead.html"));
        for (int i = 0; i < urls.size(); ++i)
            QVERIFY2(deadFile.contains(">Link " + QByteArray::number(i) + "<") == dead.contains(i),
                     qPrintable(QStringLiteral("link %1").arg(i)));
    }

    // The report tells why in every case: one line per link after the header.
    const QByteArray report = fileBytes(fx.path("report.csv"));
    QVERIFY(report.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(report.count("\r\n"), urls.size() + 1);
}

void TestCli::updateMoved_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("summary"); // the start of standard output
    QTest::addColumn<bool>("updated");
    QTest::newRow("without the option, as ever")
        << QStringList() << "links 3, valid 3, invalid 0, suspect 0, undecided 0, seconds " << false;
    QTest::newRow("--update-moved")
        << QStringList{QStringLiteral("--update-moved")}
        << "links 3, valid 3, invalid 0, suspect 0, undecided 0, moved 1, seconds " << true;
}

// A link that moved for good gets its new URL in OUT on request, every other attribute kept; one
// sent on by a temporary redirect and one that never moved keep theirs.
void TestCli::updateMoved()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, summary);
    QFETCH(bool, updated);
    CliFixture fx;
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
    QVERIFY2(out.contains("<A HREF=\"" + (updated ? movedTo : moved) +
                          "\" ADD_DATE=\"1600000000\" ICON=\"data:,x\">Moved</A>"),
             out.constData());
    QVERIFY(out.contains("<A HREF=\"" + forNow + "\" ADD_DATE=\"1600000001\">For now</A>"));
    QVERIFY(out.contains("<A HREF=\"" + stays + "\">Stays</A>"));
    // The report says where the link moved, whether or not it was updated.
    const QList<QByteArray> report = fileBytes(fx.path("report.csv")).split('\n');
    QVERIFY(report.value(1).endsWith("," + movedTo + "\r"));
    QVERIFY(report.value(2).endsWith(",\r"));
}

void TestCli::linksNeitherWidgetsNorWebEngine()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(QV_BUILD_DIR "/quorvane-cli")});
    QVERIFY(ldd.waitForFinished(30000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    QVERIFY2(libraries.contains("libQt6Core"), libraries.constData());
    QVERIFY2(!libraries.contains("Widgets") && !libraries.contains("WebEngine") &&
                 !libraries.contains("Quick"),
             libraries.constData());
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestCli test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCli.moc"
