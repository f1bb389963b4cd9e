// The thumbnail step of the worker: pictures through the picture record, videos through the
// video thumbnail creator program, and the optional rotation of the file by its orientation.
#include "main/ThumbViewThread.h"

#include "Library/Utils/CvException.h"
#include "Library/Utils/LibShell.h"
#include "Library/Utils/LibUtilsFileTypes.h"
#include "Library/Utils/LibUtilsFiles.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>

namespace {

// The frame position as the shortest decimal text that reads back as the same number.
QString FrameText(float seconds) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

} // namespace

bool TThumbViewThread::ProcessThumbnail() {
    std::unique_ptr<TThumbRequest> request;
    {
        std::lock_guard lock(FThumbLock);
        request.reset(static_cast<TThumbRequest*>(FThumbQueue.PopFifo()));
    }
    if (!request) {
        return false;
    }
    TPict& pict = *request->Pict;
    const QByteArray prefix = (QStringLiteral("ProcessThumbnail (Pic: ") + pict.FileName() + "): ").toUtf8();
    PlainGuard(prefix.constData(), [&] {
        FBusy = true;
        const auto progress = [this] {
            const int total = FThumbTotal;
            if (total > 0) {
                SetStatus(1, FThumbDone * 100 / total);
            }
        };
        progress();
        SetStatusFile(pict.FileName());
        BuildOne(*request);
        FAnythingChanged = true;
        ++FThumbDone;
        progress();
        if (FAutoRotate) {
            AutoRotate(*request);
        }
        if (!Terminated() && !Stopping() && OnGenerated) {
            CallBack("Error with ThumbViewThread.MainFormOnGenerated: ", [&] { OnGenerated(pict); });
        }
    });
    return true;
}

void TThumbViewThread::BuildOne(TThumbRequest& request) {
    TPict& pict = *request.Pict;
    try {
        if (IsVideoFile(pict.FileName()) && !FVideoProgram.isEmpty()) {
            MakeVideoThumbnail(pict);
        } else {
            Ops.BuildThumbnail(pict, FThumbSize);
        }
    } catch (const std::exception& e) {
        // The view learns of the failed build through the copy.
        DebugLog(QStringLiteral("Error building thumbnail for: ") + pict.FileName() + "  Err=" + ExceptionMessage(e));
    }
}

void TThumbViewThread::MakeVideoThumbnail(TPict& pict) {
    QString bitmapFile;
    try {
        qint64 size = 0;
        TDateTime writeTime = 0;
        TDateTime creationTime = 0;
        GetFileSizeAndTimesUtc(pict.FileName(), size, writeTime, creationTime);
        pict.SetFileDate(writeTime);
        pict.SetFilesize(size);
        pict.Data.file_create_dt = creationTime;
        if (size == 0) {
            pict.Data.parsed_dt = NowUtc();
            pict.SetCrc(0);
            pict.Data.width = 0;
            pict.Data.height = 0;
            return;
        }
        // Created exclusively (mode 0600) in this user's private folder: the program only
        // writes into a file that is already ours.
        bitmapFile = TemporaryFilename(QStringLiteral("ZZTH"));
        const QStringList arguments{QStringLiteral("-x"), QStringLiteral("-i=") + pict.FileName(),
                                    QStringLiteral("-o=") + bitmapFile,
                                    QStringLiteral("-f=") + FrameText(pict.Data.video_frame)};
        const TDateTime start = Clock();
        const auto timedOut = [&](bool& cancel) {
            cancel = Terminated() || Clock() - start > FVideoTimeLimit;
        };
        const bool ended = RunProgramAndWait(nullptr, FVideoProgram, arguments, true, timedOut,
                                             QFileInfo(FVideoProgram).absolutePath());
        if (ended) {
            Ops.LoadThumbnailFromBitmapFile(pict, bitmapFile);
        } else {
            pict.ComputeCrc();
            Ops.SetVideoPlaceholderThumbnail(pict);
        }
    } catch (const std::exception& e) {
        // A failed video run costs only the placeholder.
        DebugLog(QStringLiteral("Error building video thumbnail for: ") + pict.FileName() + "  Err=" + ExceptionMessage(e));
    }
    if (!bitmapFile.isEmpty()) {
        QFile::remove(bitmapFile);
    }
}

// Rewriting the user's file needs its backup first; without one the file stays as it is.
void TThumbViewThread::AutoRotate(TThumbRequest& request) {
    TPict& pict = *request.Pict;
    if (pict.GetOrientation() <= 1 || !IsPictureFile(pict.FileName()) || !Ops.IsEditable(pict)) {
        return;
    }
    if (request.BackupName.isEmpty()) {
        DebugLog(QStringLiteral("No backup name, not rotating: ") + pict.FileName());
        return;
    }
    try {
        Ops.SaveBackupFile(pict.FileName(), request.BackupName);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Backup failed, not rotating: ") + pict.FileName() + "  Err=" + ExceptionMessage(e));
        return;
    }
    pict.SavePreCrc();
    Ops.AutoRotateFile(pict.FileName(), pict.FileName());
}
