// quorvane-cli's commands as a user runs them: usage and run-time errors, list, dups, files that
// may be cut off or are no bookmark files, and check against the window over the same file.

#include "../app/AppTestSupport.h"
#include "CliFixture.h"
#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "checker/CheckRun.h"
#include "checker/RowClient.h"
#include "store/StoreClaim.h"

#include <QRegularExpression>

namespace {

// Captures 1 to 5 are links, valid, invalid, suspect and undecided;
// checkWritesWhatTheWindowWrites() reads 2 and 3 by number, so a new group must not shift them.
// "links 6, valid 3, invalid 2, suspect 0, undecided 1, seconds 0.4" gives "3" and "2". The
// seconds are matched but not captured, since they change from run to run.
const QRegularExpression SummaryLine(
    QStringLiteral("^links (\\d+), valid (\\d+), invalid (\\d+), suspect (\\d+), undecided (\\d+), seconds "
                   "\\d+\\.\\d\\n$"));

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then calls
// once per row. The slots that run the program build a CliFixture inside the slot, so folder,
// database and server are new for each row and nothing carries over.
class TestCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the other slots, so it is done before the window checks links
    // inside this process.
    void initTestCase() { initHttpClient(); }
    void usageAndRuntimeErrors_data();
    void usageAndRuntimeErrors();
    void listPrintsOneLinePerLink();
    void dupsPrintsGroups_data();
    void dupsPrintsGroups();
    void dropNearDuplicates();
    void checkWritesWhatTheWindowWrites_data();
    void checkWritesWhatTheWindowWrites();
    void linksNeitherWidgetsNorWebEngine();
    void doubtfulFiles_data();
    void doubtfulFiles();
};

// Exit code 2 marks a wrong command line, 1 a failure while running and 0 the help. Paths and the
// process id aren't known when the table is built, so rows write @dir, @input and @pid, and
// usageAndRuntimeErrors() fills them in.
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
    // The fixture writes no x.html, yet code 2 is expected and not 1: the options are judged
    // before the file is opened.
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
    // The colon in "u:p" belongs to user and password; the host "h" has no port after it.
    QTest::newRow("proxy without port") << QStringList({"check", "x.html", "--proxy", "socks5://u:p@h"}) << 2
                                        << "--proxy needs host and port" << false;
    QTest::newRow("help") << QStringList({"--help"}) << 0 << "" << false;
    // Only the start of the system's message is given, which is enough because the test looks for
    // the text anywhere in standard error.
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
    // The fixture has to exist by now, because its temporary folder gets its name only when it is
    // created.
    for (QString& arg : args)
        arg.replace(QStringLiteral("@input"), input).replace(QStringLiteral("@dir"), fx.dir.path());
    // The process id is that of this test, which holds the database in the row that uses @pid.
    stderrHolds.replace(QStringLiteral("@dir"), fx.dir.path())
        .replace(QStringLiteral("@pid"), QString::number(QCoreApplication::applicationPid()));
    // Declared outside the if so that it lives through the run below, and after fx so that it is
    // destroyed before the temporary folder is removed.
    StoreClaim claim;
    if (storeHeld)
        claim.take(fx.path("favorites.db"));
    const Result r = fx.run(args);
    QCOMPARE(r.exitCode, exitCode);
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(err.contains(stderrHolds), qPrintable(err));
    // A wrong command line is answered with the usage text as well as the specific message.
    if (exitCode == 2)
        QVERIFY(err.contains(QStringLiteral("usage: quorvane-cli")));
    // A failure while running gives exactly one line, so no usage text may follow it.
    if (exitCode == 1)
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
    // Help that was asked for goes to standard output; in the failing rows that stream must stay
    // empty.
    if (exitCode == 0)
        QVERIFY(r.out.startsWith("usage: quorvane-cli list FILE"));
    else
        QVERIFY(r.out.isEmpty());
}

// Each line holds folder path, title and address, split by tabs. Nested folders are joined with a
// backslash, as in Work\Docs. The fields stay in place when empty: a link outside any folder
// starts with a tab, and "No address" ends with one. The &amp;amp; of the input comes out as a
// plain "&".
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

// The fields are group number, folder, title, address and how the link differs from the first of
// its group. Groups are numbered by where their first link stands in the file, and the links of a
// group are printed together even if others stand between them.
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
    // The title "A\tagain" holds a real tab, and the expected output has a blank there: a tab kept
    // in a title would look like the start of another field.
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
    // Closing writes out what QFile still buffers; without it the program could read a shorter
    // file.
    file.close();
    const Result r = fx.run(QStringList{QStringLiteral("dups"), input} + options);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QString::fromUtf8(r.out), expected);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
}

// --drop-near-duplicates keeps one link of each near group: the first https one, else the first.
void TestCli::dropNearDuplicates()
{
    // In the first group the http link comes first, but the https one is kept. Both b.example
    // links are http, so the earlier one stays. The c.example links differ in id and form no
    // group, so both stay.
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
    // The saved file is read back with list, so the test depends on its links and not on its
    // markup. run() has waited for save to end, so the file is complete.
    const Result listed = fx.run({QStringLiteral("list"), out});
    QCOMPARE(QString::fromUtf8(listed.out), QStringLiteral("\tA\thttps://a.example/page\n"
                                                           "\tB\thttp://b.example/\n"
                                                           "\tC3\thttp://c.example/?id=3\n"
                                                           "\tC4\thttp://c.example/?id=4\n"));
}

// Here err is the whole of standard error, not a part of it as in usageAndRuntimeErrors_data(), so
// an additional or missing warning fails the row. A doubtful file that still holds bookmarks gives
// a warning and exit code 0; one that holds none gives an error and exit code 1.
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
    // "<DT>" takes columns 1 to 4, so the unfinished tag starts at column 5. Its link isn't
    // listed, not even with the part of the address that was read.
    QTest::newRow("cut off inside an attribute value")
        << head + "<DT><A HREF=\"http://b.exam" << list << 0
        << "quorvane-cli: warning: @file: The file ends inside an attribute value of the tag that starts at "
           "line "
           "4, column 5: it may be cut off, and its last bookmark may be missing\n"
        << QByteArray("\tA\thttp://a.example/\n");
    // The link inside the unclosed comment is complete, but it still counts as part of the comment
    // and isn't listed.
    QTest::newRow("cut off inside a comment")
        << head + "<!-- <DT><A HREF=\"http://b.example/\">B</A>" << list << 0
        << "quorvane-cli: warning: @file: The file ends inside the comment that starts at line 4, column 1: "
           "it "
           "may be cut off, and the bookmarks after it may be missing\n"
        << QByteArray("\tA\thttp://a.example/\n");
    // Each of the two bytes FF and FE is replaced separately, so the title ends in two replacement
    // characters, each written as EF BF BD.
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
    // The names o.html and d.html in this row and the next are those doubtfulFiles() looks for at
    // the end.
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
    // A save or check that stops with an error must not leave an output file behind, not even an
    // empty one.
    QVERIFY(!QFile::exists(fx.path("o.html")));
    QVERIFY(!QFile::exists(fx.path("d.html")));
}

// The six links of writeInput() ask for status 200 twice, 204, 404 and 410, and one has no
// address. That makes 3 valid, 2 invalid and 1 undecided, and 6 links + separator + empty folder =
// 8 rows. Dropping the second 200 link takes one off links, valid and rows.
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

// Runs the program's check first, then takes a window in this process through the same steps with
// the same file and server, and compares the counts, the dead-link files and the saved files. The
// input is written once because the server's address is part of its links.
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
    // This rules out carriage returns and escape sequences. The cast matters: where char is
    // signed, the bytes of non-ASCII text are negative and would fail the comparison.
    for (const char c : r.err)
        QVERIFY2(c == '\n' || uchar(c) >= 0x20, r.err.constData());

    // The window, from the same file against the same server: import, check, remove, save.
    AppFixture app;
    TfrmMain window(app.store.get());
    // Set before the first handler, so the duplicates dialog is answered by code and doesn't wait
    // for a user. Accepted corresponds to --drop-duplicates and Rejected to a run without it.
    Tfrmdup::setAutoAnswer(
        [dropDuplicates](Tfrmdup&) { return int(dropDuplicates ? QDialog::Accepted : QDialog::Rejected); });
    QuorvaneApplication::runHandler([&] { window.TFfile({input}); });
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    // The check goes on after btn2Click() returns. The macro keeps the event loop turning while it
    // waits, and the steps below need the finished results.
    QTRY_VERIFY_WITH_TIMEOUT(!window.checkRun().isRunning(), 30000);
    // Removed before btn3Click(), so that links left by an earlier row can't get into the
    // comparison below.
    QFile::remove(window.deadLinkFilePath());
    QuorvaneApplication::runHandler([&] { window.btn3Click(); });
    // Has to be set before btn4Click(), which saves under this name.
    FileDialog::setNextFileName(fx.path("window-out.html"));
    QuorvaneApplication::runHandler([&] { window.btn4Click(); });
    // The answer is static and would otherwise stay in force for later windows in this process.
    Tfrmdup::setAutoAnswer({});
    QCOMPARE(app.errorCount, 0);
    QCOMPARE(QStringLiteral("valid %1, invalid %2")
                 .arg(window.checkRun().validCount())
                 .arg(window.checkRun().invalidCount()),
             QStringLiteral("valid %1, invalid %2").arg(summaryLine.captured(2), summaryLine.captured(3)));

    const QByteArray dead = fileBytes(fx.path("dead.html"));
    // fileBytes() returns nothing for a file it can't open, so two missing files would compare
    // equal. Looking for a known dead link first rules that out; the test for "Wiki" below does
    // the same for the saved files.
    QVERIFY(dead.contains("Missing &amp; gone"));
    // The two removals happen at different moments, so their times are taken out before comparing.
    QCOMPARE(withoutRemovalTimes(dead), withoutRemovalTimes(fileBytes(window.deadLinkFilePath())));
    const QByteArray out = fileBytes(fx.path("out.html"));
    QVERIFY(out.contains("Wiki") && !out.contains(">Gone<"));
    QCOMPARE(out, fileBytes(fx.path("window-out.html")));
}

// ldd also lists the libraries that other libraries bring in, so an indirect dependency fails the
// test too.
void TestCli::linksNeitherWidgetsNorWebEngine()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(QV_BUILD_DIR "/quorvane-cli")});
    QVERIFY(ldd.waitForFinished(30000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    // Shows that ldd really listed something; the checks for absent names would also pass on empty
    // output.
    QVERIFY2(libraries.contains("libQt6Core"), libraries.constData());
    QVERIFY2(!libraries.contains("Widgets") && !libraries.contains("WebEngine") &&
                 !libraries.contains("Quick"),
             libraries.constData());
}

// Written out in place of a QTEST macro because the window test needs a QuorvaneApplication, whose
// runHandler() it calls.
int main(int argc, char** argv)
{
    // Qt requires this attribute to be set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestCli test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCli.moc"
