// quorvane-cli check --drop-emptied-folders: the folders the dead links leave empty leave with
// them, and the files come out as the window writes them when its removal is told the same.

#include "../app/AppTestSupport.h"
#include "CliFixture.h"
#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "checker/CheckRun.h"

#include <QRegularExpression>

// Runs one small bookmark file through the command-line check and then through the window's
// import, check, removal and save, and demands the same bytes from both. Each data row sets one
// flag, which adds the option to the command line and is also the answer given to the window's
// removal question. The command-line result is examined first, summary and folders, so a failure
// there shows before the window is started. Both sides ask the same local server, so they get the
// same status for each link.
class TestCliEmptiedFolders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void asTheWindowRemoves_data();
    void asTheWindowRemoves();
};

void TestCliEmptiedFolders::asTheWindowRemoves_data()
{
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("summaryEnd"); // after the seconds
    // The 2 in the second row counts nested folders: Inner loses Dead, its one link, and Old is
    // then left with nothing but Inner and a separator, so both go.
    QTest::newRow("folders kept") << false << "";
    QTest::newRow("emptied folders dropped") << true << ", emptied folders removed 2";
}

void TestCliEmptiedFolders::asTheWindowRemoves()
{
    QFETCH(bool, drop);
    QFETCH(QString, summaryEnd);
    CliFixture fx;

    // Old { Inner { Dead }, ---- } goes when asked; Mine, empty in the file, stays.
    const QString input = fx.path("in.html");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<DL><p><DT><A HREF=\"" + fx.server.url("/status/200") +
               "\">Alive</A><DT><H3>Old</H3><DL><p><DT><H3>Inner</H3><DL><p><DT><A HREF=\"" +
               fx.server.url("/status/404") +
               "\">Dead</A></DL><p><HR></DL><p><DT><H3>Mine</H3><DL><p></DL><p></DL><p>");
    // Closing flushes the buffered text, so the child process reads the whole file.
    file.close();

    const QString out = fx.path("out.html");
    QStringList args{QStringLiteral("check"), input, QStringLiteral("--out"), out, QStringLiteral("--dead"),
                     fx.path("dead.html")};
    if (drop)
        args << QStringLiteral("--drop-emptied-folders");
    const Result r = fx.run(args);
    QCOMPARE(r.exitCode, 0);
    const QByteArray summary = r.out;
    const QRegularExpression line(QStringLiteral("^links 2, valid 1, invalid 1, suspect 0, undecided 0, "
                                                 "seconds \\d+\\.\\d") +
                                  QRegularExpression::escape(summaryEnd) + QStringLiteral("\n$"));
    QVERIFY2(line.match(QString::fromUtf8(summary)).hasMatch(), summary.constData());
    const QByteArray written = fileBytes(out);
    QVERIFY(written.contains(">Mine<"));
    QCOMPARE(written.contains(">Old<"), !drop);

    // The window, from the same file against the same server: import, check, remove, save.
    AppFixture app;
    TfrmMain window(app.store.get());
    Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Rejected); });
    // Gives the window the same choice that the option gave the command line.
    MessageBox::setRemovalOptionAnswer(drop);
    QuorvaneApplication::runHandler([&] { window.TFfile({input}); });
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    // The check goes on after the click handler has returned, so the removal has to wait for its
    // end.
    QTRY_VERIFY_WITH_TIMEOUT(!window.checkRun().isRunning(), 30000);
    QFile::remove(window.deadLinkFilePath());
    QuorvaneApplication::runHandler([&] { window.btn3Click(); });
    FileDialog::setNextFileName(fx.path("window-out.html"));
    QuorvaneApplication::runHandler([&] { window.btn4Click(); });
    // These answers are static and outlive the row, so they are put back before the next one.
    Tfrmdup::setAutoAnswer({});
    MessageBox::setRemovalOptionAnswer(false);
    QFile::remove(window.deadLinkFilePath());
    QCOMPARE(app.errorCount, 0);
    QCOMPARE(written, fileBytes(fx.path("window-out.html")));
}

int main(int argc, char** argv)
{
    // Qt wants this attribute set before the application object is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestCliEmptiedFolders test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCliEmptiedFolders.moc"
