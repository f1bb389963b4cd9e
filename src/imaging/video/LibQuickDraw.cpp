/*
 * Keeps one process-wide table of QuickDraw entry points, looked up by name in the QuickTime
 * client library. QuickDraw hands out a reference to that table, so holders of it see later loads
 * and clears, and have to test a pointer before calling through it.
 */
#include "imaging/video/LibQuickDraw.h"

#include "Library/Utils/core/errors/CvException.h"

namespace {
TQuickDrawProcs gProcs;
} // namespace

const TQuickDrawProcs& QuickDraw() {
    return gProcs;
}

void LoadQuickDrawProcs(const QtmlLibraryImage* library) {
    CvGuard("LoadQuickDrawProcs: ", [&] {
        TQuickDrawProcs procs;
        procs.KillPicture =
            reinterpret_cast<decltype(procs.KillPicture)>(QtmlGetProcAddress(library, "KillPicture"));
        procs.GetNativeWindowPort = reinterpret_cast<decltype(procs.GetNativeWindowPort)>(
            QtmlGetProcAddress(library, "GetNativeWindowPort"));
        procs.MacOffsetRect =
            reinterpret_cast<decltype(procs.MacOffsetRect)>(QtmlGetProcAddress(library, "MacOffsetRect"));
        procs.GetPort = QtmlGetProcAddress(library, "GetPort");
        procs.ClosePicture = QtmlGetProcAddress(library, "ClosePicture");
        procs.DrawPicture = QtmlGetProcAddress(library, "DrawPicture");
        procs.MacSetPort = QtmlGetProcAddress(library, "MacSetPort");
        procs.SizeWindow =
            reinterpret_cast<decltype(procs.SizeWindow)>(QtmlGetProcAddress(library, "SizeWindow"));
        procs.BeginUpdate = QtmlGetProcAddress(library, "BeginUpdate");
        procs.EndUpdate = QtmlGetProcAddress(library, "EndUpdate");
        // Replaced in one step after the last lookup, so a lookup that throws leaves the former
        // table whole.
        gProcs = procs;
    });
}

void ClearQuickDrawProcs() {
    gProcs = TQuickDrawProcs{};
}
