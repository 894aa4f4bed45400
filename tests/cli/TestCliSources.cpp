// quorvane-cli over several bookmark files at once: one merged tree, the links of each file told
// on standard error by list, and nothing done when one of them cannot be read.

#include "../support/ThreeBrowsers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// quorvane-cli in a folder of its own with a fresh favorites.db, and the three browsers' files
// as a.html, b.html and c.html.
struct Fixture
{
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("quorvane-cli"));

    Fixture()
    {
        if (!QFile::copy(QStringLiteral(QV_BUILD_DIR "/quorvane-cli"), program) ||
            !QFile::copy(QStringLiteral(QV_BUILD_DIR "/favorites.db"),
                         dir.filePath(QStringLiteral("favorites.db"))))
            qFatal("cannot copy the program");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeUser);
        write("a.html", ThreeBrowsers::A);
        write("b.html", ThreeBrowsers::B);
        write("c.html", ThreeBrowsers::C);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    void write(const char* name, const QByteArray& html)
    {
        QFile file(path(QString::fromUtf8(name)));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the fixture");
        file.write(html);
    }

    // "@name" stands for the file of that name in the folder.
    QString expand(QString text) const
    {
        return text.replace(QLatin1Char('@'), dir.path() + QLatin1Char('/'));
    }

    Result run(const QStringList& args) const
    {
        QStringList expanded;
        for (const QString& arg : args)
            expanded << expand(arg);
        QProcess process;
        process.start(program, expanded);
        Result result;
        if (!process.waitForFinished(60000))
            return result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
};

} // namespace

class TestCliSources : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void severalFiles_data();
    void severalFiles();
};

void TestCliSources::severalFiles_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("listed"); // list's output, or after save, the list of @out.html
    QTest::addColumn<QString>("err");       // what standard error holds

    QTest::newRow("list merges, counts on stderr")
        << QStringList{"list", "@a.html", "@b.html", "@c.html"} << 0 << ThreeBrowsers::Merged
        << "links from @a.html: 5\nlinks from @b.html: 4\nlinks from @c.html: 1\n";
    QTest::newRow("one file: no counts")
        << QStringList{"list", "@c.html"} << 0 << QByteArray("书签栏\\News\tN3\thttp://n3/\n") << "";
    QTest::newRow("save keeps both copies of a link")
        << QStringList{"save", "@a.html", "@b.html", "@c.html", "--out", "@out.html"} << 0
        << ThreeBrowsers::Merged << "";
    // Both are titled Dup: the one earlier in the merged tree, the first file's, stays.
    QTest::newRow("save --drop-duplicates keeps the first")
        << QStringList{"save", "@a.html", "@b.html", "@c.html", "--out", "@out.html", "--drop-duplicates"}
        << 0 << QByteArray(ThreeBrowsers::Merged).replace("Bookmarks Toolbar\tDup\thttp://dup/\n", "") << "";
    QTest::newRow("an unreadable file stops everything")
        << QStringList{"save", "@a.html", "@missing.html", "@c.html", "--out", "@out.html"} << 1
        << QByteArray() << "quorvane-cli: Cannot open the file “@missing.html”";
    QTest::newRow("no output over a later input")
        << QStringList{"save", "@a.html", "@b.html", "--out", "@b.html"} << 2 << QByteArray()
        << "--out (@b.html) and FILE (@b.html) are the same file";
}

void TestCliSources::severalFiles()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, listed);
    QFETCH(QString, err);
    const Fixture fx;
    const Result r = fx.run(args);
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode == 0 && args.constFirst() == QLatin1String("list"))
        QCOMPARE(QString::fromUtf8(r.err), fx.expand(err));
    else
        QVERIFY2(QString::fromUtf8(r.err).contains(fx.expand(err)), r.err.constData());
    if (args.constFirst() == QLatin1String("list")) {
        QCOMPARE(r.out, listed);
        return;
    }
    const bool saved = QFile::exists(fx.path(QStringLiteral("out.html")));
    QCOMPARE(saved, exitCode == 0);
    if (saved) {
        const Result list = fx.run({QStringLiteral("list"), QStringLiteral("@out.html")});
        QCOMPARE(list.exitCode, 0);
        QCOMPARE(list.out, listed);
    }
}

QTEST_GUILESS_MAIN(TestCliSources)
#include "TestCliSources.moc"
