/*
 * Turns a choice of files and folders into paired lists of sources and targets, then carries out
 * the copy or move behind a modal progress window. StartCopyMove builds the lists and calls exec;
 * the show event queues Run, which settles whole folders first and then hands the files to a
 * worker thread. Entry k of a source list belongs to entry k of its target list, so both are
 * always changed together. The lists stay unchanged while the worker runs, which lets both threads
 * read them; the current index and the cancel flags are atomic. Questions go back to the window's
 * thread, and the worker waits for the answer.
 */
#include "dialogs/files/CopyMoveFiles.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/WindowWait.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/system/LibShell.h"
#include "dialogs/DialogServices.h"
#include "dialogs/files/ConfirmReplace.h"
#include "dialogs/files/FileTransfer.h"
#include "dialogs/files/OverwriteFolderWarning.h"
#include "platform/files/RenameNoReplace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <thread>
#include <unistd.h>

namespace {

// Paths of the work list: "/" between levels, "." and ".." resolved, no trailing "/".
QString WorkPath(const QString& path) {
    // AddFile and FolderPass compare paths as plain strings, so the sources and the destination
    // must both pass through here to take the same form.
    return CanonicalPath(StoredPathToOsPath(path));
}

bool IsUnder(const QString& path, const QString& folder) {
    // The delimiter keeps neighbours apart: "/a/bc" is not under "/a/b", while "/a/b/c" is. A
    // folder does not count as under itself, so callers test for equality separately.
    return path.startsWith(IncludeTrailingPathDelimiter(folder));
}

bool IsRealFolder(const QString& path) {
    const QFileInfo info(path);
    // isDir follows links, so a link to a folder has to be ruled out first.
    return !info.isSymLink() && info.isDir();
}

// Qt keeps override cursors on a stack, so each set needs its restore; the destructor gives it on
// every way out, exceptions included.
class TOverrideCursor {
public:
    TOverrideCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TOverrideCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The count stands before the name, so the extension stays last. It is put into the pattern before
// the name is appended, so a "%1" within a file name is left alone. Nothing is reserved: the name
// is free only at the moment of the test.
QString CopyOfName(const QString& path) {
    const QString folder = ExtractFilePath(path);
    const QString name = ExtractFileName(ExcludeTrailingPathDelimiter(path));
    QString candidate = folder + QStringLiteral("Copy of ") + name;
    for (int n = 2; SafePathExists(candidate); ++n) {
        candidate = folder + QStringLiteral("Copy (%1) of ").arg(n) + name;
    }
    return candidate;
}

TFormCopyMoveFiles::TFormCopyMoveFiles(QWidget* parent)
    : QDialog(parent), FProgress(std::make_unique<TTransferProgress>()) {
    setWindowTitle(QStringLiteral("Copying files.."));
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    LabelFilesLeft = new QLabel(this);
    LabelFilesLeft->setObjectName(QStringLiteral("LabelFilesLeft"));
    layout->addWidget(LabelFilesLeft);
    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Copying:"), group), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("From: "), group), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("To:"), group), 2, 0);
    LabelCopying = new QLabel(group);
    LabelFrom = new QLabel(group);
    LabelTo = new QLabel(group);
    for (QLabel* label : {LabelCopying, LabelFrom, LabelTo}) {
        // File names are shown as they are; with automatic detection a name that looks like HTML
        // would be rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(360);
    }
    grid->addWidget(LabelCopying, 0, 1);
    grid->addWidget(LabelFrom, 1, 1);
    grid->addWidget(LabelTo, 2, 1);
    layout->addWidget(group);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    layout->addWidget(ProgressBar1);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(Button1);
    layout->addLayout(row);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    TimerClose = new QTimer(this);
    TimerClose->setInterval(100);
    // Run starts this timer before the work begins, so its ticks do nothing until FFinished is
    // set.
    connect(TimerClose, &QTimer::timeout, this, [this] {
        if (FFinished) {
            TimerClose->stop();
            accept();
        }
    });
}

// Defined here because the header only forward-declares TTransferProgress, and the unique_ptr
// needs the complete type to delete it.
TFormCopyMoveFiles::~TFormCopyMoveFiles() = default;

void TFormCopyMoveFiles::ClearLists() {
    FSourceFiles.clear();
    FTargetFiles.clear();
    FSourceFolders.clear();
    FTargetFolders.clear();
}

// Blocks until the window closes. The options are stored in members before the walk, since AddFile
// and TemplateTarget read FCopy, FTemplate and FLibrary from there.
bool TFormCopyMoveFiles::StartCopyMove(const QStringList& sources, const QString& destFolder,
                                       QStringList* doneTargets, QStringList* doneSources, int conflictMode,
                                       bool copy, const QString& fileTemplate, TCvIndexFile* library) {
    PlainGuard("FormCopyMoveFiles.StartCopyMove: ", [&] {
        ClearLists();
        FSkipped.clear();
        FLastError.clear();
        FDoneTargets = doneTargets;
        FDoneSources = doneSources;
        FConflictMode = conflictMode;
        FCopy = copy;
        FTemplate = fileTemplate;
        FLibrary = library;
        const QString dest = WorkPath(destFolder);
        // Walking the folders, and with a template reading every picture, takes as long as the
        // disk makes it: the work list is made off the window's thread.
        TOverrideCursor cursor;
        RunOffWindowThread([&] {
            for (const QString& source : sources) {
                AddFile(WorkPath(source), dest);
            }
        });
    });
    // A folder without files still counts as work: a copy has to create it at the target.
    if (FSourceFiles.isEmpty() && FSourceFolders.isEmpty()) {
        return true;
    }
    for (QStringList* list : {FDoneTargets, FDoneSources}) {
        if (list) {
            list->clear();
        }
    }
    TOverrideCursor cursor;
    for (QLabel* label : {LabelFilesLeft, LabelCopying, LabelFrom, LabelTo}) {
        label->clear();
    }
    ProgressBar1->setValue(0);
    // Both flags are reset before exec, because the window is reused: FStarted lets the show event
    // queue a new Run, and a FFinished left true would close the window at once.
    FStarted = false;
    FFinished = false;
    exec();
    return true;
}

// Sorts one chosen path into the lists. Copying "/p/a" into "/p" would hit the folder itself, so
// the target becomes "/p/Copy of a"; moving "/p/a" into "/p", "/p/a" or "/p/a/sub" is refused and
// noted in FSkipped. A single file that lands on itself is still listed, and FilePass deals with
// it.
void TFormCopyMoveFiles::AddFile(const QString& path, const QString& destFolder) {
    if (IsRealFolder(path)) {
        QString target = destFolder + '/' + ExtractFileName(path);
        if (FCopy && target == path) {
            target = CopyOfName(path);
        } else if (!FCopy && (target == path || IsUnder(destFolder, path) || destFolder == path)) {
            FSkipped << path + QStringLiteral(": a folder cannot move into itself");
            return;
        }
        AddDirectoryFiles(path, target);
        return;
    }
    const QString target = TemplateTarget(path, destFolder);
    if (!target.isEmpty()) {
        FSourceFiles << path;
        FTargetFiles << target;
    }
}

// Links to folders are taken as the links they are, never walked: a tree may hold a link to
// its own parent, or to data far outside what the user chose.
void TFormCopyMoveFiles::AddDirectoryFiles(const QString& folder, const QString& target) {
    PlainGuard("FormCopyMoveFiles.AddDirectoryFiles: ", [&] {
        // A folder is listed before its subfolders. FolderPass relies on this to ask about the
        // parent first, and FilePass walks the list backwards to remove the children first.
        FSourceFolders << folder;
        FTargetFolders << target;
        for (const TSearchRec& entry : ListFolderEntries(folder)) {
            const QString path = folder + '/' + entry.Name;
            if (entry.Directory && !entry.SymLink) {
                // Subfolders whose names begin with a dot are left out with all they hold; files
                // with such names are taken.
                if (!entry.Name.startsWith('.')) {
                    AddDirectoryFiles(path, target + '/' + entry.Name);
                }
                continue;
            }
            const QString fileTarget = TemplateTarget(path, target);
            // An empty target adds to neither list, which keeps the pairs in step.
            if (!fileTarget.isEmpty()) {
                FSourceFiles << path;
                FTargetFiles << fileTarget;
            }
        }
    });
}

// The target of a file in destFolder, renamed by the template for pictures, videos and PDF
// documents; empty when the template would place it outside destFolder (names from metadata).
QString TFormCopyMoveFiles::TemplateTarget(const QString& file, const QString& destFolder) {
    // The name without a template. It is also used when there is no library to work out a new
    // name, and for files that are not pictures, videos or PDF documents.
    const QString plain = destFolder + '/' + ExtractFileName(file);
    const bool keepName =
        FTemplate.isEmpty() || FTemplate.compare(QLatin1String("<OrigName>"), Qt::CaseInsensitive) == 0;
    if (keepName || !FLibrary || !(IsPictureFile(file) || IsVideoFile(file) || IsPdfFile(file))) {
        return plain;
    }
    std::unique_ptr<TPict> pict = TPict::CreateWithInit(file);
    qint64 size = 0;
    TDateTime written = 0;
    GetFileSizeAndWriteTimeUtc(file, size, written);
    // A size below zero is passed on as zero.
    pict->SetFilesize(std::max<qint64>(size, 0));
    pict->SetFileDate(written);
    try {
        return FLibrary->ComputeNewImportFilename(*pict, destFolder, FTemplate, true, nullptr, nullptr);
    } catch (const std::exception& e) {
        // One file whose name cannot be worked out is noted and passed over; the rest of the walk
        // goes on.
        FSkipped << file + ": " + QString::fromUtf8(e.what());
        AddToLog(QStringLiteral("FormCopyMoveFiles.TemplateTarget: ") + e.what());
        return {};
    }
}

void TFormCopyMoveFiles::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can be shown more than once in a run, for example when it is restored after being
    // minimised; FStarted keeps that from queuing a second Run. The zero timer lets the show event
    // finish before the work starts.
    if (!FStarted) {
        FStarted = true;
        QTimer::singleShot(0, this, [this] { Run(); });
    }
}

void TFormCopyMoveFiles::closeEvent(QCloseEvent* event) {
    // Closing the window while files are still being written means Cancel.
    if (!FFinished) {
        // The event is ignored so that the window stays until the worker has stopped; Run then
        // closes it.
        Button1Click();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormCopyMoveFiles::Button1Click() {
    if (FFinished) {
        accept();
        return;
    }
    // Two flags for two levels: FStop ends the loop between files, and the progress object's
    // Cancel reaches the transfer of the file at hand.
    FStop = true;
    FProgress->Cancel = true;
}

// Runs the phases in order on the window's thread: folders, then files and target folders on the
// worker, then the closing display. An exception in a phase becomes a text with the phase in
// front, so the end is reached and FFinished is set even after a failure.
void TFormCopyMoveFiles::Run() {
    FStop = false;
    FCancel = false;
    FReplaceAll = false;
    FProgress->Cancel = false;
    FCurrent = -1;
    FShown = -1;
    ProgressBar1->setValue(0);
    TimerClose->start();
    QString error;
    try {
        // Stays on this thread because it asks its questions directly and shortens the lists,
        // which must not happen once the worker reads them.
        FolderPass();
    } catch (const std::exception& e) {
        error = QStringLiteral("(Phase1): ") + e.what();
    }
    // A failed folder pass leaves questions open, so no file is touched after it.
    if (error.isEmpty()) {
        error = WorkOnWorker();
    }
    if (!error.isEmpty()) {
        ReportError(error);
    }
    // The worker has been joined by now, so the list it appended to can be read here.
    const int done = FDoneSources ? int(FDoneSources->size()) : 0;
    LabelFilesLeft->setText(QStringLiteral("Files left: 0"));
    LabelCopying->setText(QString::number(done) + (FCopy ? " copied" : " moved"));
    ProgressBar1->setValue(100);
    // Set only after the error has been reported; until then the close timer and the close event
    // treat the run as still going.
    FFinished = true;
    // The close timer would close it too; there is no reason to wait for its next tick.
    QTimer::singleShot(0, this, [this] {
        // The close timer may have been quicker, hence the second look at the state before
        // accepting.
        if (FFinished && isVisible()) {
            TimerClose->stop();
            accept();
        }
    });
}

// The file pass and the making of the target folders run on a worker while this thread redraws
// the progress a few times a second; the worker comes back here only to ask a question or to
// show a large file. The error of a phase, prefixed with the phase, or empty.
QString TFormCopyMoveFiles::WorkOnWorker() {
    // Written by the worker and read only after the join, so it needs no lock.
    QString error;
    if (!FSourceFiles.isEmpty()) {
        ShowFile(0);
    }
    QEventLoop loop;
    // The references captured here stay valid because the function does not return before the
    // join. No exception may leave the thread function, as that would end the program; the outer
    // handlers see to it.
    std::thread worker([&] {
        try {
            FilePass();
            // After a cancel the remaining target folders are not created.
            if (FCopy && !FCancel && !FStop) {
                try {
                    CreateTargetFolders();
                } catch (const std::exception& e) {
                    error = QStringLiteral("(Phase2): ") + e.what();
                }
            }
        } catch (const std::exception& e) {
            error = QStringLiteral("(Phase1): ") + e.what();
        } catch (...) {
            error = QStringLiteral("(Phase1): unknown failure");
        }
        // Queued, so that a worker that finishes before loop.exec still ends the loop: the event
        // waits until the loop runs, whereas a direct quit would be lost.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QTimer redraw;
    redraw.setInterval(kRedrawMs);
    QObject::connect(&redraw, &QTimer::timeout, &loop, [this] { ShowProgress(); });
    redraw.start();
    // This loop also serves the blocking calls of OnWindowThread; without it the worker would wait
    // for ever on a question.
    loop.exec();
    worker.join();
    return error;
}

// Drops a folder, its subfolders and all their files from the lists. It goes from the end to the
// start, so a removal does not shift the entries still to be looked at.
void TFormCopyMoveFiles::RemoveFilesUnder(const QString& folder) {
    for (qsizetype k = FSourceFiles.size() - 1; k >= 0; --k) {
        if (IsUnder(FSourceFiles[k], folder)) {
            FSourceFiles.removeAt(k);
            FTargetFiles.removeAt(k);
        }
    }
    for (qsizetype k = FSourceFolders.size() - 1; k >= 0; --k) {
        if (FSourceFolders[k] == folder || IsUnder(FSourceFolders[k], folder)) {
            FSourceFolders.removeAt(k);
            FTargetFolders.removeAt(k);
        }
    }
}

// Adds to both lists in one step, so they stay of one length when the caller passes both. Called
// from the window's thread in FolderPass and from the worker in FilePass, never at the same time.
void TFormCopyMoveFiles::ReportDone(const QString& source, const QString& target) {
    if (FDoneSources) {
        *FDoneSources << source;
    }
    if (FDoneTargets) {
        *FDoneTargets << target;
    }
}

// Folders meeting a folder of their name are asked about; "No" leaves out all their files, for
// a move as for a copy. A moved folder whose target is free goes in one rename when the names
// of its files stay; otherwise (a merge, another file system) its files move one by one.
void TFormCopyMoveFiles::FolderPass() {
    bool askAgain = true;
    for (qsizetype i = 0; i < FSourceFolders.size() && !FCancel;) {
        // Copies, not references: RemoveFilesUnder deletes the very entry they come from.
        const QString source = FSourceFolders[i];
        const QString target = FTargetFolders[i];
        bool yes = true;
        // Once askAgain is false no further folder is asked about, and yes keeps its starting
        // value, so the rest are merged.
        if (SafeDirectoryExists(source) && SafeDirectoryExists(target) && askAgain) {
            bool cancel = false;
            yes = OverwriteFolderWarning(target, askAgain, cancel);
            if (cancel) {
                FCancel = true;
                break;
            }
        }
        if (!yes) {
            RemoveFilesUnder(source);
            continue; // the list shrank at i
        }
        // True when no other listed folder contains this one. Subfolders are not renamed singly,
        // since a successful rename of the top folder takes them along.
        const bool topLevel = std::none_of(FSourceFolders.begin(), FSourceFolders.end(),
                                           [&](const QString& other) { return IsUnder(source, other); });
        // One rename carries the old file names with it, so it is ruled out when a template would
        // change them.
        const bool keepNames =
            FTemplate.isEmpty() || FTemplate.compare(QLatin1String("<OrigName>"), Qt::CaseInsensitive) == 0;
        if (!FCopy && topLevel && keepNames && SafeDirectoryExists(source) && !SafePathExists(target)) {
            QDir().mkpath(ExtractFilePath(target));
            // When the rename fails, the folder stays in the lists and its files are moved singly
            // by FilePass.
            if (RenameNoReplace(source, target) == 0) {
                // The files have to be reported before RemoveFilesUnder takes their pairs off the
                // lists.
                for (qsizetype k = 0; k < FSourceFiles.size(); ++k) {
                    if (IsUnder(FSourceFiles[k], source)) {
                        ReportDone(FSourceFiles[k], FTargetFiles[k]);
                    }
                }
                RemoveFilesUnder(source);
                // No step forward here either: the entry at i is gone and the next one has taken
                // its place.
                continue;
            }
        }
        ++i;
    }
}

// Reads the work lists while the worker reads them too; neither changes them during the pass.
void TFormCopyMoveFiles::ShowFile(int index) {
    const int count = int(FSourceFiles.size());
    LabelCopying->setText(ExtractFileName(FSourceFiles.at(index)));
    LabelFrom->setText(ExtractFilePath(FSourceFiles.at(index)));
    LabelTo->setText(ExtractFilePath(FTargetFiles.at(index)));
    LabelFilesLeft->setText(QStringLiteral("Files left: ") + QString::number(count - index));
    // Counts the files before this one: index 1 of 4 gives 25 percent and "Files left: 3".
    ProgressBar1->setValue(int(std::lround(double(index) / count * 100)));
    FShown = index;
}

// The files done, plus the part written of the file at hand.
void TFormCopyMoveFiles::ShowProgress() {
    // Read once, so that the check and the display use the same index even if the worker moves on
    // meanwhile.
    const int index = FCurrent.load();
    const int count = int(FSourceFiles.size());
    if (index < 0 || index >= count) {
        return;
    }
    if (index != FShown) {
        ShowFile(index);
    }
    const qint64 total = FProgress->Total.load();
    // A total of zero, as before a size is known, counts as nothing done and avoids the division.
    // With index 1 of 4 and half the file written, the bar shows (1 + 0.5) / 4, rounded to 38
    // percent.
    const double part =
        total > 0 ? std::clamp(double(FProgress->Done.load()) / double(total), 0.0, 1.0) : 0.0;
    ProgressBar1->setValue(int(std::lround((index + part) / count * 100)));
}

// Questions and drawing belong to the window's thread; the worker waits for them.
void TFormCopyMoveFiles::OnWindowThread(const std::function<void()>& work) {
    // A blocking queued call to one's own thread would deadlock, so work on the window's thread is
    // called directly.
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // Carries an exception from the window's thread back to the worker, where it is thrown again
    // as if work had run there. The blocking call keeps the captured locals alive.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        this,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Decides whether the pair may be transferred. It may change target to a free name, and sets
// replace only when an existing file is to be overwritten. False passes the file over, and FCancel
// tells a cancel from a plain skip.
bool TFormCopyMoveFiles::OkToCopyFile(const QString& source, QString& target, bool& replace) {
    replace = FReplaceAll;
    if (FReplaceAll || !SafePathExists(target)) {
        return true;
    }
    switch (FConflictMode) {
    case cmAsk: {
        int answer = TFormConfirmReplace::crSkip;
        OnWindowThread([&] { answer = OkToOverwrite(source, target); });
        switch (answer) {
        case TFormConfirmReplace::crReplace:
            replace = true;
            return true;
        case TFormConfirmReplace::crReplaceAll:
            // Holds for the rest of the run: later files go through at the top without a question.
            FReplaceAll = true;
            replace = true;
            return true;
        case TFormConfirmReplace::crCancel:
            FCancel = true;
            return false;
        default:
            return false;
        }
    }
    case cmReplace:
        replace = true;
        return true;
    case cmUniqueName:
        target = MakeUniqueFilename(target, QStringLiteral("_"));
        return true;
    // cmSkip ends here, as does any value outside the enumeration.
    default:
        return false;
    }
}

// Runs on the worker and handles the pairs in list order. A file that fails is noted and the next
// one follows; only a cancel ends the loop early.
void TFormCopyMoveFiles::FilePass() {
    QString madeFolder;
    for (int i = 0; i < int(FSourceFiles.size()) && !FCancel && !FStop; ++i) {
        FCurrent = i;
        const QString source = FSourceFiles.at(i);
        QString target = FTargetFiles.at(i);
        bool replace = false;
        // Tested before OkToCopyFile, which would otherwise find the source itself as the existing
        // target and ask whether to replace it.
        if (target == source) {
            if (!FCopy) {
                continue; // a file moved onto itself stays where it is
            }
            target = CopyOfName(source);
        } else if (!OkToCopyFile(source, target, replace)) {
            if (!FCancel) {
                FSkipped << source + QStringLiteral(": the target exists");
            }
            continue;
        }
        // The source may have disappeared since the list was made; a move then passes it over
        // without a note.
        if (!FCopy && !SafePathExists(source)) {
            continue;
        }
        // The files of one folder come one after another; the folder is made once.
        if (const QString folder = ExtractFilePath(target); folder != madeFolder) {
            QDir().mkpath(folder);
            madeFolder = folder;
        }
        // The redraw timer may not tick before a large file starts, so its name is put up first;
        // smaller files are spared the wait for the other thread.
        if (GetFileSize64(source) >= kShownFileSize) {
            OnWindowThread([&] { ShowFile(i); });
        }
        const int result = FCopy ? CopyFileSafely(source, target, replace, *FProgress)
                                 : MoveFileSafely(source, target, replace, *FProgress, &FSourcesToRemove);
        if (result == 0) {
            ReportDone(source, target);
            continue;
        }
        FSkipped << source + ": " + TransferErrorText(result);
        AddToLog(QStringLiteral("FormCopyMoveFiles: ") + source + " -> " + target + ": " +
                 TransferErrorText(result));
        // The transfer itself was cancelled, so the files after it must not start.
        if (result == ECANCELED) {
            FStop = true;
        }
    }
    // Reached after a cancel too, so files copied and reported up to then still lose their
    // sources. The list can only hold something when there was at least one pair, so constFirst
    // has an entry to return.
    if (!FSourcesToRemove.isEmpty()) {
        // Sources copied to another file system go once their copies are on disk.
        const int result = RemoveMovedSources(ExtractFilePath(FTargetFiles.constFirst()), FSourcesToRemove);
        // A failure here is only logged; the files stay reported as moved.
        if (result != 0) {
            AddToLog(QStringLiteral("FormCopyMoveFiles: moved sources not removed: ") +
                     TransferErrorText(result));
        }
        FSourcesToRemove.clear();
    }
    // Backwards, because a parent can only be empty after its subfolders are gone. A folder that
    // still holds a skipped file stays.
    if (!FCopy) {
        // Folders the move emptied go; rmdir leaves any that still hold something.
        for (qsizetype k = FSourceFolders.size() - 1; k >= 0; --k) {
            ::rmdir(QFile::encodeName(FSourceFolders[k]).constData());
        }
    }
}

// FilePass makes only the folders that receive files; this adds the empty ones. mkpath also
// succeeds for a folder that already exists.
void TFormCopyMoveFiles::CreateTargetFolders() {
    for (const QString& folder : FTargetFolders) {
        if (!QDir().mkpath(folder)) {
            throw ECvPlainError("cannot create " + folder);
        }
    }
}

// Called by Run on the window's thread. The message is stored and logged before the prompt is
// shown.
void TFormCopyMoveFiles::ReportError(const QString& message) {
    FLastError = message;
    AddToLogFile(QStringLiteral("Error occurred while copying/moving files"), true);
    AddToLog(message);
    DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                 QStringLiteral("Error occurred while copying/moving files: \r\n") + message,
                                 true, false);
}

TFormCopyMoveFiles* FormCopyMoveFiles() {
    // The pointer turns null when the window is deleted, so it never dangles. The window has no
    // parent to delete it, hence the connection to aboutToQuit.
    static QPointer<TFormCopyMoveFiles> form;
    if (!form) {
        form = new TFormCopyMoveFiles;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, &QObject::deleteLater);
    }
    return form;
}
