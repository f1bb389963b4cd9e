#pragma once
// What the thumbnail grid needs of the picture model, gathered in one place: the list of shown
// pictures, the drawing of one cell and making sure a thumbnail is in memory. They default to
// the picture record's own operations; tests put stand-ins here.

#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QPainter;
class TPict;
class TThumbnailDisplay;

// Where dragged pictures go beside the picture they are dropped on.
enum TDragMovePos { mpBefore = 0, mpAfter = 1, mpNone = 2 };

// The pictures a grid shows: the filtered view in display order, and the whole list (the
// selection is cleared on all of them). A picture's FFilteredPos is its cell index.
class TThumbViewList {
public:
    virtual ~TThumbViewList() = default;
    virtual int FilteredCount() const = 0;
    virtual TPict* GetFilteredPict(int index) const = 0;
    virtual int Count() const = 0;
    virtual TPict* GetPict(int index) const = 0;
    // A long operation on the list is under way: the grid neither paints nor asks for thumbnails.
    virtual bool IsBusy() const = 0;
};

class TPictList;

// The grid over a picture list: its filtered view in display order.
class TPictListGridSource : public TThumbViewList {
public:
    explicit TPictListGridSource(TPictList& list) : FList(list) {}
    int FilteredCount() const override;
    TPict* GetFilteredPict(int index) const override;
    int Count() const override;
    TPict* GetPict(int index) const override;
    bool IsBusy() const override;
    TPictList& List() const { return FList; }

private:
    TPictList& FList;
};

struct TThumbViewHooks {
    // True when the picture's thumbnail is in memory, after trying its cache.
    std::function<bool(TPict&)> VerifyThumbnailIsLoaded;
    // Draws one cell (background, image, frame, indicators, text lines); returns the image's
    // rectangle.
    std::function<QRect(TPict&, QPainter&, const QRect& cell, bool selected, bool focused,
                        const TThumbnailDisplay&)>
        DisplayThumbnail;
};

// The hooks every grid uses; set up with the defaults on first use.
TThumbViewHooks& ThumbViewHooks();
