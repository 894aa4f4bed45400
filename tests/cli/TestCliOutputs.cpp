// quorvane-cli's outputs: the dead-link file that grows run after run or, when it cannot be read
// whole, stays as it was; outputs that would overwrite one another, the input, the store or the
// program; and folders that cannot take them.

#include "../app/AppTestSupport.h"
#include "CliFixture.h"
#include "app/QuorvaneApplication.h"
#include "checker/RowClient.h"
#include "store/StoreClaim.h"

#include <QDir>

#include <unistd.h>

namespace {

// The item lines of a dead-link file (headings, links, descriptions) without indentation, the
// removal times as "T".
QStringList itemLines(const QByteArray& bytes)
{
    // Splitting is at CRLF, so a text with bare LF would come back as one long item. Closing tags
    // are dropped and indentation is trimmed: comparisons see the order of items but not their
    // depth.
    QStringList lines;
    for (const QString& line : QString::fromUtf8(withoutRemovalTimes(bytes)).split(QStringLiteral("\r\n"))) {
        if (line.contains(QLatin1String("<DT>")) || line.contains(QLatin1String("<DD>")))
            lines << line.trimmed();
    }
    return lines;
}

QString writeFile(const QString& path, const QString& text)
{
    // The path is returned so that a call can stand where the path is needed. The file is closed
    // as the function ends, before a caller starts the program on it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write a file");
    file.write(text.toUtf8());
    return path;
}

} // namespace

class TestCliOutputs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once, before the first test function.
    void initTestCase() { initHttpClient(); }
    void deadFileGrowsRunAfterRun();
    void unreadableDeadFileStays_data();
    void unreadableDeadFileStays();
    void outputsThatCollide_data();
    void outputsThatCollide();
    void outputPlaces_data();
    void outputPlaces();
};

// Three runs share one dead-link file: the first creates it, the second adds to it and the third
// has nothing to add. Each step compares with what the step before left, so their order matters.
void TestCliOutputs::deadFileGrowsRunAfterRun()
{
    CliFixture fx;
    const QString dead = fx.path("dead.html");
    const QString first = fx.writeInput();
    Result r = fx.run({QStringLiteral("check"), first, QStringLiteral("--dead"), dead});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.count("quorvane-cli:") == 0, r.err.constData());
    const QStringList once = itemLines(fileBytes(dead));
    // Six lines: each dead link comes after its folder's heading and before its own description.
    // The ampersand in the title must be written escaped.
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
    // Work is already in the dead-link file and New is not, so one run covers both joining a
    // folder and adding one. The query makes the address differ from the first run's, and the one
    // argument fills both places marked %1.
    const QString second =
        writeFile(fx.path("other.html"),
                  QStringLiteral("<DL><p><DT><H3>Work</H3><DL><p><DT><A HREF=\"%1\">Other</A></DL><p>"
                                 "<DT><H3>New</H3><DL><p><DT><A HREF=\"%1\">In new</A></DL><p></DL><p>")
                      .arg(gone));
    r = fx.run({QStringLiteral("check"), second, QStringLiteral("--dead"), dead});
    QCOMPARE(r.exitCode, 0);
    const QByteArray twiceBytes = fileBytes(dead);
    const QStringList twice = itemLines(twiceBytes);
    // The six lines of the first run must still lead, in the same order.
    QCOMPARE(twice.mid(0, 6), once);
    // Five more lines follow. Other comes without a second Work heading, because that folder was
    // there already, while In new brings the heading of its new folder.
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
    // The raw bytes are compared here, not the item lines, so a changed removal time would show as
    // well.
    QCOMPARE(fileBytes(dead), twiceBytes);
}

void TestCliOutputs::unreadableDeadFileStays_data()
{
    QTest::addColumn<QString>("besideIsOut");    // --out names the first name beside
    QTest::addColumn<bool>("besideFromEarlier"); // a bookmark file of an earlier run is there
    QTest::addColumn<QString>("written");        // where the dead links go

    // The number in the name counts up from 2. With dead.html taken by the notes, dead-2.html is
    // next; when --out has claimed that one, the links go on to dead-3.html. The last row shows
    // that a readable bookmark file under the next name is added to, not passed over.
    QTest::newRow("the links go beside it") << "" << false << "dead-2.html";
    QTest::newRow("not to a name that is another output") << "dead-2.html" << false << "dead-3.html";
    QTest::newRow("to the file an earlier run wrote beside it") << "" << true << "dead-2.html";
}

// The file given to --dead holds plain notes. The run must still succeed, leave the notes alone,
// say so on standard error and put the dead links under the name that the row expects.
void TestCliOutputs::unreadableDeadFileStays()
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
    // This file is written with bare LF. Finding its link later as an item line of its own
    // therefore means that the run wrote the file anew with CRLF.
    if (besideFromEarlier)
        writeFile(
            fx.path("dead-2.html"),
            QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n%1\n</DL><p>\n").arg(earlierLine));

    const Result r = fx.run(args);
    QCOMPARE(r.exitCode, 0);
    // The notes must be unchanged to the byte.
    QCOMPARE(fileBytes(dead), QByteArray("my notes, not bookmarks\n"));
    const QString target = fx.dir.filePath(written);
    const QString said = QString::fromUtf8(r.err);
    // The message is checked in two parts, because the reason between the parentheses is left
    // open.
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
    // Works in both directions: the earlier link must be there when the row put it there, and
    // absent otherwise.
    QCOMPARE(lines.contains(earlierLine), besideFromEarlier);
    // Earlier links stay ahead of those the run adds.
    if (besideFromEarlier)
        QCOMPARE(lines.constFirst(), earlierLine);
    // The file named by --out must hold the saved bookmarks, which shows that the dead links did
    // not take its place.
    if (!besideIsOut.isEmpty())
        QVERIFY(fileBytes(fx.dir.filePath(besideIsOut)).contains("Alive again"));
}

// The paths hold @input and @dir because the temporary folder does not exist until the test
// function makes its fixture; the function fills them in.
void TestCliOutputs::outputsThatCollide_data()
{
    QTest::addColumn<QStringList>("args");
    // The two that the one line names, as "NAME (PATH".
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    const QString check = QStringLiteral("check");
    const QString save = QStringLiteral("save");
    // The texts go through fromUtf8 because one of the file names is not ASCII.
    const auto row = [](const char* name, const QStringList& args, const char* first, const char* second) {
        QTest::newRow(name) << args << QString::fromUtf8(first) << QString::fromUtf8(second);
    };
    // Outputs among themselves.
    row("--out and --dead", {check, "@input", "--out", "@dir/o.html", "--dead", "@dir/o.html"},
        "--out (@dir/o.html", "--dead (@dir/o.html");
    // Here --report is given before --out, yet the message must name --out first: its order does
    // not follow the command line.
    row("--out and --report", {check, "@input", "--report", "@dir/o.html", "--out", "@dir/o.html"},
        "--out (@dir/o.html", "--report (@dir/o.html");
    // The linked folder leads back to the fixture's own folder, so two different paths mean one
    // file. That file does not exist yet, so the clash has to be found from the folder and the
    // name.
    row("--dead and --report through a linked folder",
        {check, "@input", "--dead", "@dir/d.html", "--report", "@dir/linkdir/d.html"}, "--dead (@dir/d.html",
        "--report (@dir/linkdir/d.html");
    // An output and the input.
    row("--report is the input", {check, "@input", "--report", "@input"}, "--report (@input", "FILE (@input");
    row("--dead is the input through a symbolic link", {check, "@input", "--dead", "@dir/link.html"},
        "--dead (@dir/link.html", "FILE (@input");
    // A hard link has no target to follow. Its path differs from the input's, and just the
    // identity of the file on disk shows that they are one.
    row("--out is the input through a hard link", {save, "@input", "--out", "@dir/hard.html"},
        "--out (@dir/hard.html", "FILE (@input");
    row("--out is the input through a linked folder", {save, "@input", "--out", "@dir/linkdir/in.html"},
        "--out (@dir/linkdir/in.html", "FILE (@input");
    // An output and the store or its lock file.
    row("--out is the store", {save, "@input", "--out", "@dir/favorites.db"}, "--out (@dir/favorites.db",
        "the store (@dir/favorites.db");
    // The output is named by the path that was given, the store by its own path and not by the
    // link's.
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

// Builds each kind of alias in the fixture's folder, runs the program with one clashing pair and
// expects a refusal that touches nothing: same bytes, same folder listing, no request to the
// server.
void TestCliOutputs::outputsThatCollide()
{
    QFETCH(QStringList, args);
    QFETCH(QString, first);
    QFETCH(QString, second);
    CliFixture fx;
    const QString input = fx.writeInput();
    // QFile::link makes symbolic links; the hard links need the POSIX call, which takes the path
    // as encoded bytes.
    QVERIFY(QFile::link(input, fx.path("link.html")));
    QVERIFY(::link(QFile::encodeName(input).constData(),
                   QFile::encodeName(fx.path("hard.html")).constData()) == 0);
    QVERIFY(::link(QFile::encodeName(fx.path("favorites.db")).constData(),
                   QFile::encodeName(fx.path("store-link.db")).constData()) == 0);
    QVERIFY(QFile::link(fx.program, fx.path("program-link")));
    QVERIFY(QFile::link(fx.dir.path(), fx.path("linkdir")));
    // The text is taken by value, so the expected strings can be expanded without changing the
    // fetched ones.
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("@input"), input).replace(QStringLiteral("@dir"), fx.dir.path());
    };
    for (QString& arg : args)
        arg = expand(arg);
    // The state is recorded after the links are made, so they belong to the listing that must stay
    // the same.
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
    // Exactly one line is allowed, so a second complaint would fail the test.
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    // The expected text ends after the path with the parenthesis still open, which is why this
    // compares a beginning and not the whole line.
    QVERIFY2(err.startsWith(QStringLiteral("quorvane-cli: ") + expand(first)), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral(" and ") + expand(second)), qPrintable(err));
    QVERIFY(!err.contains(QStringLiteral("usage:")));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(fileBytes(input), inputBefore);
    QCOMPARE(fileBytes(fx.path("favorites.db")), storeBefore);
    QCOMPARE(fileBytes(fx.program), programBefore);
    QCOMPARE(QDir(fx.dir.path()).entryList(QDir::AllEntries | QDir::System), filesBefore);
    // An empty request list shows that no link was checked before the refusal.
    QVERIFY(fx.server.requests().isEmpty());
}

void TestCliOutputs::outputPlaces_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing --out folder") << QStringList({"save", "@input", "--out", "@dir/no/such/out.html"})
                                          << "quorvane-cli: --out: the folder @dir/no/such does not exist\n";
    // The first two outputs are good and the third is not. With o.html and d.html required to be
    // absent afterwards, this row shows that the places are examined before any of them is
    // written.
    QTest::newRow("--report folder that cannot be written to, after --out and --dead")
        << QStringList({"check", "@input", "--out", "@dir/o.html", "--dead", "@dir/d.html", "--report",
                        "@dir/readonly/r.csv"})
        << "quorvane-cli: --report: the folder @dir/readonly cannot be written to\n";
    QTest::newRow("--dead that is a folder") << QStringList({"check", "@input", "--dead", "@dir/readonly"})
                                             << "quorvane-cli: --dead: @dir/readonly is a folder\n";
}

// Each row names a place that cannot take an output. The program must answer with that one message
// and exit code 2, before it checks a link or creates a file.
void TestCliOutputs::outputPlaces()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    CliFixture fx;
    const QString input = fx.writeInput();
    QVERIFY(QDir(fx.dir.path()).mkdir(QStringLiteral("readonly")));
    // Read and execute without write: the folder can be listed and entered, but takes no new file.
    QVERIFY(QFile::setPermissions(fx.path("readonly"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    for (QString& arg : args)
        arg.replace(QStringLiteral("@input"), input).replace(QStringLiteral("@dir"), fx.dir.path());
    const Result r = fx.run(args);
    // Write permission comes back before the comparisons, because a failing one leaves the
    // function at once.
    QFile::setPermissions(fx.path("readonly"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(r.exitCode, 2);
    // The whole of standard error is compared, so extra text such as a usage notice would fail.
    QCOMPARE(QString::fromUtf8(r.err), message.replace(QStringLiteral("@dir"), fx.dir.path()));
    QVERIFY(r.out.isEmpty());
    // Nothing was checked or written.
    QVERIFY(fx.server.requests().isEmpty());
    QVERIFY(!QFile::exists(fx.path("o.html")));
    QVERIFY(!QFile::exists(fx.path("d.html")));
}

int main(int argc, char** argv)
{
    // Has to come before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestCliOutputs test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCliOutputs.moc"
