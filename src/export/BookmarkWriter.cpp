#include "BookmarkWriter.h"

#include "WriterState.h"
#include "bookmarks/BookMarkTree.h"
#include "store/TDataModule1.h"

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
        return QStringLiteral("无法创建文件“%1”：%2").arg(shown, file.errorString());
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
        return QStringLiteral("无法写入文件“%1”，原有的文件没有改动：%2").arg(shown, reason);
    return QStringLiteral("无法写入文件“%1”：%2").arg(shown, reason);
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
        while (!done.load(std::memory_order_acquire)) {
            whileWriting();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        writer.join();
    }
    if (!failure.isEmpty())
        throw WriterError(failure);
}

void BookmarkWriter::refuseProgramFiles(const QString& path, const QList<ProgramFile>& files)
{
    const auto sameFile = [](const QString& a, const QString& b) {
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
    };
    for (const ProgramFile& file : files) {
        if (!file.path.isEmpty() && sameFile(path, file.path)) {
            throw WriterError(QStringLiteral("不能保存到“%1”：这是本程序的%2，请另选一个文件")
                                  .arg(QDir::toNativeSeparators(path), file.what));
        }
    }
}
