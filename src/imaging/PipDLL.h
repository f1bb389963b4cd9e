#pragma once
// Binding of the imaging library "polyimagepro": found and loaded once per process, its
// entries bound by name into a table of cells that stays read-only afterwards, plus the
// session-level routines the image object, the EXIF functions and the show writers build on.
// Routines raise the plain exception class with the routine's name as prefix.
#include "platform/imaging/PipEntries.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cfenv>
#include <functional>
#include <stdexcept>
#include <string>

// The entry cells: one per entry, empty when the library lacks it.
struct TPipEntries {
#define PIP_ENTRY(name, bytes, result, params) result(*_c##name) params = nullptr;
    PIP_EVERY_ENTRY
#undef PIP_ENTRY
};

// Module state (set up on first use, read-only afterwards).
void* PipLibrary();
bool PipLoaded();
QString PipDllPath();
QString PipVersion();
QString PipLoadErrors();
const TPipEntries& PipEntryTable();

// Everything the set-up looks at, so that tests can stand in for the file system and loader.
struct TPipSetupEnv {
    QString ProgramFolder;
    std::function<bool(const QString&)> FileExists;
    std::function<QString(const QString&)> SearchPath;
    std::function<QString()> InstallDir;
    std::function<void*(const QString&)> LoadLibrary;
    std::function<void*(void*, const char*)> GetProcAddress;
    std::function<void(void*)> FreeLibrary;
};
TPipSetupEnv DefaultPipSetupEnv();
// The library's file name on this system.
QString PipLibraryFileName();

// Module finalisation then initialisation with another environment.
void ReinitialisePipDLL(const TPipSetupEnv& env);

// Locates, loads and binds the library; does nothing when loading was attempted before.
void SetupPolyImagePro();

qint32 NewPipSession();
void DestroyPipSession(qint32 session);
void CheckPipSession(qint32 session);
bool LoadPipSession(qint32 session, const QString& fileName, bool canonUsingJpeg, bool nikonUseDlls,
                    bool autoRotate);
bool LoadPipSessionThumbnail(qint32 session, const QString& fileName, qint16 width, qint16 height,
                             bool nikonUseDlls, bool autoRotate, qint32 resampleFilter);
bool LoadPipSessionFromStream(qint32 session, const QByteArray& stream);
bool SavePipSession(qint32 session, const QString& fileName, qint32 format);
bool SavePipSessionToStreamFormat(qint32 session, QByteArray& stream, qint32 format);
bool SavePipSessionToBitmap(QImage& bitmap, qint32 session);
void GetPipSessionDimensions(qint32 session, qint32& width, qint32& height);
// Thumbnail loads of the session also take the file's CRC over its first maxBytes bytes (0: not),
// from the bytes they decode; GetPipSessionFileCrc hands it out after a successful load.
void SetPipSessionFileCrcLength(qint32 session, qint64 maxBytes);
bool GetPipSessionFileCrc(qint32 session, quint32& crc);
void UpdateExifUserComment(qint32 exifHandle, const QString& text);
void GetExifUserComment(qint32 exifHandle, QString& text);
void GetImageFileXMPText(const QString& fileName, QString& text);
void GetImageBoxXMP(qint32 session, QString& text);
void SetImageBoxXMP(qint32 session, const QString& text);
void GetPipComServerPath(QString& path);
// The largest picture, in millions of pixels, the library decodes; larger ones are refused with
// an error. 0 or less: the library's own limit.
void SetPipPixelLimit(qint32 megapixels);

namespace PipDLL {
void* CheckGetProcAddress(void* library, const char* entryName);
}

// A bound cell, or an error naming the missing entry.
template <class F> F PipCell(F cell, const char* name) {
    if (!cell) {
        throw std::runtime_error(std::string("Entry not available in PolyimagePro: ") + name);
    }
    return cell;
}
#define PIP_CALL(name) PipCell(PipEntryTable()._c##name, "_c" #name)

// Texts and byte blocks handed out by the library, taken over and freed.
QString TakePipText(PipWChar* text);
QByteArray TakePipBytes(PipBytes* bytes);
// File names go to the library as 8-bit text.
QByteArray PipFileName(const QString& fileName);

// Runs library work with all floating-point exceptions masked, then clears pending flags and
// restores the caller's floating-point environment, also on failure.
class TPipFloatGuard {
public:
    TPipFloatGuard();
    ~TPipFloatGuard();
    TPipFloatGuard(const TPipFloatGuard&) = delete;
    TPipFloatGuard& operator=(const TPipFloatGuard&) = delete;

private:
    std::fenv_t FSaved;
};
