/*
 * Plays a movie in one control and drives it from another that shares its console name. Each
 * control adds itself to a common list when built and leaves it when destroyed, and ImageWindow
 * searches that list for the partner. Button clicks run from a panel to the image window's movie;
 * state and position travel back as signals. The panel's slider binds to the image window found
 * while the panel is built, so that window needs its console name first.
 */
#include "platform/mediaplayer/RealPlayerControl.h"

#include "platform/mediaplayer/MediaMovie.h"

#include <QHBoxLayout>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <vector>

namespace {
// Every live control, so that a control panel finds its console's image window.
std::vector<TRealPlayerControl*>& Instances() {
    static std::vector<TRealPlayerControl*> instances;
    return instances;
}
} // namespace

TRealPlayerControl::TRealPlayerControl(QWidget* parent) : TMediaPlayerControl(parent) {
    Instances().push_back(this);
    connect(Movie(), &TMediaMovie::PlayingChanged, this, [this](bool playing) {
        // A movie that stops playing without being paused counts as stopped.
        SetState(playing ? rpPlaying : (Movie()->IsPaused() ? rpPaused : rpStopped));
    });
    connect(Movie(), &TMediaMovie::EndReached, this, [this] { SetState(rpStopped); });
    connect(Movie(), &TMediaMovie::BufferingStarted, this, [this] { SetState(rpBuffering); });
    connect(Movie(), &TMediaMovie::PositionChanged, this,
            [this](qint64 ms) { Q_EMIT PositionChange(ms, Movie()->Duration()); });
}

TRealPlayerControl::~TRealPlayerControl() {
    // Lookups dereference every listed pointer, so a control must not stay listed once it is gone.
    std::erase(Instances(), this);
}

bool TRealPlayerControl::IsImageWindow() const {
    return FControls.compare(QLatin1String("ImageWindow"), Qt::CaseInsensitive) == 0;
}

// Answers the control itself when it is an image window, otherwise the earliest created image
// window with an equal console name.
TRealPlayerControl* TRealPlayerControl::ImageWindow() const {
    if (IsImageWindow()) {
        return const_cast<TRealPlayerControl*>(this);
    }
    for (TRealPlayerControl* control : Instances()) {
        if (control->IsImageWindow() && control->FConsole == FConsole) {
            return control;
        }
    }
    return nullptr;
}

void TRealPlayerControl::SetControls(const QString& controls) {
    // Stored first, because IsImageWindow reads it in both calls below.
    FControls = controls;
    VideoWidget()->setVisible(IsImageWindow());
    SetupPanel();
}

void TRealPlayerControl::SetConsole(const QString& console) {
    FConsole = console;
    // The slider is tied to the old console's image window, so the panel is built anew.
    SetupPanel();
}

void TRealPlayerControl::SetupPanel() {
    // Takes the old buttons and slider along, and with them their connections.
    delete FPanel;
    FPanel = nullptr;
    if (IsImageWindow()) {
        return;
    }
    FPanel = new QWidget(this);
    auto* layout = new QHBoxLayout(FPanel);
    layout->setContentsMargins(2, 2, 2, 2);
    const auto addButton = [&](QStyle::StandardPixmap icon, const QString& tip, auto action) {
        auto* button = new QToolButton(FPanel);
        button->setIcon(style()->standardIcon(icon));
        button->setToolTip(tip);
        layout->addWidget(button);
        // The image window is looked up at each click, so one created after the panel is found
        // too; without one the click does nothing.
        connect(button, &QToolButton::clicked, this, [this, action] {
            if (TRealPlayerControl* image = ImageWindow()) {
                (image->*action)();
            }
        });
    };
    addButton(QStyle::SP_MediaPlay, QStringLiteral("Play"), &TRealPlayerControl::DoPlay);
    addButton(QStyle::SP_MediaPause, QStringLiteral("Pause"), &TRealPlayerControl::DoPause);
    addButton(QStyle::SP_MediaStop, QStringLiteral("Stop"), &TRealPlayerControl::DoStop);
    auto* slider = new QSlider(Qt::Horizontal, FPanel);
    layout->addWidget(slider, 1);
    if (TRealPlayerControl* image = ImageWindow()) {
        connect(image, &TRealPlayerControl::PositionChange, slider, [slider](qint64 pos, qint64 length) {
            // The maximum goes first because a slider clamps its value to its range; an unknown
            // length of 0 becomes 1.
            slider->setMaximum(int(std::max<qint64>(length, 1)));
            // Playback must not pull the handle away while the user drags it.
            if (!slider->isSliderDown()) {
                slider->setValue(int(pos));
            }
        });
        // Only dragging emits sliderMoved, so the setValue above never causes a seek.
        connect(slider, &QSlider::sliderMoved, image, [image](int value) { image->SetPosition(value); });
    }
    FPanel->setGeometry(rect());
    // A child added to a window already on screen stays hidden until shown.
    FPanel->show();
}

void TRealPlayerControl::SetSource(const QString& source) {
    FSource = source;
    if (!IsImageWindow()) {
        return;
    }
    const bool remote = source.left(4).compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    if (remote) {
        // Reported before opening, so states the movie signals while it opens come after it.
        SetState(rpContacting);
    }
    remote ? Movie()->OpenUrl(QUrl(source)) : Movie()->OpenFile(source);
    LayoutVideo();
}

void TRealPlayerControl::SetState(int state) {
    if (state != FState) {
        FState = state;
        Q_EMIT PlayStateChange(state);
    }
}

void TRealPlayerControl::DoPlay() {
    Movie()->Play();
}

void TRealPlayerControl::DoPause() {
    Movie()->Pause();
}

void TRealPlayerControl::DoStop() {
    Movie()->Stop();
    Movie()->GotoBeginning();
    SetState(rpStopped);
}

void TRealPlayerControl::SetPosition(qint64 ms) {
    Movie()->SetPosition(ms);
}

int TRealPlayerControl::GetPlayState() const {
    return FState;
}

int TRealPlayerControl::GetVolume() const {
    // Adding 0.5 rounds to the nearest percent: 28.9999 gives 29, where a bare cast gives 28.
    return int(Movie()->Volume() * 100 + 0.5);
}

void TRealPlayerControl::SetVolume(int volume) {
    Movie()->SetVolume(std::clamp(volume, 0, 100) / 100.0);
}
