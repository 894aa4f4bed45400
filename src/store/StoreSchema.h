#pragma once

// The text of schema.sql: the store's table and indexes, each created only when missing.
extern const char* const StoreSchemaSql;
