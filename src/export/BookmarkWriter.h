#pragma once

#include "session/BookmarkSession.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QIODevice;

// Errors of the writer that reach the user: nothing to write, a file that cannot be written.
class WriterError : public std::runtime_error
{
public:
    explicit WriterError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Writes a session's bookmarks as a Netscape bookmark document, UTF-8 with a byte order mark and
// CR LF line ends, to any device, and saves documents to files whole or not at all.
//
// Each item goes out as it came in: a link or folder with every attribute of its tag, in order,
// and its description as a DD line after it. An item that brought no attributes gets the plain
// line forms, so that a file written once comes out byte for byte the same the next time.
// Indentation stops growing at 64 levels.
//
// Which items go out is the caller's choice (Keep): save as keeps what the session has not
// removed; the dead-link file keeps the removed links and the folders around them. A folder goes
// out as a folder while it keeps an item; a folder that was empty in the file stays an empty
// folder, one left without items by the choice is written without a line of its own, and
// separators stay separators. Titles and URLs are written with &, <, > and " as character
// references, so the file reads back the same.
class BookmarkWriter
{
public:
    struct Hooks
    {
        std::function<void()> processEvents;     // once before every item
        std::function<void(int)> setProgressPos; // the item's index within its sibling chain
        // A line to add to a link's description (the dead-link file's reason); empty for none.
        std::function<QString(LinkId)> linkNote;
    };
    // Whether an item goes out; empty: every item that the session has not removed.
    using Keep = std::function<bool(const TBookmark&)>;

    // A write to the device failed; reason is the device's own word for it.
    class DeviceError : public WriterError
    {
    public:
        explicit DeviceError(const QString& reason) : WriterError(reason), m_reason(reason) {}
        QString reason() const { return m_reason; }

    private:
        QString m_reason;
    };

    explicit BookmarkWriter(const BookmarkSession& session, Hooks hooks = {});

    // Writes the whole document to device and returns the number of links written (link lines,
    // not folders or separators). Throws WriterError("Invalid index"), before anything is
    // written, when no item at the top goes out, unless allowEmpty; then the document holds no
    // bookmark. A device that fails a write ends the write with a WriterError carrying its reason.
    int WriteBookmarkDocument(QIODevice& device, const Keep& keep = {}, bool allowEmpty = false);

    // Whether some item at the top goes out.
    bool hasContent(const Keep& keep = {}) const;

    // Saves what produce writes to a device as the file at path, whole or not at all: an
    // existing file is replaced only once the new content is completely on disk; on any failure
    // it stays as it was, no temporary file is left behind, and a WriterError names the file and
    // the system's reason. produce runs on the calling thread; with whileWriting, the final flush
    // to disk runs on a thread of its own and whileWriting is called every few milliseconds until
    // it is done (the window repaints there). Errors that produce throws go through unchanged.
    static void saveFile(const QString& path, const std::function<void(QIODevice&)>& produce,
                         const std::function<void()>& whileWriting = {});
    // Writes the UTF-8 byte order mark, then every line followed by CR LF, as saveFile() does;
    // with whileWriting the lines are encoded and written on the thread as well.
    static void SaveLines(const QStringList& lines, const QString& path,
                          const std::function<void()>& whileWriting = {});

    // A file of the program's own (its database, its dead-link file, its executable) and what
    // the user is told it is ("书签库"...).
    struct ProgramFile
    {
        QString path;
        QString what;
    };
    // Throws WriterError when path names one of files, under any of its names.
    static void refuseProgramFiles(const QString& path, const QList<ProgramFile>& files);
    // a and b name one file: through symbolic and hard links when both exist, else by where
    // each would be (its folder with links resolved, and its name).
    static bool sameFile(const QString& a, const QString& b);

    // Appends text to line with &, <, > and " as character references, a slice at a time,
    // calling between() (when set) after each slice: copying and escaping a title of megabytes
    // takes a tenth of a second or more, which the window would otherwise spend frozen.
    static void appendEscaped(QString& line, QStringView text, const std::function<void()>& between);
    static constexpr qsizetype EscapeSliceChars = 1024 * 1024;
    // A description as the text of a DD line, such that reading the line gives it back.
    static QString encodeDescription(const QString& text);

private:
    class Output;
    static void saveFile(const QString& path, const std::function<void(QIODevice&)>& produce,
                         const std::function<void()>& whileWriting, bool produceAside);
    bool kept(const TBookmark& item) const;
    bool keepsChildren(const TBookmark& item) const;
    void WriteBookmarkNodes(Output& out, const TBookmark* first);
    void appendDescription(Output& out, const TBookmark& item, const QString& note = {});
    // A folder's heading and a link's line, each with its indentation and line end.
    void writeFolderHeading(Output& out, const TBookmark& item) const;
    void writeLinkLine(Output& out, const TBookmark& item) const;
    // " NAME="value"" for each attribute of item.
    void appendAttributes(Output& out, const TBookmark& item) const;

    const BookmarkSession& m_session;
    Hooks m_hooks;
    Keep m_keep;
    int m_linksWritten = 0;
};
