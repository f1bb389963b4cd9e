/*
 * Binds the twenty C entry points of the system's MediaInfo library at run time and queries one
 * file per TMediaInfo object through them. A single module record holds the loader handle, the
 * entry table and the soname; one mutex guards it, and load, unload and lookup each take that lock
 * for themselves. A query goes Init, Open, Inform, and the destructor gives the handle back. Entry
 * looks the function up again before each call, so a lookup after an unload raises instead of
 * yielding a stale address.
 */
#include "Library/Utils/system/MediaInfo.h"

#include "Library/Utils/core/errors/CvException.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <string>

#include <dlfcn.h>

namespace {

constexpr const char* kSystemSoname = "libmediainfo.so.0";

// The wide and the 8-bit interface, in the order the library is checked for them.
enum TEntry {
    eNew,
    eDelete,
    eOpen,
    eClose,
    eInform,
    eGetI,
    eGet,
    eOption,
    eStateGet,
    eCountGet,
    eANew,
    eADelete,
    eAOpen,
    eAClose,
    eAInform,
    eAGetI,
    eAGet,
    eAOption,
    eAStateGet,
    eACountGet,
    eEntryCount
};

// Indexed by TEntry, so both lists must change together: eInform is 4 and slot 4 holds
// "MediaInfo_Inform". A swapped pair would still load but call the wrong function.
constexpr std::array<const char*, eEntryCount> kEntryNames{
    "MediaInfo_New",       "MediaInfo_Delete",    "MediaInfo_Open",       "MediaInfo_Close",
    "MediaInfo_Inform",    "MediaInfo_GetI",      "MediaInfo_Get",        "MediaInfo_Option",
    "MediaInfo_State_Get", "MediaInfo_Count_Get", "MediaInfoA_New",       "MediaInfoA_Delete",
    "MediaInfoA_Open",     "MediaInfoA_Close",    "MediaInfoA_Inform",    "MediaInfoA_GetI",
    "MediaInfoA_Get",      "MediaInfoA_Option",   "MediaInfoA_State_Get", "MediaInfoA_Count_Get"};

using TNew = void* (*)();
using TDelete = void (*)(void*);
using TOpen = std::size_t (*)(void*, const wchar_t*);
using TClose = void (*)(void*);
using TInform = const wchar_t* (*)(void*, std::size_t);

struct TModule {
    std::mutex Lock;
    void* Handle = nullptr;
    std::array<void*, eEntryCount> Entries{};
    QString Soname = QString::fromLatin1(kSystemSoname);

    // The caller must hold Lock; the mutex is not recursive, so taking it again here would
    // deadlock. With nothing bound this just leaves the record empty.
    void Unload() {
        if (Handle) {
            ::dlclose(Handle);
        }
        Handle = nullptr;
        Entries.fill(nullptr);
    }
};

TModule& Module() {
    static TModule module;
    return module;
}

// Fn must match the library's C signature for that entry, since the cast checks nothing.
template <class Fn> Fn Entry(TEntry entry) {
    TModule& m = Module();
    std::lock_guard<std::mutex> guard(m.Lock);
    if (!m.Handle || !m.Entries[entry]) {
        throw ECvPlainError(QStringLiteral("Failed to load dll"));
    }
    return reinterpret_cast<Fn>(m.Entries[entry]);
}

} // namespace

bool LoadMediaInfoDll(const QString& /*folder*/) {
    TModule& m = Module();
    std::lock_guard<std::mutex> guard(m.Lock);
    if (m.Handle) {
        return true;
    }
    // A bare soname: the loader looks only in the system's library folders and its cache.
    m.Handle = ::dlopen(QFile::encodeName(m.Soname).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m.Handle) {
        return false;
    }
    for (int i = 0; i < eEntryCount; ++i) {
        m.Entries[std::size_t(i)] = ::dlsym(m.Handle, kEntryNames[std::size_t(i)]);
        if (!m.Entries[std::size_t(i)]) {
            // Binding is all or nothing: when the fifth name is missing, the four already found
            // are wiped too, and the next load starts again from dlopen.
            m.Unload();
            throw ECvPlainError(
                QStringLiteral("Could not find %1 in dll").arg(QLatin1String(kEntryNames[std::size_t(i)])));
        }
    }
    return true;
}

void UnloadMediaInfoDll() {
    TModule& m = Module();
    std::lock_guard<std::mutex> guard(m.Lock);
    m.Unload();
}

bool IsMediaInfoDllLoaded() {
    TModule& m = Module();
    std::lock_guard<std::mutex> guard(m.Lock);
    return m.Handle != nullptr;
}

void SetMediaInfoLibraryForTesting(const QString& soname) {
    TModule& m = Module();
    std::lock_guard<std::mutex> guard(m.Lock);
    m.Unload();
    m.Soname = soname.isEmpty() ? QString::fromLatin1(kSystemSoname) : soname;
}

TMediaInfo::~TMediaInfo() {
    // Delete closes the file and frees the handle; Close alone would leak it on every query.
    if (FHandle && IsMediaInfoDllLoaded()) {
        Entry<TDelete>(eDelete)(FHandle);
    }
}

void TMediaInfo::Init(const QString& folder) {
    if (!IsMediaInfoDllLoaded() && !LoadMediaInfoDll(folder)) {
        throw ECvPlainError(QStringLiteral("Failed to load dll"));
    }
    if (!FHandle) {
        FHandle = Entry<TNew>(eNew)();
        if (!FHandle) {
            throw ECvPlainError(QStringLiteral("bad handle returned from MediaInfo_New"));
        }
    }
}

// Without a handle the test stops before Entry, giving false rather than an exception. The local
// string keeps the characters alive during the call.
bool TMediaInfo::Open(const QString& fileName) {
    const std::wstring name = fileName.toStdWString();
    return FHandle && Entry<TOpen>(eOpen)(FHandle, name.c_str()) != 0;
}

QString TMediaInfo::Inform() {
    if (!FHandle) {
        return QString();
    }
    // The text lives in the handle until the next call: copy it at once.
    const wchar_t* text = Entry<TInform>(eInform)(FHandle, 0);
    return text ? QString::fromWCharArray(text) : QString();
}

// FHandle stays set, so the same object can open another file afterwards; the destructor frees it.
void TMediaInfo::Close() {
    if (FHandle) {
        Entry<TClose>(eClose)(FHandle);
    }
}
