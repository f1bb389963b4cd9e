// The thumbnail step of the worker: pictures through the picture record, videos through the
// video thumbnail creator program, and the optional rotation of the file by its orientation.
#include "main/work/ThumbViewThread.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/system/LibShell.h"
#include "platform/threads/ThreadHandOff.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The frame position as the shortest decimal text that reads back as the same number.
QString FrameText(float seconds) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// Thread priorities mean nothing to Linux's normal scheduler; a per-thread nice value does.
// Decoders yield to the user-interface thread, which then keeps its timers on time.
void LowerDecoderPriority() {
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        // Ten steps below the priority it started with, whatever niceness the program runs at.
        const auto tid = pid_t(::syscall(SYS_gettid));
        ::setpriority(PRIO_PROCESS, tid, std::min(::getpriority(PRIO_PROCESS, tid) + 10, 19));
    }
}

} // namespace

void TThumbViewThread::CancelInFlight() {
    for (const auto& request : FInFlight) {
        request->Cancelled = true;
    }
}

// Keeps the decoders busy: up to two requests per decoder are taken from the queue ahead of
// the loop. With one decoder the loop builds each request itself.
void TThumbViewThread::FillAhead() {
    const int threads = std::max(1, DecoderThreads.load());
    const size_t depth = threads > 1 ? size_t(threads) * 2 : 1;
    std::lock_guard lock(FThumbLock);
    while (FInFlight.size() < depth) {
        std::unique_ptr<TThumbRequest> request(static_cast<TThumbRequest*>(FThumbQueue.PopFifo()));
        if (!request) {
            return;
        }
        if (threads > 1) {
            auto job =
                std::make_shared<std::packaged_task<void()>>([this, r = request.get()] { BuildOne(*r); });
            request->Job = job->get_future();
            if (FDecoders.maxThreadCount() != threads) {
                FDecoders.setMaxThreadCount(threads);
            }
            FDecoders.start(HandedOver([job] {
                LowerDecoderPriority();
                (*job)();
            }));
        }
        FInFlight.push_back(std::move(request));
    }
}

bool TThumbViewThread::ProcessThumbnail() {
    FillAhead();
    std::unique_ptr<TThumbRequest> request;
    {
        std::lock_guard lock(FThumbLock);
        if (FInFlight.empty()) {
            return false;
        }
        request = std::move(FInFlight.front());
        FInFlight.pop_front();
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
        if (request->Job.valid()) {
            request->Job.wait();
        } else {
            BuildOne(*request);
        }
        if (request->Cancelled) {
            return;
        }
        if (!request->BuildError.isEmpty()) {
            DebugLog(request->BuildError);
        }
        FAnythingChanged = true;
        ++FThumbDone;
        progress();
        if (FAutoRotate) {
            AutoRotate(*request);
        }
        if (!Terminated() && !Stopping() && OnGenerated) {
            // The built copy carries the record's time of change when it was queued: the view
            // tells from it an edit made while the build waited, which the file's values must
            // not undo.
            pict.Data.mod_dt = request->QueuedModDt;
            CallBack("Error with ThumbViewThread.MainFormOnGenerated: ", [&] { OnGenerated(pict); });
        }
    });
    return true;
}

// Runs on a decoder thread (or the loop's): touches only the request's own copy.
void TThumbViewThread::BuildOne(TThumbRequest& request) {
    TPict& pict = *request.Pict;
    try {
        if (IsVideoFile(pict.FileName()) && !FVideoProgram.isEmpty()) {
            MakeVideoThumbnail(request);
        } else {
            Ops.BuildThumbnail(pict, FThumbSize);
        }
    } catch (const std::exception& e) {
        // The view learns of the failed build through the copy.
        request.BuildError = QStringLiteral("Error building thumbnail for: ") + pict.FileName() +
                             "  Err=" + ExceptionMessage(e);
    }
}

void TThumbViewThread::MakeVideoThumbnail(TThumbRequest& request) {
    TPict& pict = *request.Pict;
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
        // Both take the size of the picture they were given; the library records the video's.
        const QSize own = Ops.VideoFrameSize ? Ops.VideoFrameSize(pict.FileName()) : QSize();
        if (!own.isEmpty()) {
            pict.Data.width = own.width();
            pict.Data.height = own.height();
        }
    } catch (const std::exception& e) {
        // A failed video run costs only the placeholder.
        request.BuildError = QStringLiteral("Error building video thumbnail for: ") + pict.FileName() +
                             "  Err=" + ExceptionMessage(e);
    }
    if (!bitmapFile.isEmpty()) {
        QFile::remove(bitmapFile);
    }
}

// Rewriting the user's file needs its backup first; without one the file stays as it is. The
// turn is lossless or not done (the file keeps its orientation), keeps the file's times, and
// the thumbnail and what the build read (size, CRC, orientation, dimensions) are taken again
// from the turned file.
void TThumbViewThread::AutoRotate(TThumbRequest& request) {
    TPict& pict = *request.Pict;
    if (pict.GetOrientation() <= 1 || !IsPictureFile(pict.FileName()) || !Ops.IsEditable(pict)) {
        return;
    }
    if (!request.RewriteRefusal.isEmpty()) {
        WorkLog(QStringLiteral("Not rotated: ") + pict.FileName() + ": " + request.RewriteRefusal);
        return;
    }
    if (request.BackupName.isEmpty()) {
        DebugLog(QStringLiteral("No backup name, not rotating: ") + pict.FileName());
        return;
    }
    try {
        // The file may have been turned since this build read it (the picture was queued again
        // after a reload): the backup and the turn go by the file as it is now, and the record
        // takes what the turned file holds.
        if (Ops.FileOrientation(pict.FileName()) <= 1) {
            BuildOne(request);
            return;
        }
        Ops.SaveBackupFile(pict, request.BackupName);
    } catch (const std::exception& e) {
        WorkLog(QStringLiteral("Backup failed, not rotating: ") + pict.FileName() +
                "  Err=" + ExceptionMessage(e));
        return;
    }
    const QByteArray native = QFile::encodeName(pict.FileName());
    struct stat before {};
    const bool timed = ::stat(native.constData(), &before) == 0;
    try {
        Ops.AutoRotateFile(pict.FileName(), pict.FileName());
    } catch (const std::exception& e) {
        // Mostly a JPEG whose size is no whole number of blocks, which no lossless turn fits.
        WorkLog(QStringLiteral("Not rotated: ") + pict.FileName() + "  Err=" + ExceptionMessage(e));
        return;
    }
    if (timed) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, native.constData(), times, 0);
    }
    pict.SavePreCrc();
    BuildOne(request);
    if (!request.BuildError.isEmpty()) {
        DebugLog(request.BuildError);
    }
}
