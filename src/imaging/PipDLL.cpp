/*
 * Finds the imaging library on disk, opens it, fills a table of entry points from it, and wraps
 * those entries in session, save, EXIF and XMP functions that use Qt types. One process-wide
 * TPipModule holds the handle, table, path, version and load errors; the first accessor call sets
 * it up through Ready(), and ReinitialisePipDLL replaces it. A failed setup is kept as text, so
 * callers ask PipLoaded(). A session number comes from NewPipSession, passes through the load and
 * save calls and ends in DestroyPipSession. Blocks the library hands out are copied into Qt types,
 * then released.
 */
#include "imaging/PipDLL.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/system/LibRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
// libvips sets VIPSHOME on its start when it is unset, and so does our library when it is loaded;
// the first picture may load it on a worker, where that setenv races with getenv on every other
// thread (a thread that starts reads the environment) and can free the array under a reader. The
// variable is set here, before main, while the process has one thread.
const bool kVipsHomeSet = [] {
    if (!std::getenv("VIPSHOME")) {
        ::setenv("VIPSHOME", AMBRELIS_VIPS_PREFIX, 0);
    }
    return true;
}();

// Loaded and Library are separate states: a setup that fails after the library was opened leaves
// Loaded false but keeps the handle, so that Finalise can still close it.
struct TPipModule {
    void* Library = nullptr;
    bool Loaded = false;
    QString DllPath;
    QString Version;
    QString LoadErrors;
    TPipEntries Entries;
    TPipSetupEnv Env;
};

TPipModule& Module() {
    static TPipModule module;
    return module;
}

std::once_flag gInitOnce;
std::mutex gSetupMutex;

// Closes the library with the FreeLibrary of the environment that opened it, so it must run before
// Initialise replaces Env. The entry table is emptied too, because its pointers lead into the
// closed library. Loaded is not touched here; Initialise resets it.
void Finalise(TPipModule& m) {
    if (m.Library && m.Env.FreeLibrary) {
        try {
            m.Env.FreeLibrary(m.Library);
        } catch (...) {
            // The library is dropped either way; at worst it stays mapped until the process ends.
        }
    }
    m.Library = nullptr;
    m.Entries = TPipEntries{};
    m.DllPath.clear();
    m.Version.clear();
    m.LoadErrors.clear();
}

// Setup works on Module(), not on the argument, so m has to be that same object. A std::exception
// ends up as a line in LoadErrors, after any lines about missing entries that setup had already
// added.
void Initialise(TPipModule& m, const TPipSetupEnv& env) {
    m.Env = env;
    m.LoadErrors.clear();
    m.Library = nullptr;
    m.Loaded = false;
    try {
        SetupPolyImagePro();
    } catch (const std::exception& e) {
        m.LoadErrors += QStringLiteral("Exception: ") + ExceptionMessage(e) + QStringLiteral("\r\n");
        m.Loaded = false;
    }
}

// Initialise swallows std::exception, so a failed load also uses up the flag: later calls return
// the same failed state and do not search the disk again.
TPipModule& Ready() {
    std::call_once(gInitOnce, [] { Initialise(Module(), DefaultPipSetupEnv()); });
    return Module();
}

QString ProgramFolder() {
    // The link target is the running executable itself, so the result does not depend on the
    // current directory or on how the program was started.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe.symLinkTarget()).absolutePath();
}

// The search path of shared libraries: only the loader's own variable. PATH lists programs,
// not libraries, and a library planted in a writable folder on it must never be loaded.
QString SearchLibraryPath(const QString& fileName) {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Empty parts are dropped because the loader would read them as the current directory:
    // "/a::/b" tries /a, then /b, and the first regular file wins.
    const QStringList dirs = env.value(QStringLiteral("LD_LIBRARY_PATH")).split(':', Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        const QString candidate = QDir(dir).absoluteFilePath(fileName);
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return {};
}

// Goes in two steps: dlsym finds the one lookup function the library exports, and that function
// resolves the entry name. Without that export each entry comes back null and is reported as
// missing.
void* LookupEntry(void* library, const char* name) {
    auto lookup = reinterpret_cast<PipGetProcAddressFn>(dlsym(library, PIP_EXPORT_LOOKUP_NAME));
    return lookup ? lookup(name) : nullptr;
}

} // namespace

QString PipLibraryFileName() {
    return QStringLiteral("libpolyimagepro.so");
}

TPipSetupEnv DefaultPipSetupEnv() {
    TPipSetupEnv env;
    env.ProgramFolder = ProgramFolder();
    env.FileExists = [](const QString& path) { return QFileInfo(path).isFile(); };
    env.SearchPath = SearchLibraryPath;
    env.InstallDir = [] {
        return ReadRegistryString(RegistryRoot::LocalMachine, QStringLiteral("Software\\Corvane\\Ambrelis 7"),
                                  QStringLiteral("InstallDir"));
    };
    env.LoadLibrary = [](const QString& path) {
        // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not at some
        // later call; RTLD_LOCAL keeps the library's symbols from satisfying those of libraries
        // loaded afterwards.
        return dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    };
    env.GetProcAddress = LookupEntry;
    env.FreeLibrary = [](void* library) { dlclose(library); };
    return env;
}

void ReinitialisePipDLL(const TPipSetupEnv& env) {
    // Uses up the flag with an empty action, so that a later Ready() does not run the default
    // setup over this one. If another thread is in the first setup, this waits for it to finish.
    std::call_once(gInitOnce, [] {});
    // Orders reinitialisations among themselves. The accessors do not take this lock, so call this
    // only while nothing else is using the library.
    std::lock_guard lock(gSetupMutex);
    Finalise(Module());
    Initialise(Module(), env);
}

void* PipLibrary() {
    return Ready().Library;
}
bool PipLoaded() {
    return Ready().Loaded;
}
QString PipDllPath() {
    return Ready().DllPath;
}
QString PipVersion() {
    return Ready().Version;
}
QString PipLoadErrors() {
    return Ready().LoadErrors;
}
const TPipEntries& PipEntryTable() {
    return Ready().Entries;
}

// Reads Module() and not Ready(), since it runs during setup, inside the call_once of Ready();
// entering the same flag again there would deadlock.
void* PipDLL::CheckGetProcAddress(void* library, const char* entryName) {
    TPipModule& m = Module();
    return library && m.Env.GetProcAddress ? m.Env.GetProcAddress(library, entryName) : nullptr;
}

// Tries the program folder, the search path, the COM server path and the install folder in that
// order and stops at the first existing file. Env must be filled beforehand: FileExists and
// LoadLibrary are called unchecked, while SearchPath and InstallDir may be empty.
void SetupPolyImagePro() {
    TPipModule& m = Module();
    if (m.Loaded) {
        return;
    }
    try {
        const QString name = PipLibraryFileName();
        const TPipSetupEnv& env = m.Env;
        auto accept = [&](const QString& candidate) {
            return !candidate.isEmpty() && env.FileExists(candidate);
        };
        bool found = false;
        // DllPath doubles as the current candidate, so the error texts below name the last path
        // tried. It is empty there if no install folder is known, because the COM step has cleared
        // it.
        m.DllPath = QDir(env.ProgramFolder).absoluteFilePath(name);
        found = accept(m.DllPath);
        if (!found) {
            m.DllPath = env.SearchPath ? env.SearchPath(name) : QString();
            found = accept(m.DllPath);
        }
        if (!found) {
            // No COM registry here: the server path is always empty.
            GetPipComServerPath(m.DllPath);
            found = accept(m.DllPath);
        }
        if (!found) {
            const QString dir = env.InstallDir ? env.InstallDir() : QString();
            if (!dir.isEmpty()) {
                m.DllPath = QDir(dir).absoluteFilePath(name);
                found = accept(m.DllPath);
            }
        }
        if (!found) {
            throw ECvPlainError(QStringLiteral("Unable to locate PolyimagePro.dll: ") + m.DllPath);
        }
        // Set ahead of the load; the catch below takes it back, so it stays true only if the
        // library opened and the version call returned.
        m.Loaded = true;
        m.Library = env.LoadLibrary(m.DllPath);
        if (!m.Library) {
            throw ECvPlainError(QStringLiteral("Unable to Load PolyimagePro.Dll: ") + m.DllPath);
        }
// Expands once per entry: PIP_ENTRY(Foo, 8, ...) looks up "_cFoo@8" and stores it in
// Entries._cFoo. A missing entry only adds a line to LoadErrors and setup goes on, so PipLoaded()
// can be true while some cells are null.
#define PIP_ENTRY(entry, bytes, result, params)                                                              \
    m.Entries._c##entry =                                                                                    \
        reinterpret_cast<result(*) params>(PipDLL::CheckGetProcAddress(m.Library, "_c" #entry "@" #bytes));  \
    if (!m.Entries._c##entry) {                                                                              \
        m.LoadErrors += QStringLiteral("Error finding: _c" #entry "@" #bytes "  in PolyimagePro.dll\r\n");   \
    }
        PIP_EVERY_ENTRY
#undef PIP_ENTRY
        int16_t major = 0, minor = 0;
        // Calls through m.Entries directly, as PipEntryTable() would enter Ready() again during
        // setup. Major 3 and minor 12 give "3.12"; an exception here fails the whole setup.
        PipCell(m.Entries._cGetVersion, "_cGetVersion")(&major, &minor);
        m.Version = QString::number(major) + QLatin1Char('.') + QString::number(minor);
    } catch (const std::exception& e) {
        m.Loaded = false;
        throw ECvPlainError(QStringLiteral("Unable to setup PolyimagePro: ") + m.DllPath +
                            QStringLiteral(" (") + ExceptionMessage(e) + QStringLiteral(")"));
    }
}

void GetPipComServerPath(QString& path) {
    path.clear();
}

// ---- texts and blocks

QString TakePipText(PipWChar* text) {
    const QString result = text ? QString::fromUtf16(text) : QString();
    PipFreeWide(text);
    return result;
}

// Takes ownership of the block. QByteArray makes its own copy, which has to happen before the
// destroy; a null block gives an empty array.
QByteArray TakePipBytes(PipBytes* bytes) {
    QByteArray result;
    if (bytes) {
        result = QByteArray(reinterpret_cast<const char*>(bytes->data), bytes->count);
    }
    PipBytesDestroy(bytes);
    return result;
}

// Callers keep the result in a local variable, because the pointer from constData() must stay
// valid for the whole library call.
QByteArray PipFileName(const QString& fileName) {
    return QFile::encodeName(fileName);
}

// feholdexcept clears the exception flags and turns off floating-point traps, so arithmetic in the
// library cannot raise a signal. The environment belongs to the thread, so the guard must be
// destroyed on the thread that made it.
TPipFloatGuard::TPipFloatGuard() {
    std::fegetenv(&FSaved);
    std::fenv_t masked;
    std::feholdexcept(&masked);
}

TPipFloatGuard::~TPipFloatGuard() {
    std::feclearexcept(FE_ALL_EXCEPT);
    // Brings back the caller's rounding mode, traps and flags as saved, without raising anything
    // the library's arithmetic had flagged.
    std::fesetenv(&FSaved);
}

// ---- session routines

void CheckPipSession(qint32 session) {
    if (!PipLoaded() || !PipEntryTable()._cNewSession) {
        throw ECvPlainError(QStringLiteral("Unable to perform PIP function. (PIP not initialized)."));
    }
    if (session == 0) {
        throw ECvPlainError(QStringLiteral("Unable to perform PIP function. (Session not initialized)."));
    }
}

// The caller owns the returned number and ends it with DestroyPipSession. Zero from the library
// counts as failure and is thrown, so it is not returned as a session.
qint32 NewPipSession() {
    return PlainGuard("NewPipSession: : ", [&] {
        if (!PipLoaded() || !PipEntryTable()._cNewSession) {
            throw ECvPlainError(QStringLiteral("Unable to create new PIP Session (PIP not initialized)."));
        }
        const qint32 session = PipEntryTable()._cNewSession();
        if (session == 0) {
            throw ECvPlainError(QStringLiteral("Unable to create new PIP Session (=0)."));
        }
        return session;
    });
}

void DestroyPipSession(qint32 session) {
    PlainGuard("DestroyPipSession: ", [&] {
        // Session 0 or an unloaded library makes this a no-op, so cleanup code can call it without
        // checking first.
        if (session != 0 && PipLoaded()) {
            PIP_CALL(DestroySession)(session);
        }
    });
}

namespace {
// The raw and rotation settings every load makes first; a failure ends them quietly.
void LoadSettings(qint32 session, qint32 firstRaw, bool nikonUseDlls, bool autoRotate) {
    try {
        // Flags go to the library as -1 for true and 0 for false. An exception in one call skips
        // the ones after it, while settings already made stay in force.
        PIP_CALL(SetCanonCRWParams)(session, firstRaw, 0, -1, 0, 0, 0, -10, 0);
        PIP_CALL(UseNikonSDK)(nikonUseDlls ? -1 : 0);
        PIP_CALL(SetAutoRotate)(session, autoRotate ? -1 : 0);
        PIP_CALL(SetGeneralRawParams)(session, -1, -1);
    } catch (const std::exception&) {
        // The load that follows runs with the library's own defaults and reports its own failure.
    }
}

void NoProgress(void*, int32_t) {}
} // namespace

void SetPipPixelLimit(qint32 megapixels) {
    PlainGuard("SetPipPixelLimit: ", [&] {
        if (PipLoaded()) {
            PIP_CALL(SetPixelLimit)(megapixels);
        }
    });
}

bool LoadPipSession(qint32 session, const QString& fileName, bool canonUsingJpeg, bool nikonUseDlls,
                    bool autoRotate) {
    return PlainGuard("LoadPipSession: ", [&] {
        CheckPipSession(session);
        TPipFloatGuard fpu;
        // The Canon flag is inverted on the way: canonUsingJpeg true passes 0, false passes -1.
        // The thumbnail load passes 0 in every case.
        LoadSettings(session, canonUsingJpeg ? 0 : -1, nikonUseDlls, autoRotate);
        const QByteArray name = PipFileName(fileName);
        return PIP_CALL(LoadImage)(session, name.constData(), 0, NoProgress, nullptr) != 0;
    });
}

bool LoadPipSessionThumbnail(qint32 session, const QString& fileName, qint16 width, qint16 height,
                             bool nikonUseDlls, bool autoRotate, qint32 resampleFilter) {
    return PlainGuard("LoadPipSessionThumbnail: ", [&] {
        CheckPipSession(session);
        TPipFloatGuard fpu;
        LoadSettings(session, 0, nikonUseDlls, autoRotate);
        const QByteArray name = PipFileName(fileName);
        return PIP_CALL(LoadThumbnailEx)(session, name.constData(), width, height, resampleFilter) != 0;
    });
}

// Copies the stream into a block made by PipBytesCreate, since LoadData takes its input in that
// form. LoadSettings is not called here, so the raw and rotation settings are not made for this
// load.
bool LoadPipSessionFromStream(qint32 session, const QByteArray& stream) {
    return PlainGuard("LoadPipSessionFromStream: ", [&] {
        CheckPipSession(session);
        PipBytes* bytes = PipBytesCreate(static_cast<int32_t>(stream.size()));
        if (!bytes) {
            throw ECvPlainError(QStringLiteral("Unable to SafeArrayCreateVector"));
        }
        // An empty stream skips the copy and still goes to the library as a block of zero bytes.
        if (!stream.isEmpty()) {
            std::memcpy(bytes->data, stream.constData(), static_cast<size_t>(stream.size()));
        }
        bool ok = false;
        try {
            // The guard lives inside the try, so the floating-point state is restored before the
            // block is destroyed on either path.
            TPipFloatGuard fpu;
            ok = PIP_CALL(LoadData)(session, bytes, bytes->count, 0, 0, 0) != 0;
        } catch (...) {
            PipBytesDestroy(bytes);
            throw;
        }
        PipBytesDestroy(bytes);
        return ok;
    });
}

bool SavePipSession(qint32 session, const QString& fileName, qint32 format) {
    // Unlike the loads, a save turns exceptions into false. Only those are logged; a plain refusal
    // by the library returns false without a log line.
    try {
        return PlainGuard("SavePipSession: ", [&] {
            CheckPipSession(session);
            const QByteArray name = PipFileName(fileName);
            return PIP_CALL(Save)(session, name.constData(), format, 0, nullptr, nullptr) != 0;
        });
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
        return false;
    }
}

bool SavePipSessionToStreamFormat(qint32 session, QByteArray& stream, qint32 format) {
    return PlainGuard("SavePipSessionToStreamFormat: ", [&] {
        CheckPipSession(session);
        PipBytes* bytes = nullptr;
        // The stream is overwritten only on success. On refusal a block may still have been handed
        // out, so it is destroyed before returning.
        const bool ok = PIP_CALL(SaveToMemory)(session, format, &bytes, 0, 0) != 0;
        if (!ok) {
            PipBytesDestroy(bytes);
            return false;
        }
        if (!bytes) {
            throw ECvPlainError(QStringLiteral("SavePipSessionToStreamFormat (InvalidArg)"));
        }
        stream = TakePipBytes(bytes);
        return true;
    });
}

// Goes through an in-memory BMP: the library writes it and QImage decodes it. The bitmap is
// assigned only after decoding worked, so on false the caller's picture is unchanged.
bool SavePipSessionToBitmap(QImage& bitmap, qint32 session) {
    return PlainGuard("SavePipSessionToBitmap: ", [&] {
        try {
            QByteArray stream;
            if (!SavePipSessionToStreamFormat(session, stream, pipFmtBitmap)) {
                return false;
            }
            QImage image;
            if (!image.loadFromData(stream, "BMP")) {
                return false;
            }
            bitmap = image;
            return true;
        } catch (const std::exception& e) {
            AddToLog(QStringLiteral("SavePipSessionToBitmap: ") + ExceptionMessage(e));
            return false;
        }
    });
}

void GetPipSessionDimensions(qint32 session, qint32& width, qint32& height) {
    PlainGuard("GetPipSessionDimensions: ", [&] {
        // Zeroed before the session check, so a caller that handles the exception reads 0 by 0 and
        // not stale values. The other outputs are there only because the entry demands them.
        width = 0;
        height = 0;
        CheckPipSession(session);
        uint8_t bits = 0;
        qint32 ow = 0, oh = 0, fmt = 0, pages = 0, x1 = 0, x2 = 0;
        PIP_CALL(GetImageInfo)(session, &width, &height, &bits, &ow, &oh, &fmt, &pages, &x1, &x2);
    });
}

void SetPipSessionFileCrcLength(qint32 session, qint64 maxBytes) {
    PlainGuard("SetPipSessionFileCrcLength: ", [&] {
        CheckPipSession(session);
        // Clamped to what a 32-bit signed argument can hold: -5 becomes 0 and 3000000000 becomes
        // 2147483647.
        PIP_CALL(SetFileCrcLength)(session, PipInt(std::clamp<qint64>(maxBytes, 0, INT32_MAX)));
    });
}

bool GetPipSessionFileCrc(qint32 session, quint32& crc) {
    return PlainGuard("GetPipSessionFileCrc: ", [&] {
        CheckPipSession(session);
        uint32_t value = 0;
        // When the library reports no checksum, crc keeps the value the caller had in it.
        if (PIP_CALL(GetFileCrc)(session, &value) == 0) {
            return false;
        }
        crc = value;
        return true;
    });
}

void UpdateExifUserComment(qint32 exifHandle, const QString& text) {
    PlainGuard("UpdateExifUserComment: ", [&] {
        if (exifHandle == 0) {
            return;
        }
        // The 8-byte character code header, then the text.
        QByteArray bytes("ASCII\0\0\0", 8);
        bytes += text.toLocal8Bit();
        PIP_CALL(EXIF_PutUserComment)
        (exifHandle, reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<PipInt>(bytes.size()));
    });
}

void GetExifUserComment(qint32 exifHandle, QString& text) {
    text.clear();
    try {
        PipBytes* bytes = nullptr;
        PIP_CALL(EXIF_GetUserComment)(exifHandle, &bytes);
        const QByteArray data = TakePipBytes(bytes);
        // Reverses UpdateExifUserComment: "ASCII", three zeros, "Hi" and padding zeros give "Hi".
        // A bare 8-byte header or another character code leaves the text empty.
        if (data.size() > 8 && data.left(5).toUpper() == "ASCII") {
            QByteArray body = data.mid(8);
            const qsizetype zero = body.indexOf('\0');
            if (zero >= 0) {
                body.truncate(zero);
            }
            text = QString::fromLocal8Bit(body);
        }
    } catch (const std::exception&) {
        // A comment that cannot be read imports as none; the file keeps it.
        text.clear();
    }
}

namespace {
// Cuts at the first zero byte, so "abc", a zero and padding give "abc"; data without a zero is
// taken whole.
QString Utf8UpToZero(const QByteArray& data) {
    const qsizetype zero = data.indexOf('\0');
    return QString::fromUtf8(zero >= 0 ? data.left(zero) : data);
}
} // namespace

void GetImageFileXMPText(const QString& fileName, QString& text) {
    text.clear();
    try {
        PipBytes* bytes = nullptr;
        PipWChar* ignored = nullptr;
        const QByteArray name = PipFileName(fileName);
        PIP_CALL(GetImageFileXmp)(name.constData(), &bytes, &ignored);
        // The entry also hands out a wide text, which is not used but still has to be freed here.
        // The XMP is taken from the bytes.
        PipFreeWide(ignored);
        text = Utf8UpToZero(TakePipBytes(bytes));
    } catch (const std::exception&) {
        // XMP that cannot be read imports as none; the file keeps it.
        text.clear();
    }
}

void GetImageBoxXMP(qint32 session, QString& text) {
    text.clear();
    try {
        PipBytes* bytes = nullptr;
        PIP_CALL(GetImageXmp)(session, &bytes);
        text = Utf8UpToZero(TakePipBytes(bytes));
    } catch (const std::exception&) {
        // XMP that cannot be read imports as none; the file keeps it.
        text.clear();
    }
}

void SetImageBoxXMP(qint32 session, const QString& text) {
    PlainGuard("SetImageBoxXMP: ", [&] {
        // Session 0 is skipped without an error, unlike in the functions that call
        // CheckPipSession.
        if (session == 0) {
            return;
        }
        const QByteArray bytes = text.toUtf8();
        PIP_CALL(LoadXmp)
        (session, reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<PipInt>(bytes.size()));
    });
}
