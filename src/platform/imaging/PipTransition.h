#pragma once
// Transitions between the picture a session showed last and its new one. Each effect reveals
// the new picture through a mask that grows with the progress; a transition advances one step
// per drawing, and the caller draws again after the step's delay, so no drawing call waits.
#include <QImage>

#include <cstdint>

namespace pip {

// Effect numbers: 0 Blinds, 1 Blocks, 2 Center, 3 Louvres, 4 Random blocks, 5 Sprinkle,
// 6 Squares in, 7 Squares out, 8 Wipe from bottom, 9 Wipe from left, 10 Wipe from right,
// 11 Wipe from top, 12 Zig zag. Any other number picks one of them at random.
constexpr int kTransitionEffectCount = 13;
constexpr int kTransitionSteps = 16;

// The frame at progress (0 .. 1] of an effect: the pixels whose rank lies below the progress
// show `to`, the others `from`. Both frames have the same size and format; seed fixes the
// order of the random effects for one transition.
QImage TransitionFrame(const QImage& from, const QImage& to, int effect, double progress, uint32_t seed);

// One transition being played on a session's drawing.
class TransitionPlay {
public:
    // Starts from the frame shown last towards pictures of imageKey; delay is the pause between
    // steps in milliseconds.
    void Start(const QImage& from, qint64 imageKey, int effect, int delay);
    void Cancel() { FRunning = false; }
    // True while a transition of this picture at this frame size has steps left.
    bool RunsFor(qint64 imageKey, const QSize& size) const;
    // The next step's frame towards `to`; the last step gives `to` itself and ends the play.
    QImage Step(const QImage& to);
    bool Running() const { return FRunning; }
    int Delay() const { return FDelay; }
    int Effect() const { return FEffect; }

private:
    bool FRunning = false;
    QImage FFrom;
    qint64 FImageKey = 0;
    int FEffect = 0;
    int FDelay = 0;
    int FStep = 0;
    uint32_t FSeed = 0;
};

} // namespace pip
