#pragma once
// TThumbView: the thumbnail grid. Shows the filtered pictures of a picture list as rows of equal
// cells, optionally after one tile per sub-album and two header lines, under a banner that
// reports an active filter. Owners hand it a list and display settings, answer its thumbnail
// requests (OnNeedThumbnail) and react to its events. Paints only the rows in the damaged region
// and moves pixels when it scrolls, so 100,000 pictures scroll as fast as ten.
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"
#include "controls/grid/ThumbViewSeams.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QAction;
class QMimeData;
class QTimer;
class TCvGroup;
class TPict;
class TPictList;

// One sub-album tile: the group and the picture whose thumbnail stands for it (neither owned).
class TSubObj {
public:
    TSubObj(TPict* pict, TCvGroup* group) : Pict(pict), Group(group) {}
    TPict* Pict;
    TCvGroup* Group;
    bool Selected = false;
};

class TThumbView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TThumbView(QWidget* parent = nullptr);
    ~TThumbView() override;

    // ---- Fields owners set ---------------------------------------------------------------------
    // The pictures shown (not owned); SetPictList puts a picture list here.
    TThumbViewList* PictList = nullptr;
    void SetPictList(TPictList* list);
    bool Frozen = false;
    QString FilterMessage;
    QString SubObjHeader;
    QString PicturesHeader;
    int TopOffset = 0;
    TThumbnailDisplay CellDisplay;
    TThumbnailDisplay SubObjDisplay;
    std::vector<std::unique_ptr<TSubObj>> SubObjs;

    bool AllowReordering = false;
    bool AllowMultiSelect = true;
    bool AllowDragIn = true;
    bool AllowDragOut = true;
    bool TooltipFilename = false;
    bool TooltipFilenameExt = false;
    bool TooltipCaptions = false;
    bool TooltipFilesize = false;
    bool TooltipFiledate = false;
    bool TooltipAuthor = false;
    bool TooltipComment = false;
    bool TooltipCopyright = false;
    bool TooltipKeywords = false;
    bool TooltipDimensions = false;
    bool TooltipPicDate = false;
    bool TooltipMergeDescr = false;
    bool TooltipMergeDebug = false;
    // How long a picture's tooltip stays up, in ms; -1: Qt's time, which grows with the text.
    int TooltipShowMs = -1;
    bool GetAllowDragMove() const { return FAllowDragMove; }
    void SetAllowDragMove(bool value);
    // A read-only grid of a merge's changes: no drags, no reordering, and the tooltip names the
    // file and its change.
    void ShowAsChangeList();

    // ---- Layout and display --------------------------------------------------------------------
    int SetThumbnailDisplay(const TThumbnailDisplay& display);
    void SetSubObjDisplay(const TThumbnailDisplay& display);
    void RecomputeThumbnails();
    void RecomputeRows();
    void RefreshDisplayedPics();
    void RefreshDisplay();
    void ChangeThumbnailSize();
    void DoResize();
    void DisplayThumbnail(TPict* pict, const QRect& rect);
    void DisplaySubObjThumbnail(TSubObj* subObj, const QRect& rect);
    void RedrawPic(TPict* pict);
    void RedrawOnlySelectedPics();
    bool LocateJpegRect(TPict* pict, QRect& rect);
    bool LocateSubObjRect(TSubObj* subObj, QRect& rect);
    TPict* LocateJpeg(int x, int y);
    TSubObj* LocateSubObj(int x, int y);
    TPict* PicUnderCursor();

    // ---- Scrolling (positions in rows) -----------------------------------------------------------
    int GetScrollBarPos() const;
    void SetScrollBarPos(int pos);
    void SetupScrollBar(int max, int page, int pos);
    int ScrollPosFromAction(int action);
    void DoScroll(int pos);
    void WheelScroll(int delta);
    int GetVisibleRows() const;
    int GetPicScnRow(TPict* pict);
    void MovePicToScnRow(TPict* pict, int row);
    bool IsPicVisible(TPict* pict);
    void CenterPic(TPict* pict);
    void SaveCursorPicPos();
    void RestoreCursorPicPos();

    // ---- Tiles and status timer -------------------------------------------------------------------
    void AddSubObj(TCvGroup* group, const std::vector<TPict*>& pictures);
    void ClearSubObjs();
    void StartStatusTimer(int interval);
    void StopStatusTimer();
    void GetThumbnail(TPict* pict);
    QString GetPicHint(TPict* pict) const;
    void UpdateToolTipPic(TPict* pict, int x, int y);

    // ---- Selection ---------------------------------------------------------------------------------
    void AddToSelectedList(TPict* pict);
    void AddToSelectedList(TSubObj* subObj);
    void RemoveFromSelectedList(TPict* pict);
    void UnselectAllNoDisp();
    void UnselectAll(bool notify);
    void SelectAll();
    void RebuildSelectedList();
    void SetCursorPic(TPict* pict);
    TPict* LocateLastSelected();
    TPict* LocateRelativePosition(TPict* pict, int offset);
    TPict* LocatePrevPagePic(TPict* pict);
    TPict* LocateNextPagePic(TPict* pict);
    void MoveSelectionRelative(TPict* pict, int offset);
    void DoKeyRangeChange(int offset);
    void GetSelectedFnames(QStringList& list, bool clearFirst);
    int GetSelectedPicCount() const;
    void SelectionChanged(TPict* pict, TSubObj* subObj = nullptr);
    void DisplayFullScn();
    void DisplaySub();
    void DisplayWithDefault(const QStringList& names);

    const std::vector<TPict*>& SelectedPics() const { return FSelectedPics; }
    const std::vector<TSubObj*>& SelectedSubObjs() const { return FSelectedSubObjs; }
    qint64 SelectedSize() const { return FSelectedSize; }
    TPict* AnchorPict() const { return FAnchorPict; }

    // ---- Drag and drop, clipboard ----------------------------------------------------------------
    void EditCopy();
    void EditCut();
    void EditPaste();
    void CopySelectedPicsToDropSource();
    bool OkToDrop(const QPoint& clientPoint);
    bool HandleReorderingCursor(const QPoint& clientPoint);
    bool IsDragPosValid(TPict* pict) const;
    void FinishReorderingPics(TPict* pict, TDragMovePos side);
    // Reduces an offered set of drop effects to one (link, move, copy); false when the right
    // button dragged, which shows the drop menu instead of firing OnTargetDrop.
    bool SetupCopyPasteMode(const QPoint& clientPoint, int& effect);
    // Files dropped from outside (or pasted) with the offered effects.
    // Returns the effect reported back to the source.
    int TargetDrop(const QStringList& files, int effect, const QPoint& clientPoint);
    // The file list a drag out or a copy carries, and its preferred effect (1 copy, 2 move).
    const QStringList& DropSourceFiles() const { return FDropSourceFiles; }
    static QMimeData* MakeFileMimeData(const QStringList& files, int preferredEffect);
    // Reads file names and whether the files were cut (the desktop's cut markers).
    static QStringList FilesFromMimeData(const QMimeData* data, bool* cut = nullptr);
    // Starts a drag with the allowed effects and returns when it ends; tests replace it.
    std::function<Qt::DropAction(QMimeData*, Qt::DropActions)> StartDrag;
    // Opens a file with the desktop's default program; tests replace it.
    std::function<void(const QString&)> OpenWithDefault;
    QMenu* DropMenu() const { return FDropMenu; }
    QAction* DropMenuCopy() const { return FDropMenuCopy; }
    QAction* DropMenuMove() const { return FDropMenuMove; }
    bool DraggingOut() const { return FDraggingOut; }
    bool CopyFlag() const { return FCopyFlag; }
    TPict* ReorderPict() const { return FReorderPict; }
    TPict* ReorderNeighbour() const { return FReorderNeighbour; }
    TDragMovePos ReorderSide() const { return FReorderSide; }
    const QStringList& DroppedFiles() const { return FDroppedFiles; }

    // ---- Layout state, for the views and tests --------------------------------------------------
    int LineHeight() const { return FLineHeight; }
    int RowHeight() const { return FRowHeight; }
    int Columns() const { return FColumns; }
    int VisibleRows() const { return FVisibleRows; }
    int TotalRows() const { return FTotalRows; }
    bool ScrollBarShown() const { return FScrollBarShown; }
    int ScrollBarWidth() const { return FScrollBarWidth; }
    int BannerHeight() const { return FBannerHeight; }
    int SubObjHeaderHeight() const { return FSubObjHeaderHeight; }
    int PicturesHeaderHeight() const { return FPicturesHeaderHeight; }
    QTimer* StatusTimer() const { return FStatusTimer; }
    QToolButton* FilterButton() const { return FFilterButton; }
    // Whether the grid has the keyboard focus, as the cells draw it.
    bool GridFocused() const;

Q_SIGNALS:
    // The picture or tile the change centres on, or neither.
    void OnSelectionChange(TPict* pict, TSubObj* subObj);
    void OnPictureClicked(TPict* pict);
    void OnViewPics(const QStringList& names);
    void OnViewSub(TSubObj* subObj);
    void OnDeletePics(const QStringList& names);
    void OnTargetDrop(const QStringList& names, bool copyFlag);
    void OnReorderPics(TPict* cursorPic, TDragMovePos movePos);
    void OnCursorPicMoved(TPict* pict, int x, int y);
    void OnNeedThumbnail(TPict* pict);
    void OnCheckThumbCache();
    void OnSpaceSelected();
    void OnClearFilter();
    void OnPaint();
    void OnMouseDown(QMouseEvent* event);
    void OnMouseUp(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool Inactive() const { return !PictList || Frozen; }
    int ScrollPos() const;
    int MaxScrollPos() const;
    int FirstRowTop() const;
    QRect CellRect(int col, int rowTop) const;
    bool PictThumbnailMissing(TPict* pict);
    void RequestThumbnail(TPict* pict, bool count);
    void BasePaintAll(QPainter& painter, const QRegion& clip);
    void GetRow(int& index);
    bool PaintRow(QPainter& painter, const QRegion& clip, int row, int& index, int& rowTop);
    void PaintSubObjs(QPainter& painter, const QRegion& clip, int& tileRows);
    void DrawCell(QPainter& painter, TPict* pict, const QRect& rect);
    void DrawSubObjCell(QPainter& painter, TSubObj* subObj, const QRect& rect);
    void DrawBoldLine(QPainter& painter, const QRect& rect, const QString& text);
    void UpdateFilterButton(QPainter* painter);
    void OnScrollBarScroll(int newPos);
    bool ShiftOnlyScroll() const;
    void StatusTimerTick();
    void StirStatusTimer();

    void PictureClicked(TPict* pict, Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void SubObjClicked(TSubObj* subObj, QMouseEvent* event);
    void NarrowSelectionOnRelease(TPict* released);
    void HandleKeys(QKeyEvent* event);
    void PageDown(bool range);
    void PageUp(bool range);
    void EndKey(bool range);
    void HomeKey(bool range);
    bool RangeHeld(Qt::KeyboardModifiers mods) const;

    void StartDragOut(TPict* underMouse);
    void HideReorderMarker();
    void DrawReorderMarker(QPainter& painter);
    void CopyToClipboard(int preferredEffect);
    void DropMenuChosen(bool copy);

    int FLineHeight = 10;
    int FRowHeight = 100;
    int FColumns = 0;
    int FVisibleRows = 0;
    int FTotalRows = 0;
    bool FScrollBarShown = false;
    int FScrollBarWidth = 0;
    int FSubObjHeaderHeight = 0;
    int FPicturesHeaderHeight = 0;
    int FBannerHeight = 0;
    int FLastScrollPos = 0;
    int FShownScrollPos = 0;
    int FRequestCounter = 0;
    int FPendingWheel = 0;
    TPict* FHintPict = nullptr;
    TPict* FSavedCursorPict = nullptr;
    int FSavedCursorRow = 0;
    QPointer<QToolButton> FFilterButton;
    QTimer* FStatusTimer = nullptr;
    bool FStatusOn = false;
    std::optional<QPoint> FStatusCursor;

    std::vector<TPict*> FSelectedPics;
    QSet<TPict*> FSelectedSet;
    std::vector<TSubObj*> FSelectedSubObjs;
    qint64 FSelectedSize = 0;
    TPict* FAnchorPict = nullptr;
    TPict* FCtrlClickPict = nullptr;
    QPoint FPressPoint{-1, -1};
    bool FIgnoreNextMouseDown = false;

    bool FAllowDragMove = true;
    Qt::DropActions FDragEffects = Qt::CopyAction | Qt::MoveAction;
    QStringList FDropSourceFiles;
    QMenu* FDropMenu = nullptr;
    QAction* FDropMenuCopy = nullptr;
    QAction* FDropMenuMove = nullptr;
    bool FDraggingOut = false;
    bool FRightDrag = false;
    bool FCopyFlag = true;
    QStringList FDroppedFiles;
    TPict* FReorderPict = nullptr;
    TPict* FReorderNeighbour = nullptr;
    TDragMovePos FReorderSide = mpNone;
    bool FReorderMarkerShown = false;
    std::unique_ptr<TPictListGridSource> FListSource;
};
