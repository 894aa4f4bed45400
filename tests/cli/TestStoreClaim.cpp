// One store, one session at a time: the window and quorvane-cli over the same favorites.db.
// The session that opened the store first keeps it whole; the one that comes second is refused
// at once with a message naming the file and the holder, and changes nothing; the lock file of
// a process that was killed is taken over.

#include "../checker/TestHttpServer.h"
#include "app/FileDialog.h"
#include "app/MessageBox.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "checker/RowClient.h"
#include "store/StoreClaim.h"
#include "store/TDataModule1.h"
#include "views/CheckTreeModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

enum class Side
{
    Window,
    Cli
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The store file as read by another process: closing a descriptor of it here would drop every
// lock that this process holds on it.
QByteArray storeBytes(const QString& path)
{
    QProcess cat;
    cat.start(QStringLiteral("cat"), {path});
    return cat.waitForFinished() && cat.exitCode() == 0 ? cat.readAllStandardOutput()
                                                        : QByteArray("<missing>");
}

// Every link of a bookmark file as title -> URL.
QMap<QString, QString> linksOf(const QString& path)
{
    static const QRegularExpression link(QStringLiteral("<A HREF=\"([^\"]*)\"[^>]*>([^<]*)</A>"));
    QMap<QString, QString> links;
    for (const QRegularExpressionMatch& m : link.globalMatch(QString::fromUtf8(fileBytes(path))))
        links.insert(m.captured(2), m.captured(1));
    return links;
}

// Every row of the store as "id|type|name|url".
QStringList storeRows(TDataModule1& store)
{
    QStringList rows;
    for (SqliteQuery& q = store.StmtSelectAll(); !q.eof(); q.next())
        rows << QStringList{q.fieldByName(QStringLiteral("id")), q.fieldByName(QStringLiteral("type")),
                            q.fieldByName(QStringLiteral("name")), q.fieldByName(QStringLiteral("url"))}
                    .join(QLatin1Char('|'));
    return rows;
}

// A window as start-up makes it: the store opened (and any trouble told) before the window.
struct Window
{
    TDataModule1 store;
    std::unique_ptr<TfrmMain> frm;
    qint64 openMs = 0;

    explicit Window(const QString& storePath)
    {
        QElapsedTimer clock;
        clock.start();
        QuorvaneApplication::openStore(store, storePath);
        openMs = clock.elapsed();
        frm = std::make_unique<TfrmMain>(&store);
    }
    void import(const QString& path)
    {
        QuorvaneApplication::runHandler([&] { frm->TFfile({path}); });
    }
    void saveAs(const QString& path)
    {
        FileDialog::setNextFileName(path);
        QuorvaneApplication::runHandler([&] { frm->btn4Click(); });
    }
};

} // namespace

class TestStoreClaim : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void secondSession_data();
    void secondSession();
    void lockFileOfNoLiveQuorvane_data();
    void lockFileOfNoLiveQuorvane();
    void laterStartOfTheWindow_data();
    void laterStartOfTheWindow();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // A bookmark file of links named prefix 1..count, each with an address of its own.
    QString writeBookmarks(const QString& name, const QString& prefix, const QList<QByteArray>& urls);
    void startCli(QProcess& process, const QStringList& args);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    QString m_storePath;
    std::unique_ptr<TestHttpServer> m_server;
    QStringList m_errors;
};

void TestStoreClaim::initTestCase()
{
    initHttpClient();
}

void TestStoreClaim::init()
{
    // The program and a fresh favorites.db in a folder of their own, so that the window's store
    // is the one that the program finds next to itself.
    m_dir = std::make_unique<QTemporaryDir>();
    m_program = path(QStringLiteral("quorvane-cli"));
    m_storePath = path(QStringLiteral("favorites.db"));
    QVERIFY(QFile::copy(QStringLiteral(QV_BUILD_DIR "/quorvane-cli"), m_program));
    QVERIFY(QFile::copy(QStringLiteral(QV_BUILD_DIR "/favorites.db"), m_storePath));
    QFile::setPermissions(m_program, QFile::permissions(m_program) | QFileDevice::ExeUser);
    QFile::setPermissions(m_storePath, QFile::permissions(m_storePath) | QFileDevice::WriteUser);
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->start());
    m_errors.clear();
    MessageBox::setAutoAnswer([this](MessageBox::Kind kind, const QString& text) {
        if (kind == MessageBox::Error)
            m_errors << text;
    });
    Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Rejected); });
}

void TestStoreClaim::cleanup()
{
    MessageBox::setAutoAnswer({});
    Tfrmdup::setAutoAnswer({});
    m_server.reset();
    m_dir.reset();
}

QString TestStoreClaim::writeBookmarks(const QString& name, const QString& prefix,
                                       const QList<QByteArray>& urls)
{
    QString body;
    for (int i = 0; i < urls.size(); ++i)
        body += QStringLiteral("<DT><A HREF=\"%1\">%2 %3</A>\n")
                    .arg(QString::fromLatin1(urls.at(i)), prefix)
                    .arg(i + 1);
    const QString file = path(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(file));
    out.write(
        QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n%1</DL><p>\n").arg(body).toUtf8());
    return file;
}

void TestStoreClaim::startCli(QProcess& process, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(m_program, args);
    QVERIFY(process.waitForStarted());
}

void TestStoreClaim::secondSession_data()
{
    QTest::addColumn<Side>("first");
    QTest::addColumn<Side>("second");
    // The first window imports only once the second was turned away: before its first write it
    // held no more of SQLite's locks than a reader does.
    QTest::addColumn<bool>("firstImportsLate");
    // The first is killed and leaves its lock file behind.
    QTest::addColumn<bool>("firstKilled");

    QTest::newRow("window, then cli") << Side::Window << Side::Cli << false << false;
    QTest::newRow("window, then window") << Side::Window << Side::Window << false << false;
    QTest::newRow("window before its import, then cli") << Side::Window << Side::Cli << true << false;
    QTest::newRow("window before its import, then window") << Side::Window << Side::Window << true << false;
    QTest::newRow("cli, then window") << Side::Cli << Side::Window << false << false;
    QTest::newRow("cli, then cli") << Side::Cli << Side::Cli << false << false;
    QTest::newRow("killed cli, then window") << Side::Cli << Side::Window << false << true;
    QTest::newRow("killed cli, then cli") << Side::Cli << Side::Cli << false << true;
}

void TestStoreClaim::secondSession()
{
    QFETCH(Side, first);
    QFETCH(Side, second);
    QFETCH(bool, firstImportsLate);
    QFETCH(bool, firstKilled);

    // The two sessions' links share ids, titles' numbers and nothing else: a second session that
    // got into the store would hand the first one's rows other addresses.
    const QByteArray hang = m_server->url("/hang");
    const QList<QByteArray> firstUrls{m_server->url("/status/200"), m_server->url("/status/204"), hang,
                                      m_server->url("/first/4")};
    const QString firstFile =
        writeBookmarks(QStringLiteral("first.html"), QStringLiteral("First"), firstUrls);
    const QString secondFile =
        writeBookmarks(QStringLiteral("second.html"), QStringLiteral("Second"),
                       {"http://second.example/1", "http://second.example/2", "http://second.example/3"});
    const QString lockFile = m_storePath + QStringLiteral(".lock");

    // --- the first session, under way ---
    std::unique_ptr<Window> firstWindow;
    QProcess firstCli;
    qint64 holder = 0;
    QByteArray savedBefore;
    QStringList rowsBefore;
    if (first == Side::Window) {
        firstWindow = std::make_unique<Window>(m_storePath);
        if (!firstImportsLate) {
            firstWindow->import(firstFile);
            firstWindow->saveAs(path(QStringLiteral("saved-before.html")));
            savedBefore = fileBytes(path(QStringLiteral("saved-before.html")));
            rowsBefore = storeRows(firstWindow->store);
            QCOMPARE(rowsBefore.size(), firstUrls.size());
        }
        QCOMPARE(m_errors, QStringList());
        holder = QCoreApplication::applicationPid();
    } else {
        // A check that waits on a link that never answers keeps the program, and its store, busy.
        startCli(firstCli, {QStringLiteral("check"), firstFile, QStringLiteral("--out"),
                            path(QStringLiteral("first-out.html"))});
        // Every link but the hanging one decided (three attempts each), so that only the hanging
        // one fails once the server stops.
        const auto waiting = [&] {
            QMap<QByteArray, int> attempts;
            for (const TestHttpServer::Request& request : m_server->requests())
                ++attempts[request.target];
            for (const QByteArray& url : firstUrls) {
                const QByteArray target = url.mid(url.indexOf('/', int(qstrlen("http://"))));
                if (attempts.value(target) < (url == hang ? 1 : 3))
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(waiting(), 10000);
        holder = firstCli.processId();
        if (firstKilled) {
            ::kill(pid_t(holder), SIGKILL);
            QVERIFY(firstCli.waitForFinished(10000));
            QVERIFY2(QFileInfo::exists(lockFile), "the killed program left no lock file");
        }
    }
    const QByteArray storeBefore = storeBytes(m_storePath);

    // --- the second session ---
    const bool refused = !firstKilled;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<Window> secondWindow;
    if (second == Side::Window) {
        secondWindow = std::make_unique<Window>(m_storePath);
        if (refused) {
            QVERIFY2(secondWindow->openMs < 1000, qPrintable(QString::number(secondWindow->openMs)));
            QCOMPARE(m_errors,
                     QStringList{QStringLiteral("书签库“%1”正被另一个正在运行的 Quorvane 占用（进程号 %2）。"
                                                "为免两边的书签互相改乱，本程序这次不打开书签库，无法导入书"
                                                "签；请关闭那个 Quorvane 后重新启动本程序.")
                                     .arg(QDir::toNativeSeparators(m_storePath))
                                     .arg(holder)});
            // As with a store that cannot be opened: the window is there, its import fails.
            QVERIFY(!secondWindow->store.con1.isOpen());
            secondWindow->import(secondFile);
            QCOMPARE(m_errors.size(), 2);
            QVERIFY2(m_errors.last().contains(QStringLiteral("database is not open")),
                     qPrintable(m_errors.last()));
            QCOMPARE(secondWindow->frm->folderTree().count(), 0);
        } else {
            QCOMPARE(m_errors, QStringList());
            secondWindow->import(secondFile);
            secondWindow->saveAs(path(QStringLiteral("second-out.html")));
            QCOMPARE(m_errors, QStringList());
            QCOMPARE(linksOf(path(QStringLiteral("second-out.html"))),
                     linksOf(secondFile)); // the killed program's store serves the new session
        }
    } else {
        QProcess secondCli;
        startCli(secondCli, {QStringLiteral("save"), secondFile, QStringLiteral("--out"),
                             path(QStringLiteral("second-out.html"))});
        QVERIFY(secondCli.waitForFinished(30000));
        const QString err = QString::fromUtf8(secondCli.readAllStandardError());
        if (refused) {
            QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(secondCli.exitCode(), 1);
            QCOMPARE(err,
                     QStringLiteral("quorvane-cli: %1 is in use by another Quorvane process (pid %2); close "
                                    "it and try again\n")
                         .arg(m_storePath)
                         .arg(holder));
            QVERIFY(!QFileInfo::exists(path(QStringLiteral("second-out.html"))));
        } else {
            QVERIFY2(secondCli.exitCode() == 0, qPrintable(err));
            QCOMPARE(linksOf(path(QStringLiteral("second-out.html"))), linksOf(secondFile));
        }
    }
    if (!refused)
        return;
    // Nobody but the first session wrote to the store.
    QCOMPARE(storeBytes(m_storePath), storeBefore);
    QVERIFY(QFileInfo::exists(lockFile));

    // --- the first session goes on, and what it writes holds its own links ---
    if (first == Side::Window) {
        const int errorsSoFar = m_errors.size();
        if (firstImportsLate)
            firstWindow->import(firstFile);
        else
            QCOMPARE(storeRows(firstWindow->store), rowsBefore);
        firstWindow->saveAs(path(QStringLiteral("saved-after.html")));
        QCOMPARE(m_errors.size(), errorsSoFar);
        QCOMPARE(linksOf(path(QStringLiteral("saved-after.html"))), linksOf(firstFile));
        if (!firstImportsLate)
            QCOMPARE(fileBytes(path(QStringLiteral("saved-after.html"))), savedBefore);
    } else {
        // The hanging link fails once the server lets go; the check ends and saves the rest.
        m_server->stop();
        QVERIFY(firstCli.waitForFinished(30000));
        QCOMPARE(firstCli.exitCode(), 0);
        QMap<QString, QString> expected = linksOf(firstFile);
        expected.remove(QStringLiteral("First 3"));
        QCOMPARE(linksOf(path(QStringLiteral("first-out.html"))), expected);
    }
    secondWindow.reset();
    firstWindow.reset();
    // The last session to close leaves no lock file behind.
    QVERIFY(!QFileInfo::exists(lockFile));
}

void TestStoreClaim::lockFileOfNoLiveQuorvane_data()
{
    // @pid stands for the pid of a process of another program that is still running, @gone for
    // one that has ended, @host for this machine's name.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("unreadable");
    QTest::newRow("empty, left between its making and its writing") << QByteArray() << false;
    QTest::newRow("garbage") << QByteArray("not a lock file\n\x01\xFF") << false;
    QTest::newRow("unreadable") << QByteArray("@gone\nquorvane\n@host\n") << true;
    QTest::newRow("a pid that is gone") << QByteArray("@gone\nquorvane\n@host\n") << false;
    QTest::newRow("a pid of another program") << QByteArray("@pid\nsleep\n@host\n") << false;
    QTest::newRow("a pid of another program, named as ours")
        << QByteArray("@pid\nquorvane\n@host\n") << false;
}

void TestStoreClaim::lockFileOfNoLiveQuorvane()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, unreadable);
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(other.waitForStarted());
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    QVERIFY(ended.waitForFinished());
    content.replace("@pid", QByteArray::number(other.processId()))
        .replace("@gone", QByteArray::number(ended.processId()))
        .replace("@host", QSysInfo::machineHostName().toUtf8());
    const QString lockFile = m_storePath + QStringLiteral(".lock");
    const auto leaveLockFile = [&] {
        QFile file(lockFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        if (unreadable)
            QVERIFY(QFile::setPermissions(lockFile, QFileDevice::Permissions()));
    };
    const QString input = writeBookmarks(QStringLiteral("in.html"), QStringLiteral("Link"),
                                         {"http://a.example/", "http://b.example/"});

    // quorvane-cli takes the file over, works and leaves no lock file behind.
    leaveLockFile();
    QProcess cli;
    startCli(cli, {QStringLiteral("list"), input});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(cli.readAllStandardError()), QString());
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(cli.readAllStandardOutput().count('\n'), 2);
    QVERIFY(!QFileInfo::exists(lockFile));

    // So does the window, which then names itself in the file.
    leaveLockFile();
    {
        Window window(m_storePath);
        QCOMPARE(m_errors, QStringList());
        QVERIFY(window.store.con1.isOpen());
        window.import(input);
        QCOMPARE(m_errors, QStringList());
        QCOMPARE(window.frm->folderTree().count(), 2);
        QLockFile claimed(lockFile);
        qint64 pid = 0;
        QVERIFY(claimed.getLockInfo(&pid, nullptr, nullptr));
        QCOMPARE(pid, QCoreApplication::applicationPid());
    }
    QVERIFY(!QFileInfo::exists(lockFile));
    other.kill();
    other.waitForFinished();
}

void TestStoreClaim::laterStartOfTheWindow_data()
{
    QTest::addColumn<bool>("windowRuns"); // else this test holds the store, as quorvane-cli would
    QTest::addColumn<bool>("withFile");
    QTest::newRow("a window runs: the file goes to it") << true << true;
    QTest::newRow("a window runs: a start without a file brings it to the front") << true << false;
    QTest::newRow("another program holds the store: its error alone") << false << true;
}

void TestStoreClaim::laterStartOfTheWindow()
{
    QFETCH(bool, windowRuns);
    QFETCH(bool, withFile);
    // The window's program with its browser module and the store in a folder of their own; the
    // user's runtime folder, where the window's socket goes, in it too.
    const QString window = path(QStringLiteral("quorvane"));
    QVERIFY(QFile::copy(QStringLiteral(QV_BUILD_DIR "/quorvane"), window));
    QVERIFY(QFile::copy(QStringLiteral(QV_BUILD_DIR "/quorvane-browser.so"),
                        path(QStringLiteral("quorvane-browser.so"))));
    QFile::setPermissions(window, QFile::permissions(window) | QFileDevice::ExeUser);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("runtime")));
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVANE_ERRORS_TO_STDERR"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    // The window keeps its place and fields when it closes: in the test's folder, not the user's.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    const auto start = [&](QProcess& process, const QStringList& args) {
        process.setProcessEnvironment(env);
        process.start(window, args);
        QVERIFY(process.waitForStarted());
    };
    const auto errorLines = [](QProcess& process) {
        QStringList lines;
        for (const QString& line :
             QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'))) {
            // What the offscreen platform says of itself is no error of the program's.
            if (!line.isEmpty() && !line.contains(QLatin1String("does not support")))
                lines << line;
        }
        return lines;
    };
    const QString input = writeBookmarks(QStringLiteral("in.html"), QStringLiteral("Handed"),
                                         {"http://a.example/", "http://b.example/"});
    const QString lockFile = m_storePath + QStringLiteral(".lock");

    QProcess first;
    StoreClaim claim;
    if (windowRuns) {
        start(first, {});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lockFile), 60000);
    } else {
        claim.take(m_storePath);
    }

    QProcess second;
    QElapsedTimer clock;
    clock.start();
    start(second, withFile ? QStringList{input} : QStringList());
    if (windowRuns) {
        // It hands the file over and ends at once, without a window or a word.
        QVERIFY(second.waitForFinished(10000));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(errorLines(second), QStringList());
        // The first window imports it; closed as by its close button, it leaves its rows.
        QTest::qWait(1000);
        first.terminate();
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(errorLines(first), QStringList());
        TDataModule1 store(m_storePath);
        const QStringList rows = storeRows(store);
        QCOMPARE(rows.size(), withFile ? 2 : 0);
        if (withFile)
            QVERIFY2(rows.constFirst().endsWith(QLatin1String("|Handed 1|http://a.example/")),
                     qPrintable(rows.constFirst()));
    } else {
        // The lock's rules as ever: the window says who holds the store and imports nothing.
        QTest::qWait(4000);
        QCOMPARE(second.state(), QProcess::Running);
        second.terminate();
        QVERIFY(second.waitForFinished(60000));
        const QStringList errors = errorLines(second);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.constFirst().contains(
                     QStringLiteral("（进程号 %1）").arg(QCoreApplication::applicationPid())),
                 qPrintable(errors.constFirst()));
    }
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestStoreClaim test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestStoreClaim.moc"
