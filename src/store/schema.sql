-- The store's one table: a row per link of the last imported bookmark file.
-- Applying this file again keeps the rows an existing database holds.
CREATE TABLE IF NOT EXISTS favorites (
    id   TEXT,
    type TEXT,
    name TEXT,
    url  TEXT
);

-- Deletions go by id and the writer looks links up by name. The name index holds only the
-- start of each name: SQLite reads a whole key to compare it, and with the whole name as key one
-- title of megabytes would be read again by every later insert. The index on the whole name
-- that earlier files carry is replaced.
CREATE INDEX IF NOT EXISTS favorites_id ON favorites (id);
DROP INDEX IF EXISTS favorites_name;
CREATE INDEX IF NOT EXISTS favorites_name_start ON favorites (substr(name, 1, 64));
