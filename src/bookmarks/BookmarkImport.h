#pragma once

#include "bookmarks/DuplicateReview.h"
#include "bookmarks/ParseWarning.h"
#include "bookmarks/WorkHost.h"
#include "session/BookmarkSession.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class BookMarkTree;
class TBookMarkParser;
class TDataModule1;

// What the import needs of whoever drives it, besides the progress of every long job. The views
// of the session learn of the new file from the session itself; these are the moments a window
// shows them at.
class ImportHost : public WorkHost
{
public:
    // The session holds the new file; the duplicate review comes next.
    virtual void sessionReplaced() {}
    // The review begins: the window takes the focus.
    virtual void reviewStarting() {}
    // Offers the duplicates with the rule's ticks, which the answer may change. True deletes the
    // rows ticked then; false deletes nothing.
    virtual bool confirmDuplicates(std::vector<DuplicateRow>& rows) = 0;
    // Whether the rows offered include the groups of near-duplicates, unticked, after the exact
    // duplicates. A host that never lets anyone tick them spares the pass over every link.
    virtual bool offersNearDuplicates() const { return true; }
    // The review is over: the session holds the links to list.
    virtual void reviewDone() {}
    // The import of path is done, and its file looked doubtful (cut off, bytes replaced, no
    // bookmark in it): the host tells the user. Not called for a file without doubts.
    virtual void importWarnings(const QString& path, const ParseWarnings& warnings) = 0;
};

// The import: a bookmark file becomes the session's bookmarks and the store's rows (one per link
// row, with its folder path, title and URL), and goes through the duplicate review. Several files
// (the bookmarks of several browsers) become one tree first.
class BookmarkImport
{
public:
    // One file of the last import and the links read from it.
    struct Source
    {
        QString path;
        int links = 0;
    };

    // `store` may be null (the database did not open): every import then fails at its first
    // statement.
    BookmarkImport(TDataModule1* store, BookmarkSession& session, ImportHost& host);
    BookmarkImport(const BookmarkImport&) = delete;
    BookmarkImport& operator=(const BookmarkImport&) = delete;

    // The whole import of the file at path. The file is parsed into a parser of its own and its
    // rows stored in one transaction first; only then is the session replaced and the review held.
    // A failure before that (the file cannot be read whole, the store cannot take the rows)
    // leaves everything as it was. Once the review is over, the parser's warnings go to the host.
    void run(const QString& path) { run(QStringList{path}); }
    // The same for several files, merged in the order given into the tree of the first
    // (BookmarkMerge). All of them are read whole before anything changes; warnings go to the
    // host file by file.
    void run(const QStringList& paths);
    // The files of the last import that succeeded, in the order given.
    const std::vector<Source>& sources() const { return m_sources; }

    // The duplicate review of the session's links (the window's `dup`).
    void review();

private:
    TDataModule1& db() { return requireStore(m_store); }
    std::unique_ptr<TBookMarkParser> newParser();
    // One store row per link row of items, in the file's order, with the ids the session will
    // give them.
    void storeLinks(const BookMarkTree& items);

    TDataModule1* m_store;
    BookmarkSession& m_session;
    ImportHost& m_host;
    std::vector<Source> m_sources;
};
