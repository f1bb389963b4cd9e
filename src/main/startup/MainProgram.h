#pragma once
// The main program from its single-instance check to its first showing, in one place: the
// imaging and SQLite checks, the program's message boxes, the main window with its library, the
// views made, placed and initialised, and the first showing posted. The program's main function
// and the tests that start the real program both run it. It owns the main window (and so the
// views); the program-wide modules it relies on are the caller's.
#include <QStringList>

#include <memory>

class TFormAlbumView;
class TFormMainFrm;
class TFormPicFullScn;
class TLibraryPrompter;
class TProgramDialogs;

// The web engine's sandbox refuses to run as root and needs user namespaces; without it the
// engine ends the whole process at its first page. Where it cannot run, pages run without it.
// It sets the environment, so it is called before the application starts Qt's threads (a
// setenv beside a thread that reads the environment can crash it); later calls change nothing.
void UseWebEngineWithoutSandboxWhereItCannotRun();

class TMainProgram {
public:
    // Without a prompter the program's message boxes are real dialogs.
    explicit TMainProgram(const QStringList& args, std::shared_ptr<TLibraryPrompter> prompter = {});
    ~TMainProgram();
    TMainProgram(const TMainProgram&) = delete;
    TMainProgram& operator=(const TMainProgram&) = delete;

    // False when the program ends here: a library check failed, no library was opened, or
    // start-up asked to end. Otherwise the main window shows once the event loop runs.
    bool Start();

    TFormMainFrm& MainFrm() const { return *FMainFrm; }
    // Nil until Start made it.
    TFormAlbumView* AlbumView() const { return FAlbumView; }
    TLibraryPrompter& Prompter() const { return *FPrompter; }
    // Nil until Start made it.
    TFormPicFullScn* Viewer() const { return FViewer.get(); }

private:
    // The imaging layer's error box, the write-back's debug boxes and the library checks'
    // questions, all through the prompter.
    void InstallMessageBoxes();
    // The album view's boxes and questions through the prompter too.
    void RouteAlbumViewBoxes();
    void LinkCopyAndPaste(TFormAlbumView& album);

    std::shared_ptr<TLibraryPrompter> FPrompter;
    // No prompter was given: the boxes are real ones (the shell's question among them).
    bool FRealBoxes = false;
    std::unique_ptr<TFormMainFrm> FMainFrm;
    // The slide show and the notices' preference hooks; they go before the main window.
    std::unique_ptr<TProgramDialogs> FDialogs;
    TFormAlbumView* FAlbumView = nullptr;
    std::unique_ptr<TFormPicFullScn> FViewer;
};
