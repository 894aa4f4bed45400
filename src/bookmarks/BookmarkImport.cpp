#include "bookmarks/BookmarkImport.h"

#include "bookmarks/BookmarkMerge.h"
#include "bookmarks/BookmarkSources.h"
#include "bookmarks/TBookMarkParser.h"
#include "store/TDataModule1.h"

BookmarkImport::BookmarkImport(TDataModule1* store, BookmarkSession& session, ImportHost& host)
    : m_store(store), m_session(session), m_host(host)
{
}

namespace {

int linksIn(const BookMarkTree& tree)
{
    int links = 0;
    tree.forEachItem([&](const TBookmark* item, int) { links += item->BookMarkType == btUrl; });
    return links;
}

} // namespace

void BookmarkImport::run(const QStringList& paths)
{
    // Every file is read whole, and the rows stored, before anything of the session changes: a
    // file that cannot be read whole, or a store that cannot take the rows (a full disk, another
    // program holding it), leaves the views with their ticks and marks, the store and the
    // session as they were.
    std::unique_ptr<TBookMarkParser> parsed;
    std::vector<Source> sources;
    std::vector<std::pair<QString, ParseWarnings>> warnings;
    for (const QString& path : paths) {
        std::unique_ptr<TBookMarkParser> next = newParser();
        readBookmarkSource(*next, path);
        sources.push_back({path, linksIn(next->tree())});
        if (!next->warnings().empty())
            warnings.emplace_back(path, next->warnings());
        // Each later file goes into the first one's tree as soon as it is read.
        if (!parsed)
            parsed = std::move(next);
        else
            BookmarkMerge::mergeInto(parsed->mutableTree(), next->tree());
    }
    if (!parsed)
        return;
    m_host.setProgressVisible(true);
    try {
        SqliteTransaction transaction(db().con1);
        db().beginBulkLoad();
        db().StmtClearAll();
        storeLinks(parsed->tree());
        db().endBulkLoad();
        transaction.commit();
    } catch (...) {
        m_host.setProgressVisible(false);
        throw;
    }

    // From here on the session is replaced.
    m_sources = std::move(sources);
    m_session.reset(std::move(parsed));
    m_host.sessionReplaced();
    review();
    m_host.setProgressVisible(false);
    for (const auto& [path, found] : warnings)
        m_host.importWarnings(path, found);
}

std::unique_ptr<TBookMarkParser> BookmarkImport::newParser()
{
    auto parser = std::make_unique<TBookMarkParser>();
    parser->setBlockHook([this] { m_host.processEvents(); });
    return parser;
}

void BookmarkImport::storeLinks(const BookMarkTree& items)
{
    SqliteQuery::BusyScope busyPointer;
    m_host.setProgressMax(items.count());
    int done = 0;
    BookmarkSession::forEachLinkRow(items, m_session.nextLinkId(), [&](const BookmarkSession::LinkRow& row) {
        m_host.setProgressPos(done++);
        db().StmtInsertLink(QString::number(row.id), row.folder, row.title, row.item->URL);
        m_host.processEvents();
    });
}

void BookmarkImport::review()
{
    m_host.reviewStarting();
    DuplicateReview review(db(), m_session, m_host);
    std::vector<DuplicateRow> rows = review.collect(m_host.offersNearDuplicates());
    if (DuplicateReview::worthReviewing(rows) && m_host.confirmDuplicates(rows))
        review.deleteTicked(rows);
    m_host.reviewDone();
}
