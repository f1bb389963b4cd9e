#include "devices/capture/CameraCapture.h"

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
#include "platform/camera/CameraWorker.h"
#include "platform/camera/CvWia.h"
#include "platform/files/RenameNoReplace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

#include <utility>

namespace {

// Moves a finished file to its import name without replacing anything there; across file
// systems it is copied (exclusively) and the original removed.
void MoveNoReplace(const QString& from, const QString& to) {
    if (RenameNoReplace(from, to) == 0) {
        return;
    }
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw ECvPlainError("Unable to move " + from + " to " + to);
    }
    QByteArray block;
    while (!(block = source.read(1 << 20)).isEmpty()) {
        if (target.write(block) != block.size()) {
            target.close();
            QFile::remove(to);
            throw ECvPlainError("Unable to write " + to);
        }
    }
    source.close();
    QFile::remove(from);
}

// What is made of a transferred file before it is filed, while the camera goes on: its record
// with the thumbnail and, for a device that stores another format, the converted file.
struct TPreparedPict {
    std::unique_ptr<TPict> Pict;
    // Read from the camera's own file: a converted file may not carry it.
    TDateTime PictDate = 0;
    // Beside the transferred file; empty when the picture is stored as it came.
    QString Converted;
    // The converted file could not be written.
    bool SaveFailed = false;
};

// The device stores the camera's pictures as they come, or converts them to target.
bool StoredAsTheyCome(const TCaptureTarget& target, const QString& itemExt) {
    return target.Extension.compare(itemExt, Qt::CaseInsensitive) == 0;
}

// Reads fileName (of the camera's format itemExt) into a record with its thumbnail and, for a
// device that stores another format, converts it: a 12-megapixel picture takes a fair part of a
// second to decode and encode, which is why it happens here, off the window's thread.
std::shared_ptr<TPreparedPict> PreparePicture(const QString& fileName, const QString& itemExt,
                                              const TCaptureSettings& device, int thumbSize) {
    auto prepared = std::make_shared<TPreparedPict>();
    prepared->Pict = std::make_unique<TPict>();
    TPict& pict = *prepared->Pict;
    pict.SetFileName(fileName);
    BuildThumbnail(pict, thumbSize, thumbSize);
    prepared->PictDate = pict.Data.pict_date;
    const TCaptureTarget target = CaptureTargetFor(device.ImportFormat, itemExt);
    if (StoredAsTheyCome(target, itemExt)) {
        return prepared;
    }
    TCvImageBox box;
    box.SetAutoRotateOnLoad(device.ImportAutoRotate);
    if (!box.Load(fileName)) {
        throw ECvPlainError("Unable to load bitmap from Wia temporary file !");
    }
    box.Set_JPEG_SaveQuality(qint16(device.ImportCompression));
    const QString converted = ChangeFileExt(fileName, QStringLiteral("-converted") + target.Extension);
    if (!box.Save(converted, target.SaveFormat, false)) {
        QFile::remove(converted);
        prepared->SaveFailed = true;
        return prepared;
    }
    prepared->Converted = converted;
    // The record describes the file that is stored.
    pict.SetFileName(converted);
    BuildThumbnail(pict, thumbSize, thumbSize);
    return prepared;
}

std::shared_ptr<TPreparedPict> TakePrepared(TCvWiaFile& file) {
    if (const auto* prepared = std::any_cast<std::shared_ptr<TPreparedPict>>(&file.Prepared)) {
        return *prepared;
    }
    return nullptr;
}

} // namespace

bool TCameraCapture::LoadImageList(QWidget* parent) {
    return CvGuard("TWiaImageDev.LoadImageList: ", [&] {
        TCvWiaDevice* device = FWia.FindDevice(FDevice.Name);
        // A camera that is gone gives no pictures and no message.
        if (!device) {
            return false;
        }
        FTemp =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ambrelis-capture-XXXXXX"));
        if (!FTemp->isValid()) {
            throw ECvPlainError(QStringLiteral("no temporary folder"));
        }
        const auto dropTemp = qScopeGuard([this] { FTemp.reset(); });
        AcquiredCount = 0;
        if (!device->SelectItems()) {
            if (device->LastConnectError.contains(QLatin1String("in use by another program"))) {
                if (!FWorker) {
                    Parent = parent;
                }
                PostToWindow(FWorker, [this] {
                    ShowCaptureMessage(Parent,
                                       QStringLiteral("The camera is in use by another program. "
                                                      "Unmount it in the file manager and try again."),
                                       false);
                });
            }
            return false;
        }
        std::exception_ptr failure;
        FWia.OnImageAcquired = [&](TCvWiaFile& file, TCvWiaDevice& dev, bool& cancel) {
            // Filed on the window's thread, as the library lives there.
            const bool filed = CallOnWindow(FWorker, [&] {
                try {
                    if (FLibrary.Gone()) {
                        throw ECvPlainError(QStringLiteral("the library was closed"));
                    }
                    OnImageAcquired(dev, file);
                } catch (...) {
                    // The transfer stops at the first failing picture; its error goes up after.
                    failure = std::current_exception();
                }
            });
            for (const QString& left : std::exchange(FLeftovers, {})) {
                QFile::remove(left);
            }
            cancel = !filed || failure;
        };
        // Reading a picture and building its thumbnail is most of the work: worker threads do it
        // while the camera gives the next pictures, so this thread only names and files them.
        const int thumbSize = FLibrary.ThumbSize();
        FWia.PrepareImage = [thumbSize, device = FDevice](const QString& fileName) -> std::any {
            // The transfer names its files after the camera's format.
            const QString itemExt = QLatin1Char('.') + QFileInfo(fileName).suffix().toLower();
            return PreparePicture(fileName, itemExt, device, thumbSize);
        };
        const auto unhook = qScopeGuard([this] {
            FWia.OnImageAcquired = nullptr;
            FWia.PrepareImage = nullptr;
        });
        const bool all = device->TransferSelections();
        if (failure) {
            std::rethrow_exception(failure);
        }
        // A picture the camera did not give ends the transfer: the user hears why, where a
        // cancelled one says nothing.
        if (!all && !device->LastConnectError.isEmpty()) {
            throw ECvPlainError(device->LastConnectError);
        }
        return all;
    });
}

TPict* TCameraCapture::OnImageAcquired(TCvWiaDevice& device, TCvWiaFile& file) {
    return CvGuard("TWiaImageDev.OnImageAcquired: ", [&]() -> TPict* {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        if (!FTemp) {
            FTemp = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                    QStringLiteral("/ambrelis-capture-XXXXXX"));
        }
        const QString itemExt = file.GetExtension();
        const TCaptureTarget target = CaptureTargetFor(FDevice.ImportFormat, itemExt);
        const bool native = StoredAsTheyCome(target, itemExt);
        std::shared_ptr<TPreparedPict> prepared = TakePrepared(file);
        if (!prepared) {
            // Its preparation failed on the worker: made again here, its error is the picture's.
            prepared = PreparePicture(file.ImageFile, itemExt, FDevice, FLibrary.ThumbSize());
        }
        const auto dropConverted = qScopeGuard([&] {
            if (!prepared->Converted.isEmpty() && QFile::exists(prepared->Converted)) {
                FLeftovers << prepared->Converted;
            }
        });
        TCvIndexFile& index = FLibrary.Index();
        std::unique_ptr<TPict> pict = std::move(prepared->Pict);
        pict->AssignGuid();
        pict->SetFileDate(NowUtc());
        pict->Data.pict_date = NowLocal();
        const QString folder = IncludeTrailingPathDelimiter(FDevice.ImportFolder);
        // A provisional name of the temporary folder, unique in the library's list.
        pict->SetFileName(FTemp->filePath(QStringLiteral("ZWI%1%2").arg(++FTempCount).arg(itemExt)));
        TPict* added = index.AddNewPic(std::move(pict), false);
        auto forget = [&] { index.GetPictList().RemovePicFromList(added); };

        const QString itemName = SafeItemName(file.GetFileName());
        // The camera's own name keeps name templates that use it working; the folder is ours
        // alone, so the name cannot reach anything else.
        QString temp =
            FTemp->filePath((native ? QStringLiteral("ZWI%1") : QStringLiteral("ZSC%1")).arg(FTempCount) +
                            (native ? target.Extension : itemExt));
        if (device.GetDeviceType() == 2 && !itemName.isEmpty()) {
            temp = FTemp->filePath(itemName);
        }
        try {
            file.SaveToFile(temp);
        } catch (const std::exception& e) {
            forget();
            throw ECvPlainError(QStringLiteral("Unable to Load bitmap from WIA device: ") +
                                ExceptionMessage(e));
        }
        const auto dropTemp = qScopeGuard([&] {
            if (QFile::exists(temp)) {
                FLeftovers << temp;
            }
        });
        if (prepared->SaveFailed) {
            // Like a scanned page, a picture that cannot be written leaves the library.
            forget();
            return nullptr;
        }
        try {
            index.ChangeFilename(*added, temp);
            // The picture's own date wins over the card file's time stamp, and it is the file's
            // already: nothing is written back into a picture that was only copied.
            added->SetPictDate(prepared->PictDate != 0 ? prepared->PictDate : file.GetTimeStamp());
            added->SetExifUpdateRequired(false);
            added->SetFileDate(NowUtc());
            QString dest = index.ComputeNewImportFilename(*added, folder, FDevice.ImportFilename, true,
                                                          nullptr, FLibrary.Db());
            if (!native && ExtractFileExt(dest).compare(target.Extension, Qt::CaseInsensitive) != 0) {
                dest = ChangeFileExt(dest, target.Extension);
            }
            if (!CaptureInsideFolder(dest, folder)) {
                throw ECvPlainError("the name leads outside the import folder: " + dest);
            }
            if (!QDir().mkpath(ExtractFilePath(dest))) {
                throw ECvPlainError("Unable to create " + ExtractFilePath(dest));
            }
            index.ChangeFilename(*added, dest);
            // Only a finished file takes its final name.
            MoveNoReplace(native ? temp : prepared->Converted, dest);
        } catch (const std::exception& e) {
            forget();
            throw ECvPlainError(QStringLiteral("Unable to save image: ") + ExceptionMessage(e));
        }
        added->SetFilesize(QFileInfo(added->FileName()).size());
        if (TPictureBatch* batch = FLibrary.Batch(FDevice.DevTypeName, FDevice.DevLocation)) {
            added->batch_id = batch->batch_id;
        }
        added->MarkModified();
        ++AcquiredCount;
        if (added->HasThumbnailLoaded()) {
            FLibrary.PictureAdded(*added);
        }
        return added;
    });
}
