// Starting the full-screen viewer and the slide show on the view's pictures, and taking the
// picture shown last back as the selection when they close.
#include "main/baseview/BaseView.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "main/albumview/AlbumView.h"

#include <algorithm>
#include <set>

// Fills FShowList, the list the viewer steps through, and sets start to an index into it. Several
// selected pictures become the whole list; otherwise every shown picture goes in and start points
// at the selected one. FShowList must stay unchanged while the viewer is open, because
// SelectDisplayedPic reads the viewer's indexes against it.
void TFormBaseView::FillShowList(const std::vector<TPict*>& shown, int& start) {
    FShowList.clear();
    start = 0;
    const std::vector<TPict*> selected = SelectedCopy();
    if (selected.size() > 1) {
        const std::set<TPict*> chosen(selected.begin(), selected.end());
        // Filtering shown, rather than copying the selection, keeps the display order and drops
        // selected pictures that are not shown: with A, B, C, D shown and D, B selected, the list
        // is B, D. It can end up empty, which ShowPictures checks for.
        std::copy_if(shown.begin(), shown.end(), std::back_inserter(FShowList),
                     [&](TPict* pict) { return chosen.count(pict) > 0; });
        return;
    }
    FShowList = shown;
    if (!selected.empty()) {
        const auto found = std::find(FShowList.begin(), FShowList.end(), selected.front());
        // With A, B, C shown and C selected, start is 2; a selected picture that is not among
        // those shown falls back to the first.
        start = found == FShowList.end() ? 0 : int(found - FShowList.begin());
    }
}

// Common path of DisplayFullScn and StartSlideShow. An empty show function means the view has no
// such viewer.
void TFormBaseView::ShowPictures(const std::vector<TPict*>& shown,
                                 const std::function<void(int start)>& show) {
    if (shown.empty()) {
        return;
    }
    TFormAlbumView* album = LibraryAlbumView();
    const std::vector<TPict*> selected = SelectedCopy();
    // The size test has to come before front(), which is undefined on an empty selection.
    const bool mediaPlayer = AmPrefs && AmPrefs->UseMediaPlayer && selected.size() == 1 &&
                             IsVideoFile(selected.front()->FileName());
    if (album) {
        album->StopAllBackgroundTasks();
    }
    // The viewer restarts the background work when it closes (SelectDisplayedPic); every other
    // way out restarts it here.
    bool restart = true;
    try {
        int start = 0;
        if (mediaPlayer) {
            DisplayVideoWithMediaPlayer(selected.front()->FileName());
        } else {
            FillShowList(shown, start);
            if (!FShowList.empty() && show) {
                show(start);
                // Reached only once show has returned normally; if it throws, the handler below
                // restarts the work instead.
                restart = false;
            } else if (!FShowList.empty()) {
                // A view without the full-screen viewer (outside the program) opens the
                // picture it would start on with the desktop's program.
                FileOps.OpenWithDesktop(FShowList[std::size_t(start)]->FileName());
            }
        }
    } catch (...) {
        if (album) {
            album->RestartAllBackgroundTasks();
        }
        throw;
    }
    if (restart && album) {
        album->RestartAllBackgroundTasks();
    }
}

void TFormBaseView::DisplayFullScn(const std::vector<TPict*>& shown) {
    CvGuard(" Error in FormBaseView.DisplayFullScn: ", [&] {
        std::function<void(int)> show;
        if (Windows.StartFullScn) {
            // Runs after FillShowList, so it passes on the freshly filled FShowList.
            show = [this](int start) {
                TCvGroup* group = GetSelectedGroup();
                // Reached only when the viewer is about to open, not when the media player takes
                // the video.
                if (Panes.StopVideoPreview) {
                    Panes.StopVideoPreview();
                }
                Windows.StartFullScn(FShowList, GetPicIndexFile(), group, start);
            };
        }
        ShowPictures(shown, show);
    });
}

void TFormBaseView::StartSlideShow(const std::vector<TPict*>& shown, const QString& audioFile) {
    CvGuard(" Error in FormBaseView.StartSlideShow: ", [&] {
        if (Panes.StopVideoPreview) {
            Panes.StopVideoPreview();
        }
        std::function<void(int)> show;
        if (Windows.StartSlideShow) {
            // audioFile is captured by value, so the function keeps its own copy.
            show = [this, audioFile](int start) {
                Windows.StartSlideShow(FShowList, GetPicIndexFile(), audioFile, start);
            };
        }
        ShowPictures(shown, show);
    });
}

// Both indexes refer to FShowList. A selection of several pictures is left alone; otherwise the
// picture at newIndex becomes the only one selected.
void TFormBaseView::SelectDisplayedPic(int oldIndex, int newIndex, bool refreshSmartAlbums) {
    TFormAlbumView* album = LibraryAlbumView();
    try {
        if (refreshSmartAlbums && album) {
            album->RefreshSmartAlbumGroups(false);
        }
        const auto inShowList = [this](int index) { return index >= 0 && index < int(FShowList.size()); };
        if (SelectedCopy().size() <= 1 && inShowList(newIndex)) {
            // Read before the selection changes, so that the new picture can be scrolled to the
            // row the old one occupied; without a valid old index or a grid, row 1 is used.
            const int row = inShowList(oldIndex) && FThumbView
                                ? FThumbView->GetPicScnRow(FShowList[std::size_t(oldIndex)])
                                : 1;
            TPict* pict = FShowList[std::size_t(newIndex)];
            UnselectAll();
            ClearAllSelectedLists();
            AddToSelectedList(pict);
            if (FThumbView) {
                if (!FThumbView->IsPicVisible(pict)) {
                    FThumbView->MovePicToScnRow(pict, std::max(row, 1));
                }
                FThumbView->SetCursorPic(pict);
            }
        }
        RefreshDisplayedPics();
    } catch (const std::exception& e) {
        // The viewer has closed; the selection stays as it was.
        AddToLog("FormBaseView.SelectDisplayedPic: " + ExceptionMessage(e));
    }
    // A separate try, so that a failure above cannot leave the background work stopped.
    try {
        if (album) {
            album->RestartAllBackgroundTasks();
        }
    } catch (const std::exception& e) {
        AddToLog("FormBaseView.SelectDisplayedPic: " + ExceptionMessage(e));
    }
}

// Fills target with copies of the filtered pictures, not just the selected ones; each copy's
// FSelected tells them apart. Without an index or pictures, target is left empty and moreThanOne
// false.
void TFormBaseView::GetCurChosenPics(TPictList& target, bool& moreThanOne) {
    CvGuard("FormBaseView.GetCurChosenPics: ", [&] {
        target.Clear();
        moreThanOne = false;
        TCvIndexFile* index = GetPicIndexFile();
        if (!index || index->GetPictList().Count() == 0) {
            return;
        }
        moreThanOne = SelectedCopy().size() > 1;
        for (const TPict* pict : index->GetPictList().FilteredPicts()) {
            auto copy = TPict::CreateWithInit(pict->FileName());
            copy->Assign(*pict);
            copy->FSelected = pict->FSelected;
            // The list takes over the copy first, and the picture it returns is then added to the
            // filtered list as well.
            target.AddPicToFiltered(target.AddPictToLists(std::move(copy)));
        }
    });
}
