#pragma once
// Gives the movie toolbox's movies picture and sound: each movie made in a window plays through
// Qt Multimedia (FFmpeg back end), its frames painted by a picture widget in that window, and
// its movie controller is the controller bar there. Installed once by the players that use
// the toolbox.
#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

// Paints the latest frame of its sink over its whole area. Mouse input passes through it to
// the window below, which reports the moves over the video.
class TMoviePicture : public QWidget {
    Q_OBJECT
public:
    explicit TMoviePicture(QWidget* parent);
    QVideoSink* Sink() const { return FSink; }
    bool HasFrame() const { return FFrame.isValid(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVideoSink* FSink;
    QVideoFrame FFrame;
};

// Installs the player in the toolbox; false (nothing installed) when Qt Multimedia has no back
// end here. Later calls answer the first one's result.
bool InstallQtmlMoviePlayer();
