#pragma once
// What a view's operations on its selected pictures need of the program around the view: the
// property panes beside the grid, windows of other units (the full-screen viewer, the slide show,
// the picture date dialog, ...) and the file operations. The view sets defaults that reach the
// main window and the desktop; an entry left empty stands for a window the program does not have
// yet, and the operation leaves that step out. Tests set the entries.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibGuid.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TCvAlbum;
class TCvGroup;
class TCvIndexFile;
class TFormBaseView;
class TPict;

struct TViewPanes {
    // The picture pane is the property stack's shown page.
    std::function<bool()> PictureVisible;
    // The picture pane shows the picture of the library and becomes the current page.
    std::function<void(TPict* pict, TCvIndexFile* library)> ShowPicture;
    // The picture pane forgets its picture; and applies its pending edits first.
    std::function<void()> ClearPicture;
    std::function<void()> ApplyFinalChanges;
    // The picture pane shows its picture again; rebuilds its album page; changes the rating of
    // its own picture; stops its video preview.
    std::function<void()> PictureChanged;
    std::function<void()> RefreshAlbumTab;
    std::function<void(int rating)> ChangeRating;
    std::function<void()> StopVideoPreview;
    // The multi-picture pane becomes the current page with the selection.
    std::function<void(const std::vector<TPict*>& picts, TCvIndexFile* library)> ShowMultiple;
    // The no-picture pane with its message.
    std::function<void(const QString& message)> ShowNone;
    // The main window's edit toolbar for the picture (nil: none or several).
    std::function<void(TPict* pict)> UpdateEditToolbar;
};

// A saved map location's place.
struct TSavedPlace {
    double Latitude = 0;
    double Longitude = 0;
    qint32 Zoom = 0;
};

struct TViewWindows {
    // The album picker for pictures published while in no album; nil when cancelled.
    std::function<TCvAlbum*()> GetAutoAddAlbum;
    // The picture date dialog on a date (0: empty) and its accuracy; true on OK.
    std::function<bool(TDateTime& date, quint8& accuracy)> EditPicDate;
    // The full-screen viewer and the in-program slide show on the show list from a position.
    std::function<void(std::vector<TPict*>& list, TCvIndexFile* library, TCvGroup* group, int start)>
        StartFullScn;
    std::function<void(std::vector<TPict*>& list, TCvIndexFile* library, const QString& audioFile, int start)>
        StartSlideShow;
    // The full-screen viewer passes an album-tree change to its docked pane.
    std::function<void()> ViewerAlbumTreeChanged;
    // The folder explorer view opened on a file.
    std::function<void(const QString& fileName)> OpenExplorerTo;
    // The print shop's cart takes a picture with a product and the file's extension.
    std::function<void(TPict& pict, const QString& product, const QString& extension)> AddItemToCart;
    // The rename dialog on a picture's full file name: the new full name on OK, else the old.
    std::function<QString(const QString& fileName)> GetNewPicName;
    // The rotation progress dialog turning every selected picture of the view.
    std::function<void(TFormBaseView& view, int operation)> StartMultipleTransforms;
    // The thumbnail customisation dialog for a thumbnail-size slot; true on OK.
    std::function<bool(int thumbMode)> CustomizeThumbnails;
    // The saved map location of a GUID; false when there is none.
    std::function<bool(const TGUID& id, TSavedPlace& place)> LocateSavedLocation;
};

// The file operations of the picture commands. Tests replace them: they run as root, for whom no
// file is read-only and every permission check passes.
struct TPictFileOps {
    std::function<bool(const QString& fileName)> IsReadOnly;
    // True when the file is writable afterwards.
    std::function<bool(const QString& fileName)> MakeWritable;
    // One file to the trash (toTrash), or deleted for good; true when it is gone.
    std::function<bool(const QString& fileName, bool toTrash)> Delete;
    // Opens the file with its desktop program.
    std::function<void(const QString& fileName)> OpenWithDesktop;
    // The program the desktop opens the file with; empty when none.
    std::function<QString(const QString& fileName)> AssociatedProgram;
    // Starts a program with its arguments, no shell between; true when it started.
    std::function<bool(const QString& program, const QStringList& arguments)> StartProgram;
};
