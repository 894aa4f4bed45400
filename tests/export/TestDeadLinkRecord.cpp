// The record of the links removed since the last import: each removal's dead-link file holds
// the earlier removals' links as well, each inside its folders, in the file's order.

#include "export/DeadLinkRecord.h"

#include "bookmarks/TBookMarkParser.h"
#include "platform/CheckTreeModel.h"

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

// The tree as text, each node with a row id followed by "#id".
QString dump(const CheckTreeModel& tree, CheckTreeModel::Node* node)
{
    QString out;
    for (; node; node = tree.nextSibling(node)) {
        if (!out.isEmpty())
            out += QLatin1Char(',');
        out += tree.text(node);
        if (tree.id(node) >= 0)
            out += QLatin1Char('#') + QString::number(tree.id(node));
        if (tree.childCount(node) > 0)
            out += QLatin1Char('(') + dump(tree, tree.firstChild(node)) + QLatin1Char(')');
    }
    return out;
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

    QTest::newRow("same folder, later link first")
        << QStringList{"Specs"} << QStringList{"Wiki"} << "Work(Docs(Specs#5))"
        << "Work(Docs(Wiki#2,Specs#5))";
    QTest::newRow("different folders") << QStringList{"News"} << QStringList{"Mail", "Top"} << "Home(News#4)"
                                       << "Work(Mail#1),Home(News#4),Top#6";
    QTest::newRow("second removal empty")
        << QStringList{"Calendar", "Wiki"} << QStringList{} << "Work(Docs(Wiki#2),Calendar#3)"
        << "Work(Docs(Wiki#2),Calendar#3)";
    QTest::newRow("an empty folder") << QStringList{"Empty"} << QStringList{"News"} << "Home(Empty#7)"
                                     << "Home(News#4,Empty#7)";
}

void TestDeadLinkRecord::removalsAccumulate()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, afterFirst);
    QFETCH(QString, afterSecond);

    TBookMarkParser parser;
    QBuffer buffer;
    buffer.setData(File);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    parser.ParseBookMarkDevice(buffer);
    const BookMarkTree& items = parser.tree();
    const QHash<QString, qint64> ids{{"Mail", 1},  {"Wiki", 2}, {"Calendar", 3}, {"News", 4},
                                     {"Specs", 5}, {"Top", 6},  {"Empty", 7}};

    DeadLinkRecord record;
    CheckTreeModel tree;
    for (const QString& title : first)
        record.add(itemNamed(items, title), ids.value(title));
    record.buildTree(items, tree);
    QCOMPARE(dump(tree, tree.firstNode()), afterFirst);
    for (const QString& title : second)
        record.add(itemNamed(items, title), ids.value(title));
    record.buildTree(items, tree);
    QCOMPARE(dump(tree, tree.firstNode()), afterSecond);
    QCOMPARE(record.size(), first.size() + second.size());
    // Every node refers to its item, as the writer expects of a tree it writes.
    for (int i = 0; i < tree.count(); ++i)
        QCOMPARE(static_cast<const TBookmark*>(tree.data(tree.nodeAt(i)))->Name, tree.text(tree.nodeAt(i)));

    // A new import starts a new record.
    record.clear();
    record.buildTree(items, tree);
    QCOMPARE(tree.count(), 0);
}

QTEST_GUILESS_MAIN(TestDeadLinkRecord)
#include "TestDeadLinkRecord.moc"
