/*
 * Plays a loaded show in a panel and renders it to a video file, both from the one Timeline that
 * LoadShow must fill first. A preview lives as long as FComposer: Preview creates it with a timer
 * and a music output, PreviewTick draws the picture due by the clock, and EndPreview takes it all
 * down. Generate ends a running preview, hands the timeline to a worker thread and spins a local
 * event loop until that thread is done. Stop reaches the worker through FStopRequested, which is
 * atomic for that reason.
 */
#include "export/photoshow/DxSlideshow.h"

#include "Library/Utils/core/errors/CvException.h"
#include "platform/editing/AudioSource.h"
#include "platform/editing/FrameComposer.h"
#include "platform/editing/ShowRenderer.h"
#include "platform/movieengine/MovieEngine.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

// Unless the panel is larger both ways, the tighter side decides. A 320 x 240 video in a 400 x 200
// panel has aspect 1.33 against the panel's 2, so the height limits it: the width is int(200 * 4 /
// 3) = 266 and the result {67, 1, 266, 199}. A video side of zero or less counts as 320 or 240.
QRect PreviewPlacement(QSize video, QSize panel) {
    const int W = panel.width(), H = panel.height();
    const int w = video.width() > 0 ? video.width() : 320;
    const int h = video.height() > 0 ? video.height() : 240;
    if (W > w && H > h) {
        return {(W - w) / 2, (H - h) / 2, w, h};
    }
    const double aspect = double(w) / h;
    if (aspect >= double(W) / H) {
        const int height = int(W / aspect);
        return {1, (H - height) / 2, W - 1, height};
    }
    const int width = int(H * aspect);
    return {(W - width) / 2, 1, width, H - 1};
}

TPhotoShowPanel::TPhotoShowPanel(QWidget* parent) : QWidget(parent) {
    // With this attribute Qt does not clear the background, so paintEvent must fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPhotoShowPanel::SetFrame(const QImage& frame) {
    FFrame = frame;
    update();
}

void TPhotoShowPanel::ClearFrame() {
    FFrame = QImage();
    update();
}

void TPhotoShowPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!FFrame.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(PreviewPlacement(FFrame.size(), size()), FFrame);
    }
}

namespace {

// The show's music for the audio output, mixed as it is pulled.
class TMixerDevice : public QIODevice {
public:
    TMixerDevice(TEdAudioMixer& mixer, int64_t total) : FMixer(mixer), FTotal(total) {}
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // A stereo frame of 16-bit samples takes 4 bytes, so a request for 4098 bytes yields at
        // most 1024 frames. FTotal and FPos count such frames, not bytes.
        const int frames = int(std::min<int64_t>(maxSize / 4, FTotal - FPos));
        if (frames <= 0) {
            return 0;
        }
        FBuffer.resize(size_t(frames) * 2);
        try {
            FMixer.Mix(FPos, frames, FBuffer.data());
        } catch (const std::exception& e) {
            // The preview goes on silent; the render reports a bad music file on its own.
            qWarning("Photo show preview music: %s", e.what());
            // Moving the end to the current position makes later reads return 0 without calling
            // the mixer again.
            FTotal = FPos;
            return 0;
        }
        auto* out = reinterpret_cast<int16_t*>(data);
        for (int i = 0; i < 2 * frames; ++i) {
            // A mixed sample beyond 1.0 would overflow 16 bits, so it is clamped first: 1.5
            // becomes 32767.
            out[i] = int16_t(std::lround(std::clamp(FBuffer[size_t(i)], -1.0f, 1.0f) * 32767.0f));
        }
        FPos += frames;
        return qint64(frames) * 4;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    TEdAudioMixer& FMixer;
    int64_t FTotal;
    int64_t FPos = 0;
    std::vector<float> FBuffer;
};

constexpr int PreviewAudioRate = 44100;

} // namespace

TDxSlideshow::TDxSlideshow() {
    Clock = [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
}

TDxSlideshow::~TDxSlideshow() {
    FStopRequested = true;
    EndPreview();
}

qint64 TDxSlideshow::Now() const {
    return Clock();
}

// Only a pointer to the generator is kept, and Stop calls through it, so the generator must stay
// alive while it is set here.
void TDxSlideshow::LoadShow(TDxSlideshowXMLGenerator& generator) {
    Generator = &generator;
    Timeline.Clear();
    Timeline.OnProgress = OnProgress;
    Timeline.LoadFromGenerator(generator);
}

void TDxSlideshow::ReportThrottled(double percent) {
    const qint64 now = Now();
    // -1 means that this run has reported nothing yet, so the first value goes straight out; 100
    // passes whatever the time.
    if (FLastReport >= 0 && now - FLastReport < 500 && percent < 100) {
        return;
    }
    FLastReport = now;
    ReportProgress(percent);
}

void TDxSlideshow::Preview() {
    PlainGuard("Error performing windowed preview: ", [&] {
        if (!DisplayCanvas) {
            throw std::runtime_error("DisplayCanvas property must be set to preview video");
        }
        EndPreview();
        FStopRequested = false;
        Timeline.SetPreviewMode(true);
        FComposer = std::make_unique<TEdFrameComposer>(Timeline.Timeline);
        FStart = Now();
        FPausedAt = -1;
        FPaused = false;
        FLastFrame = -1;
        FLastReport = -1;
        FShown = FDue = 0;
        FTimer = std::make_unique<QTimer>();
        FTimer->setTimerType(Qt::PreciseTimer);
        FTimer->setInterval(1000 * ShowFrameRateDen / ShowFrameRateNum);
        connect(FTimer.get(), &QTimer::timeout, this, [this] {
            try {
                PreviewTick();
            } catch (const std::exception& e) {
                // A picture that fails to decode mid-preview ends the preview; the load checked
                // every source, so this is a file changed since.
                qWarning("Photo show preview stopped: %s", e.what());
                EndPreview();
            }
        });
        if (PreviewAudio && Timeline.HasAudioGroup()) {
            const TMovieEngine* engine = MovieEngine();
            FSink.reset(engine ? engine->NewSoundOutput(PreviewAudioRate, 2) : nullptr);
            if (FSink) {
                FMixer = std::make_unique<TEdAudioMixer>(Timeline.Timeline, PreviewAudioRate);
                FAudioDevice = std::make_unique<TMixerDevice>(
                    *FMixer, std::llround(Timeline.Timeline.Duration() * PreviewAudioRate));
                FAudioDevice->open(QIODevice::ReadOnly);
                FSink->Start(FAudioDevice.get());
            }
        }
        FTimer->start();
        PreviewTick();
    });
}

void TDxSlideshow::PreviewTick() {
    if (!FComposer || FPaused) {
        return;
    }
    // The frame follows from the elapsed time, not from a count of ticks, so a late timer does not
    // slow the show. If frame 10 was drawn last and 13 is due now, 13 is drawn, FDue becomes 14
    // and FShown grows by one.
    const double elapsed = double(Now() - FStart) / 1000.0;
    const int64_t total = FComposer->FrameCount();
    const int64_t frame = int64_t(std::floor(elapsed * ShowFrameRateNum / ShowFrameRateDen));
    if (frame >= total) {
        FDue = int(total);
        ReportProgress(100);
        EndPreview();
        return;
    }
    if (frame > FLastFrame) {
        // Frames whose time passed while the last one was drawn are dropped, not drawn late.
        FDue = int(frame + 1);
        FLastFrame = frame;
        DisplayCanvas->SetFrame(FComposer->Frame(TEdFrameComposer::FrameTime(frame)));
        ++FShown;
        ReportThrottled(double(frame + 1) / double(total) * 100.0);
    }
}

// Can be called with no preview running: the closing 0 percent is reported only if there was one.
// The last picture stays on the panel.
void TDxSlideshow::EndPreview() {
    if (FTimer) {
        FTimer->stop();
        // The preview may end inside the timer's own signal: the timer goes once that returns.
        FTimer.release()->deleteLater();
    }
    if (FSink) {
        // The sink pulls from FAudioDevice, which mixes through FMixer, so the three go in that
        // order, consumer first.
        FSink->Stop();
        FSink.reset();
    }
    FAudioDevice.reset();
    FMixer.reset();
    const bool was = FComposer != nullptr;
    FComposer.reset();
    FPaused = false;
    if (was) {
        Timeline.SetPreviewMode(false);
        ReportProgress(0);
    }
}

bool TDxSlideshow::Generate(const QString& fileName) {
    return PlainGuard("Error generating video output file: ", [&] {
        EndPreview();
        FStopRequested = false;
        Timeline.SetPreviewMode(false);
        // The suffix alone picks the format, whatever its case: "show.Wmv" gives WMV, and another
        // suffix or none gives AVI.
        const bool wmv = QFileInfo(fileName).suffix().toUpper() == QLatin1String("WMV");
        const TEdOutputSettings settings =
            wmv ? WmvOutputSettings(Timeline.GetWMProfile()) : AviOutputSettings(Timeline.Timeline);
        std::exception_ptr failure;
        bool completed = false;
        std::atomic<double> percent{0};
        std::atomic<bool> finished{false};
        QEventLoop loop;
        FRendering = true;
        FLastReport = -1;
        std::thread worker([&] {
            try {
                completed = RenderTimelineToFile(Timeline.Timeline, fileName, settings, [&](double p) {
                    percent = p;
                    return !FStopRequested.load();
                });
            } catch (...) {
                failure = std::current_exception();
            }
            finished = true;
            // The quit is queued to the loop, so one sent between the check of finished and exec
            // is still waiting when the loop starts. A direct quit before exec would be lost and
            // the loop would not end.
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        // Progress reaches the window from its own thread, at most every 500 ms.
        QTimer poll;
        poll.setInterval(100);
        connect(&poll, &QTimer::timeout, this, [&] {
            try {
                ReportThrottled(percent.load());
            } catch (const std::exception&) {
                FStopRequested = true; // a window that cannot show progress ends the render
            }
        });
        poll.start();
        if (!finished) {
            loop.exec();
        }
        // The worker uses this function's locals by reference, so it must end before they go. Only
        // after the join may failure and completed be read, as they are plain variables.
        worker.join();
        poll.stop();
        FRendering = false;
        ReportProgress(0);
        if (failure) {
            std::rethrow_exception(failure);
        }
        return completed;
    });
}

void TDxSlideshow::Stop() {
    FStopRequested = true;
    if (Generator) {
        Generator->Cancel();
    }
    EndPreview();
}

void TDxSlideshow::Pause() {
    if (FComposer && !FPaused) {
        FPaused = true;
        FPausedAt = Now();
        if (FSink) {
            FSink->Suspend();
        }
    }
}

void TDxSlideshow::Resume() {
    if (FComposer && FPaused) {
        // Moves the start forward by the length of the pause, so the show goes on where it stood.
        // A start of 1000 with a pause from 3000 to 8000 becomes 6000, and 2 seconds have elapsed
        // as before.
        FStart += Now() - FPausedAt;
        FPaused = false;
        if (FSink) {
            FSink->Resume();
        }
    }
}

bool TDxSlideshow::IsActive() const {
    return FComposer != nullptr;
}

void TDxSlideshow::Play() {
    IsActive() ? Resume() : Preview();
}
