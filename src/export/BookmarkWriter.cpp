#include "BookmarkWriter.h"

#include "WriterState.h"
#include "bookmarks/BookMarkTree.h"
#include "store/TDataModule1.h"

#include <QFile>

#include <vector>

namespace {

const char* const HeaderLines[] = {
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>",
    "<!-- This is an automatically generated file.",
    "   It will be read and overwritten.",
    "   DO NOT EDIT! -->",
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">",
    "<TITLE>Bookmarks</TITLE>",
    "<H1>Bookmarks</H1>",
    "<DL><p>",
};

const QString ListClosing = QStringLiteral("</DL><p>");
const QString ListOpening = QStringLiteral("<DL><p>");

void dropLastMark()
{
    if (!IndentMarks.isEmpty())
        IndentMarks.chop(1);
}

} // namespace

BookmarkWriter::BookmarkWriter(QStringList& outLines, TDataModule1& store, Hooks hooks)
    : m_lines(outLines), m_store(store), m_hooks(std::move(hooks))
{
}

QString BookmarkWriter::escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString BookmarkWriter::indentation() const
{
    return QString(IndentMarks.size() * 4, QLatin1Char(' '));
}

void BookmarkWriter::closeLists(int level)
{
    if (LastEmitted != QLatin1String("DTA") || level >= LastLinkLevel)
        return;
    for (int i = level; i < LastLinkLevel; ++i) {
        dropLastMark();
        m_lines << indentation() + ListClosing;
        --OpenLists;
    }
}

void BookmarkWriter::WriteBookmarkDocument(CheckTreeModel& tree)
{
    IndentMarks.clear();
    m_lines.clear();
    for (const char* line : HeaderLines)
        m_lines << QString::fromLatin1(line);
    LastEmitted.clear();
    LastLinkLevel = 0;
    OpenLists = 0;

    CheckTreeModel::Node* first = tree.nodeAt(0);
    if (first)
        WriteBookmarkNodes(tree, first);

    for (int i = 0; i <= OpenLists; ++i) {
        dropLastMark();
        m_lines << indentation() + ListClosing;
    }
    if (!first)
        throw WriterError(QStringLiteral("Invalid index"));
}

QString BookmarkWriter::urlOf(CheckTreeModel& tree, CheckTreeModel::Node* node, bool* found)
{
    const qint64 id = tree.id(node);
    SqliteQuery& q =
        id >= 0 ? m_store.StmtFindById(QString::number(id)) : m_store.StmtFindByName(tree.text(node));
    *found = q.recordCount() > 0;
    return *found ? q.fieldByName(QStringLiteral("url")) : QString();
}

bool BookmarkWriter::WriteBookmarkNodes(CheckTreeModel& tree, CheckTreeModel::Node* node)
{
    // One frame per sibling chain being written; a chain's frame goes when the chain ends or an
    // error stops it, and the chain above carries on with its next sibling. An explicit stack,
    // so that deep folder nesting cannot exhaust the call stack.
    struct Frame
    {
        CheckTreeModel::Node* next;
        int counter;
        int level;
    };
    std::vector<Frame> stack;
    stack.push_back({node, 0, node ? tree.level(node) : 0});
    bool outermostOk = true;

    while (!stack.empty()) {
        Frame& frame = stack.back();
        CheckTreeModel::Node* current = frame.next;
        if (!current) {
            stack.pop_back();
            continue;
        }
        const int level = frame.level;
        try {
            frame.next = tree.nextSibling(current);
            if (m_hooks.processEvents)
                m_hooks.processEvents();
            if (m_hooks.setProgressPos)
                m_hooks.setProgressPos(frame.counter);
            ++frame.counter;

            closeLists(level);

            const QString title = tree.text(current);
            if (tree.childCount(current) > 0) {
                m_lines << indentation() + QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >") +
                               escape(title) + QStringLiteral("</H3>");
                m_lines << indentation() + ListOpening;
                ++OpenLists;
                IndentMarks += QLatin1Char('a');
                LastEmitted = QStringLiteral("DTH");
                stack.push_back({tree.firstChild(current), 0, level + 1});
                continue;
            }

            const auto* item = static_cast<const TBookmark*>(tree.data(current));
            if (item && item->BookMarkType == btSeparator) {
                m_lines << indentation() + QStringLiteral("<HR>");
            } else if (item && item->BookMarkType == btFolder) {
                // A folder without children: one that was empty in the file keeps its heading and
                // an empty list; one emptied by removals has no row of its own and is left out.
                if (tree.id(current) >= 0) {
                    const QString indent = indentation();
                    m_lines << indent + QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >") +
                                   escape(title) + QStringLiteral("</H3>");
                    m_lines << indent + ListOpening;
                    m_lines << indent + ListClosing;
                }
            } else {
                bool found = false;
                const QString url = urlOf(tree, current, &found);
                if (found)
                    m_lines << indentation() + QStringLiteral("<DT><A HREF=\"") + escape(url) +
                                   QStringLiteral("\">") + escape(title) + QStringLiteral("</A>");
            }
            LastEmitted = QStringLiteral("DTA");
            LastLinkLevel = level;
        } catch (const std::exception&) {
            if (stack.size() == 1)
                outermostOk = false;
            stack.pop_back();
        }
    }
    return outermostOk;
}

void BookmarkWriter::SaveLines(const QStringList& lines, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw WriterError(QStringLiteral("Cannot create file \"") + path + QStringLiteral("\". ") +
                          file.errorString());
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw WriterError(QStringLiteral("Cannot write file \"") + path + QStringLiteral("\". ") +
                          file.errorString());
}
