// quorvane-cli check --drop-emptied-folders: the folders the dead links leave empty leave with
// them, and the files come out as the window writes them when its removal is told the same.

#include "../app/AppTestSupport.h"
#include "../checker/TestHttpServer.h"
#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "checker/CheckRun.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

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
    QTest::newRow("folders kept") << false << "";
    QTest::newRow("emptied folders dropped") << true << ", emptied folders removed 2";
}

void TestCliEmptiedFolders::asTheWindowRemoves()
{
    QFETCH(bool, drop);
    QFETCH(QString, summaryEnd);
    QTemporaryDir dir;
    TestHttpServer server;
    QVERIFY(server.start());
    const QString program = dir.filePath(QStringLiteral("quorvane-cli"));
    QVERIFY(QFile::copy(QStringLiteral(QV_BUILD_DIR "/quorvane-cli"), program));
    QVERIFY(QFile::copy(QStringLiteral(QV_BUILD_DIR "/favorites.db"),
                        dir.filePath(QStringLiteral("favorites.db"))));
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeUser);

    // Old { Inner { Dead }, ---- } goes when asked; Mine, empty in the file, stays.
    const QString input = dir.filePath(QStringLiteral("in.html"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<DL><p><DT><A HREF=\"" + server.url("/status/200") +
               "\">Alive</A><DT><H3>Old</H3><DL><p><DT><H3>Inner</H3><DL><p><DT><A HREF=\"" +
               server.url("/status/404") +
               "\">Dead</A></DL><p><HR></DL><p><DT><H3>Mine</H3><DL><p></DL><p></DL><p>");
    file.close();

    const QString out = dir.filePath(QStringLiteral("out.html"));
    QStringList args{QStringLiteral("check"),  input,
                     QStringLiteral("--out"),  out,
                     QStringLiteral("--dead"), dir.filePath(QStringLiteral("dead.html"))};
    if (drop)
        args << QStringLiteral("--drop-emptied-folders");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(program, args);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray summary = process.readAllStandardOutput();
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
    MessageBox::setRemovalOptionAnswer(drop);
    QuorvaneApplication::runHandler([&] { window.TFfile({input}); });
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    QTRY_VERIFY_WITH_TIMEOUT(!window.checkRun().isRunning(), 30000);
    QFile::remove(window.deadLinkFilePath());
    QuorvaneApplication::runHandler([&] { window.btn3Click(); });
    FileDialog::setNextFileName(dir.filePath(QStringLiteral("window-out.html")));
    QuorvaneApplication::runHandler([&] { window.btn4Click(); });
    Tfrmdup::setAutoAnswer({});
    MessageBox::setRemovalOptionAnswer(false);
    QFile::remove(window.deadLinkFilePath());
    QCOMPARE(app.errorCount, 0);
    QCOMPARE(written, fileBytes(dir.filePath(QStringLiteral("window-out.html"))));
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestCliEmptiedFolders test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCliEmptiedFolders.moc"
