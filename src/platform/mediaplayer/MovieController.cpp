/*
 * A bar of buttons and a slider that drives a movie and follows its signals. Clicks, the Space key
 * and outside callers can start the movie through DoAction, where ActionFilter may refuse;
 * position and playing signals come back to move the slider and change the play icon. Two flag
 * words decide which buttons are shown, and FBounds, which covers movie and bar together, decides
 * where the bar lies.
 */
#include "platform/mediaplayer/MovieController.h"

#include "platform/mediaplayer/MediaMovie.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <functional>

namespace {
QToolButton* MakeButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFixedSize(TMovieController::BarHeight, TMovieController::BarHeight);
    return button;
}
} // namespace

// The movie is not owned and is used without checks, so it must outlive the use of the bar.
// movieBox is the picture alone; the bar's height is added below it, so a box 200 high gives
// bounds 216 high.
TMovieController::TMovieController(TMediaMovie* movie, QWidget* parent, const QRect& movieBox)
    : QWidget(parent), FMovie(movie) {
    FPlay = MakeButton(this, QStyle::SP_MediaPlay, QStringLiteral("Play"));
    FStepBack = MakeButton(this, QStyle::SP_MediaSeekBackward, QStringLiteral("Step back"));
    FStepForward = MakeButton(this, QStyle::SP_MediaSeekForward, QStringLiteral("Step forward"));
    FSpeaker = MakeButton(this, QStyle::SP_MediaVolume, QStringLiteral("Volume"));
    FCustom = MakeButton(this, QStyle::SP_TitleBarMenuButton, QString());
    FZoomIn = MakeButton(this, QStyle::SP_ArrowUp, QStringLiteral("Zoom in"));
    FZoomOut = MakeButton(this, QStyle::SP_ArrowDown, QStringLiteral("Zoom out"));
    FSlider = new QSlider(Qt::Horizontal, this);
    FSlider->setFixedHeight(BarHeight);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* w :
         {static_cast<QWidget*>(FSpeaker), static_cast<QWidget*>(FPlay), static_cast<QWidget*>(FSlider),
          static_cast<QWidget*>(FStepBack), static_cast<QWidget*>(FStepForward),
          static_cast<QWidget*>(FZoomIn), static_cast<QWidget*>(FZoomOut), static_cast<QWidget*>(FCustom)}) {
        layout->addWidget(w);
    }

    connect(FPlay, &QToolButton::clicked, this, [this] {
        qint64 rate = 1;
        FMovie->IsPlaying() ? FMovie->Pause() : DoAction(mcActionPlay, rate);
    });
    // Steps are 40 ms, and stepping back stops at the start: from 25 ms it goes to 0, not to -15.
    connect(FStepBack, &QToolButton::clicked, this,
            [this] { FMovie->SetPosition(std::max<qint64>(0, FMovie->Position() - 40)); });
    connect(FStepForward, &QToolButton::clicked, this,
            [this] { FMovie->SetPosition(FMovie->Position() + 40); });
    // Switches between silence and full volume: a level of 0.4 becomes 0.0 on the first click and
    // 1.0 on the second.
    connect(FSpeaker, &QToolButton::clicked, this,
            [this] { FMovie->SetVolume(FMovie->Volume() > 0 ? 0.0 : 1.0); });
    // sliderMoved comes from dragging, so the setValue call below, made while the handle is not
    // held, does not cause a seek.
    connect(FSlider, &QSlider::sliderMoved, this, [this](int value) { FMovie->SetPosition(value); });
    connect(FMovie, &TMediaMovie::PositionChanged, this, [this](qint64 ms) {
        // The range is renewed with each position report, since the bar may be made before the
        // duration is known. At least 1 keeps the slider from having an empty range.
        FSlider->setMaximum(int(std::max<qint64>(FMovie->Duration(), 1)));
        // While the user holds the handle, playback must not pull it away.
        if (!FSlider->isSliderDown()) {
            FSlider->setValue(int(ms));
        }
    });
    connect(FMovie, &TMediaMovie::PlayingChanged, this, [this](bool playing) {
        FPlay->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    });

    FBounds = QRect(movieBox.left(), movieBox.top(), movieBox.width(), movieBox.height() + BarHeight);
    ApplyFlags();
    Layout();
}

void TMovieController::SetControllerBounds(const QRect& bounds) {
    const bool sizeChanged = bounds.size() != FBounds.size();
    FBounds = bounds;
    Layout();
    // The filter hears of a new size after the bar has been laid out; a mere move is not reported,
    // and the filter's answer is not used here.
    if (sizeChanged && ActionFilter) {
        ActionFilter(mcActionControllerSizeChanged);
    }
}

void TMovieController::SetControllerVisible(bool visible) {
    FVisible = visible;
    Layout();
}

void TMovieController::Layout() {
    // QRect::bottom() is top + height - 1, hence the + 1. Bounds with top 0 and height 216 have
    // bottom 215, so the bar starts at 200.
    setGeometry(FBounds.left(), FBounds.bottom() + 1 - BarHeight, FBounds.width(), BarHeight);
    setVisible(FVisible && FAttached);
}

// A swallowed action leaves value as it came in, and so does an unknown one. For mcActionGetFlags
// value is read first, to choose the flag word, and then overwritten with the result.
void TMovieController::DoAction(int action, qint64& value) {
    if (ActionFilter && ActionFilter(action)) {
        return;
    }
    switch (action) {
    case mcActionPlay:
        if (value != 0) {
            FMovie->Play();
        } else {
            FMovie->Pause();
        }
        break;
    case mcActionSetKeysEnabled:
        FKeysEnabled = value != 0;
        setFocusPolicy(FKeysEnabled ? Qt::StrongFocus : Qt::NoFocus);
        break;
    case mcActionSetFlags:
        // The top bit selects the word and is not stored: 0x80020000 puts 0x20000 into
        // FExplicitFlags and leaves FFlags alone.
        if (quint32(value) & mcFlagExplicit) {
            FExplicitFlags = quint32(value) & ~mcFlagExplicit;
        } else {
            FFlags = quint32(value);
        }
        ApplyFlags();
        break;
    case mcActionGetFlags:
        value = (quint32(value) & mcFlagExplicit) ? FExplicitFlags : FFlags;
        break;
    default:
        break;
    }
}

bool TMovieController::SpeakerButtonShown() const {
    return !(FFlags & mcFlagSuppressSpeakerButton);
}

bool TMovieController::StepButtonsShown() const {
    return !(FFlags & mcFlagSuppressStepButtons);
}

bool TMovieController::CustomButtonShown() const {
    return FFlags & mcFlagsUseCustomButton;
}

bool TMovieController::ZoomButtonsShown() const {
    // Zoom buttons need the bit clear in FFlags and set in FExplicitFlags, so with both words at 0
    // they are hidden.
    return !(FFlags & mcFlagQTVRSuppressZoomBtns) && (FExplicitFlags & mcFlagQTVRSuppressZoomBtns);
}

void TMovieController::ApplyFlags() {
    FSpeaker->setVisible(SpeakerButtonShown());
    FStepBack->setVisible(StepButtonsShown());
    FStepForward->setVisible(StepButtonsShown());
    FCustom->setVisible(CustomButtonShown());
    FZoomIn->setVisible(ZoomButtonsShown());
    FZoomOut->setVisible(ZoomButtonsShown());
}

// Other keys, and Space while keys are disabled, go to the base class, so that the parent can get
// them.
void TMovieController::keyPressEvent(QKeyEvent* event) {
    if (FKeysEnabled && event->key() == Qt::Key_Space) {
        qint64 rate = 1;
        FMovie->IsPlaying() ? FMovie->Pause() : DoAction(mcActionPlay, rate);
        return;
    }
    QWidget::keyPressEvent(event);
}
