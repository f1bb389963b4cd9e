// Opening a picture file given to the program: shown in its folder in the explorer and in the
// full-screen viewer.
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/albumview/AlbumView.h"
#include "main/explorer/ExplorerView.h"
#include "main/frame/FormMainFrm.h"

#include <QFileInfo>

void TFormMainFrm::OpenFileInViewer(const QString& fileName) {
    CvGuard(" Error in FormMainFrm.OpenFileInViewer: ", [&] {
        // The folder explorer shows the file in its folder, from the library index it shares with
        // the album view; a file outside the watch folders is only shown there, never added to
        // the library.
        auto* explorer = dynamic_cast<TFormExplorerView*>(FViews[viewExplorer]);
        TCvIndexFile* index = explorer ? explorer->GetPicIndexFile() : nullptr;
        if (!GetCurrentBaseView() || !index) {
            return;
        }
        const QString file = QFileInfo(fileName).absoluteFilePath();
        if (!IsPictureFile(file) && !IsVideoFile(file) && !IsPdfFile(file)) {
            throw ECvPlainError(file + " is not a picture or video file.");
        }
        explorer->OpenExplorerTo(file);
        ChangeDisplayMode(viewExplorer, true);
        explorer->ClearAllSelectedLists();
        TPict* pict = index->GetPictList().LocatePicByName(file);
        if (!pict) {
            std::unique_ptr<TPict> record = TPict::CreateWithInit(file);
            const int size = AmPrefs ? AmPrefs->ThumbSize : 180;
            BuildThumbnail(*record, size, size);
            record->Browsed = !index->IsFileInsideWatchDirs(file);
            pict = index->AddNewPic(std::move(record), false);
        }
        explorer->RefreshDisplayedPics();
        explorer->LocateSelectPic(file);
        explorer->DisplayFullScn(explorer->ShownPicts());
    });
}

void TFormMainFrm::OpenFileArgument(const QString& fileName) {
    // A file that cannot be opened is reported; start-up goes on without it.
    try {
        OpenFileInViewer(fileName);
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
        FPrompter->ShowMessage(QStringLiteral("Error"),
                               "Unable to open " + fileName + "\r\n" + ExceptionMessage(e), true, false);
    }
}
