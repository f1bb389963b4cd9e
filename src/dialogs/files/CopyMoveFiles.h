#pragma once
// The "Copying files.." window: expands files and folders into a work list of file pairs,
// settles name clashes (ask, replace, skip or a free name), copies or moves the files with a
// progress display while the window stays responsive, and reports the files it really copied
// or moved. Updating the library's records for them is the caller's work. One window serves
// the whole run of the program; each StartCopyMove begins afresh. The files are copied on a
// worker thread: the window's thread only draws the progress and asks the questions, so a
// write held up by the disk never holds up the user interface.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TCvIndexFile;
struct TTransferProgress;

class TFormCopyMoveFiles : public QDialog {
    Q_OBJECT
public:
    // What to do when a target file exists (the views pass the preference CopyMoveMode).
    enum TConflictMode { cmAsk = 0, cmReplace = 1, cmSkip = 2, cmUniqueName = 3 };

    explicit TFormCopyMoveFiles(QWidget* parent = nullptr);
    ~TFormCopyMoveFiles() override;

    // Copies (copy) or moves sources (files or folders) into destFolder. The done lists (may be
    // null) receive the sources and targets really copied or moved, always of one length.
    // fileTemplate renames picture files as the import does (empty or "<OrigName>" keeps the
    // names; library gives the names already taken). Shows the window only when there is work;
    // true.
    bool StartCopyMove(const QStringList& sources, const QString& destFolder, QStringList* doneTargets,
                       QStringList* doneSources, int conflictMode, bool copy, const QString& fileTemplate,
                       TCvIndexFile* library = nullptr);
    void ClearLists();
    // Nothing is locked on Linux; kept for the main window's command.
    void ClearDebugLocks() {}

    // The work list (tests read it).
    const QStringList& SourceFiles() const { return FSourceFiles; }
    const QStringList& TargetFiles() const { return FTargetFiles; }
    const QStringList& SourceFolders() const { return FSourceFolders; }
    const QStringList& TargetFolders() const { return FTargetFolders; }
    // Files passed over with the reason ("name: reason"), for the log and the tests.
    const QStringList& Skipped() const { return FSkipped; }
    // The last error message of a run, empty when none.
    const QString& LastError() const { return FLastError; }
    // The progress of the current file (tests slow its chunks down).
    TTransferProgress& Progress() { return *FProgress; }
    bool Finished() const { return FFinished; }
    // A file of this size or more is shown before its first byte is copied (smaller ones are
    // shown a few times a second, as the copy reaches them).
    static constexpr qint64 kShownFileSize = 8 * 1024 * 1024;
    // Cancel: the run ends before the next chunk; after the work it closes the window.
    void Button1Click();

    QLabel* LabelFilesLeft = nullptr;
    QLabel* LabelCopying = nullptr;
    QLabel* LabelFrom = nullptr;
    QLabel* LabelTo = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;
    QTimer* TimerClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AddFile(const QString& path, const QString& destFolder);
    void AddDirectoryFiles(const QString& folder, const QString& target);
    QString TemplateTarget(const QString& file, const QString& destFolder);
    void Run();
    void FolderPass();
    QString WorkOnWorker();
    void FilePass();
    void ShowProgress();
    void OnWindowThread(const std::function<void()>& work);
    void CreateTargetFolders();
    bool OkToCopyFile(const QString& source, QString& target, bool& replace);
    void RemoveFilesUnder(const QString& folder);
    void ReportDone(const QString& source, const QString& target);
    void ShowFile(int index);
    void ReportError(const QString& message);

    QStringList FSourceFiles;
    QStringList FTargetFiles;
    QStringList FSourceFolders;
    QStringList FTargetFolders;
    QStringList* FDoneTargets = nullptr;
    QStringList* FDoneSources = nullptr;
    QStringList FSkipped;
    QStringList FSourcesToRemove;
    static constexpr int kRedrawMs = 25;
    // The pair the worker is at; -1 before the file pass. The window shows it on its next redraw.
    std::atomic<int> FCurrent{-1};
    int FShown = -1;
    QString FLastError;
    QString FTemplate;
    TCvIndexFile* FLibrary = nullptr;
    int FConflictMode = cmAsk;
    bool FCopy = true;
    bool FStarted = false;
    bool FFinished = false;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FCancel{false};
    bool FReplaceAll = false;
    std::unique_ptr<TTransferProgress> FProgress;
};

// The one copy window of the program (made on first use).
TFormCopyMoveFiles* FormCopyMoveFiles();
// "Copy of name", then "Copy (2) of name" and on, in the folder of path: the first that names
// nothing there.
QString CopyOfName(const QString& path);
