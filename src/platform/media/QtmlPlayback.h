#pragma once
// How the movie layer shows movies: a movie made while a window's port is current plays its
// picture and sound in that window through a player, and its movie controller is a bar there.
// The layer itself knows no widgets; the layer that has a media player installs the makers of
// both (QtmlSetWindowing). Without one, movies play by the clock alone: times advance, nothing
// is shown or heard (the frame grabbers need no more).
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

// The movie controller bar in a window.
class QtmlControllerBar {
public:
    virtual ~QtmlControllerBar() = default;
    // The rectangle of movie and bar together, in window coordinates.
    virtual QRect Bounds() const = 0;
    virtual void SetBounds(const QRect& bounds) = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Attached() const = 0;
    virtual void SetAttached(bool attached) = 0;
    // Runs a controller action (the toolbox's numbers); value carries its argument and, for
    // reading actions, its result. The filter sees each action first; true swallows it.
    virtual void DoAction(int action, long long& value) = 0;
    virtual void SetActionFilter(std::function<bool(int action)> filter) = 0;
    // A key pressed in the window; true when the bar used it.
    virtual bool HandleKey(int key) = 0;
};

// Picture and sound of one movie.
class QtmlPlayer {
public:
    virtual ~QtmlPlayer() = default;
    virtual void Start(double rate) = 0;
    virtual void Stop() = 0;
    virtual bool Playing() const = 0;
    virtual bool AtEnd() const = 0;
    virtual double Position() const = 0; // seconds
    virtual void Seek(double seconds) = 0;
    virtual void SetVolume(double volume) = 0; // 0 .. 1
    // Waits (bounded) until a streamed movie is buffered.
    virtual void Buffer() = 0;
    // Where the picture goes in the window, and a redraw of it.
    virtual void SetBox(const QRect& box) = 0;
    virtual void Update() = 0;
    virtual std::unique_ptr<QtmlControllerBar> NewControllerBar(const QRect& movieBox) = 0;

    // Told by the player: it reached the end; it started or stopped on its own (its bar).
    std::function<void()> OnEnd;
    std::function<void(bool playing)> OnPlayingChanged;
};

struct QtmlWindowing {
    // A player of the source in the window; nullptr (with a reason) when it cannot play it.
    std::function<std::unique_ptr<QtmlPlayer>(void* window, const QString& source, bool isUrl,
                                              QString& error)>
        NewPlayer;
    // Resizes the window.
    std::function<void(void* window, int width, int height)> ResizeWindow;
};

// Installs the makers (once, at start-up, before any movie plays); an empty one removes them.
void QtmlSetWindowing(QtmlWindowing windowing);
const QtmlWindowing& QtmlCurrentWindowing();
