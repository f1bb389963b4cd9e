#pragma once
// The progress window of the shell's file copies: the copy runs on a worker thread while this
// thread shows From, To and the bytes done (after half a second, so quick copies show nothing)
// and answers Cancel, which stops the copy before its next chunk.
#include "Library/Utils/system/LibShell.h"

#include <functional>

// Runs copy on a worker thread with the window; raises what copy raised.
void RunShellCopyWithProgress(TShellCopyProgress& progress, const std::function<void()>& copy);
// Makes it the shell's copy runner; false removes it.
void InstallShellProgress(bool install = true);
// How long a copy runs before the window shows, in milliseconds (500; tests set 0).
void SetShellProgressDelay(int ms);
