/*
 * Checks how the report code turns the notes of a check run into text: a line of reasons, a
 * moved-to address, CSV bytes and a file on disk. The first two tests are table driven and build a
 * CheckNotes from three short strings per row, while the CSV test fills Row objects by hand and
 * compares the whole output with a literal. Rows hold pointers to the notes, so the notes have to
 * outlive the call that reads them. The last two tests cover the ends of the path, from a loaded
 * session to rows and from rows to a file.
 */
#include "../support/SessionFromHtml.h"
#include "checker/CheckReport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// An empty text falls back to the brief, so an attempt whose two wordings agree needs one
// argument, and an empty brief gives a note with nothing recorded.
AttemptNote note(const QString& brief, const QString& text = {}, const QString& finalUrl = {})
{
    AttemptNote n;
    n.brief = brief;
    n.text = text.isEmpty() ? brief : text;
    n.finalUrl = finalUrl;
    return n;
}

} // namespace

// The check report and the dead-link file's reason line, from what a run recorded.
class TestCheckReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deadReason_data();
    void deadReason();
    void movedTo_data();
    void movedTo();
    void csvOfRows();
    void rowsOfASession();
    void writeReplacesOnlyWhenComplete();
};

void TestCheckReport::deadReason_data()
{
    // Three entries in each row, one for each attempt: the test reads briefs[0] to briefs[2], so a
    // shorter list would be read past its end.
    QTest::addColumn<QStringList>("briefs");
    QTest::addColumn<QString>("reason");

    QTest::newRow("three alike") << QStringList{"HTTP 404", "HTTP 404", "HTTP 404"}
                                 << "检测结果: HTTP 404 ×3";
    // 连接超时 occurs once but first, so it stays ahead of the more frequent HTTP 500; a sort by count
    // would turn the two round.
    QTest::newRow("two alike, in order of first appearance")
        << QStringList{"连接超时", "HTTP 500", "HTTP 500"} << "检测结果: 连接超时, HTTP 500 ×2";
    QTest::newRow("all different") << QStringList{"找不到域名", "连接被拒绝", "TLS 失败"}
                                   << "检测结果: 找不到域名, 连接被拒绝, TLS 失败";
    // Empty briefs are skipped rather than grouped, and a reason that occurs once gets no ×1.
    QTest::newRow("attempts not made") << QStringList{"HTTP 404", "", ""} << "检测结果: HTTP 404";
    // With no brief at all the prefix goes too: the result is an empty string.
    QTest::newRow("nothing recorded") << QStringList{"", "", ""} << QString();
}

void TestCheckReport::deadReason()
{
    QFETCH(QStringList, briefs);
    QFETCH(QString, reason);
    CheckNotes notes;
    for (int i = 0; i < 3; ++i)
        notes.attempts[size_t(i)] = note(briefs[i]);
    QCOMPARE(CheckReport::deadReason(&notes), reason);
    // A link without notes is passed as a null pointer and gets the same empty answer.
    QCOMPARE(CheckReport::deadReason(nullptr), QString());
}

void TestCheckReport::movedTo_data()
{
    // Each attempt as mark and where it moved to: "+URL" a success, "!URL" a restricted answer.
    QTest::addColumn<QStringList>("attempts");
    QTest::addColumn<QString>("movedTo");

    QTest::newRow("all three to one place")
        << QStringList{"+https://a/", "+https://a/", "+https://a/"} << "https://a/";
    QTest::newRow("one went elsewhere")
        << QStringList{"+https://a/", "+https://b/", "+https://a/"} << QString();
    // A bare + leaves movedTo empty: one success that names no new place is enough to withhold the
    // answer.
    QTest::newRow("one not by permanent redirects")
        << QStringList{"+https://a/", "+", "+https://a/"} << QString();
    // The address agrees in all three attempts, so it is the Restricted mark alone that empties
    // the result.
    QTest::newRow("one kept out") << QStringList{"+https://a/", "!https://a/", "+https://a/"} << QString();
    QTest::newRow("none moved") << QStringList{"+", "+", "+"} << QString();
}

void TestCheckReport::movedTo()
{
    QFETCH(QStringList, attempts);
    QFETCH(QString, movedTo);
    CheckNotes notes;
    for (int i = 0; i < 3; ++i) {
        AttemptNote& n = notes.attempts[size_t(i)];
        n.mark = attempts[i].startsWith(QLatin1Char('+')) ? AttemptMark::Success : AttemptMark::Restricted;
        n.movedTo = attempts[i].mid(1);
    }
    QCOMPARE(CheckReport::movedTo(&notes), movedTo);
    QCOMPARE(CheckReport::movedTo(nullptr), QString());
}

void TestCheckReport::csvOfRows()
{
    // Six rows for the different ways a column gets its value. Each Row keeps the address of its
    // notes, which is why the notes can be filled in after the row is set up.
    std::vector<CheckReport::Row> rows(6);
    CheckNotes dead;
    rows[0] = {QStringLiteral("书签栏\\工具"),
               QStringLiteral("Title, with \"quotes\""),
               QStringLiteral("http://a/"),
               {QStringLiteral("\u00D7"), QStringLiteral("\u00D7"), QStringLiteral("\u00D7")},
               &dead};
    for (auto& attempt : dead.attempts)
        attempt = note(QStringLiteral("HTTP 404"), QStringLiteral("HTTP 404 Not Found"));
    dead.verdict = Verdict::Dead;
    dead.reason = QStringLiteral("HTTP 404 ×3");

    CheckNotes open;
    rows[1] = {QString(), QStringLiteral("moved"), QStringLiteral(" http://b/ "), {}, &open};
    // One attempt has a finalUrl, and that is what the final URL column shows. No reason is set on
    // these notes, so the expected text is put together from the briefs, HTTP 200 twice and one
    // timeout, and is quoted for the comma in it.
    open.attempts[0] = note(QStringLiteral("HTTP 200"), QStringLiteral("HTTP 200 OK，最终网址 http://c/"),
                            QStringLiteral("http://c/"));
    open.attempts[1] = note(QStringLiteral("连接超时"));
    open.attempts[2] = note(QStringLiteral("HTTP 200"), QStringLiteral("HTTP 200 OK"));
    open.verdict = Verdict::Undecided;

    // Never checked, with a mark typed in.
    rows[2] = {
        QString(), QStringLiteral("typed"), QStringLiteral("http://d/"), {QStringLiteral("\u221A")}, nullptr};

    // Sent to the home page three times.
    CheckNotes suspect;
    const QString home = QStringLiteral("可疑：深层链接被跳转到首页（最终网址 http://e/）");
    rows[3] = {QString(), QString(), QStringLiteral("http://e/old"), {}, &suspect};
    for (auto& attempt : suspect.attempts)
        attempt = note(home, home, QStringLiteral("http://e/"));
    suspect.verdict = Verdict::Suspect;
    suspect.reason = home + QStringLiteral(" ×3");

    // Moved for good; the new URL is news only while the link still holds the old one.
    CheckNotes moved;
    rows[4] = {QString(), QStringLiteral("moved"), QStringLiteral("http://f/"), {}, &moved};
    for (auto& attempt : moved.attempts) {
        attempt = note(QStringLiteral("HTTP 200"), QStringLiteral("HTTP 200 OK，最终网址 https://f/"),
                       QStringLiteral("https://f/"));
        attempt.mark = AttemptMark::Success;
        attempt.movedTo = QStringLiteral("https://f/");
    }
    moved.verdict = Verdict::Valid;
    moved.movedTo = QStringLiteral("https://f/");
    // Shares the notes of row 4 but already holds the address they point to, so its last column
    // stays empty.
    rows[5] = {QString(), QStringLiteral("updated"), QStringLiteral("https://f/"), {}, &moved};

    // In the row without notes the typed mark stands in the first attempt column, the verdict is
    // 未检测 and the final URL falls back to the link's own. Row 0 falls back the same way, as its
    // notes name no final URL. Blanks around a URL are kept.
    const QByteArray expected =
        QStringLiteral("\uFEFF文件夹,名称,网址,检测1,检测2,检测3,结论,原因,最终网址,新网址\r\n"
                       "书签栏\\工具,\"Title, with \"\"quotes\"\"\",http://a/,HTTP 404 Not Found,"
                       "HTTP 404 Not Found,HTTP 404 Not Found,失效,HTTP 404 ×3,http://a/,\r\n"
                       ",moved, http://b/ ,HTTP 200 OK，最终网址 http://c/,连接超时,HTTP 200 OK,未定,"
                       "\"HTTP 200 ×2, 连接超时\",http://c/,\r\n"
                       ",typed,http://d/,\u221A,,,未检测,,http://d/,\r\n"
                       ",,http://e/old,%1,%1,%1,可疑,%1 ×3,http://e/,\r\n"
                       ",moved,http://f/,%2,%2,%2,有效,HTTP 200 ×3,https://f/,https://f/\r\n"
                       ",updated,https://f/,%2,%2,%2,有效,HTTP 200 ×3,https://f/,\r\n")
            .arg(home, QStringLiteral("HTTP 200 OK，最终网址 https://f/"))
            .toUtf8();
    // Splitting at the line feed makes a failure name the first differing line and leaves the
    // carriage returns in the comparison.
    QCOMPARE(QString::fromUtf8(CheckReport::csv(rows)).split(QLatin1Char('\n')),
             QString::fromUtf8(expected).split(QLatin1Char('\n')));
}

void TestCheckReport::rowsOfASession()
{
    BookmarkSession session;
    loadSessionFromHtml(session, "<DL><p><DT><H3>F</H3><DL><p><DT><A HREF=\"http://a/\">A</A>"
                                 "<HR><DT><A HREF=\"http://b/\">B</A></DL><p></DL><p>");
    // The ids run on in document order: a is link A, a + 1 the separator and a + 2 link B.
    const LinkId a = session.firstLinkId();
    AttemptNote attempt = note(QStringLiteral("HTTP 200"));
    session.setAttemptNote(a, 1, attempt);
    // Links that left and rows without a URL (the separator) are not in the report.
    session.remove({a + 2});
    const std::vector<CheckReport::Row> rows = CheckReport::rowsOf(session);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].folder, QStringLiteral("F"));
    QCOMPARE(rows[0].title, QStringLiteral("A"));
    QCOMPARE(rows[0].url, QStringLiteral("http://a/"));
    // Compares pointers: a row refers to the session's own notes, so the session must outlive the
    // rows.
    QVERIFY(rows[0].notes == session.checkNotes(a));
}

void TestCheckReport::writeReplacesOnlyWhenComplete()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::vector<CheckReport::Row> grid{
        {QString(), QString(), QStringLiteral("http://a/"), {}, nullptr}};
    const QString path = dir.filePath(QStringLiteral("报告.csv"));
    CheckReport::write(grid, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must hold the bytes of csv() unaltered; a write in text mode could change the line
    // ends.
    QCOMPARE(file.readAll(), CheckReport::csv(grid));

    // The parent folder does not exist, so write() has to throw, and the message must carry the
    // path in UTF-8 to show which file failed.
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
