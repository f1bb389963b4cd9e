/*
 * Builds a control bar with a black video area above it, and passes the bar's clicks and volume
 * moves on to the object in Player. That pointer starts as null and is not owned, so each handler
 * tests it before calling. Positions that depend on the form's size are worked out in Relayout,
 * which runs on every resize.
 */
#include "controls/players/LibVideoPlayerForm.h"

#include "controls/players/LibVideoPlayer.h"

#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

namespace {
QToolButton* BarButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& hint, int x) {
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setGeometry(x, 4, 17, 17);
    return button;
}
} // namespace

TFormVideoPlayerControl::TFormVideoPlayerControl(QWidget* parent) : QWidget(parent) {
    resize(323, 313);
    PanelBackground = new QWidget(this);
    // A plain child widget does not paint its own background by default, so without this the black
    // set below would not show.
    PanelBackground->setAutoFillBackground(true);
    QPalette black = PanelBackground->palette();
    black.setColor(QPalette::Window, Qt::black);
    PanelBackground->setPalette(black);

    PanelControls = new QWidget(this);
    PanelControls->setAutoFillBackground(true);
    QPalette grey = PanelControls->palette();
    grey.setColor(QPalette::Window, QColor(232, 232, 232));
    PanelControls->setPalette(grey);

    sbPlay = BarButton(PanelControls, QStyle::SP_MediaPlay, QStringLiteral("Play"), 5);
    sbStop = BarButton(PanelControls, QStyle::SP_MediaStop, QStringLiteral("Stop"), 25);
    sbPause = BarButton(PanelControls, QStyle::SP_MediaPause, QStringLiteral("Pause"), 45);
    tbVolume = new QSlider(Qt::Horizontal, PanelControls);
    tbVolume->setToolTip(QStringLiteral("Volume"));
    tbVolume->setGeometry(64, 3, 80, 19);
    tbVolume->setRange(0, 100);
    tbVolume->setSingleStep(5);
    tbVolume->setPageStep(20);
    tbVolume->setTickPosition(QSlider::NoTicks);
    pbPlaying = new QProgressBar(PanelControls);
    pbPlaying->setToolTip(QStringLiteral("Video Progress"));
    pbPlaying->setTextVisible(false);
    pbPlaying->setRange(0, 200);
    pbPlaying->setValue(0);
    // Shares its place with the progress bar, so one of the two stays hidden; ShowBuffering swaps
    // them.
    LabelBuffering = new QLabel(QStringLiteral("Buffering Video"), PanelControls);
    LabelBuffering->hide();

    connect(sbPlay, &QToolButton::clicked, this, &TFormVideoPlayerControl::sbPlayClick);
    connect(sbStop, &QToolButton::clicked, this, &TFormVideoPlayerControl::sbStopClick);
    connect(sbPause, &QToolButton::clicked, this, &TFormVideoPlayerControl::sbPauseClick);
    connect(tbVolume, &QSlider::valueChanged, this, &TFormVideoPlayerControl::tbVolumeChange);
    VolumeEcho = true;
}

void TFormVideoPlayerControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void TFormVideoPlayerControl::Relayout() {
    // isHidden is asked rather than isVisible because a child is not visible until its window is
    // shown, and the bar would then lose its place in a layout done before that. At the starting
    // height of 313 the bar begins at 288; a hidden bar is put just below the bottom edge, and the
    // video gets the full height.
    const int barTop = PanelControls->isHidden() ? height() : height() - 25;
    PanelBackground->setGeometry(0, 0, width(), std::max(0, barTop));
    PanelControls->setGeometry(0, barTop, width(), 25);
    // The progress bar stretches with the form.
    pbPlaying->setGeometry(151, 9, std::max(10, width() - 151 - 9), 6);
    LabelBuffering->setGeometry(151, 4, std::max(10, width() - 151 - 9), 17);
}

void TFormVideoPlayerControl::sbPlayClick() {
    // Play also needs an opened file, while Pause and Stop only need a player.
    if (Player && Player->FileOpened()) {
        Player->Play();
    }
}

void TFormVideoPlayerControl::sbPauseClick() {
    if (Player) {
        Player->Pause();
    }
}

void TFormVideoPlayerControl::sbStopClick() {
    if (Player) {
        Player->Stop();
    }
}

void TFormVideoPlayerControl::tbVolumeChange() {
    // valueChanged fires for moves made by code as well as by the user, and the flag is what tells
    // the two apart.
    if (VolumeEcho && Player) {
        Player->SetVolume(tbVolume->value());
    }
}

void TFormVideoPlayerControl::ShowBuffering(bool buffering) {
    pbPlaying->setVisible(!buffering);
    LabelBuffering->setVisible(buffering);
}
