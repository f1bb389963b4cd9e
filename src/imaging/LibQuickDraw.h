#pragma once
// The optional QuickDraw entries of the QuickTime client library. They are bound without a
// check: an entry the library lacks stays null and its callers skip it.
#include "platform/media/QtmlClient.h"

struct TQuickDrawProcs {
    decltype(&::KillPicture) KillPicture = nullptr;
    // Window and drawing entries: used by the movie player's window only.
    void* GetNativeWindowPort = nullptr;
    void* MacOffsetRect = nullptr;
    void* GetPort = nullptr;
    void* ClosePicture = nullptr;
    void* DrawPicture = nullptr;
    void* MacSetPort = nullptr;
    void* SizeWindow = nullptr;
    void* BeginUpdate = nullptr;
    void* EndUpdate = nullptr;
};

const TQuickDrawProcs& QuickDraw();
void LoadQuickDrawProcs(const QtmlLibraryImage* library);
void ClearQuickDrawProcs();
