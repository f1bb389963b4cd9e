#pragma once
// Run-time binding of the system's SQLite library. The library is loaded once when the
// program starts, by its soname through the standard loader only (never from the program
// folder or a writable path); any load error is kept as text for start-up to report.
#include <QByteArray>
#include <QString>

#include <sqlite3.h>

// The bound entry points, in binding order. A name the library lacks leaves its slot empty.
struct TSQLite3EntryPoints {
    decltype(&::sqlite3_open) sqlite3_open = nullptr;
    decltype(&::sqlite3_close) sqlite3_close = nullptr;
    decltype(&::sqlite3_exec) sqlite3_exec = nullptr;
    decltype(&::sqlite3_libversion) sqlite3_libversion = nullptr;
    decltype(&::sqlite3_errmsg) sqlite3_errmsg = nullptr;
    decltype(&::sqlite3_errcode) sqlite3_errcode = nullptr;
    decltype(&::sqlite3_free) sqlite3_free = nullptr;
    decltype(&::sqlite3_get_table) sqlite3_get_table = nullptr;
    decltype(&::sqlite3_free_table) sqlite3_free_table = nullptr;
    decltype(&::sqlite3_complete) sqlite3_complete = nullptr;
    decltype(&::sqlite3_last_insert_rowid) sqlite3_last_insert_rowid = nullptr;
    decltype(&::sqlite3_interrupt) sqlite3_interrupt = nullptr;
    decltype(&::sqlite3_busy_handler) sqlite3_busy_handler = nullptr;
    decltype(&::sqlite3_busy_timeout) sqlite3_busy_timeout = nullptr;
    decltype(&::sqlite3_changes) sqlite3_changes = nullptr;
    decltype(&::sqlite3_total_changes) sqlite3_total_changes = nullptr;
    decltype(&::sqlite3_prepare) sqlite3_prepare = nullptr;
    decltype(&::sqlite3_column_count) sqlite3_column_count = nullptr;
    decltype(&::sqlite3_column_name) sqlite3_column_name = nullptr;
    decltype(&::sqlite3_column_decltype) sqlite3_column_decltype = nullptr;
    decltype(&::sqlite3_step) sqlite3_step = nullptr;
    decltype(&::sqlite3_data_count) sqlite3_data_count = nullptr;
    decltype(&::sqlite3_bind_blob) sqlite3_bind_blob = nullptr;
    decltype(&::sqlite3_bind_text) sqlite3_bind_text = nullptr;
    decltype(&::sqlite3_column_blob) sqlite3_column_blob = nullptr;
    decltype(&::sqlite3_column_bytes) sqlite3_column_bytes = nullptr;
    decltype(&::sqlite3_column_double) sqlite3_column_double = nullptr;
    decltype(&::sqlite3_column_int) sqlite3_column_int = nullptr;
    decltype(&::sqlite3_column_text) sqlite3_column_text = nullptr;
    decltype(&::sqlite3_column_type) sqlite3_column_type = nullptr;
    decltype(&::sqlite3_column_int64) sqlite3_column_int64 = nullptr;
    decltype(&::sqlite3_finalize) sqlite3_finalize = nullptr;
    decltype(&::sqlite3_reset) sqlite3_reset = nullptr;
    decltype(&::sqlite3_update_hook) sqlite3_update_hook = nullptr;
    // Not required: used in place of the legacy prepare when present, because its step
    // results carry the real error code and message.
    decltype(&::sqlite3_prepare_v2) sqlite3_prepare_v2 = nullptr;
    // Not required: opening a file read-only on request.
    decltype(&::sqlite3_open_v2) sqlite3_open_v2 = nullptr;
    // Not required: a close that waits for statements still open instead of failing.
    decltype(&::sqlite3_close_v2) sqlite3_close_v2 = nullptr;
    // Not required: consistent copies of a database (the backup before a schema upgrade).
    decltype(&::sqlite3_backup_init) sqlite3_backup_init = nullptr;
    decltype(&::sqlite3_backup_step) sqlite3_backup_step = nullptr;
    decltype(&::sqlite3_backup_finish) sqlite3_backup_finish = nullptr;
    // Not required: whether a transaction is still open (a failed COMMIT may have ended it).
    decltype(&::sqlite3_get_autocommit) sqlite3_get_autocommit = nullptr;

    // Prepares with the newer call when bound, else the legacy one.
    int Prepare(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail) const;
};

constexpr int kSQLite3RequiredEntryPoints = 34;

// One loaded copy of the library with its entry points and load state. The module keeps one
// for the whole program; tests make their own to load other files.
class TSQLite3Library {
public:
    TSQLite3Library() = default;
    ~TSQLite3Library();
    TSQLite3Library(const TSQLite3Library&) = delete;
    TSQLite3Library& operator=(const TSQLite3Library&) = delete;

    // Loads by soname (or, in tests, by a path) and binds every entry point.
    bool Load(const QByteArray& soname);
    void Unload();

    QString DllPath;
    QString Version;
    bool Loaded = false;
    QString LoadErrors;
    void* Handle = nullptr;
    TSQLite3EntryPoints Api;

private:
    void* CheckGetProcAddress(const char* name);
    void BindAll();
};

// The soname the module loads.
extern const char* const kSQLite3Soname;

// Module state, written only by the loader and the module's end.
extern QString SQLite3DllPath;
extern QString SQLite3Version;
extern bool SQLite3Loaded;
extern QString SQLite3LoadErrors;

// The entry points of the program's SQLite library.
const TSQLite3EntryPoints& SQLite3Api();

// Loads and binds the library; true at once when already loaded.
bool SetupSQLite3();
