#include "export/BookmarkWriter.h"

#include "bookmarks/BookMarkTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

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
const char PlainFolderHeading[] = "<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >";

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

// Appends bytes with &, <, > and " as character references.
void appendEscapedBytes(QByteArray& out, QByteArrayView bytes)
{
    // A table lookup per byte: the bytes of every title, address and icon pass through here.
    static const auto Special = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : {'&', '<', '>', '"'})
            table[c] = true;
        return table;
    }();
    const char* run = bytes.data();
    const char* const end = run + bytes.size();
    for (const char* p = run; p < end; ++p) {
        if (!Special[static_cast<unsigned char>(*p)])
            continue;
        out.append(run, p - run);
        out.append(referenceFor(static_cast<unsigned char>(*p)));
        run = p + 1;
    }
    out.append(run, end - run);
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Appends text as UTF-8, exactly the bytes of text.toUtf8(), without a string of its own for
// them: the encoder writes into the room of scratch. Text that is not valid UTF-16 takes
// toUtf8(), whose stand-in for a lone surrogate the encoder does not write.
void appendUtf8(QByteArray& out, QStringView text, QByteArray& scratch)
{
    scratch.resize(text.size() * 3);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char* const end = encoder.appendToBuffer(scratch.data(), text);
    if (encoder.hasError())
        out.append(text.toUtf8());
    else
        out.append(scratch.constData(), end - scratch.constData());
}

// What BookmarkWriter::appendEscaped() and then toUtf8() make of text, straight into UTF-8:
// the references stand for ASCII characters, so escaping the UTF-8 bytes comes to the same. The
// slices and the calls of between() are the same too; a slice that would end between the two
// halves of a surrogate pair takes the second half along.
void appendEscapedUtf8(QByteArray& out, QStringView text, const std::function<void()>& between,
                       QByteArray& scratch, QByteArray& encoded)
{
    constexpr qsizetype Slice = BookmarkWriter::EscapeSliceChars;
    qsizetype done = 0;
    for (qsizetype from = 0; from < text.size(); from += Slice) {
        qsizetype to = std::min(text.size(), from + Slice);
        if (to < text.size() && text[to - 1].isHighSurrogate() && text[to].isLowSurrogate())
            ++to;
        if (to > done) {
            encoded.resize(0);
            appendUtf8(encoded, text.sliced(done, to - done), scratch);
            appendEscapedBytes(out, encoded);
            done = to;
        }
        if (between && from + Slice < text.size())
            between();
    }
}

// The same for a value held as UTF-8: what QString::fromUtf8() and the above make of it. ASCII
// goes through as it is; anything else takes the way through a QString, which decides what
// becomes of bytes that are not UTF-8 and of a leading byte order mark.
void appendEscapedUtf8(QByteArray& out, QByteArrayView utf8, const std::function<void()>& between,
                       QByteArray& scratch, QByteArray& encoded)
{
    if (!isAscii(utf8)) {
        appendEscapedUtf8(out, QString::fromUtf8(utf8), between, scratch, encoded);
        return;
    }
    constexpr qsizetype Slice = BookmarkWriter::EscapeSliceChars;
    for (qsizetype from = 0; from < utf8.size(); from += Slice) {
        appendEscapedBytes(out, utf8.sliced(from, std::min(Slice, utf8.size() - from)));
        if (between && from + Slice < utf8.size())
            between();
    }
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

// Writes all of bytes, or throws DeviceError. A short write carries no reason; writing on past
// it brings the system's reason out.
void writeAll(QIODevice& device, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = device.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            throw BookmarkWriter::DeviceError(device.errorString());
        done += qsizetype(n);
    }
}

const QByteArray ByteOrderMark("\xEF\xBB\xBF");

} // namespace

// The document's lines on their way to the device, gathered into blocks of about a megabyte,
// and the state of its lists: how deep the indentation is, how many lists are open, and what
// went out last. The lines of links and folders are built in UTF-8 right in the block.
class BookmarkWriter::Output
{
public:
    explicit Output(QIODevice& device) : m_device(device) { m_buffer.reserve(BlockBytes + 4096); }

    void line(const QString& text)
    {
        m_buffer += text.toUtf8();
        endLine();
    }
    void raw(QByteArrayView bytes) { m_buffer += bytes; }
    // The block, to append the bytes of a line to; endLine() ends the line.
    QByteArray& bytes() { return m_buffer; }
    void endLine()
    {
        m_buffer += "\r\n";
        if (m_buffer.size() >= BlockBytes)
            flush();
    }
    void flush()
    {
        writeAll(m_device, m_buffer);
        m_buffer.resize(0);
    }

    // Shared copies, one per level, so that a line's indentation costs no allocation.
    const QString& indentation() const
    {
        static const std::vector<QString> Indents = [] {
            std::vector<QString> indents;
            for (int level = 0; level <= MaxIndentLevels; ++level)
                indents.emplace_back(level * 4, QLatin1Char(' '));
            return indents;
        }();
        return Indents[size_t(std::min(depth, MaxIndentLevels))];
    }
    void appendIndentation() { m_buffer.append(qsizetype(std::min(depth, MaxIndentLevels)) * 4, ' '); }
    void appendEscaped(QStringView text, const std::function<void()>& between)
    {
        appendEscapedUtf8(m_buffer, text, between, m_scratch, m_encoded);
    }
    void appendEscaped(QByteArrayView utf8, const std::function<void()>& between)
    {
        appendEscapedUtf8(m_buffer, utf8, between, m_scratch, m_encoded);
    }
    // Name as QString::fromUtf8(name).toUtf8() gives it.
    void appendName(QByteArrayView utf8)
    {
        if (isAscii(utf8))
            m_buffer += utf8;
        else
            m_buffer += QString::fromUtf8(utf8).toUtf8();
    }

    void openList()
    {
        line(indentation() + ListOpening);
        ++openLists;
        ++depth;
        lastWasHeading = true;
    }
    void closeList()
    {
        depth = std::max(0, depth - 1);
        line(indentation() + ListClosing);
    }
    // Before an item at level: the lists of the items that ended above it are closed.
    void closeListsAbove(int level)
    {
        if (lastWasHeading || level >= lastItemLevel)
            return;
        for (int i = level; i < lastItemLevel; ++i) {
            closeList();
            --openLists;
        }
    }
    void itemWritten(int level)
    {
        lastWasHeading = false;
        lastItemLevel = level;
    }

    int depth = 0;
    int openLists = 0;
    int lastItemLevel = 0;
    bool lastWasHeading = true;

private:
    static constexpr qsizetype BlockBytes = 1024 * 1024;
    QIODevice& m_device;
    QByteArray m_buffer;
    // Room for the UTF-8 of a title or an address on its way into the block.
    QByteArray m_scratch;
    QByteArray m_encoded;
};

BookmarkWriter::BookmarkWriter(const BookmarkSession& session, Hooks hooks)
    : m_session(session), m_hooks(std::move(hooks))
{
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
        // Quotes stay as they are: a description is text, not an attribute value.
        const char* reference = c != QLatin1Char('"') ? referenceFor(c.unicode()) : nullptr;
        if (reference) {
            out += QLatin1StringView(reference);
            ++i;
            continue;
        }
        switch (c.unicode()) {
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

void BookmarkWriter::appendDescription(Output& out, const TBookmark& item, const QString& note)
{
    QString text = item.Description;
    if (!note.isEmpty())
        text = text.isEmpty() ? note : text + QLatin1String("\r\n") + note;
    if (!text.isEmpty())
        out.line(out.indentation() + QStringLiteral("<DD>") + encodeDescription(text));
}

void BookmarkWriter::appendAttributes(Output& out, const TBookmark& item) const
{
    // The link's HREF carries its URL.
    item.Attributes.forEachUtf8([&](QByteArrayView name, QByteArrayView value, bool hasValue, bool isUrl) {
        QByteArray& line = out.bytes();
        line += ' ';
        out.appendName(name);
        if (!hasValue)
            return;
        line += "=\"";
        if (isUrl)
            out.appendEscaped(item.URL, m_hooks.processEvents);
        else
            out.appendEscaped(value, m_hooks.processEvents);
        line += '"';
    });
}

void BookmarkWriter::writeFolderHeading(Output& out, const TBookmark& item) const
{
    out.appendIndentation();
    QByteArray& line = out.bytes();
    if (item.Attributes.isEmpty() || isPlainFolderHeading(item)) {
        line += PlainFolderHeading;
    } else {
        line += "<DT><H3";
        // A link that a list followed holds items and goes out as a folder; its address stays.
        appendAttributes(out, item);
        line += '>';
    }
    out.appendEscaped(item.Name, m_hooks.processEvents);
    line += "</H3>";
    out.endLine();
}

void BookmarkWriter::writeLinkLine(Output& out, const TBookmark& item) const
{
    out.appendIndentation();
    QByteArray& line = out.bytes();
    line += "<DT><A";
    if (item.Attributes.isEmpty()) {
        line += " HREF=\"";
        out.appendEscaped(item.URL, m_hooks.processEvents);
        line += '"';
    } else {
        appendAttributes(out, item);
    }
    line += '>';
    out.appendEscaped(item.Name, m_hooks.processEvents);
    line += "</A>";
    out.endLine();
}

bool BookmarkWriter::kept(const TBookmark& item) const
{
    return m_keep ? m_keep(item) : !BookmarkSession::isRemoved(item);
}

bool BookmarkWriter::keepsChildren(const TBookmark& item) const
{
    const BookMarkTree& items = m_session.items();
    for (const TBookmark* child = items.firstChild(&item); child; child = items.nextSibling(child)) {
        if (kept(*child))
            return true;
    }
    return false;
}

bool BookmarkWriter::hasContent(const Keep& keep) const
{
    const BookMarkTree& items = m_session.items();
    for (const TBookmark* item = items.firstItem(); item; item = items.nextSibling(item)) {
        if (keep ? keep(*item) : !BookmarkSession::isRemoved(*item))
            return true;
    }
    return false;
}

int BookmarkWriter::WriteBookmarkDocument(QIODevice& device, const Keep& keep, bool allowEmpty)
{
    m_keep = keep;
    m_linksWritten = 0;
    const BookMarkTree& items = m_session.items();
    const TBookmark* first = items.firstItem();
    while (first && !kept(*first))
        first = items.nextSibling(first);
    if (!first && !allowEmpty)
        throw WriterError(QStringLiteral("Invalid index"));

    Output out(device);
    out.raw(ByteOrderMark);
    for (const char* line : HeaderLines)
        out.line(QString::fromLatin1(line));
    if (first)
        WriteBookmarkNodes(out, first);
    for (int i = 0; i <= out.openLists; ++i)
        out.closeList();
    out.flush();
    return m_linksWritten;
}

void BookmarkWriter::WriteBookmarkNodes(Output& out, const TBookmark* first)
{
    // One frame per sibling chain being written. An explicit stack, so that deep folder nesting
    // cannot exhaust the call stack.
    struct Frame
    {
        const TBookmark* next;
        int counter;
        int level;
    };
    const BookMarkTree& items = m_session.items();
    std::vector<Frame> stack;
    stack.push_back({first, 0, items.level(first)});

    while (!stack.empty()) {
        Frame& frame = stack.back();
        const TBookmark* current = frame.next;
        if (!current) {
            stack.pop_back();
            continue;
        }
        frame.next = items.nextSibling(current);
        if (!kept(*current))
            continue;
        const int level = frame.level;
        if (m_hooks.processEvents)
            m_hooks.processEvents();
        if (m_hooks.setProgressPos)
            m_hooks.setProgressPos(frame.counter);
        ++frame.counter;

        out.closeListsAbove(level);
        const TBookmark& item = *current;
        if (keepsChildren(item)) {
            writeFolderHeading(out, item);
            appendDescription(out, item);
            out.openList();
            stack.push_back({items.firstChild(current), 0, level + 1});
            continue;
        }

        if (item.BookMarkType == btSeparator) {
            out.line(out.indentation() + QStringLiteral("<HR>"));
            appendDescription(out, item);
        } else if (item.BookMarkType == btFolder) {
            // A folder without items: one that was empty in the file keeps its heading and an
            // empty list; one whose items all stay behind has no line of its own.
            if (!items.hasChildren(current)) {
                const QString& indent = out.indentation();
                writeFolderHeading(out, item);
                appendDescription(out, item);
                out.line(indent + ListOpening);
                out.line(indent + ListClosing);
            }
        } else {
            writeLinkLine(out, item);
            ++m_linksWritten;
            const LinkId id = m_session.idOf(current);
            appendDescription(out, item, m_hooks.linkNote && id >= 0 ? m_hooks.linkNote(id) : QString());
        }
        out.itemWritten(level);
    }
}

void BookmarkWriter::SaveLines(const QStringList& lines, const QString& path,
                               const std::function<void()>& whileWriting)
{
    saveFile(
        path,
        [&lines](QIODevice& device) {
            QByteArray bytes = ByteOrderMark;
            qsizetype size = bytes.size();
            for (const QString& line : lines)
                size += line.size() + 2;
            bytes.reserve(size);
            for (const QString& line : lines) {
                bytes += line.toUtf8();
                bytes += "\r\n";
            }
            writeAll(device, bytes);
        },
        whileWriting, true);
}
