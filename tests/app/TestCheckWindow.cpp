/*
 * Drives the main window through whole link checks against a local HTTP server and reads back what
 * the user would see: marks, ticks, counts, status text and files. A test lists its links, clicks
 * the check button and waits until the run is over; the wait also turns the event loop, through
 * which results reach the grid. The same button cancels while a run is going. Each link that is
 * requested gets three attempts, one mark column for each, so expected marks come in threes and
 * the server sees three requests per link. Grid rows count from 1, since row 0 is the header.
 */
#include "../support/SessionFromHtml.h"
#include "AppTestSupport.h"

#include "../checker/TestHttpServer.h"
#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "checker/CheckReport.h"
#include "checker/CheckRun.h"
#include "checker/RowClient.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

namespace {

// Members are destroyed in reverse order, so the window goes before the server, and both before
// the store in the base class that the window was given. Requests still out when a test ends
// therefore have a live server at the other end; keep the window declared last.
struct CheckFixture : AppFixture
{
    TestHttpServer server;
    std::unique_ptr<TfrmMain> window = std::make_unique<TfrmMain>(store.get());

    CheckFixture()
    {
        // A QVERIFY here would only return from the constructor and let the test go on without a
        // server, so a failed start ends the whole program.
        if (!server.start())
            qFatal("cannot start the local server");
        // Keeps the pause between attempts short, since the three attempts for each link would
        // otherwise lengthen every run.
        window->checkRun().setAttemptPauseMs(10);
    }
    // A file of links to the paths on the local server, listed; an empty path is a link without a
    // URL, a path with a scheme stands as it is.
    void rows(const QList<QByteArray>& paths)
    {
        QStringList urls;
        // A colon anywhere counts as a scheme: "/status/200" is put on the server, while
        // "javascript:void(0)" is listed unchanged. A path meant for the server must therefore not
        // contain a colon.
        for (const QByteArray& path : paths)
            urls << (path.isEmpty() || path.contains(':') ? QString::fromLatin1(path)
                                                          : QString::fromLatin1(server.url(path)));
        loadSessionWithUrls(window->session(), urls);
        window->linkGrid().listSession();
    }
    void click()
    {
        // A handler run this way ends a failure in an error box that the fixture counts, which is
        // how a test can expect errorCount to be 1 after an unusable proxy port.
        QuorvaneApplication::runHandler([&] { window->btn2->click(); });
    }
    QString marks(int row) const
    {
        // Joins the three attempt columns: three characters for a link that went through a run,
        // and an empty string for one the run left out.
        const LinkGridModel& grid = window->linkGrid();
        return grid.cell(5, row) + grid.cell(6, row) + grid.cell(7, row);
    }
};

// One mark for each attempt, √ (U+221A) or × (U+00D7), so comparing with these also proves that
// all three attempts agreed.
const QString Ok = QString(3, QChar(0x221A));
const QString Failed = QString(3, QChar(0x00D7));

} // namespace

// Every test builds its own CheckFixture, so the server, the window and the list start fresh each
// time.
class TestCheckWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls initTestCase once before the first test, so the HTTP client is set up before
    // any run starts its requests.
    void initTestCase() { initHttpClient(); }
    void runShowsMarksCountsAndTime();
    void otherActionsWaitForTheRun();
    void sortingDuringARunKeepsMarksWithTheirLinks();
    void unusableProxyPortStartsNoRun();
    void closingDuringARunIsPrompt();
    void countsStartOverWithEachImport();
    void checkPartOfTheList();
    void reasonsTooltipsAndReport();
    void restrictedAndSuspectRows();
    void outageQuestion_data();
    void outageQuestion();
    void proxyFailureMessage();
    void deadLinkFileSaysWhy();
};

void TestCheckWindow::runShowsMarksCountsAndTime()
{
    CheckFixture fx;
    fx.rows({"/status/200", "/status/404", "", "/status/204"});
    // A leftover text that no run writes: the count read at the end must have replaced it.
    fx.window->Label5->setText(QStringLiteral("stale"));
    fx.click();
    // Read straight after the click, before the event loop turns, so the caption and the Tag must
    // change within the click itself. Tag is 1 while a run is going and 0 otherwise.
    QCOMPARE(fx.window->btn2->text(), QString::fromUtf8("停止检测"));
    QCOMPARE(fx.window->btn2->property("Tag").toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!fx.window->checkRun().isRunning(), 20000);
    QCOMPARE(fx.marks(1), Ok);
    QCOMPARE(fx.marks(2), Failed);
    QCOMPARE(fx.marks(3), QString());
    QCOMPARE(fx.marks(4), Ok);
    // Colours are numbers with red in the lowest byte, then green: 65280 is 255 * 256, full green
    // for a good attempt, and 255 is full red for a failed one.
    QCOMPARE(fx.window->linkGrid().fontColor(5, 1), 65280u);
    QCOMPARE(fx.window->linkGrid().fontColor(7, 2), 255u);
    // The run ticks what it found dead, which is what the removal button later works on; valid
    // links stay unticked.
    QVERIFY(fx.window->linkGrid().isChecked(2));
    QVERIFY(!fx.window->linkGrid().isChecked(1));
    // Two valid (200 and 204) and one invalid (404) out of four rows: the link without a URL is in
    // neither count.
    QCOMPARE(fx.window->Label5->text(), QStringLiteral("2"));
    QCOMPARE(fx.window->Label7->text(), QStringLiteral("1"));
    // The elapsed time in the locale's long time format (its exact form is the check run's test).
    QVERIFY2(fx.window->RzStatusPane1->text().startsWith(QString::fromUtf8("检测完成 总耗时 ")) &&
                 fx.window->RzStatusPane1->text().contains(QStringLiteral(":00")),
             qPrintable(fx.window->RzStatusPane1->text()));
    QCOMPARE(fx.window->btn2->text(), QString::fromUtf8("检测有效性"));
    QCOMPARE(fx.window->btn2->property("Tag").toInt(), 0);
    // The window was never shown, so isVisible() would be false whatever the bar's state.
    // isVisibleTo() tells whether the bar itself was hidden.
    QVERIFY(!fx.window->pb1->isVisibleTo(fx.window.get()));
    QCOMPARE(fx.errorCount, 0);
}

void TestCheckWindow::reasonsTooltipsAndReport()
{
    CheckFixture fx;
    fx.rows({"/status/404", "/status/200", "javascript:void(0)"});
    LinkGridModel& grid = fx.window->linkGrid();
    fx.click();
    QTRY_VERIFY_WITH_TIMEOUT(!fx.window->checkRun().isRunning(), 20000);

    // The view shows each mark's reason as its tooltip.
    const QModelIndex mark = grid.index(0, LinkGridModel::Attempt1Column);
    QCOMPARE(grid.data(mark, Qt::ToolTipRole).toString(), QStringLiteral("HTTP 404 Status"));
    // A link that is no web page gets an en dash (U+2013) in every attempt column, no tick, and a
    // place in the status text's count of unchecked links.
    QCOMPARE(fx.marks(3), QString(3, QChar(0x2013)));
    QVERIFY(!grid.isChecked(3));
    QVERIFY2(fx.window->RzStatusPane1->text().endsWith(QStringLiteral("，1 个非网页链接未检测")),
             qPrintable(fx.window->RzStatusPane1->text()));

    const QString path = fx.dir.filePath(QStringLiteral("report.csv"));
    // Gives the file dialog its answer in advance, so it has to come before the handler that asks
    // for a file name.
    FileDialog::setNextFileName(path);
    // Menu entries are picked by position: 5 writes the report and 6 ticks the suspects. An entry
    // inserted before them shifts both.
    QuorvaneApplication::runHandler([&] { fx.window->Popup(fx.window->pm1->actions().at(5)); });
    QCOMPARE(fx.errorCount, 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), CheckReport::csv(grid.reportRows()));
    QVERIFY(CheckReport::csv(grid.reportRows()).contains(QStringLiteral(",失效,").toUtf8()));

    // A folder that does not exist: the error box, as for any handler.
    FileDialog::setNextFileName(fx.dir.filePath(QStringLiteral("missing/report.csv")));
    QuorvaneApplication::runHandler([&] { fx.window->Popup(fx.window->pm1->actions().at(5)); });
    QCOMPARE(fx.errorCount, 1);
    QVERIFY(fx.errorText.contains(QStringLiteral("missing")));
}

void TestCheckWindow::restrictedAndSuspectRows()
{
    CheckFixture fx;
    fx.rows({"/gone-home/2019/old-post", "/status/401", "/html/soft-404"});
    fx.click();
    QTRY_VERIFY_WITH_TIMEOUT(!fx.window->checkRun().isRunning(), 20000);
    LinkGridModel& grid = fx.window->linkGrid();
    // The same colour order as above: red 255 and green 165, which makes 42495.
    const uint orange = 255 + 256 * 165;
    // A deep link that ended on the site's home page is marked "?", a page that asks for a login
    // "!". Both are orange, and neither is ticked by the run.
    QCOMPARE(fx.marks(1), QStringLiteral("???"));
    QCOMPARE(grid.fontColor(LinkGridModel::Attempt2Column, 1), orange);
    QCOMPARE(fx.marks(2), QStringLiteral("!!!"));
    QCOMPARE(grid.fontColor(LinkGridModel::Attempt3Column, 2), orange);
    QCOMPARE(grid.data(grid.index(1, LinkGridModel::Attempt1Column), Qt::ToolTipRole).toString(),
             QStringLiteral("需要登录（HTTP 401）"));
    QCOMPARE(fx.marks(3), Failed);
    // The login is a page a person keeps; the suspect waits for the user; the 404 page is gone.
    QCOMPARE(fx.window->Label5->text(), QStringLiteral("1"));
    // The two labels add up to 2 of the 3 rows, because a suspect is neither valid nor invalid.
    // The status text counts it instead.
    QCOMPARE(fx.window->Label7->text(), QStringLiteral("1"));
    QVERIFY(!grid.isChecked(1) && !grid.isChecked(2) && grid.isChecked(3));
    QVERIFY2(fx.window->RzStatusPane1->text().contains(QStringLiteral("，1 个可疑链接")),
             qPrintable(fx.window->RzStatusPane1->text()));

    // Ticks only the suspect in row 1; the login page in row 2 is valid and must stay unticked.
    QuorvaneApplication::runHandler([&] { fx.window->Popup(fx.window->pm1->actions().at(6)); });
    QVERIFY(grid.isChecked(1) && !grid.isChecked(2));
    QCOMPARE(fx.window->RzStatusPane1->text(), QStringLiteral("已勾选 1 个可疑链接"));
    // The report puts a verdict beside each reason, and a reason that all three attempts share is
    // written once with ×3. The login page stands there as valid.
    const QString report = QString::fromUtf8(CheckReport::csv(grid.reportRows()));
    QVERIFY2(report.contains(QStringLiteral(",可疑,可疑：深层链接被跳转到首页（最终网址 ")),
             qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral(",有效,需要登录（HTTP 401） ×3,")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral(",失效,页面不存在（软 404） ×3,")), qPrintable(report));
    QCOMPARE(fx.errorCount, 0);
}

void TestCheckWindow::outageQuestion_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("go on and tick") << true;
    QTest::newRow("stop without ticking") << false;
}

void TestCheckWindow::outageQuestion()
{
    QFETCH(bool, goOn);
    CheckFixture fx;
    QString question;
    // This function only records the text of the question; the answer itself is the one set by
    // setQuestionAnswer below.
    MessageBox::setAutoAnswer([&](MessageBox::Kind kind, const QString& text) {
        if (kind == MessageBox::Question)
            question = text;
    });
    MessageBox::setQuestionAnswer(goOn);
    // Five hosts more than the limit, so the question comes up well within the list. The row
    // number is also the last part of the address, so rows has to stay below 256.
    const int rows = CheckRun::SilentHostsForOutage + 5;
    // Loopback addresses where nothing listens.
    QList<QByteArray> urls;
    for (int r = 1; r <= rows; ++r)
        urls << QStringLiteral("http://127.0.5.%1:%2/").arg(r).arg(fx.server.port()).toLatin1();
    fx.rows(urls);
    LinkGridModel& grid = fx.window->linkGrid();
    fx.click();
    QTRY_VERIFY_WITH_TIMEOUT(!fx.window->checkRun().isRunning(), 20000);
    // The answer is shared by the whole program. It is put back before the first check, since a
    // failing check returns at once and would leave "yes" to the tests that follow.
    MessageBox::setQuestionAnswer(false);
    QVERIFY2(question.startsWith(QStringLiteral("网络似乎不可用…")), qPrintable(question));
    int ticked = 0;
    for (int r = 1; r <= rows; ++r)
        ticked += grid.isChecked(r);
    // Going on treats the silent links as dead and ticks every one; stopping leaves the list
    // without a tick.
    QCOMPARE(ticked, goOn ? rows : 0);
    QVERIFY(fx.window->RzStatusPane1->text().startsWith(goOn ? QStringLiteral("检测完成")
                                                             : QStringLiteral("检测已停止：网络似乎不可用")));
}

void TestCheckWindow::proxyFailureMessage()
{
    CheckFixture fx;
    QString warning;
    MessageBox::setAutoAnswer([&](MessageBox::Kind kind, const QString& text) {
        if (kind == MessageBox::Warning)
            warning = text;
    });
    QList<QByteArray> paths;
    // Twenty different URLs that the server would answer with 200 if asked directly, so only the
    // proxy can make this run fail.
    for (int i = 0; i < 20; ++i)
        paths << "/status/200?" + QByteArray::number(i);
    fx.rows(paths);
    // The proxy's port is the server's, at an address where nothing listens.
    fx.window->Edit2->setText(QStringLiteral("127.0.6.1"));
    fx.window->Edit3->setText(QString::number(fx.server.port()));
    fx.click();
    QTRY_VERIFY_WITH_TIMEOUT(!fx.window->checkRun().isRunning(), 20000);
    const QString proxy = QStringLiteral("127.0.6.1:%1").arg(fx.server.port());
    QVERIFY2(warning.contains(proxy), qPrintable(warning));
    QVERIFY(fx.window->RzStatusPane1->text().startsWith(QStringLiteral("检测已停止：代理服务器 ") + proxy));
    // A proxy that does not answer says nothing about the links, so none may be ticked for
    // removal.
    for (int r = 1; r <= paths.size(); ++r)
        QVERIFY(!fx.window->linkGrid().isChecked(r));
    QCOMPARE(fx.window->btn2->text(), QString::fromUtf8("检测有效性"));
}

void TestCheckWindow::deadLinkFileSaysWhy()
{
    CheckFixture fx;
    // One live link at the top, and two dead ones in a folder: the first has a description of its
    // own, the second has none, which gives the two forms of description checked below.
    const QString input = fx.dir.filePath(QStringLiteral("in.html"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                              "<DT><A HREF=\"%1\">Alive</A>\n"
                              "<DT><H3>Old</H3>\n<DL><p>\n"
                              "<DT><A HREF=\"%2\">Gone</A>\n<DD>My notes\n"
                              "<DT><A HREF=\"%3\">Flaky</A>\n"
                              "</DL><p>\n</DL><p>\n")
                   .arg(QString::fromLatin1(fx.server.url("/status/200")),
                        QString::fromLatin1(fx.server.url("/status/404")),
                        QString::fromLatin1(fx.server.url("/cut-headers")))
                   .toUtf8());
    // Closing writes out the buffered text; the window opens the file by its path next and must
    // find it complete.
    file.close();
    QuorvaneApplication::runHandler([&] { fx.window->TFfile({input}); });
    fx.click();
    QTRY_VERIFY_WITH_TIMEOUT(!fx.window->checkRun().isRunning(), 20000);
    // Clears what an earlier test may have left at this path, so that the text read below comes
    // from this removal alone.
    removeDeadLinkFiles(fx.window->deadLinkFilePath());
    // No tick is set by hand: the run ticked the two dead links, and this handler takes them out
    // and writes them to the dead-link file.
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);

    QFile dead(fx.window->deadLinkFilePath());
    QVERIFY(dead.open(QIODevice::ReadOnly));
    // The time of removal differs from run to run, so it is replaced by "T" before the exact
    // comparison.
    const QString text = QString::fromUtf8(withoutRemovalTimes(dead.readAll()));
    // The link's own description first, then the reason and the time of the removal, as one
    // description a browser shows.
    QVERIFY2(text.contains(QStringLiteral("<DD>My notes<BR>检测结果: HTTP 404 ×3<BR>检测时间: T\r\n")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("<DD>检测结果: 响应头不完整 ×3<BR>检测时间: T\r\n")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Alive")));
    QFile::remove(fx.window->deadLinkFilePath());
}

void TestCheckWindow::otherActionsWaitForTheRun()
{
    CheckFixture fx;
    // The hanging link keeps the run going while the other actions are tried.
    fx.rows({"/hang", "/status/200", "/status/200"});
    // A ticked row gives the removal below something to take, so an unchanged row count shows that
    // it was held back.
    fx.window->linkGrid().setCheckBox(3, true);
    fx.click();
    QVERIFY(fx.window->checkRun().isRunning());

    // An import and a removal would change the rows under the run's feet.
    QuorvaneApplication::runHandler(
        [&] { fx.window->TFfile({QStringLiteral(QV_TEST_DATA_DIR "/bookmarks/chrome_small_nested.html")}); });
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QuorvaneApplication::runHandler([&] { fx.window->btn1Click(); });
    fx.window->linkGrid().headerClicked(3); // the model itself still sorts when asked directly
    // The header and the three links: nothing was imported and nothing removed.
    QCOMPARE(fx.window->linkGrid().gridRowCount(), 4);
    QVERIFY(fx.window->Edit1->text().isEmpty());
    QCOMPARE(fx.errorCount, 0);

    // Cancel: the hanging request is dropped at once and nothing of the run follows.
    QElapsedTimer t;
    t.start();
    // The second click on the same button is the cancel.
    fx.click();
    QVERIFY(fx.window->RzStatusPane1->text().startsWith(QString::fromUtf8("检测被取消 总耗时 ")));
    // The wait allows more than the 2 seconds tested next, so a cancel that takes 3 seconds still
    // fails with the message below.
    QTRY_COMPARE_WITH_TIMEOUT(fx.window->checkRun().liveThreadCount(), 0, 5000);
    QVERIFY2(t.elapsed() < 2000, "cancel waited for the request's time-out");
    // Read again once the worker threads are gone: a late result must not have written over the
    // cancel text.
    QVERIFY(fx.window->RzStatusPane1->text().startsWith(QString::fromUtf8("检测被取消 总耗时 ")));
}

void TestCheckWindow::sortingDuringARunKeepsMarksWithTheirLinks()
{
    CheckFixture fx;
    // The delays make the answers come back in another order than the list, some of them after the
    // rows have moved.
    fx.rows({"/delay/600", "/status/404", "/delay/300", "/status/200"});
    LinkGridModel& grid = fx.window->linkGrid();
    fx.click();
    QVERIFY(fx.window->checkRun().isRunning());
    // Sorted by URL, descending, while the requests are out: the rows move, and every mark that
    // comes back lands on the row of its own link.
    Q_EMIT fx.window->AdvStringGrid1->horizontalHeader()->sectionClicked(LinkGridModel::UrlColumn);
    Q_EMIT fx.window->AdvStringGrid1->horizontalHeader()->sectionClicked(LinkGridModel::UrlColumn);
    QCOMPARE(grid.lastSortOrder(), Qt::DescendingOrder);
    QTRY_VERIFY_WITH_TIMEOUT(!fx.window->checkRun().isRunning(), 30000);
    // The expected marks follow from the URL now in each row, not from the row number, so a mark
    // written to a link's old row is caught.
    for (int row = 1; row <= 4; ++row) {
        const QString url = grid.cell(LinkGridModel::UrlColumn, row);
        const QString expected = url.endsWith(QLatin1String("/status/404")) ? Failed : Ok;
        QVERIFY2(fx.marks(row) == expected, qPrintable(url + QLatin1Char(' ') + fx.marks(row)));
        QCOMPARE(grid.isChecked(row), expected == Failed);
    }
    // Descending order is /status/404, /status/200, /delay/600, /delay/300, so the dead link has
    // moved from row 2 to row 1. This proves that the sort took place and the loop above did not
    // run over unmoved rows.
    QVERIFY(grid.cell(LinkGridModel::UrlColumn, 1).endsWith(QLatin1String("/status/404")));
}

void TestCheckWindow::unusableProxyPortStartsNoRun()
{
    CheckFixture fx;
    fx.rows({"/status/200"});
    fx.window->Edit2->setText(QStringLiteral("127.0.0.1"));
    // The trailing space alone makes the port unusable: it is not trimmed, and the click ends in
    // an error before any request goes out.
    fx.window->Edit3->setText(QStringLiteral("80 "));
    fx.click();
    QCOMPARE(fx.errorCount, 1);
    QVERIFY(!fx.window->checkRun().isRunning());
    QCOMPARE(fx.window->btn2->text(), QString::fromUtf8("检测有效性"));
    QCOMPARE(fx.marks(1), QString());
}

void TestCheckWindow::closingDuringARunIsPrompt()
{
    CheckFixture fx;
    fx.rows({"/hang", "/hang", "/slow"});
    fx.window->show();
    fx.click();
    // Waits until all three requests have reached the server, so the window is closed with every
    // one of them truly under way.
    QTRY_COMPARE_WITH_TIMEOUT(fx.server.openConnections(), 3, 5000);
    QElapsedTimer t;
    t.start();
    fx.window->close();
    // The time covers the destruction as well as the close. The server outlives the window and can
    // still count connections afterwards.
    fx.window.reset();
    QVERIFY2(t.elapsed() < 2000, "closing waited for the requests' time-outs");
    // The client has to drop its connections; requests left running behind a closed window would
    // keep this count above 0.
    QTRY_COMPARE_WITH_TIMEOUT(fx.server.openConnections(), 0, 5000);
}

// A run that finds nothing dead shows 0, and the next import empties both counts and labels.
void TestCheckWindow::countsStartOverWithEachImport()
{
    CheckFixture fx;
    fx.rows({"/status/200", "/status/204"});
    fx.click();
    QTRY_VERIFY_WITH_TIMEOUT(!fx.window->checkRun().isRunning(), 20000);
    QCOMPARE(fx.window->Label5->text(), QStringLiteral("2"));
    QCOMPARE(fx.window->Label7->text(), QStringLiteral("0"));

    const QString file = fx.dir.filePath(QStringLiteral("next.html"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("<DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n</DL><p>\n");
    out.close();
    QuorvaneApplication::runHandler([&] { fx.window->TFfile({file}); });
    QCOMPARE(fx.errorCount, 0);
    // The run's own counts are checked as well as the labels, since labels that were merely
    // emptied would hide old numbers.
    QCOMPARE(fx.window->checkRun().validCount(), 0);
    QCOMPARE(fx.window->checkRun().invalidCount(), 0);
    QCOMPARE(fx.window->Label5->text(), QString());
    QCOMPARE(fx.window->Label7->text(), QString());
}

// A folder's links alone, then only the links the last run left open; the other verdicts stay.
void TestCheckWindow::checkPartOfTheList()
{
    CheckFixture fx;
    // Listed in file order, a is row 1, b row 2 and c row 3; a and b lie in F1, c in F2. The
    // queries tell the links apart.
    const QByteArray html = "<DL><p><DT><H3>F1</H3><DL><p>"
                            "<DT><A HREF=\"" +
                            fx.server.url("/status/200?a") +
                            "\">a</A>"
                            "<DT><A HREF=\"" +
                            fx.server.url("/status/404?b") +
                            "\">b</A></DL><p>"
                            "<DT><H3>F2</H3><DL><p>"
                            "<DT><A HREF=\"" +
                            fx.server.url("/status/200?c") + "\">c</A></DL><p></DL><p>";
    loadSessionFromHtml(fx.window->session(), html);
    // The session was filled behind the window's back, so the window has to be told before its
    // folder tree and grid show the new links.
    fx.window->sessionReplaced();
    fx.window->reviewDone();
    CheckTreeModel& tree = fx.window->folderTree();
    CheckTreeModel::Node* f1 = tree.firstNode();
    QCOMPARE(tree.text(f1), QStringLiteral("F1"));
    QVERIFY(fx.window->findChild<QMenu*>(QStringLiteral("folderTreeMenu")));

    fx.window->checkFolder(f1);
    QTRY_VERIFY_WITH_TIMEOUT(!fx.window->checkRun().isRunning(), 20000);
    QCOMPARE(fx.marks(1), Ok);
    QCOMPARE(fx.marks(2), Failed);
    QCOMPARE(fx.marks(3), QString());
    // Two links with three attempts each. A request for c would make it 9.
    QCOMPARE(fx.server.requests().size(), 6);

    // Left undecided, as a run that got mixed answers leaves it: only that link goes again.
    BookmarkSession& session = fx.window->session();
    // Links are named by id rather than row, so the verdict can be set and read again without
    // relying on the row.
    const LinkId a = fx.window->linkGrid().rowId(1);
    session.setVerdict(a, Verdict::Undecided);
    QuorvaneApplication::runHandler([&] { fx.window->recheckUndecided(); });
    QTRY_VERIFY_WITH_TIMEOUT(!fx.window->checkRun().isRunning(), 20000);
    // Three more requests, all for a: 6 + 3. Checking b again as well would give 12.
    QCOMPARE(fx.server.requests().size(), 9);
    QCOMPARE(session.checkNotes(a)->verdict, Verdict::Valid);
    QCOMPARE(fx.marks(2), Failed);
    QVERIFY(fx.window->linkGrid().isChecked(2));

    // Nothing open any more: said so, and no run starts.
    QuorvaneApplication::runHandler([&] { fx.window->recheckUndecided(); });
    QVERIFY(!fx.window->checkRun().isRunning());
    QCOMPARE(fx.infoText, QStringLiteral("没有可检测的链接"));
}

int main(int argc, char** argv)
{
    // As in any Qt program, this has to come before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestCheckWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCheckWindow.moc"
