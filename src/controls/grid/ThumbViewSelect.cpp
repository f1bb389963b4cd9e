// Selection, mouse and keyboard of the thumbnail grid.
#include "controls/grid/ThumbView.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QScrollBar>

// ---- Selection lists -------------------------------------------------------------------------------

void TThumbView::AddToSelectedList(TPict* pict) {
    // A selected picture is recorded four ways: its own flag, FSelectedSet for quick lookup,
    // FSelectedPics for the order and FSelectedSize for the total. The set test keeps a picture
    // added twice from being listed and counted twice. Repainting and notifying are left to the
    // caller.
    PlainGuard("Thumbview.AddToSelectedList: ", [&] {
        if (!pict) {
            return;
        }
        pict->FSelected = true;
        if (!FSelectedSet.contains(pict)) {
            FSelectedSet.insert(pict);
            FSelectedPics.push_back(pict);
            FSelectedSize += pict->Data.filesize;
        }
    });
}

void TThumbView::AddToSelectedList(TSubObj* subObj) {
    PlainGuard("Thumbview.AddToSelectedList: ", [&] {
        if (!subObj) {
            return;
        }
        subObj->Selected = true;
        if (std::find(FSelectedSubObjs.begin(), FSelectedSubObjs.end(), subObj) == FSelectedSubObjs.end()) {
            FSelectedSubObjs.push_back(subObj);
        }
        // The tile's picture enters the lists but its FSelected flag is not set. GetSelectedFnames
        // goes by that flag for pictures and adds tiles separately, so a picture taken in this way
        // is named through its tile.
        if (subObj->Pict && !FSelectedSet.contains(subObj->Pict)) {
            FSelectedSet.insert(subObj->Pict);
            FSelectedPics.push_back(subObj->Pict);
            FSelectedSize += subObj->Pict->Data.filesize;
        }
    });
}

void TThumbView::RemoveFromSelectedList(TPict* pict) {
    PlainGuard("Thumbview.RemoveFromSelectedList: ", [&] {
        if (!pict) {
            return;
        }
        // remove() reports whether the picture was in the set, so for an unselected picture the
        // list and the total stay untouched.
        if (FSelectedSet.remove(pict)) {
            // Searched from the end: the release narrowing and range changes remove recent entries.
            const auto it = std::find(FSelectedPics.rbegin(), FSelectedPics.rend(), pict);
            if (it != FSelectedPics.rend()) {
                // The base of a reverse iterator points one past its element, so it is advanced
                // once to make base() point at the picture itself.
                FSelectedPics.erase(std::next(it).base());
            }
            FSelectedSize -= pict->Data.filesize;
        }
        pict->FSelected = false;
        // The file size is read afresh on removal; if it has grown since the picture was added,
        // the total would drop below zero.
        if (FSelectedSize < 0) {
            FSelectedSize = 0;
        }
    });
}

// Empties the selection without repainting or notifying, for callers that select something else
// straight away or refresh everything themselves.
void TThumbView::UnselectAllNoDisp() {
    PlainGuard("Thumbview.UnselectAllNoDisp: ", [&] {
        if (Inactive()) {
            return;
        }
        FSavedCursorPict = nullptr;
        FSelectedPics.clear();
        FSelectedSet.clear();
        for (TSubObj* tile : FSelectedSubObjs) {
            tile->Selected = false;
        }
        FSelectedSubObjs.clear();
        FSelectedSize = 0;
        // Goes over the whole list and not the filtered view, because a picture that is filtered
        // out can still carry its flag.
        const int count = PictList->Count();
        for (int i = 0; i < count; ++i) {
            PictList->GetPict(i)->FSelected = false;
        }
        FAnchorPict = nullptr;
        FReorderSide = mpNone;
    });
}

// Callers that are about to select something else pass notify as false and send their own
// notification, so the owner does not see an empty selection in between.
void TThumbView::UnselectAll(bool notify) {
    PlainGuard("Thumbview.UnselectAll: ", [&] {
        if (Inactive()) {
            return;
        }
        // With at most one picture in the list just the affected cells are redrawn; a larger
        // selection costs one refresh of the display instead.
        const bool few = FSelectedPics.size() <= 1;
        std::vector<TPict*> cleared;
        std::vector<TSubObj*> clearedTiles;
        // What was selected must be gathered now, since UnselectAllNoDisp clears the flags and the
        // tile list.
        if (few) {
            const int count = PictList->Count();
            for (int i = 0; i < count; ++i) {
                if (TPict* pict = PictList->GetPict(i); pict->FSelected) {
                    cleared.push_back(pict);
                }
            }
            clearedTiles = FSelectedSubObjs;
        }
        UnselectAllNoDisp();
        if (few) {
            for (TPict* pict : cleared) {
                RedrawPic(pict);
            }
            for (TSubObj* tile : clearedTiles) {
                QRect rect;
                if (LocateSubObjRect(tile, rect)) {
                    DisplaySubObjThumbnail(tile, rect);
                }
            }
        } else {
            RefreshDisplayedPics();
        }
        if (notify) {
            SelectionChanged(nullptr);
        }
    });
}

void TThumbView::SelectAll() {
    PlainGuard("Thumbview.SelectAll: ", [&] {
        if (Inactive()) {
            return;
        }
        // After this the lists are empty, so the loop can fill them directly, without
        // AddToSelectedList's duplicate test for each picture.
        UnselectAllNoDisp();
        const int count = PictList->FilteredCount();
        FSelectedPics.reserve(size_t(count));
        FSelectedSet.reserve(count);
        TPict* last = nullptr;
        for (int i = 0; i < count; ++i) {
            last = PictList->GetFilteredPict(i);
            last->FSelected = true;
            FSelectedPics.push_back(last);
            FSelectedSet.insert(last);
            FSelectedSize += last->Data.filesize;
        }
        RefreshDisplayedPics();
        // last is null when the filtered view is empty.
        SelectionChanged(last);
    });
}

// Rebuilds the lists from the flags, in display order. A picture outside the filtered view leaves
// the lists and the total but keeps its flag. Selected tiles are not touched, and no notification
// is sent.
void TThumbView::RebuildSelectedList() {
    PlainGuard("Thumbview.RebuildSelectedList: ", [&] {
        if (Inactive()) {
            return;
        }
        FSelectedPics.clear();
        FSelectedSet.clear();
        FSelectedSize = 0;
        const int count = PictList->FilteredCount();
        for (int i = 0; i < count; ++i) {
            if (TPict* pict = PictList->GetFilteredPict(i); pict->FSelected) {
                FSelectedPics.push_back(pict);
                FSelectedSet.insert(pict);
                FSelectedSize += pict->Data.filesize;
            }
        }
    });
}

// A null picture clears the anchor and still notifies, but leaves the selection as it is. PageDown
// and PageUp rely on this when nothing is selected.
void TThumbView::SetCursorPic(TPict* pict) {
    if (pict) {
        AddToSelectedList(pict);
    }
    FAnchorPict = pict;
    FPressPoint = QPoint(-1, -1);
    SelectionChanged(pict);
}

void TThumbView::SelectionChanged(TPict* pict, TSubObj* subObj) {
    PlainGuard("Thumbview.SelectionChanged: ", [&] {
        FSavedCursorPict = nullptr;
        Q_EMIT OnSelectionChange(pict, subObj);
    });
}

// Last means last in display order, not most recently clicked. The arrow and page keys start from
// this picture.
TPict* TThumbView::LocateLastSelected() {
    return PlainGuard("LocateLastSelected: ", [&]() -> TPict* {
        if (Inactive()) {
            return nullptr;
        }
        for (int i = PictList->FilteredCount() - 1; i >= 0; --i) {
            if (TPict* pict = PictList->GetFilteredPict(i); pict->FSelected) {
                return pict;
            }
        }
        return nullptr;
    });
}

TPict* TThumbView::LocateRelativePosition(TPict* pict, int offset) {
    return PlainGuard("Thumbview.LocateRelativePosition: ", [&]() -> TPict* {
        if (Inactive() || !pict) {
            return nullptr;
        }
        // Added in 64 bits, so a large offset cannot overflow. A negative FFilteredPos marks a
        // picture outside the filtered view; a target past either end gives null rather than
        // wrapping or stopping at the edge.
        const qint64 pos = qint64(pict->FFilteredPos) + offset;
        if (pict->FFilteredPos < 0 || pos < 0 || pos >= PictList->FilteredCount()) {
            return nullptr;
        }
        return PictList->GetFilteredPict(int(pos));
    });
}

TPict* TThumbView::LocateNextPagePic(TPict* pict) {
    return PlainGuard("Thumbview.LocateNextPagePic: ", [&]() -> TPict* {
        if (Inactive() || !pict || FColumns < 1) {
            return nullptr;
        }
        const int count = PictList->FilteredCount();
        // Starts a page further on and comes back row by row in the same column until a picture
        // exists. With 4 columns, 3 visible rows and 20 pictures, position 9 tries 21, which is
        // too far, then 17. On the last row the result is the picture itself.
        for (int d = pict->FFilteredPos + GetVisibleRows() * FColumns; d >= pict->FFilteredPos;
             d -= FColumns) {
            if (d >= 0 && d < count) {
                return PictList->GetFilteredPict(d);
            }
        }
        return nullptr;
    });
}

TPict* TThumbView::LocatePrevPagePic(TPict* pict) {
    return PlainGuard("Thumbview.LocatePrevPagePic: ", [&]() -> TPict* {
        if (Inactive() || !pict || FColumns < 1) {
            return nullptr;
        }
        const int count = PictList->FilteredCount();
        // The mirror of LocateNextPagePic: with 4 columns and 3 visible rows, position 9 tries -3,
        // then finds 1. On the first row the result is the picture itself.
        for (int d = pict->FFilteredPos - GetVisibleRows() * FColumns; d <= pict->FFilteredPos;
             d += FColumns) {
            if (d >= 0 && d < count) {
                return PictList->GetFilteredPict(d);
            }
        }
        return nullptr;
    });
}

void TThumbView::MoveSelectionRelative(TPict* pict, int offset) {
    PlainGuard("Thumbview.MoveSelectionRelative: ", [&] {
        TPict* target = LocateRelativePosition(pict, offset);
        // At the edge of the list there is no target, so the selection stays as it was.
        if (!pict || !target) {
            return;
        }
        pict->FSelected = false;
        RedrawPic(pict);
        UnselectAll(false);
        AddToSelectedList(target);
        const int c = FColumns;
        if (c > 0) {
            const int s = ScrollPos();
            const int v = GetVisibleRows();
            const int r = target->FFilteredPos / c;
            // A target one row outside the view is reached by a single scroll step, one further
            // away by centring. With 4 columns, top row 2 and 3 visible rows, position 20 is on
            // screen row (20 - 8) / 4 = 3, just below the view, so the grid scrolls one row.
            if (r < s) {
                s - r == 1 ? WheelScroll(1) : CenterPic(target);
            } else if (const int screenRow = (target->FFilteredPos - s * c) / c; screenRow >= v) {
                screenRow > v ? CenterPic(target) : WheelScroll(-1);
            }
        }
        // Redrawn after scrolling, when its cell has its final place.
        RedrawPic(target);
        FAnchorPict = target;
        FPressPoint = QPoint(-1, -1);
        SelectionChanged(target);
    });
}

// Grows or shrinks the selected range by moving one end and holding the other. FAnchorPict is not
// changed here, so repeated Shift keys keep working from the same picture.
void TThumbView::DoKeyRangeChange(int offset) {
    PlainGuard("Thumbview.DoKeyRangeChange: ", [&] {
        const int count = PictList ? PictList->FilteredCount() : 0;
        if (Inactive() || !FAnchorPict || count == 0 || FSelectedPics.empty()) {
            return;
        }
        // Starting values that any position beats; hi stays -1 when no selected picture is in the
        // filtered view.
        int lo = count;
        int hi = -1;
        for (TPict* pict : FSelectedPics) {
            if (pict->FSelected && pict->FFilteredPos >= 0) {
                lo = std::min(lo, pict->FFilteredPos);
                hi = std::max(hi, pict->FFilteredPos);
            }
        }
        if (hi < 0) {
            return;
        }
        // With one picture selected the direction of the key picks the end. Otherwise the end away
        // from the anchor moves: the high end while the anchor lies below it, else the low one.
        bool highMoves = lo == hi ? offset > 0 : FAnchorPict->FFilteredPos < hi;
        qint64 moving = qint64(highMoves ? hi : lo) + offset;
        qint64 fixed = highMoves ? lo : hi;
        moving = std::max<qint64>(moving, 0);
        qint64 newLo = highMoves ? fixed : moving;
        qint64 newHi = highMoves ? moving : fixed;
        // The moving end has crossed the fixed one. With the anchor at 5 and 5 to 6 selected, an
        // offset of -2 gives a moving end of 4 and a fixed end of 5; swapped, the range is 4 to 5
        // and the low end is now the moving one.
        if (newHi < newLo) {
            std::swap(newLo, newHi);
            highMoves = !highMoves;
        }
        // Lets a caller overshoot on purpose: EndKey passes the number of pictures and ends at the
        // last one.
        newHi = std::min<qint64>(newHi, count - 1);
        // Flags first, then one pass over the list: a range over 100,000 pictures stays linear.
        for (int i = 0; i < count; ++i) {
            TPict* pict = PictList->GetFilteredPict(i);
            const bool inside = i >= newLo && i <= newHi;
            // Gaps inside the range are filled too, so the filtered view ends up with one unbroken
            // selection.
            if (inside && !pict->FSelected) {
                AddToSelectedList(pict);
            } else if (!inside && pict->FSelected) {
                pict->FSelected = false;
            }
        }
        // remove_if calls the predicate once per element, so the set and the total can be updated
        // inside it. Pictures outside the filtered view stay in the list, as the range says
        // nothing about them.
        const auto dropped = std::remove_if(FSelectedPics.begin(), FSelectedPics.end(), [&](TPict* pict) {
            if (pict->FSelected || pict->FFilteredPos < 0) {
                return false;
            }
            FSelectedSet.remove(pict);
            FSelectedSize -= pict->Data.filesize;
            return true;
        });
        FSelectedPics.erase(dropped, FSelectedPics.end());
        FSelectedSize = std::max<qint64>(FSelectedSize, 0);
        // The end that moved is the one to keep in sight.
        TPict* focus = PictList->GetFilteredPict(int(highMoves ? newHi : newLo));
        if (!IsPicVisible(focus)) {
            // A range growing downwards puts its end on the bottom row, one growing upwards on the
            // top row, so the rest of the range stays in view beside it.
            MovePicToScnRow(focus, highMoves ? GetVisibleRows() - 1 : 0);
        }
        RefreshDisplayedPics();
        SelectionChanged(focus);
    });
}

void TThumbView::GetSelectedFnames(QStringList& list, bool clearFirst) {
    PlainGuard("Thumbview.GetSelectedFnames: ", [&] {
        // Done before the Inactive test, so the caller does not keep old names when there is
        // nothing to read.
        if (clearFirst) {
            list.clear();
        }
        if (Inactive()) {
            return;
        }
        // Names come in display order, whatever the order of selection, and leave out pictures
        // outside the filtered view. The selected tiles follow at the end.
        const int count = PictList->FilteredCount();
        for (int i = 0; i < count; ++i) {
            if (TPict* pict = PictList->GetFilteredPict(i); pict->FSelected) {
                list << pict->FileName();
            }
        }
        for (TSubObj* tile : FSelectedSubObjs) {
            if (tile->Pict) {
                list << tile->Pict->FileName();
            }
        }
    });
}

// Selecting a tile also puts its picture in FSelectedPics, so the size of that list is no count of
// selected pictures while a tile is selected; 0 is returned then.
int TThumbView::GetSelectedPicCount() const {
    return FSelectedSubObjs.empty() ? int(FSelectedPics.size()) : 0;
}

void TThumbView::DisplayFullScn() {
    PlainGuard("Thumbview.DisplayFullScn: ", [&] {
        if (FDraggingOut || Inactive() || PictList->FilteredCount() == 0) {
            return;
        }
        QStringList names;
        GetSelectedFnames(names, true);
        if (names.isEmpty()) {
            return;
        }
        // With a receiver connected, the owner shows the pictures; otherwise each file is handed
        // to OpenWithDefault.
        if (isSignalConnected(QMetaMethod::fromSignal(&TThumbView::OnViewPics))) {
            PlainGuard("Thumbview.DisplayFullScn(a): ", [&] { Q_EMIT OnViewPics(names); });
        } else {
            DisplayWithDefault(names);
        }
    });
}

void TThumbView::DisplaySub() {
    PlainGuard("Thumbview.DisplaySub: ", [&] {
        if (FDraggingOut || Inactive() || SubObjs.empty() || FSelectedSubObjs.empty()) {
            return;
        }
        // Just the first selected tile is opened, however many are selected.
        PlainGuard("Thumbview.DisplayFullScn(a): ", [&] { Q_EMIT OnViewSub(FSelectedSubObjs.front()); });
    });
}

void TThumbView::DisplayWithDefault(const QStringList& names) {
    PlainGuard("Thumbview.DisplayWithDefault: ", [&] {
        for (const QString& name : names) {
            if (OpenWithDefault) {
                OpenWithDefault(name);
            }
        }
    });
}

// ---- Mouse -------------------------------------------------------------------------------------------

void TThumbView::mousePressEvent(QMouseEvent* event) {
    try {
        PlainGuard("Thumbview.MouseDown: ", [&] {
            if (Inactive()) {
                return;
            }
            if (!hasFocus()) {
                setFocus(Qt::MouseFocusReason);
            }
            // Set by a double click, which passes its event on to this method; that press must
            // take the focus but select nothing.
            if (FIgnoreNextMouseDown) {
                FIgnoreNextMouseDown = false;
                return;
            }
            const QPoint p = event->position().toPoint();
            TSubObj* tile = LocateSubObj(p.x(), p.y());
            // Tiles are tried before pictures, but not while a filter message is set.
            // SubObjClicked emits OnMouseDown itself, hence the early return.
            if (tile && FilterMessage.isEmpty()) {
                SubObjClicked(tile, event);
                return;
            }
            PictureClicked(LocateJpeg(p.x(), p.y()), event->button(), event->modifiers(), p.x(), p.y());
            Q_EMIT OnMouseDown(event);
        });
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
    }
}

// The press does half of the selecting. What depends on whether a drag follows, narrowing the
// selection or taking a picture out with Ctrl, waits for mouseReleaseEvent.
void TThumbView::PictureClicked(TPict* pict, Qt::MouseButton, Qt::KeyboardModifiers mods, int x, int y) {
    PlainGuard("Thumbview.PictureClicked: ", [&] {
        if (!pict) {
            UnselectAll(true);
            return;
        }
        const bool shift = mods & Qt::ShiftModifier;
        const bool ctrl = mods & Qt::ControlModifier;
        // Shift adds the pictures between the anchor and the click and removes none. The anchor
        // then moves to the clicked picture, so the next Shift click counts from there.
        if (shift && AllowMultiSelect) {
            if (FAnchorPict && FAnchorPict->FFilteredPos >= 0) {
                const int last = PictList->FilteredCount() - 1;
                // Clamped to the filtered view, so the loop cannot ask for a picture past its end.
                const int lo = std::clamp(std::min(FAnchorPict->FFilteredPos, pict->FFilteredPos), 0, last);
                const int hi = std::clamp(std::max(FAnchorPict->FFilteredPos, pict->FFilteredPos), 0, last);
                for (int i = lo; i <= hi; ++i) {
                    if (TPict* p = PictList->GetFilteredPict(i); !p->FSelected) {
                        AddToSelectedList(p);
                        RedrawPic(p);
                    }
                }
            }
            AddToSelectedList(pict);
        } else if (!(ctrl && AllowMultiSelect)) {
            // A plain click on a selected picture keeps the whole selection, so all of it can be
            // dragged. If no drag follows, NarrowSelectionOnRelease leaves just this picture.
            if (!pict->FSelected) {
                UnselectAll(false);
            }
            AddToSelectedList(pict);
        } else if (pict->FSelected) {
            // FCtrlClickPict tells the release whether this press selected the picture. Null means
            // it was selected before, so the release takes it out; otherwise it stays in.
            FCtrlClickPict = nullptr;
        } else {
            AddToSelectedList(pict);
            FCtrlClickPict = pict;
        }
        if (!ThumbViewHooks().VerifyThumbnailIsLoaded(*pict)) {
            GetThumbnail(pict);
        }
        RedrawPic(pict);
        FAnchorPict = pict;
        // Arms the drag: mouseMoveEvent measures the distance from here.
        FPressPoint = QPoint(x, y);
        Q_EMIT OnPictureClicked(pict);
        SelectionChanged(pict);
    });
}

void TThumbView::SubObjClicked(TSubObj* subObj, QMouseEvent* event) {
    // This must be tested before AddToSelectedList, or the clearing would remove the tile just
    // added.
    if (subObj->Pict && !subObj->Pict->FSelected) {
        UnselectAll(false);
    }
    AddToSelectedList(subObj);
    if (subObj->Pict && !ThumbViewHooks().VerifyThumbnailIsLoaded(*subObj->Pict)) {
        GetThumbnail(subObj->Pict);
    }
    QRect rect;
    if (LocateSubObjRect(subObj, rect)) {
        DisplaySubObjThumbnail(subObj, rect);
    }
    // The tile is reported without a picture, so the owner can tell a tile from a picture of the
    // grid.
    SelectionChanged(nullptr, subObj);
    Q_EMIT OnMouseDown(event);
}

void TThumbView::mouseReleaseEvent(QMouseEvent* event) {
    try {
        if (Inactive()) {
            return;
        }
        const QPoint p = event->position().toPoint();
        TPict* pict = LocateJpeg(p.x(), p.y());
        const Qt::KeyboardModifiers mods = event->modifiers();
        if (!pict) {
            if (event->button() != Qt::RightButton) {
                Q_EMIT OnMouseUp(event);
            }
            return;
        }
        if (event->button() == Qt::RightButton) {
            // The context menu is the owner's.
        } else if ((mods & Qt::ControlModifier) && AllowMultiSelect && pict->FFilteredPos >= 0) {
            // Finishes a Ctrl click. A picture selected before the press is taken out; one that
            // the press itself selected equals FCtrlClickPict and stays.
            if (pict->FSelected && pict != FCtrlClickPict) {
                RemoveFromSelectedList(pict);
            }
            RedrawPic(pict);
            Q_EMIT OnPictureClicked(pict);
            SelectionChanged(nullptr);
            // Forgotten at once, so the next Ctrl click on the same picture can take it out.
            FCtrlClickPict = nullptr;
        } else if (!FDraggingOut && event->button() == Qt::LeftButton && mods == Qt::NoModifier) {
            NarrowSelectionOnRelease(pict);
        }
        FPressPoint = QPoint(-1, -1);
        Q_EMIT OnMouseUp(event);
    } catch (const std::exception& e) {
        AddToLogFile(QStringLiteral("Thumbview.MouseUp: ") + ExceptionMessage(e), false);
    }
}

// Leaves just the released picture selected, after a plain click on one of several.
void TThumbView::NarrowSelectionOnRelease(TPict* released) {
    PlainGuard("Error unselecting thumbnails: ", [&] {
        bool any = false;
        // Runs from the end because RemoveFromSelectedList erases from this very list; the entries
        // still to come have lower indexes and do not shift.
        for (size_t i = FSelectedPics.size(); i-- > 0;) {
            // The list is checked again on each turn, in case it has shrunk by more than the entry
            // just removed.
            if (i >= FSelectedPics.size()) {
                continue;
            }
            TPict* pict = FSelectedPics[i];
            if (pict == released) {
                continue;
            }
            RemoveFromSelectedList(pict);
            if (IsPicVisible(pict)) {
                RedrawPic(pict);
            }
            any = true;
        }
        // A click on the one selected picture removes nothing and so sends no second notification.
        if (any) {
            SelectionChanged(nullptr);
        }
    });
}

void TThumbView::mouseMoveEvent(QMouseEvent* event) {
    try {
        PlainGuard("Thumbview.MouseMove: ", [&] {
            if (Inactive()) {
                return;
            }
            const QPoint p = event->position().toPoint();
            UpdateToolTipPic(LocateJpeg(p.x(), p.y()), p.x(), p.y());
            // Without a held button no drag can start, so an old press point is dropped.
            if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton))) {
                FPressPoint = QPoint(-1, -1);
                return;
            }
            // A drag needs more than 5 pixels along one axis, so a slightly unsteady click stays a
            // click: from x = 100, 105 does nothing and 106 starts it. The point (-1, -1) stands
            // for no press.
            if (AllowDragOut && FPressPoint != QPoint(-1, -1) &&
                (std::abs(p.x() - FPressPoint.x()) > 5 || std::abs(p.y() - FPressPoint.y()) > 5)) {
                StartDragOut(LocateJpeg(p.x(), p.y()));
            }
        });
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
    }
}

void TThumbView::mouseDoubleClickEvent(QMouseEvent* event) {
    try {
        setFocus(Qt::MouseFocusReason);
        if (!FSelectedSubObjs.empty()) {
            DisplaySub();
        } else {
            DisplayFullScn();
        }
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
    }
    // The double click stands in for the second press, which must not select again.
    FIgnoreNextMouseDown = true;
    // The flag is used up there, before any picture is looked up, so the selection just opened
    // stays as it is.
    mousePressEvent(event);
}

// ---- Keyboard -----------------------------------------------------------------------------------------

bool TThumbView::RangeHeld(Qt::KeyboardModifiers mods) const {
    // Without an anchor there is no range to extend, so Shift is ignored and the key moves the
    // selection as usual.
    return (mods & Qt::ShiftModifier) && FAnchorPict && AllowMultiSelect;
}

void TThumbView::keyPressEvent(QKeyEvent* event) {
    try {
        PlainGuard("Thumbview.KeyDown: ", [&] {
            // HandleKeys and the switch below deal with different keys, so no key press is acted
            // on twice. A new key belongs in one of the two.
            HandleKeys(event);
            const bool range = RangeHeld(event->modifiers());
            // Ctrl+Shift with C, V or X is left out and does nothing here.
            const bool ctrlOnly =
                (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::ShiftModifier);
            switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                DisplayFullScn();
                break;
            case Qt::Key_End:
                EndKey(range);
                break;
            case Qt::Key_Home:
                HomeKey(range);
                break;
            case Qt::Key_C:
                if (ctrlOnly) {
                    EditCopy();
                }
                break;
            case Qt::Key_V:
                if (ctrlOnly) {
                    EditPaste();
                }
                break;
            case Qt::Key_X:
                if (ctrlOnly) {
                    EditCut();
                }
                break;
            case Qt::Key_Space:
                Q_EMIT OnSpaceSelected();
                break;
            default:
                break;
            }
        });
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
    }
    // Accepted whether or not the key was used, so it does not travel on to the parent widget.
    event->accept();
}

void TThumbView::HandleKeys(QKeyEvent* event) {
    PlainGuard("Thumbview.HandleKeys: ", [&] {
        if (Inactive()) {
            return;
        }
        const bool range = RangeHeld(event->modifiers());
        // At least 1, so Up and Down still move when no columns have been laid out.
        const int c = std::max(1, FColumns);
        switch (event->key()) {
        case Qt::Key_Delete:
            // The keypad bit is masked out so that Delete on the numeric keypad counts too. Shift
            // must be the one remaining modifier; plain Delete does nothing here.
            if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
                QStringList names;
                for (TPict* pict : FSelectedPics) {
                    names << pict->FileName();
                }
                Q_EMIT OnDeletePics(names);
            }
            break;
        case Qt::Key_PageDown:
            PageDown(range);
            break;
        case Qt::Key_PageUp:
            PageUp(range);
            break;
        case Qt::Key_Right:
            range ? DoKeyRangeChange(1) : MoveSelectionRelative(LocateLastSelected(), 1);
            // With nothing selected LocateLastSelected gives null, which MoveSelectionRelative
            // ignores.
            break;
        case Qt::Key_Left:
            range ? DoKeyRangeChange(-1) : MoveSelectionRelative(LocateLastSelected(), -1);
            break;
        case Qt::Key_Down:
            range ? DoKeyRangeChange(c) : MoveSelectionRelative(LocateLastSelected(), c);
            break;
        case Qt::Key_Up:
            range ? DoKeyRangeChange(-c) : MoveSelectionRelative(LocateLastSelected(), -c);
            break;
        default:
            break;
        }
    });
}

void TThumbView::PageDown(bool range) {
    const int v = GetVisibleRows();
    if (range) {
        DoKeyRangeChange(v * FColumns);
        RefreshDisplayedPics();
        return;
    }
    // Without a scroll bar there is no page to turn, and the selection stays put.
    if (!FScrollBarShown) {
        return;
    }
    // Used when nothing is selected: the view then moves a page by itself.
    int pos = ScrollPos() + v;
    TPict* q = nullptr;
    if (TPict* p = LocateLastSelected()) {
        if ((q = LocateNextPagePic(p))) {
            UnselectAllNoDisp();
            AddToSelectedList(q);
            // Places the new picture on the bottom row. With 4 columns and 3 visible rows,
            // position 17 is on row 4, so the view starts at row 4 - 3 + 1 = 2.
            pos = q->FFilteredPos / FColumns - v + 1;
        }
    }
    // For a null q this clears the anchor and notifies. Otherwise q is already selected, and the
    // call makes it the anchor.
    SetCursorPic(q);
    SetScrollBarPos(pos);
    viewport()->repaint();
}

void TThumbView::PageUp(bool range) {
    const int v = GetVisibleRows();
    if (range) {
        DoKeyRangeChange(-v * FColumns);
        RefreshDisplayedPics();
        return;
    }
    if (!FScrollBarShown) {
        return;
    }
    int pos = ScrollPos() - v;
    TPict* q = nullptr;
    if (TPict* p = LocateLastSelected()) {
        if ((q = LocatePrevPagePic(p))) {
            UnselectAllNoDisp();
            AddToSelectedList(q);
            // Going up, the new picture's row becomes the top row of the view.
            pos = q->FFilteredPos / FColumns;
        }
    }
    SetCursorPic(q);
    SetScrollBarPos(pos);
    viewport()->repaint();
}

void TThumbView::EndKey(bool range) {
    if (Inactive()) {
        return;
    }
    const int count = PictList->FilteredCount();
    if (range) {
        // The offset is larger than needed and is cut off at the last picture. If the low end is
        // the moving one, it crosses over: with 100 pictures, 5 to 7 selected and the anchor at 7,
        // the range becomes 7 to 99.
        DoKeyRangeChange(count);
    } else {
        UnselectAllNoDisp();
        SetCursorPic(count > 0 ? PictList->GetFilteredPict(count - 1) : nullptr);
    }
    // Asks for a row well past the pictures: 100 of them in 4 columns end at row 24, and with 3
    // visible rows this gives 25 + 3 + 5 = 33.
    SetScrollBarPos(count / std::max(1, FColumns) + GetVisibleRows() + 5);
    RefreshDisplayedPics();
}

void TThumbView::HomeKey(bool range) {
    if (Inactive()) {
        return;
    }
    const int count = PictList->FilteredCount();
    if (range) {
        // The moving end stops at 0 and may cross the fixed one: with 100 pictures, 5 to 7
        // selected and the anchor at 5, the range becomes 0 to 5.
        DoKeyRangeChange(-count);
    } else {
        UnselectAllNoDisp();
        // In an empty view the anchor is cleared and the owner is told that nothing is selected.
        SetCursorPic(count > 0 ? PictList->GetFilteredPict(0) : nullptr);
    }
    SetScrollBarPos(0);
    RefreshDisplayedPics();
}
