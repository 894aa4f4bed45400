#include "checker/CheckReport.h"
#include "platform/LinkGridModel.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

LinkGridModel::AttemptNote note(const QString& brief, const QString& text = {}, const QString& finalUrl = {})
{
    LinkGridModel::AttemptNote n;
    n.brief = brief;
    n.text = text.isEmpty() ? brief : text;
    n.finalUrl = finalUrl;
    return n;
}

} // namespace

// The check report and the dead-link file's reason line, from what a run recorded in the grid.
class TestCheckReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deadReason_data();
    void deadReason();
    void csvOfAGrid();
    void writeReplacesOnlyWhenComplete();
};

void TestCheckReport::deadReason_data()
{
    QTest::addColumn<QStringList>("briefs");
    QTest::addColumn<QString>("reason");

    QTest::newRow("three alike") << QStringList{"HTTP 404", "HTTP 404", "HTTP 404"}
                                 << "检测结果: HTTP 404 ×3";
    QTest::newRow("two alike, in order of first appearance")
        << QStringList{"连接超时", "HTTP 500", "HTTP 500"} << "检测结果: 连接超时, HTTP 500 ×2";
    QTest::newRow("all different") << QStringList{"找不到域名", "连接被拒绝", "TLS 失败"}
                                   << "检测结果: 找不到域名, 连接被拒绝, TLS 失败";
    QTest::newRow("attempts not made") << QStringList{"HTTP 404", "", ""} << "检测结果: HTTP 404";
    QTest::newRow("nothing recorded") << QStringList{"", "", ""} << QString();
}

void TestCheckReport::deadReason()
{
    QFETCH(QStringList, briefs);
    QFETCH(QString, reason);
    LinkGridModel::CheckNotes notes;
    for (int i = 0; i < 3; ++i)
        notes.attempts[size_t(i)] = note(briefs[i]);
    QCOMPARE(CheckReport::deadReason(&notes), reason);
    QCOMPARE(CheckReport::deadReason(nullptr), QString());
}

void TestCheckReport::csvOfAGrid()
{
    LinkGridModel grid;
    grid.setGridRowCount(6);
    grid.setCell(LinkGridModel::FolderColumn, 1, QStringLiteral("书签栏\\工具"));
    grid.setCell(LinkGridModel::TitleColumn, 1, QStringLiteral("Title, with \"quotes\""));
    grid.setCell(LinkGridModel::UrlColumn, 1, QStringLiteral("http://a/"));
    grid.setCell(LinkGridModel::Attempt1Column, 1, QStringLiteral("\u00D7"));
    grid.setCell(LinkGridModel::Attempt2Column, 1, QStringLiteral("\u00D7"));
    grid.setCell(LinkGridModel::Attempt3Column, 1, QStringLiteral("\u00D7"));
    for (int attempt = 1; attempt <= 3; ++attempt)
        grid.setAttemptNote(1, attempt,
                            note(QStringLiteral("HTTP 404"), QStringLiteral("HTTP 404 Not Found")));
    grid.setVerdict(1, QStringLiteral("失效"), QStringLiteral("HTTP 404 ×3"));

    grid.setCell(LinkGridModel::TitleColumn, 2, QStringLiteral("moved"));
    grid.setCell(LinkGridModel::UrlColumn, 2, QStringLiteral(" http://b/ "));
    grid.setAttemptNote(2, 1,
                        note(QStringLiteral("HTTP 200"), QStringLiteral("HTTP 200 OK，最终网址 http://c/"),
                             QStringLiteral("http://c/")));
    grid.setAttemptNote(2, 2, note(QStringLiteral("连接超时")));
    grid.setAttemptNote(2, 3, note(QStringLiteral("HTTP 200"), QStringLiteral("HTTP 200 OK")));
    grid.setVerdict(2, QStringLiteral("未定"));

    // No URL: not a link.
    grid.setCell(LinkGridModel::TitleColumn, 3, QStringLiteral("separator"));
    // Never checked, with a mark typed in.
    grid.setCell(LinkGridModel::TitleColumn, 4, QStringLiteral("typed"));
    grid.setCell(LinkGridModel::UrlColumn, 4, QStringLiteral("http://d/"));
    grid.setCell(LinkGridModel::Attempt1Column, 4, QStringLiteral("\u221A"));
    // Sent to the home page three times.
    grid.setCell(LinkGridModel::UrlColumn, 5, QStringLiteral("http://e/old"));
    const QString home = QStringLiteral("可疑：深层链接被跳转到首页（最终网址 http://e/）");
    for (int attempt = 1; attempt <= 3; ++attempt)
        grid.setAttemptNote(5, attempt, note(home, home, QStringLiteral("http://e/")));
    grid.setVerdict(5, QStringLiteral("可疑"), home + QStringLiteral(" ×3"));

    const QByteArray expected =
        QStringLiteral("\uFEFF文件夹,名称,网址,检测1,检测2,检测3,结论,原因,最终网址\r\n"
                       "书签栏\\工具,\"Title, with \"\"quotes\"\"\",http://a/,HTTP 404 Not Found,"
                       "HTTP 404 Not Found,HTTP 404 Not Found,失效,HTTP 404 ×3,http://a/\r\n"
                       ",moved, http://b/ ,HTTP 200 OK，最终网址 http://c/,连接超时,HTTP 200 OK,未定,"
                       "\"HTTP 200 ×2, 连接超时\",http://c/\r\n"
                       ",typed,http://d/,\u221A,,,未检测,,http://d/\r\n"
                       ",,http://e/old,%1,%1,%1,可疑,%1 ×3,http://e/\r\n")
            .arg(home)
            .toUtf8();
    QCOMPARE(QString::fromUtf8(CheckReport::csv(grid)).split(QLatin1Char('\n')),
             QString::fromUtf8(expected).split(QLatin1Char('\n')));

    // The notes go with the attempt columns.
    grid.clearAttemptColumns();
    QVERIFY(!grid.checkNotes(1));
    QVERIFY(!grid.data(grid.index(0, 5), Qt::ToolTipRole).isValid());
}

void TestCheckReport::writeReplacesOnlyWhenComplete()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LinkGridModel grid;
    grid.setGridRowCount(2);
    grid.setCell(LinkGridModel::UrlColumn, 1, QStringLiteral("http://a/"));
    const QString path = dir.filePath(QStringLiteral("报告.csv"));
    CheckReport::write(grid, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), CheckReport::csv(grid));

    const QString missing = dir.filePath(QStringLiteral("no-such-folder/report.csv"));
    try {
        CheckReport::write(grid, missing);
        QFAIL("a report into a missing folder was written");
    } catch (const CheckReportError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(missing), e.what());
    }
}

QTEST_GUILESS_MAIN(TestCheckReport)
#include "TestCheckReport.moc"
