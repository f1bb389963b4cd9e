/*
 * Runs a scan and files its pages in the library. The settings go to the scanner through a setup
 * callback, and each page comes back to be saved in the import folder, joined to the batch and
 * given a thumbnail. The first page that fails stops the scan; its error is kept and shown at the
 * end in place of the scanner's own. The caller's done runs last, because it may free this object.
 */
#include "devices/capture/ScanCapture.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "devices/capture/CaptureNames.h"
#include "imaging/LibImageBox.h"
#include "imaging/PictThumbnailBuild.h"
#include "platform/scanner/Scanner.h"
#include "platform/scanner/ScannerWorker.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>

// Values outside 5 to 32000 become 300, including the setting's default of 0.
int TScanCapture::ScanResolution(int twainDpi) {
    return twainDpi >= 5 && twainDpi <= 32000 ? twainDpi : 300;
}

bool TScanCapture::LoadImageList(QWidget* parent, std::function<void()> done) {
    return CvGuard("TTwainImageDev.LoadImageList: ", [&] {
        const int dpi = ScanResolution(FDevice.TwainDpi);
        const QString name = FDevice.Name;
        const bool keepOpen = FDevice.TwainAlternateMode;
        const bool multi = FDevice.TwainMultiPageTransfers;
        FParent = parent;
        FDone = std::move(done);
        AcquiredCount = 0;
        FPageError.clear();
        return FScanner.Start(
            [=](TScanner& scanner) {
                scanner.SetShowUI(true);
                scanner.SetXResolution(dpi);
                scanner.SetYResolution(dpi);
                scanner.SetImageType(5);
                scanner.SetKeepOpen(keepOpen);
                scanner.SetMultiPageTransfers(multi);
                scanner.SetSourceName(name);
            },
            [this](const QImage& bitmap, int, int) { Page(bitmap); },
            [this](const QString& error) { Finished(error); });
    });
}

void TScanCapture::Page(const QImage& bitmap) {
    // Pages that still arrive after a failure, or once the view is gone, are dropped.
    if (!FPageError.isEmpty() || FLibrary.Gone()) {
        return;
    }
    try {
        OnImageAcquired(bitmap);
    } catch (const std::exception& e) {
        // The scan stops at the first page that cannot be filed; its error is shown at the end.
        FPageError = QStringLiteral("Error processing twain image: ") + ExceptionMessage(e);
        FScanner.Stop();
    }
}

void TScanCapture::Finished(const QString& error) {
    const QString shown = FPageError.isEmpty() ? error : FPageError;
    // Moved to a local because done may free this object, and FDone with it, while it is still
    // running. Nothing here may touch a member after the call.
    auto done = std::move(FDone);
    if (!shown.isEmpty()) {
        ShowCaptureMessage(FParent, QStringLiteral("Error scanning.  Verify device is attached.\r\n") + shown,
                           true);
    }
    if (done) {
        done();
    }
}

TPict* TScanCapture::OnImageAcquired(const QImage& bitmap) {
    return CvGuard("TwainImageDev.OnImageAcquired: ", [&]() -> TPict* {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the cursor on every way out, exceptions and the early return included.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        TCvImageBox box;
        if (bitmap.isNull() || !box.LoadFromBitmap(bitmap)) {
            throw ECvPlainError("Unable to load bitmap from Twain Device !");
        }
        box.Set_JPEG_SaveQuality(qint16(FDevice.ImportCompression));
        const TCaptureTarget target =
            CaptureTargetFor(FDevice.ImportFormat == cfWiaNative ? cfJPEG : FDevice.ImportFormat);
        TCvIndexFile& index = FLibrary.Index();
        TPict* added = nullptr;
        try {
            auto pict = std::make_unique<TPict>();
            pict->AssignGuid();
            pict->SetFileDate(NowUtc());
            pict->SetPictDate(NowLocal());
            pict->SetFilesize(0);
            const QString folder = IncludeTrailingPathDelimiter(FDevice.ImportFolder);
            // A provisional name with the right extension; the final one is computed from the
            // picture once it is in the index.
            pict->SetFileName(folder + QStringLiteral("Scan") + target.Extension);
            added = index.AddNewPic(std::move(pict), false);
            const QString dest = index.ComputeNewImportFilename(*added, folder, FDevice.ImportFilename, true,
                                                                nullptr, FLibrary.Db());
            // Checked before mkpath, so a name that leads elsewhere creates no folder there.
            if (!CaptureInsideFolder(dest, folder)) {
                throw ECvPlainError("the name leads outside the import folder: " + dest);
            }
            if (!QDir().mkpath(ExtractFilePath(dest))) {
                throw ECvPlainError("Unable to create " + ExtractFilePath(dest));
            }
            index.ChangeFilename(*added, dest);
            // A save that returns false takes the picture out of the list again and gives null
            // without an error, so the scan goes on. An exception also removes it, but then Page
            // stops the scan.
            if (!box.Save(dest, target.SaveFormat, false)) {
                index.GetPictList().RemovePicFromList(added);
                return nullptr;
            }
        } catch (const std::exception& e) {
            // Still null when the failure came before the index took the picture; then there is
            // nothing to remove.
            if (added) {
                index.GetPictList().RemovePicFromList(added);
            }
            throw ECvPlainError(QStringLiteral("Unable to save image: ") + ExceptionMessage(e));
        }
        // Known only now that the file is written; it was 0 until here.
        added->SetFilesize(QFileInfo(added->FileName()).size());
        // Asked for after the save, so a scan that saves nothing makes no batch.
        if (TPictureBatch* batch = FLibrary.Batch(FDevice.DevTypeName, FDevice.DevLocation)) {
            added->batch_id = batch->batch_id;
        }
        added->MarkModified();
        // Counted before the thumbnail is built: if that throws, the page stays in the library
        // with its file and its count, though the scan stops.
        ++AcquiredCount;
        try {
            BuildThumbnail(*added, FLibrary.ThumbSize(), FLibrary.ThumbSize());
        } catch (const std::exception& e) {
            throw ECvPlainError(QStringLiteral("Unable to build thumbnail: ") + ExceptionMessage(e));
        }
        // Without a loaded thumbnail the library is not told of the picture, so it adds nothing to
        // the library's own count.
        if (added->HasThumbnailLoaded()) {
            FLibrary.PictureAdded(*added);
        }
        return added;
    });
}
