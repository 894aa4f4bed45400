// The dead-link file only grows: a second removal, and the removals of another bookmark file
// of the same folder, join the links already there; a file there that cannot be read whole stays
// as it was, and the links go beside it.

#include "SafetyFixture.h"

#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "export/DeadLinkRemoval.h"

#include <QDir>
#include <QScopeGuard>

namespace {

// The dead-link file's item lines (headings, links, descriptions) without their indentation,
// with the removal times as "T".
QStringList itemLinesOf(const QString& path)
{
    QStringList lines;
    for (const QString& line :
         QString::fromUtf8(withoutRemovalTimes(readAll(path))).split(QStringLiteral("\r\n"))) {
        if (line.contains(QLatin1String("<DT>")) || line.contains(QLatin1String("<DD>")))
            lines << line.trimmed();
    }
    return lines;
}

} // namespace

class TestDataSafetyDeadLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondRemovalKeepsTheFirstOnesLinks();
    void deadLinkFileOfAnotherFileGrows();
    void unreadableDeadLinkFileStays_data();
    void unreadableDeadLinkFileStays();
};

void TestDataSafetyDeadLinks::secondRemovalKeepsTheFirstOnesLinks()
{
    SafetyFixture fx(false);
    fx.startSession();
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); }); // Wiki, ticked by the session
    const QStringList first = itemLinesOf(fx.window->deadLinkFilePath());
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("News")), true);
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("Mail")), true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);

    // The file holds all three once, inside their folders: the first removal's link where it
    // was, the second's at the end of their folders.
    const QStringList second = itemLinesOf(fx.window->deadLinkFilePath());
    QCOMPARE(second, (QStringList{
                         QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Work</H3>"),
                         QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Docs</H3>"),
                         QStringLiteral("<DT><A HREF=\"http://wiki.example/\">Wiki</A>"),
                         QStringLiteral("<DD>检测时间: T"),
                         QStringLiteral("<DT><A HREF=\"http://mail.example/\">Mail</A>"),
                         QStringLiteral("<DD>检测时间: T"),
                         QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Home</H3>"),
                         QStringLiteral("<DT><A HREF=\"http://news.example/\">News</A>"),
                         QStringLiteral("<DD>检测时间: T"),
                     }));
    QCOMPARE(second.mid(0, first.size()), first);
    QCOMPARE(fx.window->linkGrid().gridRowCount(), 1 + 1);

    // A new import starts a new session, whose removals join the same file.
    fx.import(fx.write(QStringLiteral("again.html"), bookmarkFile()));
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("Calendar")), true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);
    const QStringList third = itemLinesOf(fx.window->deadLinkFilePath());
    QCOMPARE(third.mid(0, 6), second.mid(0, 6));
    QCOMPARE(third.mid(6, 2),
             (QStringList{QStringLiteral("<DT><A HREF=\"http://calendar.example/\">Calendar</A>"),
                          QStringLiteral("<DD>检测时间: T")}));
    QCOMPARE(third.mid(8), second.mid(6));
}

void TestDataSafetyDeadLinks::deadLinkFileOfAnotherFileGrows()
{
    // The file of the first session, read from another bookmark file in the same folder, with a
    // reason and a removal time that must stay as they are.
    SafetyFixture fx(false);
    fx.import(
        fx.write(QStringLiteral("old.html"),
                 "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3 ADD_DATE=\"7\">Work</H3>\n<DL><p>\n"
                 "<DT><A HREF=\"http://old.example/\" ADD_DATE=\"8\">Old &lt;b&gt;</A>\n<DD>my note\n"
                 "</DL><p>\n<DT><A HREF=\"http://top.example/\">Top</A>\n</DL><p>\n"));
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("Old <b>")), true);
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("Top")), true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    const QByteArray firstBytes = readAll(fx.window->deadLinkFilePath());

    // Another file of the same folder: its dead links join the file instead of replacing it.
    fx.startSession(); // Wiki ticked
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("News")), true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);
    const QByteArray bytes = readAll(fx.window->deadLinkFilePath());
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    const QStringList firstLines = QString::fromUtf8(firstBytes).split(QStringLiteral("\r\n"));
    // Work keeps its own heading, Old keeps its lines with its note and the time it left, and
    // Docs with Wiki goes in after it; Top stays next; Home with News comes last.
    QStringList expected = firstLines.mid(0, 12);
    expected << QStringLiteral("    <DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Docs</H3>")
             << QStringLiteral("    <DL><p>")
             << QStringLiteral("        <DT><A HREF=\"http://wiki.example/\">Wiki</A>");
    QCOMPARE(firstLines.at(8), QStringLiteral("<DT><H3 ADD_DATE=\"7\">Work</H3>"));
    QCOMPARE(firstLines.at(10),
             QStringLiteral("    <DT><A HREF=\"http://old.example/\" ADD_DATE=\"8\">Old &lt;b&gt;</A>"));
    QVERIFY2(firstLines.at(11).startsWith(QStringLiteral("    <DD>my note<BR>检测时间: 20")),
             qPrintable(firstLines.at(11)));
    QCOMPARE(lines.mid(0, expected.size()), expected);
    const QStringList rest =
        QString::fromUtf8(withoutRemovalTimes(bytes)).split(QStringLiteral("\r\n")).mid(expected.size());
    QCOMPARE(rest, (QStringList{"        <DD>检测时间: T", "    </DL><p>", "</DL><p>",
                                "<DT><A HREF=\"http://top.example/\">Top</A>", "<DD>检测时间: T",
                                "<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Home</H3>", "<DL><p>",
                                "    <DT><A HREF=\"http://news.example/\">News</A>", "    <DD>检测时间: T",
                                "</DL><p>", "</DL><p>", ""}));
    QCOMPARE(fx.infoText, DeadLinkRemoval::savedMessage(fx.window->deadLinkFilePath()));
}

void TestDataSafetyDeadLinks::unreadableDeadLinkFileStays_data()
{
    QTest::addColumn<QByteArray>("earlier"); // the file there; "<folder>" for a folder
    QTest::addColumn<QString>("why");        // part of the reason given

    QTest::newRow("not a bookmark file") << QByteArray("earlier dead links\n") << "文件中没有任何书签";
    QTest::newRow("an empty file") << QByteArray() << "文件中没有任何书签";
    QTest::newRow("cut off inside a link")
        << QByteArray(
               "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://a.example/\">A</A>\n"
               "<DT><A HREF=\"http://b.exa")
        << "第 4 行";
    QTest::newRow("bytes its character set does not allow")
        << QByteArray(
               "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
               "charset=UTF-8\">\n<DL><p>\n<DT><A HREF=\"http://a.example/\">\xff\xfe</A>\n</DL><p>\n")
        << "个字节不符合它声明的字符集";
    QTest::newRow("a folder") << QByteArray("<folder>") << "是文件夹";
}

void TestDataSafetyDeadLinks::unreadableDeadLinkFileStays()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QString, why);

    SafetyFixture fx(false);
    fx.startSession(); // Wiki ticked
    const QString deadFile = fx.window->deadLinkFilePath();
    const bool folder = earlier == "<folder>";
    if (folder)
        QVERIFY(QDir().mkpath(deadFile));
    else
        writeFile(deadFile, earlier);
    const auto cleanUp = qScopeGuard([&] { QDir().rmdir(deadFile); });
    const QString beside = deadFile.chopped(5) + QStringLiteral("-2.html");

    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);
    // The file stays as it was; the links went beside it, and the confirmation says so.
    if (folder)
        QVERIFY(QFileInfo(deadFile).isDir());
    else
        QCOMPARE(readAll(deadFile), earlier);
    QVERIFY(readAll(beside).contains("http://wiki.example/"));
    QVERIFY2(fx.infoText.startsWith(
                 QStringLiteral("“%1”不是可以读取的书签文件（").arg(QDir::toNativeSeparators(deadFile))),
             qPrintable(fx.infoText));
    QVERIFY2(fx.infoText.contains(why), qPrintable(fx.infoText));
    QVERIFY2(
        fx.infoText.endsWith(
            QStringLiteral("），没有改动它；失效链接已另存在 %1 中").arg(QDir::toNativeSeparators(beside))),
        qPrintable(fx.infoText));
    QCOMPARE(fx.window->linkGrid().gridRowCount(), 1 + 3);

    // The next removal finds the links beside it and adds to them there.
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("News")), true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);
    const QByteArray both = readAll(beside);
    QCOMPARE(both.count("http://wiki.example/"), 1);
    QCOMPARE(both.count("http://news.example/"), 1);
    QVERIFY(!QFileInfo::exists(deadFile.chopped(5) + QStringLiteral("-3.html")));
    if (!folder)
        QCOMPARE(readAll(deadFile), earlier);
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestDataSafetyDeadLinks test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDataSafetyDeadLinks.moc"
