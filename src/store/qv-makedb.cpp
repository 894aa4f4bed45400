// Build-time tool: creates the store's database file from its schema, or brings an existing
// file up to the schema without touching the rows it holds.
//     qv-makedb SCHEMA.sql DATABASE.db

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qv-makedb SCHEMA.sql DATABASE.db\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qv-makedb: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream schema;
    schema << in.rdbuf();

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        rc = sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "qv-makedb: %s: %s\n", argv[2], db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return 1;
    }
    sqlite3_close(db);

    // When the schema only adds what exists already, SQLite leaves the file alone; the build
    // needs a fresh time stamp to see the file as up to date.
    std::error_code ignored;
    std::filesystem::last_write_time(argv[2], std::filesystem::file_time_type::clock::now(), ignored);
    return 0;
}
