#include "bookmarks/ChromiumBookmarks.h"

#include "bookmarks/BookMarkTree.h"
#include "bookmarks/StoreItems.h"
#include "bookmarks/TBookMarkParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <vector>

namespace {

// Microseconds since 1601-01-01, as a decimal string, to Unix seconds.
qint64 unixSeconds(const QJsonValue& value)
{
    constexpr qint64 SecondsFrom1601To1970 = 11644473600;
    const qint64 microseconds = value.toString().toLongLong();
    return microseconds > 0 ? microseconds / 1000000 - SecondsFrom1601To1970 : 0;
}

bool isFolder(const QJsonObject& node)
{
    return node.value(QLatin1StringView("type")).toString() == QLatin1StringView("folder");
}

class Reader
{
public:
    explicit Reader(BookMarkTree& tree) : m_tree(tree) {}

    // One node and, for a folder, everything below it, as an item under parent.
    void addNode(const QJsonObject& node, TBookmark* parent, bool toolbar = false)
    {
        TBookmark* item = addItem(node, parent, toolbar);
        if (item->BookMarkType == btFolder)
            addChildren(node, item);
    }

    // The children of folder under parent (null: the top level), depth first, without recursion.
    void addChildren(const QJsonObject& folder, TBookmark* parent)
    {
        struct Frame
        {
            QJsonArray children;
            qsizetype next;
            TBookmark* parent;
        };
        std::vector<Frame> stack;
        stack.push_back({folder.value(QLatin1StringView("children")).toArray(), 0, parent});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next >= frame.children.size()) {
                stack.pop_back();
                continue;
            }
            const QJsonObject node = frame.children.at(frame.next++).toObject();
            TBookmark* item = addItem(node, frame.parent, false);
            if (item->BookMarkType == btFolder)
                stack.push_back({node.value(QLatin1StringView("children")).toArray(), 0, item});
        }
    }

private:
    TBookmark* addItem(const QJsonObject& node, TBookmark* parent, bool toolbar)
    {
        TBookmark* item = m_tree.insertLastChild(parent);
        item->Name = node.value(QLatin1StringView("name")).toString();
        BookmarkAttributes& a = item->Attributes;
        if (isFolder(node)) {
            item->BookMarkType = btFolder;
            StoreItems::appendDate(a, "ADD_DATE", unixSeconds(node.value(QLatin1StringView("date_added"))));
            StoreItems::appendDate(a, "LAST_MODIFIED",
                                   unixSeconds(node.value(QLatin1StringView("date_modified"))));
            if (toolbar)
                a.append("PERSONAL_TOOLBAR_FOLDER", "true");
        } else {
            item->BookMarkType = btUrl;
            item->URL = node.value(QLatin1StringView("url")).toString();
            a.appendUrl("HREF");
            StoreItems::appendDate(a, "ADD_DATE", unixSeconds(node.value(QLatin1StringView("date_added"))));
        }
        const QJsonObject meta = node.value(QLatin1StringView("meta_info")).toObject();
        const QString nickname = meta.value(QLatin1StringView("Nickname")).toString();
        if (!nickname.isEmpty())
            a.appendText(QStringLiteral("SHORTCUTURL"), nickname);
        QString description = meta.value(QLatin1StringView("Description")).toString();
        description.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
        description.replace(QLatin1Char('\n'), QLatin1StringView("\r\n"));
        item->Description = description.trimmed();
        return item;
    }

    BookMarkTree& m_tree;
};

} // namespace

bool ChromiumBookmarks::looksLike(const QByteArray& head)
{
    QByteArray rest = head;
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest.remove(0, 3);
    rest = rest.trimmed();
    return rest.startsWith('{') && rest.contains("\"roots\"");
}

void ChromiumBookmarks::read(BookMarkTree& tree, const QString& path)
{
    tree.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BookmarkFileError(QCoreApplication::translate("BookmarkFile", "无法打开文件“%1”：%2")
                                    .arg(StoreItems::shownPath(path), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw BookmarkFileError(
            QCoreApplication::translate("BookmarkFile", "读取文件“%1”时出错，导入已取消：%2")
                .arg(StoreItems::shownPath(path), file.errorString()));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw BookmarkFileError(StoreItems::damaged(
            path, QCoreApplication::translate("ChromiumBookmarks", "JSON 在第 %1 字节处出错（%2）")
                      .arg(error.offset)
                      .arg(error.errorString())));
    const QJsonObject roots = document.object().value(QLatin1StringView("roots")).toObject();
    const QJsonObject bar = roots.value(QLatin1StringView("bookmark_bar")).toObject();
    const QJsonObject other = roots.value(QLatin1StringView("other")).toObject();
    if (!isFolder(bar) || !isFolder(other))
        throw BookmarkFileError(StoreItems::damaged(
            path, QCoreApplication::translate("ChromiumBookmarks", "缺少书签栏或其他书签")));

    Reader reader(tree);
    reader.addNode(bar, nullptr, true);
    reader.addChildren(other, nullptr);
    // The mobile bookmarks, then any root a browser adds of its own, each as a folder.
    const QJsonObject synced = roots.value(QLatin1StringView("synced")).toObject();
    if (!synced.value(QLatin1StringView("children")).toArray().isEmpty())
        reader.addNode(synced, nullptr);
    for (auto it = roots.constBegin(); it != roots.constEnd(); ++it) {
        const QJsonObject root = it.value().toObject();
        if (it.key() != QLatin1StringView("bookmark_bar") && it.key() != QLatin1StringView("other") &&
            it.key() != QLatin1StringView("synced") && isFolder(root) &&
            !root.value(QLatin1StringView("children")).toArray().isEmpty())
            reader.addNode(root, nullptr);
    }
}
