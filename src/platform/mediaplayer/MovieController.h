#pragma once
// TMovieController: the movie controller bar (play button, time slider, step and speaker
// buttons) shown under a movie, with the controller's flags and actions as the player
// controls drive them. The bar is a child widget of the control that owns the controller.
#include <QRect>
#include <QWidget>

class QSlider;
class QToolButton;
class TMediaMovie;

class TMovieController : public QWidget {
    Q_OBJECT
public:
    // Control flags.
    static constexpr quint32 mcFlagSuppressMovieFrame = 1;
    static constexpr quint32 mcFlagSuppressStepButtons = 2;
    static constexpr quint32 mcFlagSuppressSpeakerButton = 4;
    static constexpr quint32 mcFlagsUseWindowPalette = 8;
    static constexpr quint32 mcFlagsUseCustomButton = 32;
    static constexpr quint32 mcFlagQTVRSuppressZoomBtns = 0x20000;
    static constexpr quint32 mcFlagExplicit = 0x80000000u;
    // Actions.
    static constexpr int mcActionPlay = 8;
    static constexpr int mcActionControllerSizeChanged = 26;
    static constexpr int mcActionSetKeysEnabled = 32;
    static constexpr int mcActionSetFlags = 38;
    static constexpr int mcActionGetFlags = 39;
    // Height of the bar in pixels.
    static constexpr int BarHeight = 16;

    TMovieController(TMediaMovie* movie, QWidget* parent, const QRect& movieBox);

    TMediaMovie* Movie() const { return FMovie; }
    // The rectangle of movie and bar together, in the parent's coordinates.
    QRect ControllerBounds() const { return FBounds; }
    void SetControllerBounds(const QRect& bounds);
    bool IsAttached() const { return FAttached; }
    void SetAttached(bool attached) { FAttached = attached; }
    bool ControllerVisible() const { return FVisible; }
    void SetControllerVisible(bool visible);
    bool KeysEnabled() const { return FKeysEnabled; }

    // Runs an action; value carries the argument and, for reading actions, the result.
    void DoAction(int action, qint64& value);
    quint32 Flags() const { return FFlags; }
    quint32 ExplicitFlags() const { return FExplicitFlags; }
    // A filter that sees each action first; returning true swallows it.
    std::function<bool(int action)> ActionFilter;

    // Which buttons the flags show, for painting and tests.
    bool SpeakerButtonShown() const;
    bool StepButtonsShown() const;
    bool CustomButtonShown() const;
    bool ZoomButtonsShown() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyFlags();
    void Layout();

    TMediaMovie* FMovie;
    QRect FBounds;
    bool FAttached = true;
    bool FVisible = true;
    bool FKeysEnabled = false;
    quint32 FFlags = 0;
    quint32 FExplicitFlags = 0;
    QToolButton* FPlay;
    QToolButton* FStepBack;
    QToolButton* FStepForward;
    QToolButton* FSpeaker;
    QToolButton* FCustom;
    QToolButton* FZoomIn;
    QToolButton* FZoomOut;
    QSlider* FSlider;
};
