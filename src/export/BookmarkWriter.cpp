#include "BookmarkWriter.h"

#include "WriterState.h"
#include "bookmarks/BookMarkTree.h"
#include "store/TDataModule1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include <algorithm>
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
// The heading of a folder that brought no attributes of its own.
const QString PlainFolderHeading = QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >");

// Lines are indented four spaces a level up to this depth and no further, so that a file nested
// thousands of levels deep is written in memory and bytes that grow with its size only.
constexpr int MaxIndentLevels = 64;

// The character reference written for c, or null when c goes out as it is.
const char* referenceFor(char16_t c)
{
    switch (c) {
    case u'&':
        return "&amp;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    case u'"':
        return "&quot;";
    default:
        return nullptr;
    }
}

// Appends text with & < > " as character references; most of it is ASCII and goes in as such.
void appendEscapedUtf8(QString& line, QByteArrayView utf8)
{
    qsizetype from = 0;
    const auto flush = [&](qsizetype to) {
        if (to <= from)
            return;
        const QByteArrayView chunk = utf8.sliced(from, to - from);
        bool ascii = true;
        for (const char c : chunk)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii)
            line += QLatin1StringView(chunk.data(), chunk.size());
        else
            line += QString::fromUtf8(chunk);
    };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char* reference = referenceFor(char16_t(static_cast<unsigned char>(utf8[i])));
        if (!reference)
            continue;
        flush(i);
        line += QLatin1StringView(reference);
        from = i + 1;
    }
    flush(utf8.size());
}

// Appends " NAME="value"" for each attribute, the link's HREF carrying url.
void appendAttributes(QString& line, const TBookmark& item, const QString& url,
                      const std::function<void()>& between)
{
    item.Attributes.forEachUtf8([&](QByteArrayView name, QByteArrayView value, bool hasValue, bool isUrl) {
        line += QLatin1Char(' ');
        line += QString::fromUtf8(name);
        if (!hasValue)
            return;
        line += QLatin1String("=\"");
        if (isUrl)
            BookmarkWriter::appendEscaped(line, url, between);
        else
            appendEscapedUtf8(line, value);
        line += QLatin1Char('"');
    });
}

// True for the attributes that the plain heading writes itself, so that a file written once
// comes out the same when it is written again.
bool isPlainFolderHeading(const TBookmark& item)
{
    int index = 0;
    bool plain = true;
    item.Attributes.forEachUtf8([&](QByteArrayView name, QByteArrayView value, bool hasValue, bool isUrl) {
        const char* expected = index == 0 ? "ADD_DATE" : index == 1 ? "LAST_MODIFIED" : nullptr;
        plain = plain && expected && name == expected && hasValue && !isUrl && value == "0";
        ++index;
    });
    return plain && index == 2;
}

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
    const auto special = [](QChar c) {
        const char16_t u = c.unicode();
        return u == '&' || u == '<' || u == '>' || u == '"';
    };
    // Most titles hold none of the four: they are handed back shared, without a copy, which
    // matters for titles of megabytes.
    qsizetype from = std::find_if(text.begin(), text.end(), special) - text.begin();
    if (from == text.size())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype done = 0;
    while (from < text.size()) {
        out.append(QStringView(text).mid(done, from - done));
        switch (text.at(from).unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += QLatin1String("&quot;");
            break;
        }
        done = from + 1;
        from = std::find_if(text.begin() + done, text.end(), special) - text.begin();
    }
    out.append(QStringView(text).mid(done));
    return out;
}

void BookmarkWriter::appendEscaped(QString& line, QStringView text, const std::function<void()>& between)
{
    for (qsizetype from = 0; from < text.size(); from += EscapeSliceChars) {
        const QStringView slice = text.mid(from, EscapeSliceChars);
        qsizetype done = 0;
        for (qsizetype i = 0; i < slice.size(); ++i) {
            const char* reference = referenceFor(slice[i].unicode());
            if (!reference)
                continue;
            line.append(slice.mid(done, i - done));
            line += QLatin1StringView(reference);
            done = i + 1;
        }
        line.append(slice.mid(done));
        if (between && from + EscapeSliceChars < text.size())
            between();
    }
}

QString BookmarkWriter::indentation() const
{
    // Shared copies, one per level, so that a line's indentation costs no allocation.
    static const std::vector<QString> Indents = [] {
        std::vector<QString> indents;
        for (int level = 0; level <= MaxIndentLevels; ++level)
            indents.emplace_back(level * 4, QLatin1Char(' '));
        return indents;
    }();
    return Indents[size_t(std::min<qsizetype>(IndentMarks.size(), MaxIndentLevels))];
}

QString BookmarkWriter::encodeDescription(const QString& text)
{
    // The reader trims every run of text and reads each BR as CR LF: line breaks at either end
    // go out as BR, and inside the text a break between two visible characters goes out as BR
    // and any other CR or LF as a character reference, so the text reads back the same.
    const auto isBreakAt = [&text](qsizetype i) {
        return i + 1 < text.size() && text[i] == QLatin1Char('\r') && text[i + 1] == QLatin1Char('\n');
    };
    qsizetype begin = 0, end = text.size();
    QString out;
    out.reserve(text.size() + 16);
    while (isBreakAt(begin)) {
        out += QLatin1String("<BR>");
        begin += 2;
    }
    int trailingBreaks = 0;
    while (end - 2 >= begin && isBreakAt(end - 2)) {
        end -= 2;
        ++trailingBreaks;
    }
    for (qsizetype i = begin; i < end;) {
        const QChar c = text[i];
        if (isBreakAt(i)) {
            qsizetype after = i;
            while (after < end && isBreakAt(after))
                after += 2;
            const bool visibleAround =
                i > begin && text[i - 1].unicode() > 32 && after < end && text[after].unicode() > 32;
            for (; i < after; i += 2)
                out += visibleAround ? QLatin1String("<BR>") : QLatin1String("&#13;&#10;");
            continue;
        }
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
        case '\r':
            out += QLatin1String("&#13;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        default:
            out += c;
        }
        ++i;
    }
    for (int i = 0; i < trailingBreaks; ++i)
        out += QLatin1String("<BR>");
    return out;
}

void BookmarkWriter::appendDescription(const QString& indent, const TBookmark* item, const QString& note)
{
    QString text = item ? item->Description : QString();
    if (!note.isEmpty())
        text = text.isEmpty() ? note : text + QLatin1String("\r\n") + note;
    if (!text.isEmpty())
        m_lines << indent + QStringLiteral("<DD>") + encodeDescription(text);
}

QString BookmarkWriter::folderHeading(const QString& indent, const TBookmark* item,
                                      const QString& title) const
{
    QString line = indent;
    if (!item || item->Attributes.isEmpty() || isPlainFolderHeading(*item)) {
        line += PlainFolderHeading;
    } else {
        line += QLatin1String("<DT><H3");
        // A link that a list followed holds items and goes out as a folder; its address stays.
        appendAttributes(line, *item, item->URL, m_hooks.processEvents);
        line += QLatin1Char('>');
    }
    appendEscaped(line, title, m_hooks.processEvents);
    line += QLatin1String("</H3>");
    return line;
}

QString BookmarkWriter::linkLine(const QString& indent, const TBookmark* item, const QString& url,
                                 const QString& title) const
{
    // One allocation for the whole line: attribute names, markup and references fit in the room
    // that the attribute block, the texts and a margin give.
    QString line;
    line.reserve(indent.size() + (item ? item->Attributes.byteSize() : 0) + url.size() + title.size() + 48);
    line += indent;
    line += QLatin1String("<DT><A");
    if (!item || item->Attributes.isEmpty()) {
        line += QLatin1String(" HREF=\"");
        appendEscaped(line, url, m_hooks.processEvents);
        line += QLatin1Char('"');
    } else {
        appendAttributes(line, *item, url, m_hooks.processEvents);
    }
    line += QLatin1Char('>');
    appendEscaped(line, title, m_hooks.processEvents);
    line += QLatin1String("</A>");
    return line;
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

int BookmarkWriter::WriteBookmarkDocument(CheckTreeModel& tree)
{
    m_linksWritten = 0;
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
    return m_linksWritten;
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
            const auto* item = static_cast<const TBookmark*>(tree.data(current));
            if (tree.childCount(current) > 0) {
                const QString indent = indentation();
                m_lines << folderHeading(indent, item, title);
                appendDescription(indent, item);
                m_lines << indent + ListOpening;
                ++OpenLists;
                IndentMarks += QLatin1Char('a');
                LastEmitted = QStringLiteral("DTH");
                stack.push_back({tree.firstChild(current), 0, level + 1});
                continue;
            }

            if (item && item->BookMarkType == btSeparator) {
                const QString indent = indentation();
                m_lines << indent + QStringLiteral("<HR>");
                appendDescription(indent, item);
            } else if (item && item->BookMarkType == btFolder) {
                // A folder without children: one that was empty in the file keeps its heading and
                // an empty list; one emptied by removals has no row of its own and is left out.
                if (tree.id(current) >= 0) {
                    const QString indent = indentation();
                    m_lines << folderHeading(indent, item, title);
                    appendDescription(indent, item);
                    m_lines << indent + ListOpening;
                    m_lines << indent + ListClosing;
                }
            } else {
                bool found = false;
                const QString url = urlOf(tree, current, &found);
                if (found) {
                    const QString indent = indentation();
                    m_lines << linkLine(indent, item, url, title);
                    ++m_linksWritten;
                    appendDescription(indent, item,
                                      m_hooks.linkNote ? m_hooks.linkNote(tree.id(current)) : QString());
                }
            }
            LastEmitted = QStringLiteral("DTA");
            LastLinkLevel = level;
        } catch (const StoreError&) {
            // A store that cannot answer (held by another program, unreadable) would leave
            // links out without a word, and the file would be saved as if whole.
            throw;
        } catch (const std::exception&) {
            if (stack.size() == 1)
                outermostOk = false;
            stack.pop_back();
        }
    }
    return outermostOk;
}

namespace {

// Writes bytes to path through a temporary file beside it, which takes the target's name only
// once every byte is on disk: a failure at any step leaves the target as it was. Returns the
// message for the user, empty on success.
QString writeWhole(const QByteArray& bytes, const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const bool replacing = QFileInfo::exists(path);
    QSaveFile file(path);
    // Unbuffered: QSaveFile notices a failed write only when it passes through write(); a buffer
    // flushed at commit() fails unnoticed and an empty or cut file would take the target's place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QCoreApplication::translate("BookmarkWriter", "无法创建文件“%1”：%2")
            .arg(shown, file.errorString());
    // A short write carries no reason; writing on past it brings the system's reason out.
    bool written = true;
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            written = false;
            break;
        }
        done += qsizetype(n);
    }
    QString reason = file.errorString();
#ifdef Q_OS_UNIX
    // commit() flushes to disk but ignores a failure there (a network share, a pulled stick).
    if (written && ::fsync(file.handle()) != 0) {
        written = false;
        reason = qt_error_string(errno);
    }
#endif
    if (written && file.commit())
        return QString();
    if (written)
        reason = file.errorString();
    file.cancelWriting();
    if (replacing)
        return QCoreApplication::translate("BookmarkWriter", "无法写入文件“%1”，原有的文件没有改动：%2")
            .arg(shown, reason);
    return QCoreApplication::translate("BookmarkWriter", "无法写入文件“%1”：%2").arg(shown, reason);
}

} // namespace

void BookmarkWriter::SaveLines(const QStringList& lines, const QString& path,
                               const std::function<void()>& whileWriting)
{
    const auto encodeAndWrite = [](const QStringList& text, const QString& target) {
        QByteArray bytes("\xEF\xBB\xBF");
        qsizetype size = bytes.size();
        for (const QString& line : text)
            size += line.size() + 2;
        bytes.reserve(size);
        for (const QString& line : text) {
            bytes += line.toUtf8();
            bytes += "\r\n";
        }
        return writeWhole(bytes, target);
    };

    QString failure;
    if (!whileWriting) {
        failure = encodeAndWrite(lines, path);
    } else {
        // Encoding, writing and flushing a large file to disk can take seconds; the caller's
        // window goes on meanwhile. The thread reads its own copy of the list (the lines are
        // shared, not copied), so nothing it reads can change under it.
        std::atomic<bool> done{false};
        std::thread writer([&failure, &done, copy = lines, target = path, encodeAndWrite] {
            failure = encodeAndWrite(copy, target);
            done.store(true, std::memory_order_release);
        });
        // The caller's loop runs at least once, however quickly the write ends or fails.
        do {
            whileWriting();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (!done.load(std::memory_order_acquire));
        writer.join();
    }
    if (!failure.isEmpty())
        throw WriterError(failure);
}

bool BookmarkWriter::sameFile(const QString& a, const QString& b)
{
    std::error_code error;
    const bool same =
        std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(a).toStdString()),
                                    std::filesystem::path(QFile::encodeName(b).toStdString()), error);
    if (!error)
        return same; // both exist: links and other names of one file count as that file
    // One of them does not exist yet: compare where each would be, folder links resolved.
    const auto place = [](const QString& p) {
        const QFileInfo info(p);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    };
    return place(a) == place(b);
}

void BookmarkWriter::refuseProgramFiles(const QString& path, const QList<ProgramFile>& files)
{
    for (const ProgramFile& file : files) {
        if (!file.path.isEmpty() && sameFile(path, file.path)) {
            throw WriterError(QCoreApplication::translate("BookmarkWriter",
                                                          "不能保存到“%1”：这是本程序的%2，请另选一个文件")
                                  .arg(QDir::toNativeSeparators(path), file.what));
        }
    }
}
