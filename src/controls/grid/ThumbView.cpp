/*
 * Shows a list's filtered pictures as a scrolling grid, with optional group tiles in rows of their
 * own before them. RecomputeThumbnails settles the cell size and row height, then RecomputeRows
 * derives columns, rows and the scroll range, so they must run in that order. Painting and hit
 * testing both work from these numbers, the scroll position counted in rows, and the header
 * heights that the last paint recorded. Painting also asks for missing thumbnails by signal. A
 * timer follows the picture under the mouse and drives the tooltip until the mouse rests.
 */
#include "controls/grid/ThumbView.h"

#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "controls/grid/ThumbViewLayout.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDrag>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

TThumbView::TThumbView(QWidget* parent) : QAbstractScrollArea(parent) {
    PlainGuard("Error creating thumbview: ", [&] {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Qt no longer clears the viewport before a paint, so BasePaintAll has to fill the
        // margins, the empty cells and the space after the last row itself.
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        viewport()->setMouseTracking(true);
        viewport()->setAcceptDrops(true);
        setAcceptDrops(true);
        resize(100, 100);
        FScrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        verticalScrollBar()->setSingleStep(1);
        FStatusTimer = new QTimer(this);
        connect(FStatusTimer, &QTimer::timeout, this, [this] { StatusTimerTick(); });

        FDropMenu = new QMenu(this);
        FDropMenuCopy = FDropMenu->addAction(QStringLiteral("Copy Here"));
        FDropMenuMove = FDropMenu->addAction(QStringLiteral("Move Here"));
        FDropMenu->addSeparator();
        FDropMenu->addAction(QStringLiteral("Cancel"));
        // The flag tells the shared handler whether to copy (true) or move (false); Cancel has no
        // handler because closing the menu is enough.
        connect(FDropMenuCopy, &QAction::triggered, this, [this] { DropMenuChosen(true); });
        connect(FDropMenuMove, &QAction::triggered, this, [this] { DropMenuChosen(false); });

        // Both actions are function members, so they can be replaced. The drag takes ownership of
        // the data, and exec returns after the drop with the action that was carried out.
        StartDrag = [this](QMimeData* data, Qt::DropActions actions) {
            auto* drag = new QDrag(this);
            drag->setMimeData(data);
            return drag->exec(actions, Qt::CopyAction);
        };
        OpenWithDefault = [](const QString& name) { QDesktopServices::openUrl(QUrl::fromLocalFile(name)); };
        // Gives the tiles a usable display before the first SetThumbnailDisplay.
        SetSubObjDisplay(CellDisplay);
    });
}

TThumbView::~TThumbView() {
    // An exception that left a destructor would end the program, so it is logged here instead.
    try {
        StopStatusTimer();
        ClearSubObjs();
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("ThumbView.Destroy: ") + ExceptionMessage(e));
    }
}

// PictList merely points into FListSource, so it is cleared before the source is freed. Nothing is
// recomputed or repainted here; a RefreshDisplay has to follow before the new list shows.
void TThumbView::SetPictList(TPictList* list) {
    PictList = nullptr;
    FListSource.reset();
    if (list) {
        FListSource = std::make_unique<TPictListGridSource>(*list);
        PictList = FListSource.get();
    }
}

// ---- Layout --------------------------------------------------------------------------------------

int TThumbView::SetThumbnailDisplay(const TThumbnailDisplay& display) {
    CellDisplay.Assign(display);
    SetSubObjDisplay(display);
    return display.tHeight;
}

// Tiles use the pictures' display with the text options switched off. The default drawing then
// finds no text for the cell, which leaves the space under the image free for the group name from
// DrawSubObjCell.
void TThumbView::SetSubObjDisplay(const TThumbnailDisplay& display) {
    SubObjDisplay.Assign(display);
    TThumbnailDisplay& d = SubObjDisplay;
    for (bool* flag : {&d.tDispFilenames, &d.tDispRating, &d.tDispGPS, &d.tDispExtensions, &d.tDispCaptions,
                       &d.tDispKeywords, &d.tDispFilesize, &d.tDispAuthor, &d.tDispComment, &d.tDispCopyright,
                       &d.tDispVideo, &d.tDispDimension, &d.tDispPicDate, &d.tDispGlobes, &d.ShowMergeAction,
                       &d.tDispArchivedExisting, &d.tDispArchivedDeleted, &d.tDispCaptionIndicator}) {
        *flag = false;
    }
    // The tile's caption takes the line under the image.
    d.ShowMatches = false;
    d.ExtraTextLine = display.ExtraTextLine;
}

void TThumbView::RecomputeThumbnails() {
    PlainGuard("Thumbview.RecomputeThumbnails: ", [&] {
        if (!PictList) {
            return;
        }
        // The minimum of 1 here and for FRowHeight keeps later divisions by the row height
        // defined.
        FLineHeight = std::max(1, fontMetrics().height());
        const int lines = CellDisplay.GetTextLineCount();
        // Without automatic sizing the width and height given in the display stand as they are;
        // with it they are overwritten on each call, so they follow the size of the control.
        if (CellDisplay.tDispAuto) {
            TThumbAutoSizeInput in;
            in.MinSize = CellDisplay.tMinSize;
            in.MaxSize = CellDisplay.tMaxSize;
            in.ControlWidth = width();
            in.ControlHeight = height();
            in.ScrollBarWidth = FScrollBarWidth;
            in.PicturesHeaderHeight = FPicturesHeaderHeight;
            in.TextLines = lines;
            in.LineHeight = FLineHeight;
            in.FilteredCount = PictList->FilteredCount();
            const TThumbCellSize size = ComputeAutoCellSize(in);
            CellDisplay.tHeight = size.Height;
            CellDisplay.tWidth = size.Width;
        }
        // A row is the image area plus its text lines: two lines of 15 pixels under a height of
        // 120 make 150.
        FRowHeight = std::max(1, lines * FLineHeight + CellDisplay.tHeight);
    });
}

void TThumbView::RecomputeRows() {
    PlainGuard("RecomputeSizes: ", [&] {
        if (Inactive()) {
            return;
        }
        FVisibleRows = 1;
        // The columns come from the width of the whole widget, not the viewport. Showing or hiding
        // the scroll bar therefore does not change them, and a resize event caused by that switch
        // arrives at the same result.
        FColumns = ThumbGridColumns(width(), FScrollBarWidth, CellDisplay.tWidth);
        FTotalRows = ThumbGridTotalRows(PictList->FilteredCount(), int(SubObjs.size()), FColumns);
        const int visible = GetVisibleRows();
        FVisibleRows = std::min(visible, FTotalRows);
        // Everything fits: the position goes back to 0 and the bar is hidden. If the grid was
        // scrolled, the rows now lie elsewhere and are repainted.
        if (visible >= FTotalRows) {
            const int oldPos = ScrollPos();
            FScrollBarShown = false;
            SetupScrollBar(FTotalRows, FVisibleRows, 0);
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            if (oldPos > 0) {
                viewport()->update();
            }
        } else {
            // This takes back the 1 that SetupScrollBar adds to the range. With 20 rows and 5
            // visible, 19 - 5 + 1 gives a last position of 15, which shows rows 15 to 19.
            FTotalRows = std::max(1, FTotalRows - 1);
            FScrollBarShown = true;
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            SetupScrollBar(FTotalRows, FVisibleRows, ScrollPos());
        }
    });
}

void TThumbView::RefreshDisplayedPics() {
    PlainGuard("RefreshDisplayedPics: ", [&] {
        RecomputeRows();
        viewport()->update();
    });
}

// The full refresh, for a change of the list, the display or the font; RefreshDisplayedPics is
// enough while the cell size stays the same.
void TThumbView::RefreshDisplay() {
    PlainGuard("Thumbview.RefreshDisplay: ", [&] {
        RecomputeThumbnails();
        RefreshDisplayedPics();
    });
}

void TThumbView::ChangeThumbnailSize() {
    PlainGuard("Thumbview.ChangeThumbnailSize: ", [&] {
        // The first visible picture stays in view: its new row, clamped to the new range.
        const int firstIndex = FColumns > 0 ? ScrollPos() * FColumns : 0;
        RecomputeThumbnails();
        RecomputeRows();
        if (FColumns > 0) {
            // Four columns scrolled to row 10 begin with cell 40; with five columns that cell is
            // in row 8. The clamp needs the range that RecomputeRows has just set.
            SetScrollBarPos(std::clamp(firstIndex / FColumns, 0, MaxScrollPos()));
        }
        RefreshDisplayedPics();
    });
}

void TThumbView::DoResize() {
    PlainGuard("Thumbview.Resize: ", [&] {
        if (Inactive()) {
            return;
        }
        const int oldHeight = CellDisplay.tHeight;
        const int oldWidth = CellDisplay.tWidth;
        const int oldColumns = FColumns;
        RecomputeThumbnails();
        RecomputeRows();
        // Cells are anchored at the top left, so with the same cell size and column count they
        // stay where they were and no repaint is requested here.
        if (oldHeight != CellDisplay.tHeight || oldWidth != CellDisplay.tWidth || oldColumns != FColumns) {
            viewport()->update();
        }
    });
}

void TThumbView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Exceptions must not travel through Qt's event delivery, so the event handlers end them in
    // the log.
    try {
        DoResize();
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
    }
}

int TThumbView::GetVisibleRows() const {
    return ThumbGridVisibleRows(height(), TopOffset, FSubObjHeaderHeight, FPicturesHeaderHeight,
                                FBannerHeight, FRowHeight);
}

int TThumbView::ScrollPos() const {
    return verticalScrollBar()->value();
}

// The same formula as the range in SetupScrollBar; the two must change together, or clamped
// positions and the bar would disagree.
int TThumbView::MaxScrollPos() const {
    return std::max(0, FTotalRows - FVisibleRows + 1);
}

// The top of the first row below the header bands. The band heights are set during painting, so
// this value can change from one paint to the next.
int TThumbView::FirstRowTop() const {
    return kThumbTopMargin + TopOffset + FSubObjHeaderHeight + FPicturesHeaderHeight + FBannerHeight;
}

QRect TThumbView::CellRect(int col, int rowTop) const {
    const int w = CellDisplay.tWidth;
    return QRect(kThumbLeftMargin + col * w, rowTop, w, FRowHeight);
}

// ---- Cell rectangles and hit testing ---------------------------------------------------------------

bool TThumbView::LocateJpegRect(TPict* pict, QRect& rect) {
    return PlainGuard("Thumbview.LocateJpegRect: ", [&] {
        if (!pict) {
            return false;
        }
        // A grid that was not laid out yet gets its columns now; if there are still none, the call
        // fails and rect is left as it was.
        if (FColumns < 1) {
            RecomputeRows();
            if (FColumns < 1) {
                return false;
            }
        }
        const int c = FColumns;
        const int s = ScrollPos();
        const int p = pict->FFilteredPos;
        int q = 0;
        // q is the picture's cell counted from the first visible row. Tiles fill whole rows before
        // the pictures, so those rows are added: with four columns, six tiles take two rows, and
        // at scroll position 1 picture 5 gets q = 5 + 4 = 9, which is row 2, column 1. While a
        // filter message is set no tiles are painted, so none are counted.
        if (SubObjs.empty() || !FilterMessage.isEmpty()) {
            q = p - s * c;
        } else {
            const int t = CeilDiv(int(SubObjs.size()), c);
            q = t < s ? p - (s - t) * c : p + (t - s) * c;
        }
        // Floor division, so that rows above the first visible one lie above the client area.
        const int row = q >= 0 ? q / c : -((-q + c - 1) / c);
        // With four columns q = -3 gives row -1 and column 1; plain division would have given row
        // 0 and a negative column.
        const int col = q - row * c;
        rect = CellRect(col, FirstRowTop() + row * FRowHeight);
        return true;
    });
}

bool TThumbView::LocateSubObjRect(TSubObj* subObj, QRect& rect) {
    return PlainGuard("Thumbview.LocateJpegRect: ", [&] {
        // The tile is looked up by its address without being dereferenced, so a pointer to a tile
        // that is no longer in the list just gives false.
        const auto it =
            std::find_if(SubObjs.begin(), SubObjs.end(), [&](const auto& t) { return t.get() == subObj; });
        if (it == SubObjs.end() || FColumns < 1) {
            return false;
        }
        const int i = int(it - SubObjs.begin()) - ScrollPos() * FColumns;
        // Tiles lie above the pictures' header, so its height is left out here, unlike in
        // FirstRowTop.
        const int y0 = TopOffset + FSubObjHeaderHeight + FBannerHeight + kThumbTopMargin;
        rect = CellRect(i % FColumns, y0 + (i / FColumns) * FRowHeight);
        return true;
    });
}

// Takes viewport coordinates and reverses the placing done by LocateJpegRect. Returns null for a
// point past the last cell, over a tile, or while the grid is inactive.
TPict* TThumbView::LocateJpeg(int x, int y) {
    return PlainGuard("Thumbview.LocateJpeg: ", [&]() -> TPict* {
        const int c = FColumns;
        const int w = CellDisplay.tWidth;
        if (Inactive() || x < 0 || x > c * w || y < 0 || c < 1 || w < 1) {
            return nullptr;
        }
        const int yr =
            y - TopOffset - FSubObjHeaderHeight - FPicturesHeaderHeight - FBannerHeight - kThumbTopMargin;
        if (GetVisibleRows() * FRowHeight < yr) {
            return nullptr;
        }
        int s = ScrollPos();
        int d = 0;
        // Splits the scroll position between tiles and pictures: d becomes the tile rows still in
        // view, s the picture rows scrolled out. With two tile rows, position 1 gives d = 1 and s
        // = 0, position 3 gives d = 0 and s = 1.
        if (!SubObjs.empty() && FilterMessage.isEmpty()) {
            d = CeilDiv(int(SubObjs.size()), c);
            const int tileRows = d;
            d = std::max(tileRows - s, 0);
            s = std::max(s - tileRows, 0);
        }
        const int col = (x - kThumbLeftMargin) / w;
        // Over a tile the row becomes negative, and so does the index, which the range check below
        // turns into null. With d = 1 and four columns, the top row yields -4 to -1.
        const int row = yr / FRowHeight - d;
        const qint64 index = qint64(s) * c + qint64(row) * c + col;
        if (index < 0 || index >= PictList->FilteredCount()) {
            return nullptr;
        }
        return PictList->GetFilteredPict(int(index));
    });
}

TSubObj* TThumbView::LocateSubObj(int x, int y) {
    return PlainGuard("Thumbview.LocateJpeg: ", [&]() -> TSubObj* {
        const int c = FColumns;
        const int w = CellDisplay.tWidth;
        if (Inactive() || x < 0 || x > c * w || y < 0 || c < 1 || w < 1 || SubObjs.empty()) {
            return nullptr;
        }
        if (GetVisibleRows() * FRowHeight < y) {
            return nullptr;
        }
        const int yr =
            y - TopOffset - FSubObjHeaderHeight - FPicturesHeaderHeight - FBannerHeight - kThumbTopMargin;
        const int row = yr / FRowHeight;
        const int col = (x - kThumbLeftMargin) / w;
        // Tiles are numbered from the start of the scrolled content: with four columns and scroll
        // position 1, column 2 of visible row 1 is tile 4 * 2 + 2 = 10.
        const int index = c * (row + ScrollPos()) + col;
        const int count = int(SubObjs.size());
        if (count / c < row || index < 0 || index >= count) {
            return nullptr;
        }
        return SubObjs[size_t(index)].get();
    });
}

// Reads the real mouse position instead of taking one from an event, so it also works for the
// timer, when the grid moved under a resting mouse.
TPict* TThumbView::PicUnderCursor() {
    try {
        const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
        return LocateJpeg(p.x(), p.y());
    } catch (const std::exception&) {
        // Asked by the status timer and on mouse moves: no picture means no tooltip this time.
        return nullptr;
    }
}

// ---- Painting ------------------------------------------------------------------------------------

void TThumbView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setFont(font());
    const QColor background = palette().color(QPalette::Window);
    // The background travels with the painter: BasePaintAll and the drawing hook take their fill
    // colour from it.
    painter.setBackground(background);
    painter.setBrush(background);
    try {
        PlainGuard("ThumbView.Paint: ", [&] { BasePaintAll(painter, event->region()); });
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
    }
    // Emitted even when painting failed or was skipped because the list is busy.
    Q_EMIT OnPaint();
}

// Paints from top to bottom, because each band sets a height that the positions below depend on:
// banner, tiles with their header, pictures' header, then the picture rows. While the list is busy
// or the grid is frozen nothing is drawn, and the old pixels stay.
void TThumbView::BasePaintAll(QPainter& painter, const QRegion& clip) {
    PlainGuard("Thumbview.BasePaintAll: ", [&] {
        if (!PictList || Frozen || PictList->IsBusy()) {
            return;
        }
        const QBrush brush = painter.background();
        const int fullWidth = viewport()->width();
        const int fullHeight = viewport()->height();
        // Set before RecomputeRows, which counts the visible rows with it.
        FBannerHeight = FilterMessage.isEmpty() ? 0 : kThumbBannerHeight;
        painter.fillRect(QRect(0, 0, fullWidth, TopOffset + kThumbTopMargin), brush);
        if (FColumns < 1) {
            RecomputeRows();
        }
        const int c = FColumns;
        if (c < 1) {
            return;
        }
        int s = ScrollPos();
        // Both header heights start at zero and are set again just when the header is in view, so
        // that hit testing after this paint matches the screen.
        FSubObjHeaderHeight = 0;
        FPicturesHeaderHeight = 0;
        int tileRows = 0;
        if (FilterMessage.isEmpty()) {
            if (!SubObjs.empty()) {
                PaintSubObjs(painter, clip, tileRows);
                // From here on s counts picture rows; the rows of tiles scrolled out are taken off
                // first.
                s = std::max(0, s - CeilDiv(int(SubObjs.size()), c));
            }
            // The pictures' header goes with the first picture row and disappears as soon as that
            // row is scrolled out.
            if (PictList->FilteredCount() > 0 && s == 0) {
                const int y =
                    TopOffset + kThumbTopMargin + FSubObjHeaderHeight + FBannerHeight + tileRows * FRowHeight;
                painter.fillRect(QRect(kThumbLeftMargin, y, fullWidth, FLineHeight + kThumbTopMargin), brush);
                if (!PicturesHeader.isEmpty()) {
                    FPicturesHeaderHeight = FLineHeight;
                    DrawBoldLine(painter,
                                 QRect(kThumbLeftMargin, y, fullWidth - kThumbLeftMargin, FLineHeight),
                                 PicturesHeader);
                }
            }
        }
        // Requests run backwards from one row past FVisibleRows, so the top left picture is asked
        // for last. With four columns, FVisibleRows 5 and s = 2, the index goes from 31 down to 8
        // in six rows.
        int index = c * (FVisibleRows + 1) + c * s - 1;
        for (int r = 0; r <= FVisibleRows; ++r) {
            GetRow(index);
        }
        index = c * s;
        int rowTop = FirstRowTop() + tileRows * FRowHeight;
        for (int r = 0; r <= FVisibleRows; ++r) {
            // PaintRow returns false at the row where the list ends, which is already filled up
            // with background. rowTop keeps that row's position, and the fill below starts one row
            // under it.
            if (!PaintRow(painter, clip, tileRows + r, index, rowTop)) {
                break;
            }
        }
        const int w = CellDisplay.tWidth;
        painter.fillRect(QRect(QPoint(0, rowTop + FRowHeight), QPoint(fullWidth, fullHeight)), brush);
        painter.fillRect(QRect(QPoint(w * c + kThumbLeftMargin, 0), QPoint(fullWidth, fullHeight)), brush);
        painter.fillRect(QRect(0, 0, kThumbLeftMargin, fullHeight), brush);
        // Drawn after the cells, which would otherwise paint over it.
        DrawReorderMarker(painter);
        UpdateFilterButton(&painter);
    });
}

// More than a question: the hook may load the thumbnail from the cache on the way. A picture
// already waiting to be built is not missing, so it is not requested again at each repaint.
bool TThumbView::PictThumbnailMissing(TPict* pict) {
    return !ThumbViewHooks().VerifyThumbnailIsLoaded(*pict) && !pict->IsWaitingToBuild();
}

void TThumbView::RequestThumbnail(TPict* pict, bool count) {
    if (PictThumbnailMissing(pict)) {
        GetThumbnail(pict);
    }
    // The counter is shared with GetRow, and every 101st counted step emits the signal. Tiles
    // count here; picture cells pass false because GetRow has counted them in the same paint.
    if (count && ++FRequestCounter > 100) {
        FRequestCounter = 0;
        Q_EMIT OnCheckThumbCache();
    }
}

// Covers one row from right to left and hands the index on by reference, so that the next call
// continues with the row above.
void TThumbView::GetRow(int& index) {
    PlainGuard("Thumbview.GetRow: ", [&] {
        const int count = PictList->FilteredCount();
        for (int i = 0; i < FColumns; ++i) {
            // Checked for each cell, since the list can become busy while a request is being
            // handled.
            if (PictList->IsBusy()) {
                return;
            }
            if (index >= 0 && index < count) {
                if (PictThumbnailMissing(PictList->GetFilteredPict(index))) {
                    GetThumbnail(PictList->GetFilteredPict(index));
                }
            }
            if (++FRequestCounter > 100) {
                FRequestCounter = 0;
                Q_EMIT OnCheckThumbCache();
            }
            --index;
        }
    });
}

// row counts from the top of the view and includes the tile rows, while index is a position in the
// filtered list. The result tells whether the row was full, so false also means that no more
// pictures follow.
bool TThumbView::PaintRow(QPainter& painter, const QRegion& clip, int row, int& index, int& rowTop) {
    return PlainGuard("Thumbview.PaintRow: ", [&] {
        rowTop = row * FRowHeight + FirstRowTop();
        const bool inClip = clip.intersects(QRect(0, rowTop, viewport()->width(), FRowHeight));
        const int count = PictList->FilteredCount();
        bool full = true;
        for (int col = 0; col < FColumns; ++col) {
            if (PictList->IsBusy()) {
                return false;
            }
            const QRect cell = CellRect(col, rowTop);
            if (index < count) {
                if (inClip && clip.intersects(cell)) {
                    TPict* pict = PictList->GetFilteredPict(index);
                    RequestThumbnail(pict, false);
                    DrawCell(painter, pict, cell);
                }
            } else {
                full = false;
                if (inClip) {
                    painter.fillRect(cell, painter.background());
                }
            }
            // Advances for cells outside the clip too, or the next row would start with the wrong
            // picture.
            ++index;
        }
        return full;
    });
}

void TThumbView::PaintSubObjs(QPainter& painter, const QRegion& clip, int& tileRows) {
    const int c = FColumns;
    const int w = CellDisplay.tWidth;
    const int first = ScrollPos() * c;
    const int count = int(SubObjs.size());
    // Once all tiles are scrolled out, tileRows and the header height stay 0 and the pictures move
    // up to the top.
    if (count == 0 || first >= count) {
        return;
    }
    const QBrush brush = painter.background();
    int col = 0;
    int row = 0;
    for (int i = first; i < count; ++i) {
        if (col > c - 1) {
            col = 0;
            if (++row > FVisibleRows) {
                break;
            }
        }
        TSubObj* tile = SubObjs[size_t(i)].get();
        // A tile without a picture takes no column, so the next one moves into its place.
        if (!tile->Pict) {
            continue;
        }
        // Set inside the loop, so that the header takes room just when there is a tile to show
        // under it.
        FSubObjHeaderHeight = FLineHeight;
        if (!PictList->IsBusy()) {
            RequestThumbnail(tile->Pict, true);
            const int y =
                TopOffset + kThumbTopMargin + FSubObjHeaderHeight + FBannerHeight + row * FRowHeight;
            const QRect cell = CellRect(col, y);
            if (clip.intersects(cell)) {
                DrawSubObjCell(painter, tile, cell);
            }
        }
        ++col;
    }
    // Clears everything right of and below the last tile; the picture rows are painted over it
    // afterwards. Without this, old pixels would remain in the unfilled part of the last tile row.
    const int y = TopOffset + kThumbTopMargin + FSubObjHeaderHeight + FBannerHeight + row * FRowHeight;
    painter.fillRect(
        QRect(QPoint(kThumbLeftMargin + col * w, y), QPoint(viewport()->width(), viewport()->height())),
        brush);
    painter.fillRect(QRect(QPoint(kThumbLeftMargin, kThumbTopMargin),
                           QPoint(viewport()->width(), TopOffset + kThumbTopMargin + FLineHeight)),
                     brush);
    DrawBoldLine(painter,
                 QRect(kThumbLeftMargin, TopOffset + kThumbTopMargin, viewport()->width(), FLineHeight),
                 SubObjHeader);
    // The number of rows on screen that the tiles used, by which BasePaintAll shifts the pictures
    // down.
    tileRows = row + 1;
}

void TThumbView::DrawBoldLine(QPainter& painter, const QRect& rect, const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    painter.save();
    QFont bold = font();
    bold.setBold(true);
    // The bold font has to be set before the text is shortened, because the painter's metrics
    // decide where it is cut.
    painter.setFont(bold);
    painter.setPen(Qt::black);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
    painter.restore();
}

void TThumbView::DrawCell(QPainter& painter, TPict* pict, const QRect& rect) {
    // A negative position marks a picture that is not in the filtered list and so has no cell.
    if (PictList->IsBusy() || Frozen || pict->FFilteredPos < 0) {
        return;
    }
    ThumbViewHooks().DisplayThumbnail(*pict, painter, rect, pict->FSelected, GridFocused(), CellDisplay);
}

void TThumbView::DrawSubObjCell(QPainter& painter, TSubObj* subObj, const QRect& rect) {
    if (PictList->IsBusy() || Frozen || !subObj->Pict) {
        return;
    }
    const QRect image = ThumbViewHooks().DisplayThumbnail(*subObj->Pict, painter, rect, subObj->Selected,
                                                          GridFocused(), SubObjDisplay);
    if (subObj->Group) {
        // The group name follows the real lower edge of the image, which the hook returned, so a
        // wide, low image has its name close under it.
        const QRect caption(QPoint(rect.left() + 2, image.bottom() + 4),
                            QPoint(rect.right() - 2, image.bottom() + 4 + FLineHeight));
        painter.setPen(Qt::black);
        painter.drawText(
            caption, Qt::AlignHCenter | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(subObj->Group->Name, Qt::ElideRight, caption.width()));
    }
}

void TThumbView::DisplayThumbnail(TPict* pict, const QRect& rect) {
    PlainGuard("Thumbview.DisplayThumbnail: ", [&] {
        if (pict && PictList && !PictList->IsBusy() && !Frozen && pict->FFilteredPos >= 0) {
            // Just schedules a repaint; the cell is drawn by the next paint event. Two more pixels
            // on each side are included.
            viewport()->update(rect.adjusted(-2, 0, 2, 0));
        }
    });
}

void TThumbView::DisplaySubObjThumbnail(TSubObj* subObj, const QRect& rect) {
    PlainGuard("Thumbview.DisplayThumbnail: ", [&] {
        if (subObj && PictList && !PictList->IsBusy() && !Frozen) {
            viewport()->update(rect);
        }
    });
}

void TThumbView::RedrawPic(TPict* pict) {
    QRect rect;
    if (LocateJpegRect(pict, rect)) {
        DisplayThumbnail(pict, rect);
    }
}

void TThumbView::RedrawOnlySelectedPics() {
    PlainGuard("RedrawOnlySelectedPics: ", [&] {
        if (Inactive()) {
            return;
        }
        for (TPict* pict : FSelectedPics) {
            // FSelectedPics can also hold the picture of a selected tile that is not selected
            // itself, so the flag is tested as well.
            if (pict->FSelected && IsPicVisible(pict)) {
                RedrawPic(pict);
            }
        }
    });
}

bool TThumbView::GridFocused() const {
    return hasFocus();
}

void TThumbView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The selection frames have another colour without the focus, so a change of focus repaints
    // the grid.
    viewport()->update();
}

void TThumbView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Creates, updates or removes the button to match FilterMessage. The band behind it is filled just
// when a painter is given; the scroll path passes null and merely puts the button in its place.
void TThumbView::UpdateFilterButton(QPainter* painter) {
    if (FBannerHeight > 0 && painter) {
        painter->fillRect(QRect(0, 0, viewport()->width(), TopOffset + FBannerHeight + kThumbTopMargin),
                          painter->background());
    }
    if (!FilterMessage.isEmpty()) {
        if (!FFilterButton) {
            FFilterButton = new QToolButton(viewport());
            FFilterButton->setAutoRaise(true);
            FFilterButton->setFixedWidth(210);
            // The click leaves FilterMessage alone and just emits; the button goes once the
            // message has been emptied and this method runs again.
            connect(FFilterButton, &QToolButton::clicked, this, [this] { Q_EMIT OnClearFilter(); });
            FFilterButton->show();
        }
        FFilterButton->move(FFilterButton->x(), TopOffset);
        FFilterButton->setText(FilterMessage);
        // 210 pixels held the message in the fonts it was laid out for; a larger font widens it.
        FFilterButton->setFixedWidth(std::max(210, FFilterButton->sizeHint().width()));
    } else if (FFilterButton) {
        // The guarded pointer turns null with the deletion, so the centring below is skipped.
        delete FFilterButton.data();
    }
    if (FFilterButton) {
        // Centred last, when the width is final: a button 210 wide in a viewport of 800 goes to x
        // = 295.
        FFilterButton->move(viewport()->width() / 2 - FFilterButton->width() / 2, FFilterButton->y());
    }
}

// ---- Scrolling -----------------------------------------------------------------------------------

int TThumbView::GetScrollBarPos() const {
    return ScrollPos();
}

void TThumbView::SetScrollBarPos(int pos) {
    PlainGuard("ThumbView.SetScrollBarPos: ", [&] {
        verticalScrollBar()->setValue(pos);
        // Repaints even when the bar already stood at pos, in which case it reports no change and
        // nothing else would.
        viewport()->update();
    });
}

void TThumbView::SetupScrollBar(int max, int page, int pos) {
    PlainGuard("SetupScrollBar: ", [&] {
        QScrollBar* bar = verticalScrollBar();
        // The range comes first, because setValue limits the position to the range that is set at
        // that moment.
        bar->setRange(0, std::max(0, max - page + 1));
        bar->setPageStep(std::max(1, page));
        bar->setValue(pos);
    });
}

// Works out where an action would lead without moving anything; an unknown action keeps the
// current position.
int TThumbView::ScrollPosFromAction(int action) {
    return PlainGuard("DoScroll: ", [&] {
        int pos = ScrollPos();
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            --pos;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            ++pos;
            break;
        case QAbstractSlider::SliderPageStepSub:
            pos -= GetVisibleRows();
            break;
        case QAbstractSlider::SliderPageStepAdd:
            pos += GetVisibleRows();
            break;
        case QAbstractSlider::SliderMove:
            pos = verticalScrollBar()->sliderPosition();
            break;
        case QAbstractSlider::SliderToMinimum:
            pos = 0;
            break;
        case QAbstractSlider::SliderToMaximum:
            // One or more past the end at times; the clamp below brings it to the last position.
            pos = FTotalRows;
            break;
        default:
            break;
        }
        return std::clamp(pos, 0, MaxScrollPos());
    });
}

void TThumbView::DoScroll(int pos) {
    PlainGuard("DoScroll: ", [&] {
        // Moving the bar scrolls the pixels (scrollContentsBy); only the new rows are painted.
        verticalScrollBar()->setValue(std::clamp(pos, 0, MaxScrollPos()));
    });
}

void TThumbView::WheelScroll(int delta) {
    PlainGuard("Thumbview.WheelScroll: ", [&] {
        // When all rows fit, the range is still 0 to 1 (rows - rows + 1), so the wheel has to be
        // stopped here.
        if (!FScrollBarShown) {
            return;
        }
        const int pos = ScrollPosFromAction(delta > 0 ? QAbstractSlider::SliderSingleStepSub
                                                      : QAbstractSlider::SliderSingleStepAdd);
        FLastScrollPos = pos;
        DoScroll(pos);
    });
}

void TThumbView::wheelEvent(QWheelEvent* event) {
    // One row per notch; fine-grained wheels add up to a notch first.
    FPendingWheel += event->angleDelta().y();
    // Three steps of 50 make 150: one row is scrolled and 30 stay for the next event. WheelScroll
    // looks just at the sign, so a fast wheel with 240 calls it twice.
    while (std::abs(FPendingWheel) >= 120) {
        WheelScroll(FPendingWheel);
        FPendingWheel -= FPendingWheel > 0 ? 120 : -120;
    }
    // The base class is not called, so the bar does not scroll a second time, and the accepted
    // event does not go on to the parent.
    event->accept();
}

// Qt calls this when the bar's value changes, whether by code, wheel or dragging, so the view is
// updated in one place. The distances are in rows, not pixels, and are ignored in favour of the
// position itself.
void TThumbView::scrollContentsBy(int, int) {
    try {
        OnScrollBarScroll(ScrollPos());
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
    }
}

bool TThumbView::ShiftOnlyScroll() const {
    // Header bands and tiles change the geometry as they leave the view; then all is repainted.
    return SubObjs.empty() && PicturesHeader.isEmpty();
}

void TThumbView::OnScrollBarScroll(int newPos) {
    PlainGuard("Thumbview.OnScrollBarScroll: ", [&] {
        // Measured against the position last shown, not last requested, so that the shift fits the
        // pixels on screen.
        const int diff = newPos - FShownScrollPos;
        FShownScrollPos = newPos;
        FLastScrollPos = newPos;
        if (diff == 0) {
            return;
        }
        const int top = FirstRowTop();
        // A move by the whole visible height or more leaves nothing to reuse. Otherwise the rows
        // are shifted and Qt repaints the strip uncovered: from position 3 to 5 with rows of 150
        // the content moves up 300 pixels.
        if (ShiftOnlyScroll() && std::abs(diff) < FVisibleRows) {
            viewport()->scroll(0, -diff * FRowHeight,
                               QRect(0, top, viewport()->width(), viewport()->height() - top));
        } else {
            viewport()->update();
        }
        // The band above the first row does not take part in the shift and is repainted on its
        // own.
        viewport()->update(QRect(0, 0, viewport()->width(), top));
        UpdateFilterButton(nullptr);
    });
}

// The row relative to the first visible one, negative above it: picture 22 in four columns is in
// row 5, and at scroll position 3 it shows in row 2. MovePicToScnRow reverses this, with 5 - 2 =
// 3. Tile rows are not counted in either.
int TThumbView::GetPicScnRow(TPict* pict) {
    return PlainGuard("Thumbview.GetPicScnRow: ", [&] {
        return FColumns <= 0 || !pict ? 0 : pict->FFilteredPos / FColumns - ScrollPos();
    });
}

void TThumbView::MovePicToScnRow(TPict* pict, int row) {
    PlainGuard("Thumbview.MovePicToScnRow: ", [&] {
        if (FColumns <= 0 || !pict) {
            return;
        }
        // Near the ends of the list the bar limits the position, so the picture can land in
        // another row than the one asked for.
        SetScrollBarPos(pict->FFilteredPos / FColumns - row);
        RefreshDisplay();
    });
}

bool TThumbView::IsPicVisible(TPict* pict) {
    if (!pict || FColumns <= 0) {
        return false;
    }
    const int row = pict->FFilteredPos / FColumns;
    const int s = ScrollPos();
    // The upper bound is inclusive because painting also draws one row beyond FVisibleRows, which
    // may be partly in view.
    return s <= row && row <= s + GetVisibleRows();
}

void TThumbView::CenterPic(TPict* pict) {
    MovePicToScnRow(pict, GetVisibleRows() / 2);
}

// Remembers the picture and its row on screen, for RestoreCursorPicPos to use after the grid has
// been rebuilt. The picture is kept as a plain pointer, so it must still exist by then.
void TThumbView::SaveCursorPicPos() {
    try {
        FSavedCursorPict = LocateLastSelected();
        FSavedCursorRow = FSavedCursorPict ? GetPicScnRow(FSavedCursorPict) : 0;
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("ThumbView.SaveCursorPicPos: ") + ExceptionMessage(e));
        // With no picture saved, the later restore does nothing instead of going to an old place.
        FSavedCursorPict = nullptr;
    }
}

void TThumbView::RestoreCursorPicPos() {
    try {
        if (FSavedCursorPict) {
            MovePicToScnRow(FSavedCursorPict, FSavedCursorRow);
        }
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("ThumbView.RestoreCursorPicPos: ") + ExceptionMessage(e));
    }
}

// ---- Tiles ---------------------------------------------------------------------------------------

void TThumbView::AddSubObj(TCvGroup* group, const std::vector<TPict*>& pictures) {
    if (!group) {
        return;
    }
    // Takes the first picture in the given order that is not hidden and belongs to the group, so
    // the order of pictures decides the cover.
    const auto coverIn = [&](const TCvGroup& g) -> TPict* {
        for (TPict* pict : pictures) {
            if (pict && !pict->hidden && pict->IsInGroup(g.Id)) {
                return pict;
            }
        }
        return nullptr;
    };
    TPict* cover = coverIn(*group);
    // Without a cover of its own, the group borrows one from the groups that GenerateGroupList
    // yields, again taking the first match.
    if (!cover) {
        std::vector<TCvGroup*> groups;
        group->GenerateGroupList(groups);
        for (TCvGroup* g : groups) {
            if (g && (cover = coverIn(*g))) {
                break;
            }
        }
    }
    // A group for which no cover is found gets no tile at all. The layout is not recomputed here,
    // so a refresh has to follow once the tiles are added.
    if (cover) {
        SubObjs.push_back(std::make_unique<TSubObj>(cover, group));
    }
}

void TThumbView::ClearSubObjs() {
    // The selection must not keep tiles that are freed here.
    for (TSubObj* tile : FSelectedSubObjs) {
        // A tile's picture may be in the selection just because of the tile. It is taken out
        // unless the picture is selected itself, from the list and the set together so that they
        // stay in step.
        if (tile->Pict && !tile->Pict->FSelected) {
            const auto it = std::find(FSelectedPics.begin(), FSelectedPics.end(), tile->Pict);
            if (it != FSelectedPics.end()) {
                FSelectedPics.erase(it);
                FSelectedSet.remove(tile->Pict);
            }
        }
    }
    // These are plain pointers into SubObjs, so they are dropped before the tiles are freed.
    FSelectedSubObjs.clear();
    SubObjs.clear();
}

// ---- Status timer and tooltips --------------------------------------------------------------------

// The timer follows the picture under the mouse while something moves: the mouse, or the
// grid under it (every change of the grid repaints it). Once a tick finds the mouse where the
// last one did, it stops until the next such event, so a grid at rest never wakes the program.
void TThumbView::StartStatusTimer(int interval) {
    PlainGuard("StartSTatusTimer: ", [&] {
        FStatusOn = true;
        // With no last position the first tick cannot find the mouse at rest, so at least two
        // ticks follow a start.
        FStatusCursor.reset();
        FStatusTimer->setInterval(interval);
        FStatusTimer->start();
    });
}

void TThumbView::StopStatusTimer() {
    PlainGuard("Error with StopStatusTimer: ", [&] {
        // Cleared so that StirStatusTimer does not start the timer again with the next paint or
        // mouse move.
        FStatusOn = false;
        FStatusTimer->stop();
    });
}

// Wakes a timer that stopped by itself, with the interval it had. While it runs nothing is reset,
// so frequent events do not put off the next tick.
void TThumbView::StirStatusTimer() {
    if (FStatusOn && !FStatusTimer->isActive()) {
        FStatusCursor.reset();
        FStatusTimer->start();
    }
}

void TThumbView::StatusTimerTick() {
    try {
        // In the background the timer stops without touching the tooltip; the next event of the
        // viewport starts it again.
        if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
            FStatusTimer->stop();
            return;
        }
        const QPoint cursor = QCursor::pos();
        const QPoint p = viewport()->mapFromGlobal(cursor);
        UpdateToolTipPic(PicUnderCursor(), p.x(), p.y());
        // Compared after the tooltip update, so the picture at the final position has been handled
        // before the timer stops.
        if (FStatusCursor == cursor) {
            FStatusTimer->stop();
        }
        FStatusCursor = cursor;
    } catch (const std::exception&) {
        // The timer ticks again shortly: a tooltip not updated now is updated on the next tick.
    }
}

// Just emits the request; the caller goes on without the thumbnail, which shows in a later
// repaint.
void TThumbView::GetThumbnail(TPict* pict) {
    PlainGuard("Thumbview.GetThumbnail: ", [&] { Q_EMIT OnNeedThumbnail(pict); });
}

void TThumbView::UpdateToolTipPic(TPict* pict, int x, int y) {
    PlainGuard("Thumbview.UpdateToolTipPic: ", [&] {
        // Nothing happens while the mouse stays on the same picture, so the text of a tooltip is
        // not refreshed until the mouse has left it.
        if (pict == FHintPict) {
            return;
        }
        QToolTip::hideText();
        const QString hint = pict ? GetPicHint(pict) : QString();
        viewport()->setToolTip(hint);
        if (!hint.isEmpty() && isVisible()) {
            QToolTip::showText(viewport()->mapToGlobal(QPoint(x, y)), hint, viewport(), QRect(),
                               TooltipShowMs);
        }
        // Also emitted with a null picture, when the mouse moves from a picture to an empty place.
        Q_EMIT OnCursorPicMoved(pict, x, y);
        // Stored last: if a step above throws, the picture still counts as new and the next tick
        // tries again.
        FHintPict = pict;
    });
}

// Builds one line per enabled option, in a fixed order. pict must not be null; UpdateToolTipPic
// checks that before calling.
QString TThumbView::GetPicHint(TPict* pict) const {
    return PlainGuard("GetPicHint: ", [&] {
        QStringList lines;
        const QFileInfo file(pict->FileName());
        if (TooltipFilename) {
            lines << (TooltipFilenameExt ? file.fileName() : file.completeBaseName());
        }
        if (TooltipCaptions && !pict->caption.isEmpty()) {
            lines << pict->caption;
        }
        if (TooltipFilesize) {
            // The whole 64-bit size, grouped at any length: videos of 2 GiB and more are common.
            lines << QLocale(QLocale::English, QLocale::UnitedStates).toString(qint64(pict->Data.filesize)) +
                         QStringLiteral(" bytes");
        }
        // The pairs hold pointers to the texts, so nothing is copied; an empty text gives no line.
        for (const auto& [on, text] :
             {std::pair{TooltipAuthor, &pict->author}, std::pair{TooltipComment, &pict->comment},
              std::pair{TooltipCopyright, &pict->copyright}}) {
            if (on && !text->isEmpty()) {
                lines << *text;
            }
        }
        if (TooltipFiledate) {
            lines << QLocale().toString(DateTimeToQDateTime(pict->GetLocalFileDate()), QLocale::ShortFormat);
        }
        if (TooltipDimensions) {
            lines << pict->ShortFormatDescr(true);
        }
        // A date value of 1.0 or less is treated as no date.
        if (TooltipPicDate && pict->Data.pict_date > 1.0) {
            lines << QStringLiteral("Taken : ") +
                         PartialDateToStr(pict->Data.date_accuracy, true, pict->Data.pict_date);
        }
        if (TooltipKeywords && !pict->FKeywordList.isEmpty()) {
            lines << QStringLiteral("Keywords: ") + pict->KeywordsAsString();
        }
        if (TooltipMergeDescr) {
            lines << pict->MergeActionText();
            if (TooltipMergeDebug) {
                if (!pict->GetDestFilename().isEmpty()) {
                    lines << QStringLiteral("Src: ") + pict->FileName();
                    lines << QStringLiteral("Dest: ") + pict->GetDestFilename();
                } else {
                    lines << pict->FileName();
                }
                lines << pict->MergeDebug();
            } else {
                const QString source =
                    pict->GetOrigFilename().isEmpty() ? pict->FileName() : pict->GetOrigFilename();
                // QFileInfo splits at a backslash on Windows alone, so the separators are made
                // uniform first; pics\a.jpg then gives a.jpg on other systems too.
                lines << QFileInfo(QString(source).replace('\\', '/')).fileName();
            }
        }
        return lines.join(QStringLiteral("\n"));
    });
}

bool TThumbView::viewportEvent(QEvent* event) {
    // Tooltips are shown by UpdateToolTipPic as the picture under the mouse changes.
    switch (event->type()) {
    // Returning true ends Qt's own tooltip handling, which would otherwise show the viewport's
    // tooltip text a second time.
    case QEvent::ToolTip:
        return true;
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Wheel:
    // A paint counts as movement because scrolling or a new list can put another picture under a
    // resting mouse.
    case QEvent::Paint:
    case QEvent::Resize:
        StirStatusTimer();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
