#pragma once
// The optional QuickDraw entries of the QuickTime client library. They are bound without a
// check: an entry the library lacks stays null and its callers skip it.
#include "platform/media/QtmlClient.h"

struct TQuickDrawProcs {
    decltype(&::KillPicture) KillPicture = nullptr;
    // Window entries of the movie player's window.
    decltype(&::GetNativeWindowPort) GetNativeWindowPort = nullptr;
    decltype(&::MacOffsetRect) MacOffsetRect = nullptr;
    decltype(&::SizeWindow) SizeWindow = nullptr;
    // Drawing entries no caller needs here.
    void* GetPort = nullptr;
    void* ClosePicture = nullptr;
    void* DrawPicture = nullptr;
    void* MacSetPort = nullptr;
    void* BeginUpdate = nullptr;
    void* EndUpdate = nullptr;
};

const TQuickDrawProcs& QuickDraw();
void LoadQuickDrawProcs(const QtmlLibraryImage* library);
void ClearQuickDrawProcs();
