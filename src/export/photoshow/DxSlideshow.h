#pragma once
// One loaded photo show, previewed in a panel of the wizard or rendered to a ".wmv" or ".avi"
// file. The preview composes frames on a timer and drops the late ones; its music plays when an
// audio output exists. A render runs on a worker thread while the caller's window stays alive;
// Stop is seen at the next frame.
#include "export/photoshow/DxTimeLine.h"

#include <QImage>
#include <QObject>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class TSoundOutput;
class QTimer;
class TEdAudioMixer;
class TEdFrameComposer;

// Where a video of native size lands in a panel: native size centred when the panel is larger
// both ways, else fitted with its aspect ratio.
QRect PreviewPlacement(QSize video, QSize panel);

// The black panel the preview draws into.
class TPhotoShowPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPhotoShowPanel(QWidget* parent = nullptr);
    void SetFrame(const QImage& frame);
    void ClearFrame();
    const QImage& Frame() const { return FFrame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FFrame;
};

class TDxSlideshow : public QObject, public TDxBase {
    Q_OBJECT
public:
    TDxSlideshow();
    ~TDxSlideshow() override;

    TDxTimeLine Timeline;
    TDxSlideshowXMLGenerator* Generator = nullptr;
    TPhotoShowPanel* DisplayCanvas = nullptr;
    // The preview's clock in milliseconds (a steady clock unless a test puts its own).
    std::function<qint64()> Clock;
    // Music in the preview; off in tests and where no output exists.
    bool PreviewAudio = true;

    void LoadShow(TDxSlideshowXMLGenerator& generator);
    void Preview();
    // True when the render ran to its end, false when Stop ended it early.
    bool Generate(const QString& fileName);
    void Stop();
    void Pause();
    void Resume();
    bool IsActive() const;
    bool IsRendering() const { return FRendering; }
    void Play();

    // One step of the preview: shows the frame due now. Tests call it with their own clock.
    void PreviewTick();
    int FramesShown() const { return FShown; }
    int FramesDue() const { return FDue; }

private:
    void EndPreview();
    void ReportThrottled(double percent);
    qint64 Now() const;

    std::unique_ptr<TEdFrameComposer> FComposer;
    std::unique_ptr<QTimer> FTimer;
    std::unique_ptr<TEdAudioMixer> FMixer;
    std::unique_ptr<TSoundOutput> FSink;
    std::unique_ptr<QIODevice> FAudioDevice;
    qint64 FStart = 0, FPausedAt = -1, FLastReport = -1;
    int64_t FLastFrame = -1;
    int FShown = 0, FDue = 0;
    bool FPaused = false;
    bool FRendering = false;
    std::atomic<bool> FStopRequested{false};
};
