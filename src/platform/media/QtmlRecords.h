#pragma once
// Inner records of the movie toolbox, shared by its movie and window halves.
#include "platform/media/MovieAtoms.h"
#include "platform/media/MovieDecoder.h"
#include "platform/media/QtmlClient.h"
#include "platform/media/QtmlPlayback.h"

#include <memory>
#include <vector>

// A window's port; the window is forgotten when the association ends, so movies made in it
// never reach a window that is gone.
struct PortRecord {
    void* Window = nullptr;
};

struct CallbackRecord {
    Movie Base = nullptr; // none once the movie is disposed
    int16_t Type = 0;
    QTCallBackProc Proc = nullptr;
    long RefCon = 0;
    long Trigger = 0;
    bool Armed = false;
};

struct MovieRecord {
    MovieDecoder Decoder;
    QString Source;
    bool IsUrl = false;
    TimeValue Duration = 0;
    int Width = 0;
    int Height = 0;
    TimeValue Time = 0;
    // The movie's rate is not 0: from StartMovie until StopMovie, also while it stands at its end.
    bool Running = false;
    double StartClock = 0;
    TimeValue StartTime = 0;
    Fixed PreferredRate = kQtFixedOne;
    int16_t PreferredVolume = 256;
    int16_t Volume = 256;
    bool Active = true;
    QtRect Box;
    TimeValue PosterTime = 0;
    std::vector<MovieUserDataItem> UserData;
    // The port current when the movie was made, and the player made for it on first need.
    std::shared_ptr<PortRecord> Port;
    std::unique_ptr<QtmlPlayer> Player;
    bool PlayerTried = false;
    std::vector<CallbackRecord*> Callbacks;
};

struct ControllerRecord {
    Movie Target = nullptr;
    std::unique_ptr<QtmlControllerBar> Bar;
};

// The last status of the calling thread (GetMoviesError) and the first since it was cleared.
void QtmlSetError(OSErr error);
// The player of a movie made in a window, made on first need; nullptr for other movies or when
// none can be made (the status then tells why).
QtmlPlayer* QtmlPlayerOf(Movie movie);
// Runs the armed at-stop call-backs of a movie that reached its end.
void QtmlMovieReachedEnd(Movie movie);
// The port current on this thread, for movies being made.
std::shared_ptr<PortRecord> QtmlCurrentPort();
// A controller bar that keeps its state without a window, for movies that have no player.
std::unique_ptr<QtmlControllerBar> QtmlPlainControllerBar(Movie movie, const QRect& movieBox);
