-- The store's one table: a row per link of the last imported bookmark file.
-- Applying this file again keeps the rows an existing database holds.
CREATE TABLE IF NOT EXISTS favorites (
    id   TEXT,
    type TEXT,
    name TEXT,
    url  TEXT
);

-- Deletions go by id and the writer looks every link up by name.
CREATE INDEX IF NOT EXISTS favorites_id ON favorites (id);
CREATE INDEX IF NOT EXISTS favorites_name ON favorites (name);
