#pragma once
// Copying and moving one file for the copy window, safe to run on a worker thread. A copy is
// written under a temporary name in the target's folder and renamed into place only when
// complete, so a cancelled or failed copy leaves no partial file and the old target intact.
// Copies are not synced one by one (as cp does not); a move's source goes only after a sync.
// Nothing is replaced unless asked; a replacing move renames over the old file and deletes
// nothing first. A move across file systems copies, checks the copy and only then removes the
// source. Symbolic links are copied and moved as links.
#include <QString>
#include <QStringList>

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
// replaced; ECANCELED: cancelled), with nothing changed at the target. syncData makes the copy's
// bytes durable before it takes the target's name.
int CopyFileSafely(const QString& source, const QString& target, bool replace, TTransferProgress& progress,
                   bool syncData = false);
// A move across file systems copies; the source is then removed at once after syncing the copy,
// or, with sourcesToRemove, left for RemoveMovedSources and appended there, so that a run of
// moves syncs once instead of once per file.
int MoveFileSafely(const QString& source, const QString& target, bool replace, TTransferProgress& progress,
                   QStringList* sourcesToRemove = nullptr);
// Syncs the file system of targetFolder, then removes the sources whose copies are on it.
int RemoveMovedSources(const QString& targetFolder, const QStringList& sources);
// What an errno of the routines above means for the user.
QString TransferErrorText(int error);
