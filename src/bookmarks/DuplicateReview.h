#pragma once

#include <QString>

#include <vector>

class BookmarkSession;
class TDataModule1;
class WorkHost;

// One stored link whose URL occurs more than once, as the review offers it; ticked means that
// it is to be deleted. A near-duplicate (a link that opens the same page as others though its
// URL is written differently) carries its group's number, from 1, and how its URL differs from
// the group's first (NearDuplicates::Difference bits, 0 for the first).
struct DuplicateRow
{
    QString type, name, url, id;
    bool checked = false;
    int nearGroup = 0;
    unsigned differences = 0;
};

// The duplicate review without its dialog: which stored links share a URL, which of them the
// rule ticks, and the deletion of the rows left ticked once whoever drives the review confirms.
class DuplicateReview
{
public:
    DuplicateReview(TDataModule1& store, BookmarkSession& session, WorkHost& host);

    // Every row whose URL occurs at least twice, ordered by URL, then title, then their order in
    // the tree; rows without a URL (separators, empty folders) are never offered. A row is ticked
    // when its URL equals the one of the row before it, so the first of each URL is kept.
    // After them, when asked for, the groups of near-duplicates, unticked, each in the file's order; a link
    // that the rows above tick is left out of them, as it goes anyway, and a group left with fewer than two
    // links is no group.
    std::vector<DuplicateRow> collect(bool withNearGroups = true);

    // Only a repeated URL is worth a question.
    static bool worthReviewing(const std::vector<DuplicateRow>& rows) { return rows.size() >= 2; }

    // Deletes the ticked rows: their store rows go, all in one transaction, then their links leave
    // the session (found by the id the import gave both), which tells its views.
    void deleteTicked(const std::vector<DuplicateRow>& rows);

private:
    void appendNearGroups(std::vector<DuplicateRow>& rows) const;

    TDataModule1& m_store;
    BookmarkSession& m_session;
    WorkHost& m_host;
};
