// The record of removed links: what it keeps of the bookmarks is the links, each inside its
// folders, in the file's order, however the removals came.

#include "export/DeadLinkRecord.h"

#include "../support/SessionFromHtml.h"

#include <QBuffer>
#include <QtTest>

namespace {

// Work(Mail, Docs(Wiki, Specs), Calendar), Home(News, Empty()), Top
const QByteArray File =
    "<DL><p>"
    "<DT><H3>Work</H3><DL><p>"
    "<DT><A HREF=\"u1\">Mail</A>"
    "<DT><H3>Docs</H3><DL><p><DT><A HREF=\"u2\">Wiki</A><DT><A HREF=\"u5\">Specs</A></DL><p>"
    "<DT><A HREF=\"u3\">Calendar</A>"
    "</DL><p>"
    "<DT><H3>Home</H3><DL><p><DT><A HREF=\"u4\">News</A><DT><H3>Empty</H3><DL><p></DL><p></DL><p>"
    "<DT><A HREF=\"u6\">Top</A>"
    "</DL><p>";

const TBookmark* itemNamed(const BookMarkTree& items, const QString& name)
{
    const TBookmark* found = nullptr;
    items.forEachItem([&](const TBookmark* item, int) {
        if (item->Name == name)
            found = item;
    });
    return found;
}

// What the record keeps of the items as text, each link row followed by "#id".
QString dump(const BookmarkSession& session, const BookmarkWriter::Keep& keep, const TBookmark* item)
{
    const BookMarkTree& items = session.items();
    QString out;
    for (; item; item = items.nextSibling(item)) {
        if (!keep(*item))
            continue;
        if (!out.isEmpty())
            out += QLatin1Char(',');
        out += item->Name;
        if (session.idOf(item) >= 0)
            out += QLatin1Char('#') + QString::number(session.idOf(item));
        const QString inside = dump(session, keep, items.firstChild(item));
        if (!inside.isEmpty())
            out += QLatin1Char('(') + inside + QLatin1Char(')');
    }
    return out;
}

QString dump(const BookmarkSession& session, const DeadLinkRecord& record)
{
    return dump(session, record.keep(session), session.items().firstItem());
}

} // namespace

class TestDeadLinkRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void removalsAccumulate_data();
    void removalsAccumulate();
};

void TestDeadLinkRecord::removalsAccumulate_data()
{
    QTest::addColumn<QStringList>("first");  // titles removed by the first removal
    QTest::addColumn<QStringList>("second"); // titles removed by the second
    QTest::addColumn<QString>("afterFirst");
    QTest::addColumn<QString>("afterSecond");

    // Ids in the file's order: Mail 0, Wiki 1, Specs 2, Calendar 3, News 4, Empty 5, Top 6.
    QTest::newRow("same folder, later link first")
        << QStringList{"Specs"} << QStringList{"Wiki"} << "Work(Docs(Specs#2))"
        << "Work(Docs(Wiki#1,Specs#2))";
    QTest::newRow("different folders") << QStringList{"News"} << QStringList{"Mail", "Top"} << "Home(News#4)"
                                       << "Work(Mail#0),Home(News#4),Top#6";
    QTest::newRow("second removal empty")
        << QStringList{"Calendar", "Wiki"} << QStringList{} << "Work(Docs(Wiki#1),Calendar#3)"
        << "Work(Docs(Wiki#1),Calendar#3)";
    QTest::newRow("an empty folder") << QStringList{"Empty"} << QStringList{"News"} << "Home(Empty#5)"
                                     << "Home(News#4,Empty#5)";
}

void TestDeadLinkRecord::removalsAccumulate()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, afterFirst);
    QFETCH(QString, afterSecond);

    BookmarkSession session;
    loadSessionFromHtml(session, File);
    const auto idOf = [&](const QString& title) { return session.idOf(itemNamed(session.items(), title)); };

    DeadLinkRecord record;
    for (const QString& title : first)
        record.add(idOf(title));
    QCOMPARE(dump(session, record), afterFirst);
    for (const QString& title : second)
        record.add(idOf(title));
    QCOMPARE(dump(session, record), afterSecond);
    QCOMPARE(record.size(), first.size() + second.size());

    // A new import starts a new record.
    record.clear();
    QCOMPARE(dump(session, record), QString());
}

QTEST_GUILESS_MAIN(TestDeadLinkRecord)
#include "TestDeadLinkRecord.moc"
