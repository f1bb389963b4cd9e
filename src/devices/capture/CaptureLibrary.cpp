/*
 * Connects a capture to an album view: it supplies the index, database and thumbnail size, finds
 * or makes one batch for the capture, and redraws the view once at the end if pictures were added.
 */
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"
#include "admin/AmPrefs.h"
#include "devices/capture/CaptureDevice.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

#include <QMessageBox>

void ShowCaptureMessage(QWidget* parent, const QString& text, bool critical) {
    auto* box = new QMessageBox(critical ? QMessageBox::Critical : QMessageBox::Warning,
                                QStringLiteral("Error"), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

TAlbumViewCaptureLibrary::~TAlbumViewCaptureLibrary() {
    if (FAdded > 0) {
        // Shown once, after the capture: each picture redrawing the view would slow a feeder.
        FView.RefreshDisplayedPics();
    }
}

TCvIndexFile& TAlbumViewCaptureLibrary::Index() {
    return *FView.IndexFile();
}

TCvDB* TAlbumViewCaptureLibrary::Db() {
    // Null while no library database is open.
    return LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
}

int TAlbumViewCaptureLibrary::ThumbSize() const {
    // Without preferences, or with a size of zero or less, thumbnails are 160.
    return AmPrefs && AmPrefs->ThumbSize > 0 ? AmPrefs->ThumbSize : 160;
}

// The first call settles the batch and later ones reuse it. An earlier batch is looked up by id
// first; if it is not found, a new one is made from name and source.
TPictureBatch* TAlbumViewCaptureLibrary::Batch(const QString& name, const QString& source) {
    if (!FBatch && JoinBatch != NullGuid && FView.IndexFile()) {
        FBatch = FView.IndexFile()->LocateBatchById(JoinBatch);
    }
    if (!FBatch) {
        FBatch = FView.AddNewImportBatch(name, source);
    }
    return FBatch;
}

void TAlbumViewCaptureLibrary::PictureAdded(TPict& pict) {
    ++FAdded;
    if (OnImageAcquired) {
        OnImageAcquired(pict);
    }
}
