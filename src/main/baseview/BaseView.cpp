// Life cycle of a picture view: creation, showing and hiding with the selection and scroll
// position kept, the grid's settings from the preferences, and refreshing.
#include "main/baseview/BaseView.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "controls/timeline/SelTime.h"
#include "main/frame/FormMainFrm.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include <algorithm>

namespace {
constexpr int StatusTimerInterval = 100;
} // namespace

// The default hooks look up FormMainFrm when they are called, not now, so a view can be created
// before the main window exists. Each default copes with a missing main window, and owners or
// tests may replace them after construction.
TFormBaseView::TFormBaseView(QWidget* parent) : QWidget(parent), FRunStartUtc(NowUtc()) {
    CreatePopupMenu();
    MainTimeline = []() -> TSelTime* {
        return FormMainFrm && FormMainFrm->ToolbarDate ? FormMainFrm->ToolbarDate->findChild<TSelTime*>()
                                                       : nullptr;
    };
    // The toolbar's own setting: it counts as shown while the main window is still hidden.
    DateToolbarVisible = [] {
        return FormMainFrm && FormMainFrm->ToolbarDate && FormMainFrm->ToolbarDate->isVisibleTo(FormMainFrm);
    };
    ShowSelectedPicStatus = [this](TPict* pict) {
        // Several views exist side by side; without this test a selection change in a hidden one
        // would overwrite the status of the view on screen.
        if (FormMainFrm && FormMainFrm->GetCurrentBaseView() == this) {
            FormMainFrm->UpdateSTatusBarPic(pict);
        }
    };
    GetThumbMode = [] { return FormMainFrm ? FormMainFrm->ThumbMode : 2; };
    SetThumbMode = [](int mode) {
        if (FormMainFrm) {
            FormMainFrm->ThumbMode = mode;
        }
    };
    FormCreate();
}

// Defined here and not in the header because the filters are held by unique_ptr to a type the
// header only declares; deleting them needs the full type.
TFormBaseView::~TFormBaseView() {
    FormDestroy();
}

void TFormBaseView::CreatePopupMenu() {
    pmCopyPasteMode = new QMenu(this);
    miCopyMode = pmCopyPasteMode->addAction(QStringLiteral("Copy Here"));
    miMoveMode = pmCopyPasteMode->addAction(QStringLiteral("Move Here"));
    pmCopyPasteMode->addSeparator();
    Cancel14 = pmCopyPasteMode->addAction(QStringLiteral("Cancel"));
    connect(miCopyMode, &QAction::triggered, this, [this] { miCopyModeClick(); });
    connect(miMoveMode, &QAction::triggered, this, [this] { miMoveModeClick(); });
    // "Cancel" leaves the request unprocessed.
    connect(Cancel14, &QAction::triggered, this, [this] { EndCopyPasteRequest(); });
    ShowCopyPasteMenu = [this](const QPoint& point) {
        // The grid is looked up at each call, since it is still null when this hook is set. The
        // point is in the grid's coordinates, or the view's own without a grid. popup returns at
        // once, and the choice arrives later through the actions' handlers.
        QWidget* at = FThumbView ? static_cast<QWidget*>(FThumbView) : this;
        pmCopyPasteMode->popup(at->mapToGlobal(point));
    };
}

void TFormBaseView::FormCreate() {
    CvGuard(" Error in FormBaseView.FormCreate: ", [&] {
        // -1 means no position has been saved yet, and OnDisplay then leaves the scroll bar alone.
        FSavedScrollPos = -1;
        FSuspendRefresh = false;
        // A derived view has to supply its grid after this constructor has run; one set earlier
        // would be lost here.
        FThumbView = nullptr;
        FNumGenerated = 0;
        FShowList.clear();
        FSortOrder = atPicDate;
        FSortAscending = true;
        FFirstShowDone = false;
        FSystemFilter = std::make_unique<TPicFilter>();
        FCurFilter = std::make_unique<TPicFilter>();
        FThumbThread = nullptr;
        FImageCrcThread = nullptr;
    });
}

void TFormBaseView::FormDestroy() {
    CvGuard(" Error in FormBaseView.FormDestroy: ", [&] {
        FSystemFilter.reset();
        FCurFilter.reset();
        // The list holds plain pointers, so clearing it frees no picture.
        FShowList.clear();
    });
}

void TFormBaseView::FormShow() {
    // A second pass would connect the signals again, and each selection change would then be
    // handled twice. The flag is set even without a grid, so the grid must be in place before the
    // first show.
    if (FFirstShowDone) {
        return;
    }
    if (FThumbView) {
        connect(FThumbView, &TThumbView::OnSelectionChange, this,
                [this](TPict*, TSubObj* tile) { OnGridSelectionChange(tile); });
        // A double click or Enter on a thumbnail.
        connect(FThumbView, &TThumbView::OnViewPics, this, [this](const QStringList&) {
            // Caught inside the slot because an exception must not travel through Qt's signal
            // delivery. The file names of the signal are ignored: the viewer gets all shown
            // pictures.
            try {
                DisplayFullScn(ShownPicts());
            } catch (const std::exception& e) {
                AddToLog(ExceptionMessage(e));
            }
        });
    }
    FFirstShowDone = true;
}

void TFormBaseView::SetupThumbView() {
    CvGuard(" Error in FormBaseView.SetupThumbView: ", [&] {
        if (!FThumbView) {
            return;
        }
        // The grid holds copies of these settings, so changed preferences reach it only when this
        // runs again. Without preferences its present values stay and the timer still starts.
        if (AmPrefs) {
            TThumbView& grid = *FThumbView;
            const TAmPrefs& prefs = *AmPrefs;
            grid.TooltipFilename = prefs.ToolFilename;
            grid.TooltipFilenameExt = prefs.ToolFilenameExt;
            grid.TooltipPicDate = prefs.ToolPicDate;
            grid.TooltipCaptions = prefs.ToolCaptions;
            grid.TooltipFilesize = prefs.ToolFilesize;
            grid.TooltipAuthor = prefs.ToolAuthor;
            grid.TooltipComment = prefs.ToolComment;
            grid.TooltipCopyright = prefs.ToolCopyright;
            grid.TooltipKeywords = prefs.ToolKeywords;
            grid.TooltipFiledate = prefs.ToolFiledate;
            grid.TooltipDimensions = prefs.ToolDimensions;
        }
        FThumbView->StartStatusTimer(StatusTimerInterval);
    });
}

void TFormBaseView::RedrawThumbnail(TPict* pict) {
    CvGuard("BaseView.RedrawThumbnail: ", [&] {
        if (FThumbView && pict) {
            FThumbView->RedrawPic(pict);
        }
    });
}

const std::vector<TPict*>* TFormBaseView::GetSelectedList() {
    // This is the grid's live list, not a copy: it can change under a caller that lets events run.
    // nullptr means there is no grid, which differs from an empty selection.
    return FThumbView ? &FThumbView->SelectedPics() : nullptr;
}

std::vector<TPict*> TFormBaseView::ShownPicts() const {
    // The vector is a snapshot in display order: a later filter change does not alter it, but the
    // pictures still belong to their list.
    std::vector<TPict*> shown;
    if (FThumbView && FThumbView->PictList) {
        const TThumbViewList& list = *FThumbView->PictList;
        shown.reserve(std::size_t(list.FilteredCount()));
        for (int i = 0; i < list.FilteredCount(); ++i) {
            shown.push_back(list.GetFilteredPict(i));
        }
    }
    return shown;
}

TCvIndexFile* TFormBaseView::GetPicIndexFile() {
    return FIndexFile;
}

void TFormBaseView::RefreshDisplay() {
    CvGuard("BaseView.RefreshDisplay: ", [&] {
        RefreshDisplayedPics();
        // Called here as well because RefreshDisplayedPics returns early while refreshing is
        // suspended; the selection's followers are told even then.
        OnSelectionChange(nullptr);
        SelectedPicsChanged();
    });
}

void TFormBaseView::RefreshDisplayedPics() {
    CvGuard("BaseView.RefreshDisplayedPics: ", [&] {
        // The skipped refresh is not noted here, so whoever ends the suspension has to ask for a
        // new one.
        if (FSuspendRefresh) {
            return;
        }
        if (FThumbView) {
            FThumbView->RefreshDisplay();
        }
        OnSelectionChange(nullptr);
        // Sent last, so that listeners find the grid and the selection feedback already up to
        // date.
        Q_EMIT ShownPicsChanged();
    });
}

void TFormBaseView::OnPrefsChanged() {
    CvGuard("BaseView.OnPrefsChanged: ", [&] { SetupThumbView(); });
}

void TFormBaseView::OnChangeThumbnailSize(int displayIndex) {
    CvGuard("BaseView.OnChangeThumbnailSize: ", [&] {
        if (!FThumbView) {
            return;
        }
        SetThumbMode(displayIndex);
        // The clamp protects the array lookup only: an index of 5 reads slot 3, while SetThumbMode
        // has received the 5 unchanged. An empty slot leaves the grid's display settings as they
        // were.
        const std::size_t slot = std::size_t(std::clamp(displayIndex, 0, 3));
        if (ThumbnailDisplays[slot]) {
            FThumbView->SetThumbnailDisplay(*ThumbnailDisplays[slot]);
        }
        FThumbView->ChangeThumbnailSize();
    });
}

void TFormBaseView::WheelScroll(int delta) {
    CvGuard("BaseView.WheelScroll: ", [&] {
        // A grid without the focus ignores the wheel step.
        if (FThumbView && FThumbView->GridFocused()) {
            FThumbView->WheelScroll(delta);
        }
    });
}

void TFormBaseView::Shutdown() {
    CvGuard("BaseView.Shutdown: ", [&] {
        if (FThumbView) {
            FThumbView->StopStatusTimer();
            // Nothing more is painted or asked of the workers while the program closes.
            FThumbView->Frozen = true;
        }
    });
}

void TFormBaseView::OnDisplay() {
    CvGuard(" Error in FormBaseView.OnDisplay: ", [&] {
        if (!FIndexFile || !FThumbView) {
            return;
        }
        // The selected mark sits on the picture, not in the view, so marks set elsewhere may be
        // left over. If this grid has A and B selected and C is still marked, all are cleared
        // first and then A and B are marked again.
        for (const auto& pict : FIndexFile->GetPictList().Picts()) {
            pict->FSelected = false;
        }
        for (TPict* pict : FThumbView->SelectedPics()) {
            pict->FSelected = true;
        }
        // The size slot belongs to the main window and may have changed while this view was
        // hidden, so it is applied again before the refresh.
        OnChangeThumbnailSize(GetThumbMode());
        RefreshDisplayedPics();
        SetupThumbView();
        // Restored last, because the new size and the refresh can change the layout that the
        // position refers to.
        if (FSavedScrollPos != -1) {
            FThumbView->SetScrollBarPos(FSavedScrollPos);
        }
    });
}

void TFormBaseView::OnHidingView() {
    CvGuard(" Error in FormBaseView.OnHidingView: ", [&] {
        if (!FThumbView) {
            return;
        }
        // Counterpart of OnDisplay, which puts this position back and restarts the timer through
        // SetupThumbView.
        FSavedScrollPos = FThumbView->GetScrollBarPos();
        FThumbView->StopStatusTimer();
    });
}
