// Writing a show: the slides are converted ahead on a bounded pool of threads while they are
// attached strictly in order, so the file's layout does not depend on timing.
#include "export/slideshow/CvSlideshow.h"
#include "export/slideshow/SaveShowProgram.h"

#include "export/slideshow/SfxAttTools.h"
#include "export/slideshow/ShowGuard.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <deque>
#include <future>

namespace {

// The future yields the slide's JPEG bytes, or rethrows whatever its conversion threw.
struct PreparedSlide {
    QString File;
    std::future<QByteArray> Jpeg;
};

} // namespace

// Attaches the slides as slide0, slide1 and so on. The reference written is both the next number
// and the caller's count of slides attached, which holds after a cancel too. Returns false when
// Progress asks to stop; errors are thrown.
bool TCvSlideshow::AttachSlides(const QString& target, int& written) {
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    // At most two slides per thread wait converted in memory.
    const int ahead = pool.maxThreadCount() * 2;
    std::deque<PreparedSlide> queue;
    int nextLine = 0;
    // Tops the queue up in file order. Empty names are passed over without taking a slide number,
    // so the numbers have no gaps.
    const auto fill = [&] {
        while (int(queue.size()) < ahead && nextLine < Files.size()) {
            const QString file = Files[nextLine++];
            if (file.isEmpty()) {
                continue;
            }
            // Shared because the pool's task must be copyable, while a promise can only be moved.
            auto promise = std::make_shared<std::promise<QByteArray>>();
            queue.push_back({file, promise->get_future()});
            pool.start([this, file, promise] {
                try {
                    promise->set_value(GetJpegImage(file));
                } catch (...) {
                    // An exception must not leave a pool thread, so it travels through the future
                    // to the get() below.
                    promise->set_exception(std::current_exception());
                }
            });
        }
    };
    // Declared last and so destroyed first: on return or throw, tasks still using this object
    // finish before the queue goes.
    struct Drain {
        QThreadPool& Pool;
        ~Drain() { Pool.waitForDone(); }
    } drain{pool};
    fill();
    while (!queue.empty()) {
        PreparedSlide slide = std::move(queue.front());
        queue.pop_front();
        const QString where = "filename: " + slide.File + " cnt: " + QString::number(written) + " ";
        QByteArray jpeg;
        try {
            // Waits for the oldest slide even when later ones are ready, which keeps the order.
            jpeg = slide.Jpeg.get();
        } catch (const std::exception& e) {
            throw std::runtime_error(("Error getting jpeg image " + where).toStdString() + e.what());
        }
        // Refilled before attaching, so the pool keeps converting while this thread writes.
        fill();
        try {
            QBuffer stream(&jpeg);
            stream.open(QIODevice::ReadOnly);
            AttachStreamToExe(target, "slide" + QString::number(written), stream);
        } catch (const std::exception& e) {
            throw std::runtime_error(("Error appending to stream " + where).toStdString() + e.what());
        }
        ++written;
        // Files.size() counts empty names too: with 5 entries, one of them empty, the last slide
        // reports 80.
        if (Progress(double(written) / double(Files.size()) * 100.0)) {
            // Drops the tasks not yet started, so the drain waits just for the running ones.
            pool.clear();
            return false;
        }
    }
    return true;
}

void TCvSlideshow::SaveToExe(const QString& stubFile, const QString& targetFile) {
    ShowGuard("CvSlideShow.SaveToExe: ", [&] {
        if (!QFileInfo(stubFile).isFile()) {
            throw std::runtime_error("Cannot find stub to create slideshow from.");
        }
        // When stub and target are the same file, the sessions are added to it in place. Otherwise
        // the old target goes first, since QFile::copy does not overwrite.
        if (stubFile != targetFile) {
            QFile::remove(targetFile);
            if (!QFile::copy(stubFile, targetFile)) {
                throw std::runtime_error("Error copying slideshow template.");
            }
        }
        if (Progress(0)) {
            return;
        }
        int written = 0;
        if (!AttachSlides(targetFile, written)) {
            return; // cancelled: the slides written so far stay
        }
        FileNames = Files;
        if (!AudioFileName.isEmpty()) {
            AttachFileToExe(targetFile, "Audiofile", AudioFileName);
        }
        // Comes after the slides because their count is known only now.
        AttachStringsToExe(targetFile, "ssinfo", ShowInfo(written));
        for (int i = 0; i < Captions.size(); ++i) {
            AttachStringsToExe(targetFile, "caption" + QString::number(i), {Captions[i]});
        }
        for (int i = 0; i < FileNames.size(); ++i) {
            // The name only: a show carries no folder of the machine that made it.
            AttachStringsToExe(targetFile, "filename" + QString::number(i),
                               {QFileInfo(FileNames[i]).fileName()});
        }
    });
}

bool SaveShowProgram(TCvSlideshow& show, const QString& stubFile, const QString& targetFile) {
    const QFileInfo target(targetFile);
    // Built beside the target and renamed into place only when complete, so a cancelled or
    // failed save never leaves a program that cannot start.
    QString temporary;
    // The empty name forces a first round: for a target named show it tries .show.part0, then
    // .show.part1 if that exists.
    for (int i = 0; temporary.isEmpty() || QFileInfo::exists(temporary); ++i) {
        temporary = target.absolutePath() + "/." + target.fileName() + ".part" + QString::number(i);
    }
    bool cancelled = false;
    const auto previous = show.OnProgress;
    // SaveToExe returns normally on a cancel as well, so the abort flag is recorded here. The
    // handler refers to locals of this function and must be taken off the show on every way out.
    show.OnProgress = [&](bool& abort, double percent) {
        if (previous) {
            previous(abort, percent);
        }
        cancelled = cancelled || abort;
    };
    try {
        show.SaveToExe(stubFile, temporary);
    } catch (...) {
        show.OnProgress = previous;
        QFile::remove(temporary);
        throw;
    }
    show.OnProgress = previous;
    if (cancelled) {
        QFile::remove(temporary);
        return false;
    }
    // Set before the rename, because the copy has the stub's permissions, which need not allow
    // running it.
    QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::ExeOther);
    // QFile::rename fails if the new name exists.
    QFile::remove(targetFile);
    if (!QFile::rename(temporary, targetFile)) {
        QFile::remove(temporary);
        throw std::runtime_error(("Cannot rename the saved show to " + targetFile).toStdString());
    }
    return true;
}
