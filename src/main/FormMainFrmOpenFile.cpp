// Opening a picture file given to the program: found in the library or added to it, then shown.
#include "Library/Utils/core/CvException.h"
#include "Library/Utils/core/ErrorLog.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictList.h"
#include "admin/AmPrefs.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/AlbumView.h"
#include "main/FormMainFrm.h"

#include <QFileInfo>

void TFormMainFrm::OpenFileInViewer(const QString& fileName) {
    CvGuard(" Error in FormMainFrm.OpenFileInViewer: ", [&] {
        // Until the folder explorer view and the full-screen viewer are part of the program, the
        // picture is shown selected in the album view, which holds the library index they share.
        auto* albums = dynamic_cast<TFormAlbumView*>(FViews[viewAlbum]);
        TCvIndexFile* index = albums ? albums->GetPicIndexFile() : nullptr;
        if (!GetCurrentBaseView() || !index) {
            return;
        }
        const QString file = QFileInfo(fileName).absoluteFilePath();
        if (!IsPictureFile(file) && !IsVideoFile(file) && !IsPdfFile(file)) {
            throw ECvPlainError(file + " is not a picture or video file.");
        }
        if (CurViewIndex != viewAlbum) {
            ChangeDisplayMode(viewAlbum, true);
        }
        albums->ClearAllSelectedLists();
        TPict* pict = index->GetPictList().LocatePicByName(file);
        if (!pict) {
            std::unique_ptr<TPict> record = TPict::CreateWithInit(file);
            const int size = AmPrefs ? AmPrefs->ThumbSize : 180;
            BuildThumbnail(*record, size, size);
            pict = index->AddNewPic(std::move(record), false);
        }
        albums->SelectPictInView(pict);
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
