// Drag and drop and the clipboard of the thumbnail grid. Files travel as text/uri-list; a cut
// also carries the desktop's cut markers (GNOME's and KDE's), so file managers move the files
// when they paste, and a paste here sees whether the files were cut.
#include "controls/grid/ThumbView.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace {

// In this format the first line holds the verb, "cut" or "copy", and the lines after it one
// encoded file URL each. MakeFileMimeData writes it; FilesFromMimeData reads the verb back.
const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
const QString kKdeCutSelection = QStringLiteral("application/x-kde-cutselection");
// These values equal Qt::CopyAction, Qt::MoveAction and Qt::LinkAction, so dropEvent can pass a Qt
// action on as a plain int. Each is a single bit, which SetupCopyPasteMode tests with &.
constexpr int kEffectCopy = 1;
constexpr int kEffectMove = 2;
constexpr int kEffectLink = 4;

} // namespace

void TThumbView::SetAllowDragMove(bool value) {
    FDragEffects = value ? Qt::CopyAction | Qt::MoveAction | Qt::LinkAction : Qt::DropActions(Qt::CopyAction);
    FAllowDragMove = value;
}

void TThumbView::ShowAsChangeList() {
    AllowDragIn = false;
    AllowDragOut = false;
    AllowReordering = false;
    TooltipFilename = true;
    TooltipMergeDescr = true;
}

QMimeData* TThumbView::MakeFileMimeData(const QStringList& files, int preferredEffect) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    QByteArray gnome = preferredEffect == kEffectMove ? "cut" : "copy";
    for (const QString& file : files) {
        const QUrl url = QUrl::fromLocalFile(file);
        urls << url;
        gnome += '\n' + url.toEncoded();
    }
    data->setUrls(urls);
    data->setData(kGnomeCopiedFiles, gnome);
    // A copy gets no KDE entry at all; FilesFromMimeData takes a missing entry as not cut.
    if (preferredEffect == kEffectMove) {
        data->setData(kKdeCutSelection, "1");
    }
    return data;
}

// URLs that are not local files are left out, so the result can be shorter than the URL list, or
// empty. cut may be null; otherwise it is set to false before data is tested, so it is defined
// even without mime data.
QStringList TThumbView::FilesFromMimeData(const QMimeData* data, bool* cut) {
    QStringList files;
    if (cut) {
        *cut = false;
    }
    if (!data) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files << url.toLocalFile();
        }
    }
    // Either marker is enough. data() returns an empty array for a missing format and value(0)
    // copes with an empty split, so a plain URL list comes out as not cut. trimmed() drops a
    // carriage return after the verb.
    if (cut) {
        *cut = data->data(kKdeCutSelection).startsWith('1') ||
               data->data(kGnomeCopiedFiles).split('\n').value(0).trimmed() == "cut";
    }
    return files;
}

void TThumbView::CopySelectedPicsToDropSource() {
    PlainGuard("Thumbview.CopySelectedPicsToDropSource: ", [&] {
        FDropSourceFiles.clear();
        for (TPict* pict : FSelectedPics) {
            FDropSourceFiles << pict->FileName();
        }
    });
}

void TThumbView::CopyToClipboard(int preferredEffect) {
    CopySelectedPicsToDropSource();
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(MakeFileMimeData(FDropSourceFiles, preferredEffect));
}

void TThumbView::EditCopy() {
    PlainGuard("Thumbview.EditCopy: ", [&] { CopyToClipboard(kEffectCopy); });
}

void TThumbView::EditCut() {
    PlainGuard("Thumbview.EditCut: ", [&] { CopyToClipboard(kEffectMove); });
}

void TThumbView::EditPaste() {
    try {
        bool cut = false;
        const QStringList files = FilesFromMimeData(QGuiApplication::clipboard()->mimeData(), &cut);
        if (!files.isEmpty()) {
            // A paste takes the same path as a drop. With FRightDrag false SetupCopyPasteMode
            // opens no menu, and since the point serves just to place that menu, (0, 0) will do.
            FRightDrag = false;
            TargetDrop(files, cut ? kEffectMove : kEffectCopy, QPoint(0, 0));
        }
    } catch (const std::exception& e) {
        AddToLogFile(QStringLiteral("Error (Not displayed to user) with Thumbview.EditPaste: ") +
                         ExceptionMessage(e),
                     false);
    }
}

// ---- Drag out ------------------------------------------------------------------------------------------

void TThumbView::StartDragOut(TPict* underMouse) {
    FAnchorPict = underMouse;
    // With no side set yet, the first picture hovered counts as a change in HandleReorderingCursor
    // and gets its marker.
    FReorderSide = mpNone;
    // This must be set before StartDrag runs: OkToDrop and dropEvent use it to tell the grid's own
    // pictures from files of another source.
    FDraggingOut = true;
    CopySelectedPicsToDropSource();
    if (!FDropSourceFiles.isEmpty() && StartDrag) {
        StartDrag(MakeFileMimeData(FDropSourceFiles, kEffectCopy), FDragEffects);
    }
    // After the drop, or at once when nothing was selected (no drag ran to end it).
    FDraggingOut = false;
    // A press point left in place would let the next mouse move with a button down start a second
    // drag.
    FPressPoint = QPoint(-1, -1);
    PlainGuard("Thumbview.OnAfterDrop: ", [&] { RefreshDisplayedPics(); });
}

// ---- Drop target ---------------------------------------------------------------------------------------

bool TThumbView::OkToDrop(const QPoint& clientPoint) {
    return PlainGuard("OkToDrop: ", [&] {
        if (!FDraggingOut) {
            return true;
        }
        // The call is more than a test: it also scrolls the grid and moves the marker.
        return AllowReordering && HandleReorderingCursor(clientPoint);
    });
}

bool TThumbView::IsDragPosValid(TPict* pict) const {
    return pict && !FSelectedSet.contains(pict);
}

// Returns whether the grid's own pictures may be dropped at this point, and on the way keeps
// FReorderPict, FReorderNeighbour and FReorderSide up to date for DrawReorderMarker and dropEvent.
bool TThumbView::HandleReorderingCursor(const QPoint& clientPoint) {
    return PlainGuard("HandleReorderingCursor: ", [&] {
        if (Frozen) {
            return true;
        }
        // Near the top or bottom edge each move event scrolls a row. This comes before LocateJpeg,
        // so the picture is looked up in the scrolled grid.
        if (clientPoint.y() < 9 && ScrollPos() > 0) {
            WheelScroll(1);
        }
        if (clientPoint.y() > viewport()->height() - 10) {
            WheelScroll(-1);
        }
        TPict* pict = LocateJpeg(clientPoint.x(), clientPoint.y());
        if (!pict) {
            HideReorderMarker();
            return false;
        }
        QRect cell;
        LocateJpegRect(pict, cell);
        const TDragMovePos previousSide = FReorderSide;
        // The cell's middle decides the side. For a cell from x = 100 to 219 the middle is 100 +
        // 119 / 2 = 159, so 159 still means before and 160 means after.
        const TDragMovePos side =
            clientPoint.x() > cell.left() + (cell.right() - cell.left()) / 2 ? mpAfter : mpBefore;
        FReorderSide = side;
        // This has to be worked out before HideReorderMarker, which sets FReorderPict to null.
        const bool changed = pict != FReorderPict || side != previousSide;
        if (changed) {
            HideReorderMarker();
        }
        if (IsDragPosValid(pict) && changed) {
            const int pos = pict->FFilteredPos;
            const int count = PictList->FilteredCount();
            // The gap has a picture on both sides, and they can lie on different rows, so both get
            // a bar. At position 4 the neighbour is 5 for mpAfter and 3 for mpBefore; at either
            // end of the list there is none.
            FReorderNeighbour = nullptr;
            if (side == mpAfter && pos + 1 < count) {
                FReorderNeighbour = PictList->GetFilteredPict(pos + 1);
            } else if (side == mpBefore && pos > 0) {
                FReorderNeighbour = PictList->GetFilteredPict(pos - 1);
            }
            for (TPict* marked : {pict, FReorderNeighbour}) {
                QRect rect;
                if (marked && LocateJpegRect(marked, rect)) {
                    // The ellipses reach a little past the cell, so the repainted area is widened
                    // at both sides.
                    viewport()->update(rect.adjusted(-10, 0, 10, 0));
                }
            }
            FReorderMarkerShown = true;
        }
        // Set again after HideReorderMarker has cleared it: the next move compares with it, and
        // dropEvent takes it as the target.
        FReorderPict = pict;
        return true;
    });
}

void TThumbView::HideReorderMarker() {
    PlainGuard("Error hiding reorder bar: ", [&] {
        // Looping over the addresses lets the loop clear the members themselves. A rectangle is
        // looked up before its pointer is lost; a picture without one needs no repaint.
        for (TPict** marked : {&FReorderPict, &FReorderNeighbour}) {
            QRect rect;
            if (*marked && LocateJpegRect(*marked, rect)) {
                viewport()->update(rect.adjusted(-10, 0, 10, 0));
            }
            *marked = nullptr;
        }
        FReorderMarkerShown = false;
    });
}

void TThumbView::DrawReorderMarker(QPainter& painter) {
    if (!FReorderMarkerShown || !FReorderPict) {
        return;
    }
    painter.save();
    painter.setPen(QPen(Qt::blue, 1));
    painter.setBrush(Qt::blue);
    // For a cell from x = 100 to 219 the right edge puts the bar at 217 to 219 and the ellipses
    // from 211; the left edge puts the bar at 100 to 102 and the ellipses from 99.
    const auto edge = [&](TPict* pict, bool right) {
        QRect r;
        if (!pict || !LocateJpegRect(pict, r)) {
            return;
        }
        const int x = right ? r.right() + 1 : r.left();
        const int bar = right ? x - 3 : x;
        const int ellipse = right ? x - 9 : x - 1;
        painter.fillRect(QRect(bar, r.top(), 3, r.height()), Qt::blue);
        painter.drawEllipse(QRect(ellipse, r.top(), 10, 7));
        painter.drawEllipse(QRect(ellipse, r.bottom() - 6, 10, 7));
    };
    const bool after = FReorderSide == mpAfter;
    // The two bars face each other across the gap: the right edge of one picture and the left edge
    // of the next.
    edge(FReorderPict, after);
    edge(FReorderNeighbour, !after);
    painter.restore();
}

void TThumbView::FinishReorderingPics(TPict* pict, TDragMovePos side) {
    PlainGuard("Thumbview.FinishReorderingPics: ", [&] {
        // The marker state goes first, so a repaint caused by a receiver of the signal draws no
        // bar.
        FReorderPict = nullptr;
        FReorderNeighbour = nullptr;
        FReorderMarkerShown = false;
        Q_EMIT OnReorderPics(pict, side);
    });
}

// Cuts effect down to one action and returns true when the drop can be delivered at once. False
// means that the menu is open and DropMenuChosen will deliver it.
bool TThumbView::SetupCopyPasteMode(const QPoint& clientPoint, int& effect) {
    return PlainGuard("Thumbview.SetupCopyPasteMode: ", [&] {
        FCopyFlag = true;
        // Link wins over move and move over copy: 3 (copy and move) becomes 2 and clears
        // FCopyFlag, 7 becomes 4. With none of the bits set, effect stays as it is and FCopyFlag
        // is true.
        if (effect & kEffectLink) {
            effect = kEffectLink;
        } else if (effect & kEffectMove) {
            effect = kEffectMove;
            FCopyFlag = false;
        } else if (effect & kEffectCopy) {
            effect = kEffectCopy;
        }
        if (!FRightDrag) {
            return true;
        }
        FDropMenu->setDefaultAction((effect & kEffectCopy) ? FDropMenuCopy : FDropMenuMove);
        // popup() returns without waiting for a choice, hence the false below.
        FDropMenu->popup(viewport()->mapToGlobal(clientPoint));
        return false;
    });
}

int TThumbView::TargetDrop(const QStringList& files, int effect, const QPoint& clientPoint) {
    return PlainGuard("Thumbview.OnTargetDragDrop: ", [&] {
        // Kept in a member because the menu's choice arrives after this method has returned.
        FDroppedFiles = files;
        int reduced = effect;
        if (SetupCopyPasteMode(clientPoint, reduced) &&
            isSignalConnected(QMetaMethod::fromSignal(&TThumbView::OnTargetDrop))) {
            Q_EMIT OnTargetDrop(FDroppedFiles, FCopyFlag);
        }
        FRightDrag = false;
        return reduced;
    });
}

// The user's choice is passed on directly; FCopyFlag plays no part on this path.
void TThumbView::DropMenuChosen(bool copy) {
    PlainGuard(copy ? "Thumbview.OnDragPopupCopy: " : "ThumbView.OnDragPopupMove: ", [&] {
        if (isSignalConnected(QMetaMethod::fromSignal(&TThumbView::OnTargetDrop))) {
            Q_EMIT OnTargetDrop(FDroppedFiles, copy);
        }
    });
}

void TThumbView::dragEnterEvent(QDragEnterEvent* event) {
    FRightDrag = false;
    // Qt sends move events after an accepted enter event, so entering takes the same decision as
    // moving.
    dragMoveEvent(event);
}

void TThumbView::dragMoveEvent(QDragMoveEvent* event) {
    try {
        PlainGuard("Thumbview.OnTargetDragOver: ", [&] {
            // Remembered here because dropEvent does not look at the buttons itself; TargetDrop
            // relies on this value to decide on the menu.
            FRightDrag = event->buttons() & Qt::RightButton;
            // The grid's own drag needs no URL check. OkToDrop stands last because of its side
            // effects: a refused drag must not scroll the grid.
            if (!AllowDragIn || (!FDraggingOut && !event->mimeData()->hasUrls()) ||
                !OkToDrop(event->position().toPoint())) {
                event->ignore();
                return;
            }
            event->acceptProposedAction();
        });
    } catch (const std::exception& e) {
        event->ignore();
        AddToLog(ExceptionMessage(e));
    }
}

void TThumbView::dragLeaveEvent(QDragLeaveEvent* event) {
    FRightDrag = false;
    FPressPoint = QPoint(-1, -1);
    event->accept();
}

void TThumbView::dropEvent(QDropEvent* event) {
    try {
        if (!AllowDragIn) {
            event->ignore();
            return;
        }
        if (FDraggingOut) {
            FRightDrag = false;
            // FReorderPict is null when the last move was over no picture; the drop is then
            // accepted without reordering.
            if (AllowReordering && FReorderPict) {
                FinishReorderingPics(FReorderPict, FReorderSide);
            }
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return;
        }
        // The action the source proposes for the keys held (Shift moves, Ctrl copies): a plain
        // drag from a file manager copies rather than moving the user's files.
        const int reduced = TargetDrop(FilesFromMimeData(event->mimeData()), int(event->proposedAction()),
                                       event->position().toPoint());
        // A move is reported back as a copy: the owner moves the files, the source must not delete them.
        event->setDropAction(reduced == kEffectLink ? Qt::LinkAction : Qt::CopyAction);
        // acceptProposedAction() would put the proposed action back in place of the one just set.
        event->accept();
    } catch (const std::exception& e) {
        event->ignore();
        AddToLog(ExceptionMessage(e));
    }
}
