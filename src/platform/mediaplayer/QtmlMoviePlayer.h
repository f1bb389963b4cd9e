#pragma once
// Gives the movie toolbox's movies picture and sound: each movie made in a window plays through
// the multimedia engine, its frames painted by a picture widget in that window, and
// its movie controller is the controller bar there. Installed once by the players that use
// the toolbox.
#include <QImage>
#include <QWidget>

class TMediaMovie;

// Paints the latest frame of its movie over its whole area. Mouse input passes through it to
// the window below, which reports the moves over the video.
class TMoviePicture : public QWidget {
    Q_OBJECT
public:
    TMoviePicture(QWidget* parent, TMediaMovie* movie);
    bool HasFrame() const { return !FFrame.isNull(); }

Q_SIGNALS:
    void FrameChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FFrame;
};

// Installs the player in the toolbox; false (nothing installed) when the engine cannot be loaded
// or has no back end here. Later calls answer the first one's result.
bool InstallQtmlMoviePlayer();
