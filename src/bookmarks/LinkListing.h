#pragma once

class BookmarkSession;
class LinkGridModel;
class WorkHost;

// The listing: every link row of the session that has not left, in the file's order (the
// store's order), becomes one data row of the link grid with an unticked selection box; the
// grid keeps no other data rows. Hides the progress bar at the end, which also ends an import.
void listSessionLinks(const BookmarkSession& session, LinkGridModel& grid, WorkHost& host);
