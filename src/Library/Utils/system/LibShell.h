#pragma once
// The desktop shell for the rest of the suite: the user's documents and pictures folders,
// copying, moving and deleting files and folders (deleted items go to the trash when undo is
// allowed), opening web addresses and documents, and running another program while the user
// interface stays alive. Programs start with an argument list and no shell in between.
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Folders with a trailing "/"; empty when the desktop names none.
QString GetMyDocumentsFolder();
// The pictures folder with a trailing "/"; when it is missing, GetMyDocumentsFolder + "Pictures"
// (without a trailing "/"), or empty when that is empty too.
QString GetMyPicturesFolder();

// Operations of SHFileOP.
enum TShellFileOperation { FO_MOVE = 1, FO_COPY = 2, FO_DELETE = 3 };

// Path lists for SHFileOP: each path ended by a NUL character, the whole list by one more.
QString MakeShellFileList(const QStringList& paths);
QStringList SplitShellFileList(const QString& list);

// Asked before a file is replaced or items are deleted when a routine is called with confirm.
// The windows install a question with four answers: Yes, Yes to All (the rest of the operation
// goes on without asking), No (this item stays, the operation goes on) and Cancel (the operation
// stops here). Without one the answer is no.
enum TShellAnswer { saNo = 0, saYes, saYesToAll, saCancel };
using TShellQuestion = std::function<TShellAnswer(const QString& question)>;
void SetShellQuestion(TShellQuestion question);
// The same with a yes-or-no answer (tests and simple callers).
using TShellConfirmation = std::function<bool(const QString& question)>;
void SetShellConfirmation(TShellConfirmation confirmation);

// A file being copied by the routines below, for a progress window: read on any thread; Cancel
// stops the copy before its next chunk of kShellCopyChunk bytes.
struct TShellCopyProgress {
    QString From;
    QString To;
    std::atomic<qint64> Done{0};
    std::atomic<qint64> Total{0};
    std::atomic<bool> Cancel{false};
};
inline constexpr qint64 kShellCopyChunk = 1024 * 1024;
// Runs copy (which raises on failure or Cancel) while showing progress; the windows install one
// that runs it on a worker thread and shows a cancellable window. Without one the copy runs here.
using TShellCopyRunner = std::function<void(TShellCopyProgress& progress, const std::function<void()>& copy)>;
void SetShellCopyRunner(TShellCopyRunner runner);
// Called after every chunk with the bytes copied so far (tests slow copies down with it).
void SetShellChunkHook(std::function<void(qint64 done)> hook);

// One file operation on NUL-separated lists. Move and copy put the sources into the target
// when it is a folder (or when there are several sources), else onto the target path; missing
// folders of the target are made. A file is copied under a temporary name beside its target and
// renamed into place when whole, so a failed or cancelled copy leaves no part of it and an old
// target as it was; a move across file systems removes a source only once its copy is on disk.
// Delete sends the items to the trash when undo is allowed and
// fails (rather than deleting for good) when the trash refuses. Symbolic links are copied,
// moved and deleted as links, never followed. The first failure stops the operation; any
// failure gives false.
bool SHFileOP(const QString& sources, const QString& target, int operation, bool allowUndo, bool silent,
              bool confirm);

// The path names an existing file, folder or link (a dangling link counts).
bool SafePathExists(const QString& path);

bool SHMoveDir(const QString& sourceFolder, const QString& targetFolder, bool confirm);
// True only when the file was moved or copied: a replace that was declined or refused, or any
// failure, gives false (the target may exist all the same).
bool SHMoveFile(const QString& source, const QString& target, bool confirm);
bool SHCopyFile(const QString& source, const QString& target, bool overwrite, bool silent, bool confirm);
bool SHDeleteFile(const QString& path, bool confirm);
bool SHDeleteFiles(const QStringList& paths, bool confirm, bool allowUndo);
bool SHDeleteDir(const QString& folder, bool confirm, bool allowUndo);

// Opens a web address (http, https, mailto) in the user's browser or mail program, or an
// existing document or folder with its program. Anything else (other schemes, programs,
// executable files, .desktop launchers) is refused with
// "DisplayURLWithBrowser failed: " + reason, as is a failure to open.
void DisplayURLWithBrowser(const QString& urlOrDocument);
// Replaces the desktop call (tests).
void SetUrlOpenerForTesting(std::function<bool(const QUrl&)> opener);
// Told, later and on this thread, when no browser or program could open what was handed over.
void SetDesktopOpenFailureReport(std::function<void(const QString& message)> report);

// Asked on every pass while a program runs; setting cancel stops the wait.
using TCancelQuery = std::function<void(bool& cancel)>;

// Starts program (an absolute path, or a name looked up on PATH) with parameters as separate
// arguments in folder (empty: the current one) and waits for it, processing the application's
// events every pass. True when the program ended; false when it could not start or the wait
// was cancelled first (the program is killed only when endOnCancel is set). Failures raise
// "Unable to run: " + program + " Error: " + message. The owner is not used on Linux.
bool RunProgramAndWait(QObject* owner, const QString& program, const QStringList& parameters,
                       bool endOnCancel, const TCancelQuery& cancelQuery, const QString& folder);

// The wait for the program and the pause of each pass, in milliseconds.
struct TProgramWaitTimings {
    int WaitMs = 100;
    int PauseMs = 50;
};
void SetProgramWaitTimings(const TProgramWaitTimings& timings);
