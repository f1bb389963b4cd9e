/*
 * Opens the system's SQLite with dlopen and fills a table of function pointers through which
 * SQLite can be called. A global object runs SetupSQLite3 during static initialisation; that calls
 * Load on the single library object, which opens the file, binds the names listed in kEntrySlots
 * and reads the version. Path, version, error text and loaded flag are then copied into the
 * SQLite3 globals. At exit the same global object unloads the library, so no entry point may be
 * called after that.
 */
#include "Library/Utils/db/SQLite3.h"

#include "Library/Utils/core/errors/CvException.h"

#include <cstddef>
#include <dlfcn.h>
#include <link.h>

const char* const kSQLite3Soname = "libsqlite3.so.0";

QString SQLite3DllPath;
QString SQLite3Version;
bool SQLite3Loaded = false;
QString SQLite3LoadErrors;

// The legacy call is used without a null check because it is a required name: a Load that returned
// true has bound it.
int TSQLite3EntryPoints::Prepare(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt,
                                 const char** tail) const {
    if (sqlite3_prepare_v2) {
        return sqlite3_prepare_v2(db, sql, bytes, stmt, tail);
    }
    return sqlite3_prepare(db, sql, bytes, stmt, tail);
}

namespace {
struct TEntrySlot {
    const char* Name;
    std::size_t Offset;
};

// Takes the symbol's text and the field's offset from one token, so a pointer cannot land in a
// field of another name.
#define AM_SQLITE_ENTRY(name)                                                                                \
    TEntrySlot {                                                                                             \
#name, offsetof(TSQLite3EntryPoints, name)                                                           \
    }
// Binding order: the 34 required names, then the optional ones.
constexpr TEntrySlot kEntrySlots[] = {
    AM_SQLITE_ENTRY(sqlite3_open),
    AM_SQLITE_ENTRY(sqlite3_close),
    AM_SQLITE_ENTRY(sqlite3_exec),
    AM_SQLITE_ENTRY(sqlite3_libversion),
    AM_SQLITE_ENTRY(sqlite3_errmsg),
    AM_SQLITE_ENTRY(sqlite3_errcode),
    AM_SQLITE_ENTRY(sqlite3_free),
    AM_SQLITE_ENTRY(sqlite3_get_table),
    AM_SQLITE_ENTRY(sqlite3_free_table),
    AM_SQLITE_ENTRY(sqlite3_complete),
    AM_SQLITE_ENTRY(sqlite3_last_insert_rowid),
    AM_SQLITE_ENTRY(sqlite3_interrupt),
    AM_SQLITE_ENTRY(sqlite3_busy_handler),
    AM_SQLITE_ENTRY(sqlite3_busy_timeout),
    AM_SQLITE_ENTRY(sqlite3_changes),
    AM_SQLITE_ENTRY(sqlite3_total_changes),
    AM_SQLITE_ENTRY(sqlite3_prepare),
    AM_SQLITE_ENTRY(sqlite3_column_count),
    AM_SQLITE_ENTRY(sqlite3_column_name),
    AM_SQLITE_ENTRY(sqlite3_column_decltype),
    AM_SQLITE_ENTRY(sqlite3_step),
    AM_SQLITE_ENTRY(sqlite3_data_count),
    AM_SQLITE_ENTRY(sqlite3_bind_blob),
    AM_SQLITE_ENTRY(sqlite3_bind_text),
    AM_SQLITE_ENTRY(sqlite3_column_blob),
    AM_SQLITE_ENTRY(sqlite3_column_bytes),
    AM_SQLITE_ENTRY(sqlite3_column_double),
    AM_SQLITE_ENTRY(sqlite3_column_int),
    AM_SQLITE_ENTRY(sqlite3_column_text),
    AM_SQLITE_ENTRY(sqlite3_column_type),
    AM_SQLITE_ENTRY(sqlite3_column_int64),
    AM_SQLITE_ENTRY(sqlite3_finalize),
    AM_SQLITE_ENTRY(sqlite3_reset),
    AM_SQLITE_ENTRY(sqlite3_update_hook),
    AM_SQLITE_ENTRY(sqlite3_prepare_v2),
    AM_SQLITE_ENTRY(sqlite3_open_v2),
    AM_SQLITE_ENTRY(sqlite3_close_v2),
    AM_SQLITE_ENTRY(sqlite3_backup_init),
    AM_SQLITE_ENTRY(sqlite3_backup_step),
    AM_SQLITE_ENTRY(sqlite3_backup_finish),
    AM_SQLITE_ENTRY(sqlite3_get_autocommit),
};
#undef AM_SQLITE_ENTRY
// 34 required names plus 7 optional ones make 41. This catches a forgotten or surplus entry but
// not a wrong order, and BindAll tells required from optional by index alone.
static_assert(std::size(kEntrySlots) == kSQLite3RequiredEntryPoints + 7);

// Lets one loop fill fields of different function pointer types; it relies on the POSIX rule that
// a function address fits in a void pointer.
void*& SlotOf(TSQLite3EntryPoints& api, const TEntrySlot& slot) {
    return *reinterpret_cast<void**>(reinterpret_cast<char*>(&api) + slot.Offset);
}

// The file the loader actually mapped, for the system-information dialog and disc export.
QString LoadedPath(void* handle, const QString& fallback) {
    link_map* map = nullptr;
    // An empty name in the link map counts as unknown, and the caller's own text is kept.
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) {
        return QString::fromLocal8Bit(map->l_name);
    }
    return fallback;
}
} // namespace

TSQLite3Library::~TSQLite3Library() {
    Unload();
}

void* TSQLite3Library::CheckGetProcAddress(const char* name) {
    try {
        void* address = ::dlsym(Handle, name);
        if (!address) {
            // Appended rather than thrown, so one pass gathers all missing required names; any
            // such text makes Load return false.
            LoadErrors += "Error finding: " + QString::fromLatin1(name) + "  in SQLite3.dll\r\n";
        }
        return address;
    } catch (const std::exception& e) {
        throw ECvPlainError("CheckGetProcAddress: " + ExceptionMessage(e));
    }
}

void TSQLite3Library::BindAll() {
    for (std::size_t i = 0; i < std::size(kEntrySlots); ++i) {
        const TEntrySlot& slot = kEntrySlots[i];
        if (i < std::size_t(kSQLite3RequiredEntryPoints)) {
            SlotOf(Api, slot) = CheckGetProcAddress(slot.Name);
        } else {
            // Indexes 34 to 40 skip the error text: a missing optional name leaves a null slot
            // that callers must test.
            SlotOf(Api, slot) = ::dlsym(Handle, slot.Name);
        }
    }
}

bool TSQLite3Library::Load(const QByteArray& soname) {
    if (Loaded) {
        return true;
    }
    DllPath = QString::fromLocal8Bit(soname);
    try {
        // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps
        // the library's symbols from resolving those of libraries loaded later.
        Handle = ::dlopen(soname.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle) {
            LoadErrors = "Unable to load SQLite3.dll: " + DllPath;
            return false;
        }
        DllPath = LoadedPath(Handle, DllPath);
        BindAll();
        if (Api.sqlite3_libversion) {
            Version = QString::fromLatin1(Api.sqlite3_libversion());
        }
        // One missing required name is enough for false. The handle stays open in that case until
        // Unload or the destructor closes it.
        Loaded = !Version.isEmpty() && LoadErrors.isEmpty();
        return Loaded;
    } catch (const std::exception& e) {
        throw ECvPlainError("Unable to setup SQLite3: " + DllPath + " (" + ExceptionMessage(e) + ")");
    }
}

void TSQLite3Library::Unload() {
    // The null test lets the destructor run after an explicit Unload without closing twice.
    if (Handle) {
        ::dlclose(Handle);
        Handle = nullptr;
    }
    Api = TSQLite3EntryPoints{};
    Loaded = false;
    DllPath.clear();
    Version.clear();
    LoadErrors.clear();
}

namespace {
TSQLite3Library& ModuleLibrary() {
    // Construction finishes inside GModule's constructor at the latest, so this object is
    // destroyed after GModule, whose destructor still uses it.
    static TSQLite3Library library;
    return library;
}

void PublishModuleState() {
    const TSQLite3Library& library = ModuleLibrary();
    SQLite3DllPath = library.DllPath;
    SQLite3Version = library.Version;
    SQLite3LoadErrors = library.LoadErrors;
    SQLite3Loaded = library.Loaded;
}

// Module initialisation and finalisation: runs before main, never raises.
struct TSQLite3Module {
    TSQLite3Module() {
        SQLite3Loaded = false;
        try {
            SetupSQLite3();
        } catch (const std::exception& e) {
            // Appends to the text that SetupSQLite3 has already published while the exception left
            // it; publishing later would overwrite this line.
            SQLite3LoadErrors += "Exception: " + ExceptionMessage(e) + "\r\n";
            SQLite3Loaded = false;
        }
    }
    ~TSQLite3Module() {
        ModuleLibrary().Unload();
        SQLite3DllPath.clear();
        SQLite3Version.clear();
        SQLite3LoadErrors.clear();
    }
};
} // namespace

// Refers to the live table, so a kept reference sees the slots filled by Load and nulled by
// Unload.
const TSQLite3EntryPoints& SQLite3Api() {
    return ModuleLibrary().Api;
}

bool SetupSQLite3() {
    if (SQLite3Loaded) {
        return true;
    }
    // The destructor publishes on every way out, after Load has set its result or while its
    // exception passes through.
    struct Publish {
        ~Publish() { PublishModuleState(); }
    } publish;
    return ModuleLibrary().Load(kSQLite3Soname);
}

namespace {
// Constructed after the module state above (same unit, later definition).
const TSQLite3Module GModule;
} // namespace
