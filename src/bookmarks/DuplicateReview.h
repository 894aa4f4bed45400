#pragma once

#include <QString>

#include <vector>

class BookmarkSession;
class CheckTreeModel;
class TDataModule1;
class WorkHost;

// One stored link whose URL occurs more than once, as the review offers it; ticked means that
// it is to be deleted.
struct DuplicateRow
{
    QString type, name, url, id;
    bool checked = false;
};

// The duplicate review without its dialog: which stored links share a URL, which of them the
// rule ticks, and the deletion of the rows left ticked once whoever drives the review confirms.
class DuplicateReview
{
public:
    DuplicateReview(TDataModule1& store, BookmarkSession& session, CheckTreeModel& folderTree,
                    WorkHost& host);

    // Every row whose URL occurs at least twice, ordered by URL, then title; rows without a URL
    // (separators, empty folders) are never offered. A row is ticked when its URL equals the one
    // of the row before it, so the first of each URL is kept.
    std::vector<DuplicateRow> collect();

    // Only a repeated URL is worth a question.
    static bool worthReviewing(const std::vector<DuplicateRow>& rows) { return rows.size() >= 2; }

    // Deletes each ticked row, last to first: its link leaves the session, its store row goes
    // (all in one transaction), and its own folder tree node with everything below it (found by
    // the id the import gave both; a row whose id is not a number falls back to the last node
    // with its title).
    void deleteTicked(const std::vector<DuplicateRow>& rows);

private:
    TDataModule1& m_store;
    BookmarkSession& m_session;
    CheckTreeModel& m_folderTree;
    WorkHost& m_host;
};
