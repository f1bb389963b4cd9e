/*
 * Connects the toolbox's player interface to TMediaMovie, with the picture drawn from frames by a
 * plain widget. InstallQtmlMoviePlayer registers a factory; the factory makes a player in the
 * given window, opens the source and hands the player back only if that worked. The player then
 * forwards calls to the movie, and its bar objects forward theirs to a TMovieController. Movie,
 * picture and bar are children of the window, so they are held through QPointer and can vanish
 * before their wrappers.
 */
#include "platform/mediaplayer/QtmlMoviePlayer.h"

#include "platform/media/QtmlClient.h"
#include "platform/media/QtmlPlayback.h"
#include "platform/mediaplayer/MediaMovie.h"
#include "platform/mediaplayer/MovieController.h"

#include <QPainter>
#include <QPointer>

#include <memory>

TMoviePicture::TMoviePicture(QWidget* parent, TMediaMovie* movie) : QWidget(parent) {
    // Mouse events pass through to the widget beneath, so the window handles clicks on the picture
    // itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Promises Qt that paintEvent covers the whole widget, so no background is drawn first; both
    // branches there must keep filling the full rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The movie lives in the same window and may go first: a frame after that finds no picture.
    movie->SetFrameReceiver([picture = QPointer<TMoviePicture>(this)](const QImage& frame) {
        if (picture) {
            // The latest frame is kept because painting happens later, when Qt acts on update(),
            // and again whenever the widget is uncovered.
            picture->FFrame = frame;
            picture->update();
            Q_EMIT picture->FrameChanged();
        }
    });
}

void TMoviePicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (FFrame.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // The toolbox lays the movie box out keeping the movie's proportions already.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), FFrame);
}

namespace {

class TQtmlBar : public QtmlControllerBar {
public:
    TQtmlBar(TMediaMovie* movie, QWidget* window, const QRect& movieBox)
        : FBar(new TMovieController(movie, window, movieBox)) {}
    // If the window has already deleted the bar, the pointer is null and the delete does nothing.
    ~TQtmlBar() override { delete FBar.data(); }
    // Attached, the bounds hold movie and bar; detached, the bar alone.
    QRect Bounds() const override {
        if (!FBar) {
            return QRect();
        }
        // For stored bounds with top 0 and height 216, a detached bar reports top 200 and height
        // 16, the same strip that TMovieController::Layout uses.
        const QRect all = FBar->ControllerBounds();
        return FBar->IsAttached() ? all
                                  : QRect(all.left(), all.bottom() + 1 - TMovieController::BarHeight,
                                          all.width(), TMovieController::BarHeight);
    }
    void SetBounds(const QRect& bounds) override {
        if (FBar) {
            FBar->SetControllerBounds(bounds);
        }
    }
    bool Visible() const override { return FBar && FBar->ControllerVisible(); }
    void SetVisible(bool visible) override {
        if (FBar) {
            FBar->SetControllerVisible(visible);
        }
    }
    bool Attached() const override { return FBar && FBar->IsAttached(); }
    void SetAttached(bool attached) override {
        if (FBar) {
            FBar->SetAttached(attached);
        }
    }
    void DoAction(int action, long long& value) override {
        if (FBar) {
            // Copied in and back out, so that a result such as the flags of mcActionGetFlags
            // reaches the caller.
            qint64 v = value;
            FBar->DoAction(action, v);
            value = v;
        }
    }
    void SetActionFilter(std::function<bool(int)> filter) override {
        if (FBar) {
            FBar->ActionFilter = std::move(filter);
        }
    }
    // Applies the rule of TMovieController::keyPressEvent to keys that arrive by way of the
    // toolbox. True means the key was used, even if the action filter refused to start the movie.
    bool HandleKey(int key) override {
        if (!FBar || !FBar->KeysEnabled() || key != Qt::Key_Space) {
            return false;
        }
        TMediaMovie* movie = FBar->Movie();
        qint64 rate = 1;
        movie->IsPlaying() ? movie->Pause() : FBar->DoAction(TMovieController::mcActionPlay, rate);
        return true;
    }

private:
    QPointer<TMovieController> FBar;
};

// The movie object lives in the window beside its picture, so both go when the window goes
// even if the toolbox's movie outlives it; every call checks that they are still there.
class TQtmlMoviePlayer : public QtmlPlayer {
public:
    // The movie is made first because the picture registers itself as its frame receiver. The
    // picture stays hidden until SetBox gives it a place.
    explicit TQtmlMoviePlayer(QWidget* window) : FWindow(window) {
        FMovie = new TMediaMovie(window);
        FPicture = new TMoviePicture(window, FMovie);
        FPicture->hide();
        // The lambdas capture this but are tied to the movie; the destructor deletes the movie, so
        // they cannot be called on a player that is gone.
        QObject::connect(FMovie, &TMediaMovie::EndReached, FMovie, [this] {
            if (OnEnd) {
                OnEnd();
            }
        });
        QObject::connect(FMovie, &TMediaMovie::PlayingChanged, FMovie, [this](bool playing) {
            // A movie that stops at its end keeps its rate; only a pause clears it.
            const bool paused = FMovie->IsPaused();
            if (OnPlayingChanged && (playing || paused)) {
                OnPlayingChanged(playing);
            }
        });
    }
    // Closes the movie while the picture still exists, then deletes what the window has not
    // deleted already; pointers cleared by the window make these steps do nothing.
    ~TQtmlMoviePlayer() override {
        if (FMovie) {
            FMovie->Close();
        }
        delete FMovie.data();
        delete FPicture.data();
    }

    // Blocks until the movie is open or has failed, as TMediaMovie does. error is written only on
    // failure.
    bool Open(const QString& source, bool isUrl, QString& error) {
        const bool ok = FMovie && (isUrl ? FMovie->OpenUrl(QUrl(source)) : FMovie->OpenFile(source));
        if (!ok) {
            error = FMovie ? FMovie->ErrorText() : QStringLiteral("The window is gone");
        }
        return ok;
    }

    void Start(double rate) override {
        if (FMovie) {
            // A rate of 0 or below starts the movie at normal speed.
            FMovie->SetRate(rate > 0 ? rate : 1.0);
            FMovie->Play();
        }
    }
    void Stop() override {
        if (FMovie) {
            FMovie->Stop();
        }
    }
    bool Playing() const override { return FMovie && FMovie->IsPlaying(); }
    bool AtEnd() const override { return FMovie && FMovie->AtEnd(); }
    double Position() const override { return FMovie ? FMovie->Position() / 1000.0 : 0.0; }
    void Seek(double seconds) override {
        if (FMovie) {
            // Seconds become milliseconds, rounded by adding a half before the cut: 1.2346 s gives
            // 1235.1 and so 1235 ms.
            FMovie->SetPosition(qint64(seconds * 1000 + 0.5));
        }
    }
    void SetVolume(double volume) override {
        if (FMovie) {
            FMovie->SetVolume(volume);
        }
    }
    void Buffer() override {
        if (FMovie) {
            FMovie->LoadIntoRam();
        }
    }
    void SetBox(const QRect& box) override {
        if (FPicture && FMovie) {
            FPicture->setGeometry(box);
            // A movie with sound alone gets no picture area. HasVideo is false until the movie is
            // open, so the box has to be set after Open.
            FPicture->setVisible(!box.isEmpty() && FMovie->HasVideo());
        }
    }
    void Update() override {
        if (FPicture) {
            FPicture->update();
        }
    }
    // The caller owns the returned wrapper, while the bar widget inside is a child of the window;
    // whichever goes first, the QPointer in TQtmlBar keeps it from being deleted twice.
    std::unique_ptr<QtmlControllerBar> NewControllerBar(const QRect& movieBox) override {
        if (!FWindow || !FMovie) {
            return nullptr;
        }
        return std::make_unique<TQtmlBar>(FMovie, FWindow, movieBox);
    }

private:
    QPointer<QWidget> FWindow;
    QPointer<TMediaMovie> FMovie;
    QPointer<TMoviePicture> FPicture;
};

} // namespace

bool InstallQtmlMoviePlayer() {
    // Runs once per process, and later calls return the first answer, a failure included. Without
    // a usable back end nothing is registered.
    static const bool installed = [] {
        if (!TMediaMovie::BackendAvailable()) {
            return false;
        }
        QtmlWindowing windowing;
        windowing.NewPlayer = [](void* window, const QString& source, bool isUrl,
                                 QString& error) -> std::unique_ptr<QtmlPlayer> {
            // The window arrives as an untyped pointer and must be a QWidget.
            auto player = std::make_unique<TQtmlMoviePlayer>(static_cast<QWidget*>(window));
            if (!player->Open(source, isUrl, error)) {
                // Leaving here destroys the player, which removes its movie and picture from the
                // window again; the reason is already in error.
                return nullptr;
            }
            return player;
        };
        windowing.ResizeWindow = [](void* window, int width, int height) {
            static_cast<QWidget*>(window)->resize(width, height);
        };
        QtmlSetWindowing(std::move(windowing));
        return true;
    }();
    return installed;
}
