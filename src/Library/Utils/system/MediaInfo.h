#pragma once
// The MediaInfo library's general report of a video file (formats, streams, durations), shown
// by the picture property panel. The library is bound when a report is first needed and stays
// bound until UnloadMediaInfoDll at program end; TMediaInfo is one query on one file.
//
// The library is only ever taken through the system's loader by its soname: a library in a
// folder that someone else can write to could be planted.
#include <QString>

// True when the library is bound, also when it already was. False when it cannot be loaded;
// a library that lacks one of its twenty entry points raises "Could not find " + name +
// " in dll" and is let go again, so no unresolved entry point is ever called. The folder of
// older releases is accepted and not used.
bool LoadMediaInfoDll(const QString& folder = QString());
void UnloadMediaInfoDll();
bool IsMediaInfoDllLoaded();

// Tests bind another soname (a missing one, or a library without the entry points); an empty
// name restores the system's libmediainfo. Unloads what is bound.
void SetMediaInfoLibraryForTesting(const QString& soname);

class TMediaInfo {
public:
    TMediaInfo() = default;
    // Frees the handle (closing its file).
    ~TMediaInfo();
    TMediaInfo(const TMediaInfo&) = delete;
    TMediaInfo& operator=(const TMediaInfo&) = delete;

    // Binds the library when it is not bound ("Failed to load dll" when it cannot be) and gets
    // a handle when the object has none ("bad handle returned from MediaInfo_New").
    void Init(const QString& folder = QString());
    // True when the library opened the file.
    bool Open(const QString& fileName);
    // The report of the open file.
    QString Inform();
    void Close();

    bool HasHandle() const { return FHandle != nullptr; }

private:
    void* FHandle = nullptr;
};
