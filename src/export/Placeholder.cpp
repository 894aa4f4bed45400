// Bookmark writing lands here.
