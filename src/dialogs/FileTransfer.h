#pragma once
// Copying and moving one file for the copy window, safe to run on a worker thread. A copy is
// written under a temporary name in the target's folder and renamed into place only when
// complete, so a cancelled or failed copy leaves no partial file and the old target intact.
// Nothing is replaced unless asked; a replacing move renames over the old file and deletes
// nothing first. A move across file systems copies, checks the copy and only then removes the
// source. Symbolic links are copied and moved as links.
#include <QString>

#include <atomic>
#include <functional>

struct TTransferProgress {
    // Bytes of the current file written so far and its size.
    std::atomic<qint64> Done{0};
    std::atomic<qint64> Total{0};
    // Set by the window's Cancel; the copy stops before its next chunk.
    std::atomic<bool> Cancel{false};
    // Called after every chunk with the bytes written so far (tests slow the copy down).
    std::function<void(qint64 done)> ChunkHook;
};

// The size of the chunks read and written.
inline constexpr qint64 kTransferChunk = 1024 * 1024;

// 0 on success, else the errno of the failure (EEXIST: the target exists and may not be
// replaced; ECANCELED: cancelled), with nothing changed at the target.
int CopyFileSafely(const QString& source, const QString& target, bool replace, TTransferProgress& progress);
int MoveFileSafely(const QString& source, const QString& target, bool replace, TTransferProgress& progress);
// What an errno of the routines above means for the user.
QString TransferErrorText(int error);
