/*
 * Plays a movie in a widget that places the picture with a controller bar below it. Opening builds
 * a TMediaMovie and hands it to SetMovie, which closes the old movie, creates the controller and
 * lays both out. Later changes of size, scaling mode or bar visibility go through
 * ResizeController, LayoutMovieRect and ApplyGeometry again. The controller works on the player's
 * movie, so the movie must be in place before the controller is created and must outlive it. The
 * end of the movie comes back through the event queue to WMQTStop, which loops or reports the
 * stop.
 */
#include "controls/LibQuickTimePlayer.h"

#include "Library/Utils/core/CvException.h"
#include "Library/Utils/core/ErrorLog.h"
#include "controls/RoundEven.h"
#include "platform/mediaplayer/MediaMovie.h"

#include <QContextMenuEvent>
#include <QPainter>
#include <QVideoWidget>

#include <cmath>

namespace {

// The prefix reads like "TQuickTimePlayer.Play failed: ". The temporary byte array lives until
// PlainGuard returns, so the pointer stays valid while the body runs.
template <class F> decltype(auto) PlayerGuard(const char* operation, F&& body) {
    return PlainGuard((QByteArray("TQuickTimePlayer.") + operation + " failed: ").constData(),
                      std::forward<F>(body));
}

template <class F> decltype(auto) ControllerGuard(const char* operation, F&& body) {
    return PlainGuard((QByteArray("TQuickTimeController.") + operation + " failed: ").constData(),
                      std::forward<F>(body));
}

} // namespace

// Works from the top-left corner: Right and Bottom first hold the width and height, and the
// centring at the end turns them into edges. The height includes the controller bar when it is
// shown. ControllerHeight is expected to be 0 for a hidden bar, because the comparison of shapes
// adds it without looking at ShowController.
TMovieRect LayoutMovieRect(const TMovieLayoutInput& in) {
    const int w = in.Client.width();
    const int h = in.Client.height();
    const int nw = in.Natural.width();
    const int nh = in.Natural.height();
    const int c = in.ControllerHeight;
    TMovieRect r;
    // Without a movie, a scaling mode or a usable natural size, the movie gets the whole client.
    // This also keeps the divisions by nw and nh below away from zero.
    if (!in.HasMovie || (!in.KeepSize && !in.KeepScale) || nw <= 0 || nh <= 0) {
        return TMovieRect{0, 0, h, w};
    }
    // KeepSize wins when both modes are on.
    if (in.KeepSize) {
        r.Right = nw + in.Frame;
        r.Bottom = nh + in.Frame + (in.ShowController ? c : 0);
    } else {
        // MaxScale is a percentage of the natural size, and 0 means no limit. At 100 a 320x240
        // movie shrinks in a small client but does not grow in a large one.
        r.Right = in.MaxScale == 0 ? nw : RoundEven(nw * in.MaxScale / 100.0);
        r.Bottom = in.MaxScale == 0 ? nh : RoundEven(nh * in.MaxScale / 100.0);
        // W / H < nw / (nh + c), multiplied out so that an empty client divides by nothing.
        if (qint64(w) * (nh + c) < qint64(nw) * h) {
            // The width is the tight side. A 320x240 movie with a 16-pixel bar and no limit in a
            // 200x300 client gets width 200 and height 150, or 166 with the bar.
            if (in.MaxScale == 0 || r.Right > w) {
                r.Right = w;
            }
            r.Bottom = int(qint64(nh) * r.Right / nw);
            if (in.ShowController) {
                r.Bottom += c;
            }
        } else {
            // The height is the tight side, or the client has the movie's exact shape.
            if (in.MaxScale == 0 || r.Bottom > h) {
                r.Bottom = h;
            }
            r.Right = int(qint64(nw) * r.Bottom / nh);
            if (in.ShowController) {
                // With room to spare the bar is added below. Otherwise it has to fit inside the
                // height, and the width shrinks to keep the picture's shape: 320x240 in 400x300
                // with a 16-pixel bar first gives 400x300, then loses int(4/3 * 16) = 21, leaving
                // a width of 379.
                if (r.Bottom + c < h) {
                    r.Bottom += c;
                } else {
                    r.Right -= int(double(nw) / nh * c);
                }
            }
        }
    }
    // Only spare room is shared out. A KeepSize movie larger than the client stays at 0 and runs
    // over the right or bottom edge. In the 379-wide case above, dx is 10, so the movie spans 10
    // to 389.
    if (h > r.Bottom) {
        const int dy = (h - r.Bottom) / 2;
        r.Top += dy;
        r.Bottom += dy;
    }
    if (r.Right < w) {
        const int dx = (w - r.Right) / 2;
        r.Left += dx;
        r.Right += dx;
    }
    return r;
}

// ---- TQuickTimeController -----------------------------------------------------------------

TQuickTimeController::TQuickTimeController(TQuickTimePlayer* player) : FPlayer(player) {
    ControllerGuard("Create", [&] {
        TMediaMovie* movie = player->Movie();
        // An invalid natural size of -1 by -1 becomes an empty box.
        FMovieBox = QRect(QPoint(0, 0), movie->NaturalSize().expandedTo(QSize(0, 0)));
        FControllerBounds = FMovieBox;
        FController = new TMovieController(movie, player, FMovieBox);
        FControllerBounds = FController->ControllerBounds();
        FBarHeight = GetControllerBarHeight();
        SetControlFlags(GetControlFlags() | TMovieController::mcFlagSuppressMovieFrame |
                        TMovieController::mcFlagsUseWindowPalette);
        qint64 on = 1;
        FController->DoAction(TMovieController::mcActionSetKeysEnabled, on);
        // The filter captures this object, which owns the controller and deletes it in its
        // destructor.
        FController->ActionFilter = [this](int action) { return MCFilter(action); };
        HideControllerButton(TMovieController::mcFlagsUseCustomButton);
        if (movie->HasAudio()) {
            ShowControllerButton(TMovieController::mcFlagSuppressSpeakerButton);
        } else {
            HideControllerButton(TMovieController::mcFlagSuppressSpeakerButton);
        }
        SetBorderVisible(false);
        if (!player->GetShowController()) {
            SetVisible(false);
        }
    });
}

TQuickTimeController::~TQuickTimeController() {
    delete FController;
}

bool TQuickTimeController::GetVisible() const {
    return ControllerGuard("GetVisible", [&] { return FController->ControllerVisible(); });
}

void TQuickTimeController::SetVisible(bool visible) {
    ControllerGuard("SetVisible", [&] { FController->SetControllerVisible(visible); });
}

int TQuickTimeController::GetControllerHeight() const {
    // Both bottoms are inclusive, so their difference is the exact height: a box ending at 239
    // inside bounds ending at 255 gives 16.
    return ControllerGuard("GetControllerHeight",
                           [&] { return FControllerBounds.bottom() - FMovieBox.bottom(); });
}

int TQuickTimeController::GetControllerBarHeight() const {
    return ControllerGuard("GetControllerBarHeight", [&] {
        // The controller is left attached or detached, just as it was found.
        const bool attached = FController->IsAttached();
        if (attached) {
            FController->SetAttached(false);
        }
        const int height = TMovieController::BarHeight;
        if (attached) {
            FController->SetAttached(true);
        }
        return height;
    });
}

int TQuickTimeController::GetVisibleControllerHeight() const {
    // Layout uses this value, so a hidden bar takes no room. FBarHeight is measured once, at
    // creation.
    return ControllerGuard("GetVisibleControllerHeight", [&] { return GetVisible() ? FBarHeight : 0; });
}

bool TQuickTimeController::GetBorderVisible() const {
    // The flag suppresses the frame, so its sense is the reverse of this property.
    return ControllerGuard("GetBorderVisible",
                           [&] { return !(GetControlFlags() & TMovieController::mcFlagSuppressMovieFrame); });
}

void TQuickTimeController::SetBorderVisible(bool visible) {
    ControllerGuard("SetBorderVisible", [&] {
        const quint32 flags = GetControlFlags();
        SetControlFlags(visible ? flags & ~TMovieController::mcFlagSuppressMovieFrame
                                : flags | TMovieController::mcFlagSuppressMovieFrame);
    });
}

quint32 TQuickTimeController::GetControlFlags() const {
    return ControllerGuard("GetControlFlags", [&] {
        // DoAction returns the flags in the same variable. Without a controller the result is 0.
        qint64 value = 0;
        if (FController) {
            FController->DoAction(TMovieController::mcActionGetFlags, value);
        }
        return quint32(value);
    });
}

void TQuickTimeController::SetControlFlags(quint32 flags) {
    ControllerGuard("SetControlFlags", [&] {
        qint64 value = flags;
        if (FController) {
            FController->DoAction(TMovieController::mcActionSetFlags, value);
        }
    });
}

quint32 TQuickTimeController::GetExplicitControlFlags() const {
    return ControllerGuard("GetExplicitControlFlags", [&] {
        // Passing mcFlagExplicit in is what sets this request apart from the one in
        // GetControlFlags.
        qint64 value = TMovieController::mcFlagExplicit;
        FController->DoAction(TMovieController::mcActionGetFlags, value);
        return quint32(value);
    });
}

void TQuickTimeController::SetExplicitControlFlags(quint32 flags) {
    ControllerGuard("SetExplicitControlFlags", [&] {
        qint64 value = flags | TMovieController::mcFlagExplicit;
        FController->DoAction(TMovieController::mcActionSetFlags, value);
    });
}

void TQuickTimeController::HideControllerButton(quint32 flag) {
    ControllerGuard("HideControllerButton", [&] {
        // This flag has the opposite sense to the others: setting it shows the button, so hiding
        // clears it.
        if (flag == TMovieController::mcFlagsUseCustomButton) {
            SetControlFlags(GetControlFlags() & ~flag);
            return;
        }
        // The explicit flags record that this button has been decided on, and the plain flags
        // record how. Both are read before writing, so choices made for other buttons stay. Hiding
        // the speaker button sets its bit in both sets.
        SetExplicitControlFlags(flag | GetExplicitControlFlags());
        SetControlFlags((GetControlFlags() | flag) & ~TMovieController::mcFlagExplicit);
    });
}

void TQuickTimeController::ShowControllerButton(quint32 flag) {
    ControllerGuard("ShowControllerButton", [&] {
        if (flag == TMovieController::mcFlagsUseCustomButton) {
            SetControlFlags(GetControlFlags() | flag);
            return;
        }
        // Showing a button also sets its explicit bit, but clears the suppressing bit in the plain
        // flags.
        SetExplicitControlFlags(flag | GetExplicitControlFlags());
        SetControlFlags((GetControlFlags() & ~flag) & ~TMovieController::mcFlagExplicit);
    });
}

void TQuickTimeController::Play() {
    ControllerGuard("Play", [&] {
        qint64 rate = 1;
        FController->DoAction(TMovieController::mcActionPlay, rate);
    });
}

bool TQuickTimeController::MCFilter(int action) {
    return ControllerGuard("MCFilter", [&] {
        if (FPlayer->AutoSize() && action == TMovieController::mcActionControllerSizeChanged) {
            const QRect bounds = FController->ControllerBounds();
            // Right and bottom are inclusive, so 319 means a width of 320. The size runs from the
            // player's origin and so includes any offset of the bounds.
            FPlayer->resize(bounds.right() + 1, bounds.bottom() + 1);
        }
        return false;
    });
}

// ---- TQuickTimePlayer ---------------------------------------------------------------------

TQuickTimePlayer::TQuickTimePlayer(QWidget* parent) : QWidget(parent) {
    PlayerGuard("Create", [&] {
        // Qt no longer clears the background, so paintEvent has to fill whatever the video does
        // not cover.
        setAttribute(Qt::WA_OpaquePaintEvent);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
        resize(50, 50);
        FVideo = new QVideoWidget(this);
        // LayoutMovieRect has already worked out the shape, so the video simply fills its
        // rectangle.
        FVideo->setAspectRatioMode(Qt::IgnoreAspectRatio);
        FVideo->hide();
    });
}

TQuickTimePlayer::~TQuickTimePlayer() {
    // An exception must not leave a destructor, so a failed close goes to the log.
    try {
        CloseMovie();
    } catch (...) {
        AddCaughtToLog(QStringLiteral("QuickTimePlayer.Destroy: "));
    }
}

bool TQuickTimePlayer::QuickTimeSupported() {
    // The backend is asked once, and the answer holds for the life of the process.
    static const bool supported = TMediaMovie::BackendAvailable();
    return supported;
}

void TQuickTimePlayer::SetFileName(const QString& name) {
    PlayerGuard("SetFileName", [&] {
        if (!QuickTimeSupported()) {
            return;
        }
        // The old movie goes even when the new name is empty, which makes an empty name a way to
        // close.
        CloseMovie();
        update();
        if (!name.isEmpty()) {
            OpenFile(name);
            // Stored after opening, because SetMovie calls CloseMovie, which clears the name.
            FFileName = name;
        }
    });
}

void TQuickTimePlayer::OpenFile(const QString& name) {
    PlayerGuard("OpenFile", [&] {
        if (!QuickTimeSupported()) {
            return;
        }
        auto movie = std::make_unique<TMediaMovie>();
        // The current movie is replaced only in SetMovie, so a failed open here does not touch it.
        if (!movie->OpenFile(name)) {
            throw ECvPlainError(movie->ErrorText());
        }
        SetMovie(std::move(movie));
    });
}

void TQuickTimePlayer::OpenURL(const QString& url) {
    PlayerGuard("OpenURL", [&] {
        if (!QuickTimeSupported()) {
            return;
        }
        auto movie = std::make_unique<TMediaMovie>();
        if (!movie->OpenUrl(QUrl(url))) {
            throw ECvPlainError(movie->ErrorText());
        }
        SetMovie(std::move(movie));
    });
}

bool TQuickTimePlayer::OpenedFromUrl() const {
    return FMovie && !FMovie->IsFromFile();
}

void TQuickTimePlayer::SetMovie(std::unique_ptr<TMediaMovie> movie) {
    PlayerGuard("SetMovie", [&] {
        if (!QuickTimeSupported()) {
            return;
        }
        CloseMovie();
        if (!movie) {
            return;
        }
        FMovieRect = TMovieRect();
        // Forces the new movie through ApplyGeometry even if its rectangle equals that of the
        // previous one.
        FLaidOut = false;
        FMovie = std::move(movie);
        // The unique_ptr is the sole owner, so no QObject parent may delete the movie as well.
        FMovie->setParent(nullptr);
        FMovie->SetVideoOutput(FVideo);
        // The volume outlives each movie and has to be applied to the new one.
        SetVolume(FVolume);
        FController = std::make_unique<TQuickTimeController>(this);
        ResizeController();
        // The end of the movie arrives as a queued call, never inside the player's own signal.
        FEndLink = connect(FMovie.get(), &TMediaMovie::EndReached, this, &TQuickTimePlayer::WMQTStop,
                           Qt::QueuedConnection);
        // Comes last because sizeHint needs the controller to count the bar.
        if (FAutoSize) {
            resize(sizeHint());
        }
    });
}

void TQuickTimePlayer::CloseMovie() {
    PlayerGuard("CloseMovie", [&] {
        FFileName.clear();
        disconnect(FEndLink);
        // The controller goes before the movie it works on.
        FController.reset();
        if (FMovie) {
            FMovie->Close();
        }
        FMovie.reset();
        FPlaying = false;
        FVideo->hide();
    });
}

void TQuickTimePlayer::WMQTStop() {
    PlayerGuard("WMQTStop", [&] {
        // A queued call can arrive after the movie was closed, rewound or replaced. Such a late
        // call is dropped here.
        if (!FMovie || !FMovie->AtEnd()) {
            return;
        }
        // When looping, FPlaying stays true and OnStop is not emitted.
        if (FLooping) {
            FMovie->GotoBeginning();
            FMovie->Play();
        } else {
            FPlaying = false;
            FMovie->Stop();
            // FPlaying is already false when the slots run, and nothing here touches the movie
            // afterwards.
            Q_EMIT OnStop(this);
        }
    });
}

void TQuickTimePlayer::Play() {
    PlayerGuard("Play", [&] {
        if (!FMovie) {
            return;
        }
        FPlaying = true;
        // A movie from a URL is loaded between the two buffering signals before it starts; one
        // from a file starts at once.
        if (OpenedFromUrl()) {
            Q_EMIT OnStartBuffering(this);
            FMovie->LoadIntoRam();
            Q_EMIT OnStopBuffering(this);
        }
        // A visible controller starts the movie itself; otherwise the movie is started directly.
        if (FController && FShowController) {
            FController->Play();
        } else {
            FMovie->Play();
        }
    });
}

void TQuickTimePlayer::Pause() {
    PlayerGuard("Pause", [&] {
        if (FMovie) {
            // FPlaying is left alone, so a paused movie still counts as playing.
            FMovie->Pause();
        }
    });
}

void TQuickTimePlayer::Stop() {
    PlayerGuard("Stop", [&] {
        if (FMovie) {
            // Unlike reaching the end, stopping by request emits no OnStop here.
            FPlaying = false;
            FMovie->Stop();
        }
    });
}

void TQuickTimePlayer::GotoBeginning() {
    PlayerGuard("GotoBeginning", [&] {
        if (FMovie) {
            FMovie->GotoBeginning();
        }
    });
}

int TQuickTimePlayer::GetVolume() const {
    return PlayerGuard("GetVolume", [&] { return FVolume; });
}

void TQuickTimePlayer::SetVolume(int volume) {
    PlayerGuard("SetVolume", [&] {
        // Negative volumes are muted levels that keep their size.
        FVolume = std::clamp(volume, -256, 256);
        // 256 is full volume: 128 gives 0.5, 400 is cut to 256 and gives 1.0, and -128 is stored
        // but plays at 0.
        if (FMovie) {
            FMovie->SetVolume(std::max(FVolume, 0) / 256.0);
        }
    });
}

int TQuickTimePlayer::GetMovieWidth() const {
    return PlayerGuard("GetMovieWidth",
                       [&] { return FMovie ? std::max(FMovie->NaturalSize().width(), 0) : 0; });
}

int TQuickTimePlayer::GetMovieHeight() const {
    return PlayerGuard("GetMovieHeight",
                       [&] { return FMovie ? std::max(FMovie->NaturalSize().height(), 0) : 0; });
}

void TQuickTimePlayer::SetKeepSize(bool value) {
    PlayerGuard("SetKeepSize", [&] {
        FKeepSize = value;
        ResizeController();
    });
}

void TQuickTimePlayer::SetKeepScale(bool value) {
    PlayerGuard("SetKeepScale", [&] {
        FKeepScale = value;
        if (QuickTimeSupported()) {
            ResizeController();
            update();
        }
    });
}

void TQuickTimePlayer::SetShowController(bool value) {
    PlayerGuard("SetShowController", [&] {
        FShowController = value;
        // The bar's visibility has to change before the layout, which asks for its visible height.
        if (FController) {
            FController->SetVisible(value);
        }
        ResizeController();
    });
}

void TQuickTimePlayer::ResizeController() {
    PlayerGuard("ResizeController", [&] {
        TMovieLayoutInput in;
        in.Client = size();
        in.HasMovie = FMovie != nullptr;
        in.Natural = in.HasMovie ? QSize(GetMovieWidth(), GetMovieHeight()) : QSize();
        in.ControllerHeight = FController ? FController->GetVisibleControllerHeight() : 0;
        // The frame adds its border on both sides.
        in.Frame = FController ? 2 * FController->BorderSize() : 0;
        in.KeepSize = FKeepSize;
        in.KeepScale = FKeepScale;
        in.ShowController = FShowController;
        in.MaxScale = FMaxScale;
        FMovieRect = LayoutMovieRect(in);
        // The bar's state is compared as well as the rectangle: with neither scaling mode on, the
        // rectangle is the whole client either way, yet the video must still make room for the
        // bar.
        if (!FMovie || (FLaidOut && FMovieRect == FLastRect && FShowController == FLastShownController)) {
            return;
        }
        FLaidOut = true;
        FLastRect = FMovieRect;
        FLastShownController = FShowController;
        ApplyGeometry();
        update();
    });
}

void TQuickTimePlayer::ApplyGeometry() {
    // Needs both movie and controller; ResizeController returns earlier when there is no movie.
    const int barHeight = FController->GetControllerHeight();
    QRect bounds = FMovieRect.ToQRect();
    QRect movieBox = bounds;
    // A shown bar takes its height from the bottom of the rectangle. With a bottom of 299 and a
    // bar of 16, the video ends at 283. A hidden bar leaves the video the full rectangle, and the
    // controller's bounds reach down to 315.
    if (FShowController) {
        movieBox.setBottom(bounds.bottom() - barHeight);
    } else {
        bounds.setBottom(bounds.bottom() + barHeight);
    }
    FVideo->setGeometry(movieBox);
    FVideo->setVisible(FMovie->HasVideo() || !movieBox.isEmpty());
    FController->Bar()->SetControllerBounds(bounds);
}

void TQuickTimePlayer::resizeEvent(QResizeEvent* event) {
    PlayerGuard("Resize", [&] { ResizeController(); });
    QWidget::resizeEvent(event);
}

QSize TQuickTimePlayer::sizeHint() const {
    if (!FController) {
        return QWidget::sizeHint();
    }
    // Uses the natural size, not the scaled one, plus the bar when it is visible.
    return QSize(GetMovieWidth(), GetMovieHeight() + FController->GetVisibleControllerHeight());
}

void TQuickTimePlayer::paintEvent(QPaintEvent*) {
    try {
        QPainter p(this);
        const QColor color = palette().color(QPalette::Window);
        if (!FMovie) {
            p.fillRect(rect(), color);
            return;
        }
        const QRect movie = FMovieRect.ToQRect();
        // Only the strips around the movie are filled, since the video widget and the bar draw
        // inside its rectangle.
        const QRegion margins = QRegion(rect()) - QRegion(movie);
        for (const QRect& r : margins) {
            p.fillRect(r, color);
        }
    } catch (...) {
        // A failed paint leaves the last picture.
    }
}

void TQuickTimePlayer::contextMenuEvent(QContextMenuEvent* event) {
    // The position is in this widget's coordinates, so a menu needs it mapped to the screen.
    Q_EMIT ContextPopup(event->pos());
}
