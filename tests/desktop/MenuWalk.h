#pragma once
// A walk of menus as a person makes it: the menu opened with a real click, each enabled item
// clicked in turn, and what the item did seen on the screen. An item passes when a window
// comes up on the screen, on top, takes a key and closes, or when it changes what the program
// shows (view, grid, tree, toggles, clipboard) or hands to another program; it fails when it
// does nothing or the program dies. The library's files and the focus change without any
// item's doing (background writes, the focus coming back after a window closed): they count
// only for an item expected to change them. Each outcome is a row of a table for people.
#include "DesktopSession.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QSet>

namespace desktop {

struct WalkRow {
    QString menu;
    QString item;
    // "window", "changed", "menu", "disabled", "nothing", "no popup", "ended", "skipped", ...
    QString outcome;
    QString detail;
    // The screenshot's file name in the table's folder.
    QString shot;
    bool passed = false;
    // Why a failure is expected: a known fault of the program.
    QString known;
    // How long the row took, from the end of the row before (menus opened on its way included).
    qint64 ms = 0;
};

class MenuWalk {
public:
    using Opener = std::function<void()>;

    MenuWalk(DesktopSession& session, DesktopProgram& program, QString group);

    // Items (as "menu label/item text") not clicked, with the reason; they are listed.
    void Skip(const QString& item, const QString& reason) { FSkipped[item] = reason; }
    // Items whose failure is a known fault, with the fault.
    void Known(const QString& item, const QString& reason) { FKnown[item] = reason; }

    // Items that must show this outcome ("menu", "window", "changed"; "changed:text" when the
    // detail must name text; several as "window|changed:text"): another one fails, so
    // that a control is held to what it does rather than to any change seen beside it. An
    // item whose own action is a write names "changed:library files"; one that only moves the
    // focus names "changed:focus".
    void Expect(const QString& item, const QString& outcome) { FExpected[item] = outcome; }
    // Input made before the item's turn, so that the item has something to show (one picture
    // chosen before Select All, another view before the view's own button).
    void Before(const QString& item, std::function<void()> setup) { FBefore[item] = std::move(setup); }
    // Runs before each item is tried (with its "menu/item" key), before its own setup.
    std::function<void(const QString& key)> BeforeEach;

    // Items that change nothing in the state the walk gives them, with the reason; they are
    // clicked and pass when nothing happens.
    void Idle(const QString& item, const QString& reason) { FIdle[item] = reason; }
    // A window whose picture counts as what an item changes (the viewer shows another picture).
    void WatchPicture(const QString& title) { FWatchTitle = title; }
    // Run after each tool-bar control, to bring the walk's state back where the control changed
    // it (another view, a mode the later controls would act in).
    std::function<void()> Restore;

    // Items that end the program, which passes when it ends normally.
    void Ends(const QString& item) { FEnding << item; }

    // Walks only every count-th top-level item (or tool bar control), starting at index: a big
    // menu walked by several program starts side by side.
    void Share(int index, int count) {
        FShareIndex = index;
        FShareCount = count;
    }

    // Walks the items of the menu open() makes show, and of its submenus; label names the menu
    // in the table. False when the menu did not show.
    bool Walk(const QString& label, const Opener& open);
    // Clicks each enabled control of the tool bars of the window titled window (main window
    // when empty) and sees what it does.
    void WalkToolbars(const QString& label, const QString& window = {});
    // One thing to try, as a row: prepare readies it (opens the menu; false when the item can
    // no longer be reached), act does the input that is judged (the click on the item).
    WalkRow Try(const QString& menu, const QString& item, const std::function<void()>& act,
                const std::function<bool()>& prepare = {});
    // The item text of the menu at path below the menu open() shows, clicked and judged.
    WalkRow TryItem(const QString& label, const Opener& open, const QStringList& path, const QString& text);
    // A row the caller found itself (a popup that did not open).
    void Add(WalkRow row);

    // Rows that failed and are not known faults, as text.
    QStringList Failures() const;
    // Writes the table: menu-walk-<group>.md in DesktopShotsDir(), and the index
    // menu-walk.md that gathers every group's table.
    void WriteTable() const;

    QList<WalkRow> Rows;
    // How long an item may take to show what it did.
    int QuietMs = 6000;
    // How long a change of what counts only when expected (the library's files, the focus)
    // waits for the item to show more.
    int FilesGraceMs = 2000;
    // How long an item that ends the program may take to end it (the shutdown saves and stops
    // the background work).
    int EndMs = 30000;

private:
    // The items of the menu at path (submenu texts below the menu open() shows), opened anew;
    // empty when it did not show.
    QJsonArray OpenMenu(const Opener& open, const QStringList& path);
    void WalkItems(const QString& label, const Opener& open, const QStringList& path);
    void CloseMenus();
    QString DescribeScene() const;
    // Opens a tool bar's overflow with a click on its button more and clicks the item text.
    void ClickInOverflow(const QRect& more, const QString& text);
    void ClosePanels();
    QJsonObject Snapshot();
    // The files below folder (the library's, or the hand-offs to other programs): name, size
    // and time of each.
    QString FilesSignature(const QString& folder) const;
    // The snapshot without what changes beside an item (see the class comment), unless the
    // item's expected outcome names it.
    QJsonObject Judged(QJsonObject snapshot, const QString& key) const;
    void RunBefore(const QString& key);
    QString PictureShapes() const;
    // Shoots, checks and closes the windows that came up over before; the detail text.
    QString HandleWindows(const QSet<uint32_t>& before, WalkRow& row);
    QSet<uint32_t> Shown();
    // Saves the window with its frame once it has painted; false when it stayed blank.
    bool ShotWhenPainted(const QString& file, const XWindow& w);
    // The watched window's picture, as a hash; empty without one.
    QByteArray WatchedPicture();
    QString Slug(const QString& text) const;

    DesktopSession& FSession;
    DesktopProgram& FProgram;
    QString FGroup;
    QString FDir;
    QHash<QString, QString> FSkipped;
    QHash<QString, QString> FKnown;
    QHash<QString, QString> FIdle;
    QHash<QString, QString> FExpected;
    QHash<QString, std::function<void()>> FBefore;
    QString FWatchTitle;
    // The main window's title when the walk began: never a new window, never closed.
    QString FMainTitle;
    QSet<QString> FEnding;
    int FShareIndex = 0;
    int FShareCount = 1;
    int FShots = 0;
    // Runs from the end of the last row: each row's time, printed as the walk goes.
    QElapsedTimer FRowClock;
    // The item tried was checked before its click: a radio item already chosen.
    bool FCheckedBefore = false;
    // The last menu opened did not come up (as against an item gone from it).
    bool FMenuMissing = false;
    // The desktop as it was when a menu did not come up: the windows the X server maps, the
    // program's own windows and its focus.
    QString FMenuMissingScene;
};

} // namespace desktop
