#pragma once

#include "platform/CheckTreeModel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class TDataModule1;

// Errors of the writer that reach the user: an empty tree, a file that cannot be written.
class WriterError : public std::runtime_error
{
public:
    explicit WriterError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Writes a check-box tree as a Netscape bookmark document into a list of lines, taking each
// link's URL from the store, and saves such a list as a UTF-8 file.
//
// Each item goes out as it came in: a link or folder with every attribute of its tag, in order,
// and its description as a DD line after it. An item that brought no attributes gets the plain
// line forms, so that a file written once comes out byte for byte the same the next time.
// Indentation stops growing at 64 levels.
//
// A link is tied to its store row by the id the import gave its node, so links that share a
// title keep their own URLs; a node without an id is looked up by its title. Folders that were
// empty in the bookmark file stay empty folders and separators stay separators. Titles and URLs
// are written with &, <, > and " as character references, so the file reads back the same.
class BookmarkWriter
{
public:
    struct Hooks
    {
        std::function<void()> processEvents;     // once before every node
        std::function<void(int)> setProgressPos; // the node's index within its sibling chain
        // A line to add to a link's description, by the id of its node (the dead-link file's
        // reason); empty for none.
        std::function<QString(qint64)> linkNote;
    };

    BookmarkWriter(QStringList& outLines, TDataModule1& store, Hooks hooks = {});

    // Resets the writer state, adds the header, walks the tree and adds the closing lines.
    // Returns the number of links written (link lines, not folders or separators).
    // Throws WriterError("Invalid index") when the tree has no nodes, after the closing lines.
    int WriteBookmarkDocument(CheckTreeModel& tree);

    // Writes node, its following siblings and everything below them. An error while a node is
    // handled stops that sibling chain quietly (false); the chain above it carries on. A store
    // error ends the whole write (StoreError), so that no document missing links is saved.
    bool WriteBookmarkNodes(CheckTreeModel& tree, CheckTreeModel::Node* node);

    // Writes the UTF-8 byte order mark, then every line followed by CR LF, to path: whole or
    // not at all. An existing file is replaced only once the new content is completely on
    // disk; on any failure it stays as it was, no temporary file is left behind, and a
    // WriterError names the file and the system's reason. With whileWriting, the file is
    // written and flushed on a thread of its own and whileWriting is called every few
    // milliseconds until it is done (the window repaints there).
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

    static QString escape(const QString& text);
    // Appends escape(text) to line a slice at a time, calling between() (when set) after each
    // slice: copying and escaping a title of megabytes takes a tenth of a second or more, which
    // the window would otherwise spend frozen.
    static void appendEscaped(QString& line, QStringView text, const std::function<void()>& between);
    static constexpr qsizetype EscapeSliceChars = 1024 * 1024;
    // A description as the text of a DD line, such that reading the line gives it back.
    static QString encodeDescription(const QString& text);

private:
    QString indentation() const;
    void appendDescription(const QString& indent, const struct TBookmark* item, const QString& note = {});
    QString folderHeading(const QString& indent, const struct TBookmark* item, const QString& title) const;
    QString linkLine(const QString& indent, const struct TBookmark* item, const QString& url,
                     const QString& title) const;
    void closeLists(int level);
    QString urlOf(CheckTreeModel& tree, CheckTreeModel::Node* node, bool* found);

    QStringList& m_lines;
    TDataModule1& m_store;
    Hooks m_hooks;
    int m_linksWritten = 0;
};
