#include "bookmarks/ChromiumBookmarks.h"

#include "bookmarks/BookMarkTree.h"
#include "bookmarks/StoreItems.h"
#include "bookmarks/TBookMarkParser.h"

#include <QCoreApplication>
#include <QFile>

#include <cctype>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

// Nesting deeper than this is taken for a damaged file rather than walked.
constexpr int MaxDepth = 1000;

// JSON that cannot be read: where and why.
struct JsonError
{
    qsizetype offset;
    const char* what;
};

// A reader of JSON text over its bytes, for a file of tens of megabytes that is read once: values
// are decoded only where the caller asks for them, the rest is stepped over. Every function
// throws JsonError.
class JsonScanner
{
public:
    JsonScanner(const char* begin, const char* end) : m_begin(begin), m_p(begin), m_end(end) {}

    [[noreturn]] void fail(const char* what) const { throw JsonError{m_p - m_begin, what}; }

    // The next character after white space; 0 at the end.
    char peek()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
        return m_p < m_end ? *m_p : '\0';
    }
    bool atEnd() { return peek() == '\0'; }
    void expect(char c)
    {
        if (peek() != c)
            fail(m_p < m_end ? "unexpected character" : "unexpected end");
        ++m_p;
    }

    // An object: onKey(key) for each member, which must read or skip its value.
    template <typename OnKey> void object(OnKey&& onKey)
    {
        expect('{');
        if (peek() == '}') {
            ++m_p;
            return;
        }
        for (;;) {
            const QByteArray key = rawString();
            expect(':');
            onKey(key);
            if (peek() == ',') {
                ++m_p;
                continue;
            }
            expect('}');
            return;
        }
    }
    // An array: onItem() for each element, which must read or skip it.
    template <typename OnItem> void array(OnItem&& onItem)
    {
        expect('[');
        if (peek() == ']') {
            ++m_p;
            return;
        }
        for (;;) {
            onItem();
            if (peek() == ',') {
                ++m_p;
                continue;
            }
            expect(']');
            return;
        }
    }

    // A string value decoded; a value of another kind is skipped and gives an empty text.
    QString string()
    {
        if (peek() != '"') {
            skipValue(0);
            return QString();
        }
        ++m_p;
        const char* start = m_p;
        while (m_p < m_end && *m_p != '"' && *m_p != '\\')
            ++m_p;
        QString text = QString::fromUtf8(start, m_p - start);
        while (m_p < m_end && *m_p != '"') {
            if (*m_p == '\\') {
                escape(text);
                continue;
            }
            start = m_p;
            while (m_p < m_end && *m_p != '"' && *m_p != '\\')
                ++m_p;
            text += QString::fromUtf8(start, m_p - start);
        }
        if (m_p >= m_end)
            fail("unterminated string");
        ++m_p;
        return text;
    }
    // A string as its UTF-8 bytes, for keys and the short values compared as they are.
    QByteArray rawString()
    {
        if (peek() != '"')
            fail(m_p < m_end ? "unexpected character" : "unexpected end");
        const char* start = m_p + 1;
        const char* close = start;
        while (close < m_end && *close != '"' && *close != '\\')
            ++close;
        if (close < m_end && *close == '"') {
            m_p = close + 1;
            return QByteArray::fromRawData(start, close - start);
        }
        return string().toUtf8();
    }
    // A string of decimal digits as a number: the dates; 0 for anything else.
    qint64 numberString()
    {
        const QByteArray digits = rawString();
        qint64 value = 0;
        const auto result = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
        return result.ec == std::errc() ? value : 0;
    }

    void skipValue(int depth)
    {
        if (depth > MaxDepth)
            fail("nested too deeply");
        switch (peek()) {
        case '{':
            object([&](const QByteArray&) { skipValue(depth + 1); });
            return;
        case '[':
            array([&] { skipValue(depth + 1); });
            return;
        case '"':
            string();
            return;
        case 't':
            literal("true");
            return;
        case 'f':
            literal("false");
            return;
        case 'n':
            literal("null");
            return;
        default:
            break;
        }
        const char* start = m_p;
        while (m_p < m_end && (std::isdigit(static_cast<unsigned char>(*m_p)) || *m_p == '-' || *m_p == '+' ||
                               *m_p == '.' || *m_p == 'e' || *m_p == 'E'))
            ++m_p;
        if (m_p == start)
            fail(m_p < m_end ? "unexpected character" : "unexpected end");
    }

private:
    void literal(const char* word)
    {
        const size_t length = std::strlen(word);
        if (size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            fail("unexpected character");
        m_p += length;
    }

    int hexDigit(char c) const
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        fail("bad escape");
    }

    // One escape at m_p, appended to text. \u escapes are UTF-16 units, as QString holds them.
    void escape(QString& text)
    {
        if (m_end - m_p < 2)
            fail("unterminated string");
        const char c = m_p[1];
        m_p += 2;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            text += QLatin1Char(c);
            return;
        case 'b':
            text += QLatin1Char('\b');
            return;
        case 'f':
            text += QLatin1Char('\f');
            return;
        case 'n':
            text += QLatin1Char('\n');
            return;
        case 'r':
            text += QLatin1Char('\r');
            return;
        case 't':
            text += QLatin1Char('\t');
            return;
        case 'u': {
            if (m_end - m_p < 4)
                fail("unterminated string");
            int unit = 0;
            for (int i = 0; i < 4; ++i)
                unit = unit * 16 + hexDigit(m_p[i]);
            m_p += 4;
            text += QChar(char16_t(unit));
            return;
        }
        default:
            m_p -= 2;
            fail("bad escape");
        }
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
};

// One node of the file: a folder or a link, with what the export writes of it.
struct Node
{
    QString name;
    QString url;
    qint64 added = 0;
    qint64 modified = 0;
    bool folder = false;
    QString nickname;
    QString description;
    std::vector<int> children;
};

// Microseconds since 1601-01-01 to Unix seconds.
qint64 unixSeconds(qint64 microseconds)
{
    constexpr qint64 SecondsFrom1601To1970 = 11644473600;
    return microseconds > 0 ? microseconds / 1000000 - SecondsFrom1601To1970 : 0;
}

class Reader
{
public:
    Reader(const char* begin, const char* end) : m_json(begin, end) {}

    // The whole file: the roots, each with its nodes, in the file's order.
    void parse()
    {
        m_json.object([&](const QByteArray& key) {
            if (key != "roots") {
                m_json.skipValue(1);
                return;
            }
            if (m_json.peek() != '{') {
                m_json.skipValue(1);
                return;
            }
            m_json.object([&](const QByteArray& root) {
                if (m_json.peek() != '{') {
                    m_json.skipValue(2);
                    return;
                }
                const int index = node(2);
                m_roots.push_back({root, index});
            });
        });
        if (!m_json.atEnd())
            m_json.fail("unexpected character");
    }

    // The root of that name; null when there is none or it is not a folder.
    const Node* root(const char* name) const
    {
        for (const auto& r : m_roots) {
            if (r.first == name)
                return m_nodes[size_t(r.second)].folder ? &m_nodes[size_t(r.second)] : nullptr;
        }
        return nullptr;
    }
    const std::vector<std::pair<QByteArray, int>>& roots() const { return m_roots; }
    const Node& at(int index) const { return m_nodes[size_t(index)]; }

    // One node and, for a folder, everything below it, as an item under parent.
    void addNode(BookMarkTree& tree, const Node& node, TBookmark* parent, bool toolbar = false)
    {
        TBookmark* item = addItem(tree, node, parent, toolbar);
        if (node.folder)
            addChildren(tree, node, item);
    }

    // The children of folder under parent (null: the top level), depth first, without recursion.
    void addChildren(BookMarkTree& tree, const Node& folder, TBookmark* parent)
    {
        struct Frame
        {
            const Node* folder;
            size_t next;
            TBookmark* parent;
        };
        std::vector<Frame> stack{{&folder, 0, parent}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next >= frame.folder->children.size()) {
                stack.pop_back();
                continue;
            }
            const Node& node = at(frame.folder->children[frame.next++]);
            TBookmark* item = addItem(tree, node, frame.parent, false);
            if (node.folder)
                stack.push_back({&node, 0, item});
        }
    }

private:
    int node(int depth)
    {
        if (depth > MaxDepth)
            m_json.fail("nested too deeply");
        const int index = int(m_nodes.size());
        m_nodes.emplace_back();
        // m_nodes grows while the children are read: the node is looked up again each time.
        m_json.object([&](const QByteArray& key) {
            if (key == "name") {
                QString name = m_json.string();
                m_nodes[size_t(index)].name = std::move(name);
            } else if (key == "url") {
                QString url = m_json.string();
                m_nodes[size_t(index)].url = std::move(url);
            } else if (key == "type") {
                m_nodes[size_t(index)].folder = m_json.peek() == '"' && m_json.rawString() == "folder";
            } else if (key == "date_added" && m_json.peek() == '"') {
                m_nodes[size_t(index)].added = unixSeconds(m_json.numberString());
            } else if (key == "date_modified" && m_json.peek() == '"') {
                m_nodes[size_t(index)].modified = unixSeconds(m_json.numberString());
            } else if (key == "children" && m_json.peek() == '[') {
                m_json.array([&] {
                    if (m_json.peek() != '{')
                        m_json.fail("unexpected character");
                    const int child = node(depth + 1);
                    m_nodes[size_t(index)].children.push_back(child);
                });
            } else if (key == "meta_info" && m_json.peek() == '{') {
                m_json.object([&](const QByteArray& meta) {
                    if (meta == "Nickname")
                        m_nodes[size_t(index)].nickname = m_json.string();
                    else if (meta == "Description")
                        m_nodes[size_t(index)].description = m_json.string();
                    else
                        m_json.skipValue(depth + 2);
                });
            } else {
                m_json.skipValue(depth + 1);
            }
        });
        return index;
    }

    TBookmark* addItem(BookMarkTree& tree, const Node& node, TBookmark* parent, bool toolbar)
    {
        TBookmark* item = tree.insertLastChild(parent);
        item->Name = node.name;
        BookmarkAttributes& a = m_scratch;
        a.clear();
        if (node.folder) {
            item->BookMarkType = btFolder;
            StoreItems::appendDate(a, "ADD_DATE", node.added);
            StoreItems::appendDate(a, "LAST_MODIFIED", node.modified);
            if (toolbar)
                a.append("PERSONAL_TOOLBAR_FOLDER", "true");
        } else {
            item->BookMarkType = btUrl;
            item->URL = node.url;
            a.appendUrl("HREF");
            StoreItems::appendDate(a, "ADD_DATE", node.added);
        }
        if (!node.nickname.isEmpty())
            a.appendText(QStringLiteral("SHORTCUTURL"), node.nickname);
        item->Attributes.assignExact(a);
        if (!node.description.isEmpty()) {
            QString description = node.description;
            description.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
            description.replace(QLatin1Char('\n'), QLatin1StringView("\r\n"));
            item->Description = description.trimmed();
        }
        return item;
    }

    JsonScanner m_json;
    std::vector<Node> m_nodes;
    std::vector<std::pair<QByteArray, int>> m_roots; // name, node
    BookmarkAttributes m_scratch;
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
    // Mapped rather than read, when the system allows: the file is tens of megabytes.
    QByteArray bytes;
    const char* begin = nullptr;
    const qint64 size = file.size();
    if (uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
        begin = reinterpret_cast<const char*>(mapped);
    } else {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw BookmarkFileError(
                QCoreApplication::translate("BookmarkFile", "读取文件“%1”时出错，导入已取消：%2")
                    .arg(StoreItems::shownPath(path), file.errorString()));
        begin = bytes.constData();
    }
    const char* end = begin + (bytes.isNull() ? size : bytes.size());
    if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
        begin += 3;

    Reader reader(begin, end);
    try {
        reader.parse();
    } catch (const JsonError& e) {
        throw BookmarkFileError(StoreItems::damaged(
            path, QCoreApplication::translate("ChromiumBookmarks", "JSON 在第 %1 字节处出错（%2）")
                      .arg(e.offset)
                      .arg(QLatin1StringView(e.what))));
    }
    const Node* bar = reader.root("bookmark_bar");
    const Node* other = reader.root("other");
    if (!bar || !other)
        throw BookmarkFileError(StoreItems::damaged(
            path, QCoreApplication::translate("ChromiumBookmarks", "缺少书签栏或其他书签")));

    reader.addNode(tree, *bar, nullptr, true);
    reader.addChildren(tree, *other, nullptr);
    // The mobile bookmarks, then any root a browser adds of its own, each as a folder.
    for (const char* name : {"synced", ""}) {
        for (const auto& [key, index] : reader.roots()) {
            const Node& root = reader.at(index);
            const bool known = key == "bookmark_bar" || key == "other" || key == "synced";
            if (root.folder && !root.children.empty() && (*name ? key == name : !known)) {
                reader.addNode(tree, root, nullptr);
                // Our own mark, which browsers pass over on import: the mobile bookmarks of
                // several sources become one folder.
                if (key == "synced")
                    tree.lastChild(nullptr)->Attributes.append("MOBILE_BOOKMARKS_FOLDER", "true");
            }
        }
    }
}
