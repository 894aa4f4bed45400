// The duplicate review with near-duplicates: after the exact duplicates, the groups of links
// that open the same page under other URLs, unticked, each row saying how it differs.

#include "AppTestSupport.h"

#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "views/LinkGridModel.h"

#include <QTableView>

namespace {

struct Fixture : AppFixture
{
    TfrmMain window{store.get()};
    int shown = 0;
    QStringList offered; // "title+" or "title-", then the difference column's text
    bool differencesShown = false;
    int dialogWidth = 0;

    // Imports the links given as (title, URL); the dialog gets the title to tick, then OK.
    void import(const QList<std::pair<QString, QString>>& links, const QString& tick)
    {
        QString html = QStringLiteral("<DL><p>\n");
        for (const auto& [title, url] : links)
            html += QStringLiteral("<DT><A HREF=\"%1\">%2</A>\n").arg(url, title);
        html += QStringLiteral("</DL><p>\n");
        const QString path = dir.filePath(QStringLiteral("in.html"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        file.close();
        Tfrmdup::setAutoAnswer([&](Tfrmdup& dialog) {
            ++shown;
            DuplicateGridModel& grid = dialog.grid();
            for (int r = 1; r < grid.gridRowCount(); ++r) {
                offered << grid.row(r).name +
                               (grid.row(r).checked ? QStringLiteral("+") : QStringLiteral("-")) +
                               grid.data(grid.index(r - 1, 6), Qt::DisplayRole).toString();
                if (grid.row(r).name == tick)
                    grid.setChecked(r, true);
            }
            differencesShown = !dialog.AdvStringGrid1->isColumnHidden(6);
            dialogWidth = dialog.width();
            return int(QDialog::Accepted);
        });
        QuorvaneApplication::runHandler([&] { window.TFfile({path}); });
        Tfrmdup::setAutoAnswer({});
    }
    QStringList titles()
    {
        QStringList out;
        LinkGridModel& grid = window.linkGrid();
        for (int r = 1; r < grid.gridRowCount(); ++r)
            out << grid.cell(LinkGridModel::TitleColumn, r);
        return out;
    }
};

using Links = QList<std::pair<QString, QString>>;

} // namespace

Q_DECLARE_METATYPE(Links)

class TestNearReview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void review_data();
    void review();
};

void TestNearReview::review_data()
{
    QTest::addColumn<Links>("links");
    QTest::addColumn<QString>("tick");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<bool>("differencesShown");
    QTest::addColumn<QStringList>("remaining");

    const Links exact = {{"a2", "http://b.example/"}, {"a1", "http://b.example/"}};
    QTest::newRow("exact only: as ever, no difference column")
        << exact << QString() << QStringList{"a1-", "a2+"} << false << QStringList{"a1"};
    // b3 is near a1 and a2; a2 goes as an exact copy, so the near group is a1 and b3.
    const Links both = exact + Links{{"n1", "http://c.example/x?utm_source=feed"},
                                     {"b3", "https://b.example/"},
                                     {"n2", "http://c.example/x"},
                                     {"other", "http://d.example/"}};
    QTest::newRow("exact, then near groups; a ticked near row goes")
        << both << "n2"
        << QStringList{"a1-", "a2+", "a1-近似组 1", "b3-仅协议不同", "n1-近似组 2", "n2-仅追踪参数不同"}
        << true << QStringList{"a1", "n1", "b3", "other"};
    const Links nearOnly = {{"p", "http://www.e.example/"}, {"q", "http://e.example"}};
    QTest::newRow("near only: shown, nothing ticked")
        << nearOnly << QString() << QStringList{"p-近似组 1", "q-www 前缀、末尾斜杠不同"} << true
        << QStringList{"p", "q"};
}

void TestNearReview::review()
{
    QFETCH(Links, links);
    QFETCH(QString, tick);
    QFETCH(QStringList, offered);
    QFETCH(bool, differencesShown);
    QFETCH(QStringList, remaining);

    Fixture fx;
    fx.import(links, tick);
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.shown, 1);
    QCOMPARE(fx.offered, offered);
    QCOMPARE(fx.differencesShown, differencesShown);
    // The other columns keep their widths: the dialog grows by the new one.
    QCOMPARE(fx.dialogWidth, differencesShown ? 948 + 220 : 948);
    QCOMPARE(fx.titles(), remaining);
}

int main(int argc, char** argv)
{
    QuorvaneApplication app(argc, argv);
    TestNearReview test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestNearReview.moc"
