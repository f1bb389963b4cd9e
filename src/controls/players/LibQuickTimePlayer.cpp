/*
 * Plays QuickTime movies in a Qt widget by driving the toolbox through Qtml() and QuickDraw().
 * SetMovie takes over an opened movie, builds a controller for it, lays both out and arms a
 * callback for the end; CloseMovie releases them in reverse order. Size and option changes go
 * through ResizeController, which gets a rectangle from LayoutMovieRect and hands it to the
 * toolbox in ApplyGeometry. Input events are offered to the controller first and reach the widget
 * when it does not take them.
 */
#include "controls/players/LibQuickTimePlayer.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "controls/RoundEven.h"
#include "imaging/video/LibQuickDraw.h"
#include "platform/mediaplayer/QtmlMoviePlayer.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

template <class F> decltype(auto) PlayerGuard(const char* operation, F&& body) {
    // The joined text is a temporary that lives until this return statement ends, so the pointer
    // holds for the whole call but must not be kept after it. decltype(auto) lets a body return a
    // value or nothing.
    return PlainGuard((QByteArray("TQuickTimePlayer.") + operation + " failed: ").constData(),
                      std::forward<F>(body));
}

template <class F> decltype(auto) ControllerGuard(const char* operation, F&& body) {
    return PlainGuard((QByteArray("TQuickTimeController.") + operation + " failed: ").constData(),
                      std::forward<F>(body));
}

QtRect ToQtRect(const QRect& r) {
    QtRect out;
    out.top = int16_t(r.top());
    out.left = int16_t(r.left());
    // Bottom and right lie one past the last pixel, while QRect::right() is the last pixel itself.
    // A rectangle at left 10 with width 100 must give right 110, hence the sums. Coordinates must
    // fit in 16 bits.
    out.bottom = int16_t(r.top() + r.height());
    out.right = int16_t(r.left() + r.width());
    return out;
}

// The live controllers: the toolbox's action filter finds its controller among them.
std::vector<TQuickTimeController*>& Controllers() {
    static std::vector<TQuickTimeController*> list;
    return list;
}

// The controller is matched by its handle; the last argument, which carries the player, is not
// needed. False tells the toolbox to go on with its own handling, also when no live controller
// matches.
bool ActionFilter(MovieController controller, int16_t action, void*, long) {
    for (TQuickTimeController* c : Controllers()) {
        if (c->Handle() == controller) {
            return c->MCFilter(action);
        }
    }
    return false;
}

// The toolbox calls this when a movie stops at its end; like a posted window message, the
// player hears of it later, on its own thread's queue.
void EndOfMovieProc(QTCallBack, long refCon) {
    // refCon is the WindowHandle() value that ArmEndCallBack passed, read back as a QWidget
    // pointer before the cast down to the player. The two places must change together.
    auto* player = static_cast<TQuickTimePlayer*>(reinterpret_cast<QWidget*>(refCon));
    // Qt drops the queued call if the player is destroyed first. If the movie was closed or
    // replaced meanwhile the call still arrives, so WMQTStop checks the state again.
    QMetaObject::invokeMethod(player, &TQuickTimePlayer::WMQTStop, Qt::QueuedConnection);
}

} // namespace

// Finds the rectangle for the movie and its bar inside the client area. Without a movie, a keep
// option or a natural size, it is the whole client; KeepSize takes the natural size and wins over
// KeepScale, which fits the movie with its proportions kept. The size is worked out from corner
// 0,0 and centred at the end.
TMovieRect LayoutMovieRect(const TMovieLayoutInput& in) {
    const int w = in.Client.width();
    const int h = in.Client.height();
    const int nw = in.Natural.width();
    const int nh = in.Natural.height();
    const int c = in.ControllerHeight;
    TMovieRect r;
    if (!in.HasMovie || (!in.KeepSize && !in.KeepScale) || nw <= 0 || nh <= 0) {
        return TMovieRect{0, 0, h, w};
    }
    if (in.KeepSize) {
        r.Right = nw + in.Frame;
        r.Bottom = nh + in.Frame + (in.ShowController ? c : 0);
    } else {
        // MaxScale is a percentage, and 0 means no limit, so the movie may also grow to fill the
        // client. For a 320x240 movie, 150 gives a cap of 480x360.
        r.Right = in.MaxScale == 0 ? nw : RoundEven(nw * in.MaxScale / 100.0);
        r.Bottom = in.MaxScale == 0 ? nh : RoundEven(nh * in.MaxScale / 100.0);
        // W / H < nw / (nh + c), multiplied out so that an empty client divides by nothing.
        if (qint64(w) * (nh + c) < qint64(nw) * h) {
            // Width is the tighter limit here. A 320x240 movie with a 16-pixel bar in a 400x400
            // client gets width 400 and height 300, then 316 with the bar; centring moves it to
            // top 42, bottom 358.
            if (in.MaxScale == 0 || r.Right > w) {
                r.Right = w;
            }
            r.Bottom = int(qint64(nh) * r.Right / nw);
            if (in.ShowController) {
                r.Bottom += c;
            }
        } else {
            // Height is the tighter limit here. In a 640x300 client the same movie first gets
            // height 300 and width 400.
            if (in.MaxScale == 0 || r.Bottom > h) {
                r.Bottom = h;
            }
            r.Right = int(qint64(nw) * r.Bottom / nh);
            if (in.ShowController) {
                // Below a MaxScale cap there may be room for the bar under the picture. Otherwise
                // the bar takes its height from the picture, and the width shrinks to match: 400 -
                // 21 = 379, which with 300 - 16 = 284 keeps the shape at about 4:3.
                if (r.Bottom + c < h) {
                    r.Bottom += c;
                } else {
                    r.Right -= int(double(nw) / nh * c);
                }
            }
        }
    }
    // A side longer than the client is not shifted, so an oversized KeepSize movie keeps its top
    // left corner in view.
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
        Controllers().push_back(this);
        TQuickTimeMovie* movie = player->Movie();
        Qtml().GetMovieBox(movie->GetMovie(), &FMovieBox);
        // The box is moved to the origin, so that bottom and right become the height and width:
        // top 20, bottom 260 turns into 0 and 240. Bottom and right must be reduced before top and
        // left are zeroed.
        FMovieBox.bottom = int16_t(FMovieBox.bottom - FMovieBox.top);
        FMovieBox.right = int16_t(FMovieBox.right - FMovieBox.left);
        FMovieBox.top = FMovieBox.left = 0;
        FControllerBounds = FMovieBox;
        FController = Qtml().NewMovieController(movie->GetMovie(), &FMovieBox, mcTopLeftMovie);
        if (!FController) {
            throw ECvException("Unable to create the movie controller");
        }
        Qtml().MCGetControllerBoundsRect(FController, &FControllerBounds);
        FBarHeight = GetControllerBarHeight();
        SetControlFlags(GetControlFlags() | mcFlagSuppressMovieFrame | mcFlagsUseWindowPalette);
        Qtml().MCDoAction(FController, mcActionSetKeysEnabled, reinterpret_cast<void*>(intptr_t(1)));
        Qtml().MCSetActionFilterWithRefCon(FController, &ActionFilter,
                                           long(reinterpret_cast<intptr_t>(player)));
        HideControllerButton(mcFlagsUseCustomButton);
        if (movie->GetHasSoundTrack()) {
            ShowControllerButton(mcFlagSuppressSpeakerButton);
        } else {
            HideControllerButton(mcFlagSuppressSpeakerButton);
        }
        if (movie->GetIsQTVRMovie()) {
            ShowControllerButton(mcFlagQTVRSuppressZoomBtns);
        }
        SetBorderVisible(false);
        // The bar is hidden only after its height has been measured above.
        if (!player->GetShowController()) {
            SetVisible(false);
        }
    });
}

TQuickTimeController::~TQuickTimeController() {
    try {
        ControllerGuard("Destroy", [&] {
            auto& list = Controllers();
            // The entry goes before the controller is disposed, so an action raised during
            // disposal no longer finds this object.
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
            if (FController) {
                Qtml().DisposeMovieController(FController);
            }
        });
    } catch (const std::exception&) {
        // A destructor cannot report; the controller is gone either way.
    }
}

QRect TQuickTimeController::ControllerBounds() const {
    QtRect r;
    Qtml().MCGetControllerBoundsRect(FController, &r);
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

bool TQuickTimeController::GetVisible() const {
    return ControllerGuard("GetVisible", [&] { return Qtml().MCGetVisible(FController) != 0; });
}

void TQuickTimeController::SetVisible(bool visible) {
    ControllerGuard("SetVisible", [&] { Qtml().MCSetVisible(FController, visible); });
}

// Works from the rectangles stored in the constructor: bounds down to 256 and a movie down to 240
// give 16. It does not drop to 0 when the bar is hidden, unlike GetVisibleControllerHeight, and
// ApplyGeometry depends on that.
int TQuickTimeController::GetControllerHeight() const {
    return ControllerGuard("GetControllerHeight",
                           [&] { return FControllerBounds.bottom - FMovieBox.bottom; });
}

int TQuickTimeController::GetControllerBarHeight() const {
    return ControllerGuard("GetControllerBarHeight", [&] {
        // Detached, the controller's bounds are those of its bar alone.
        const bool attached = Qtml().MCIsControllerAttached(FController) == 1;
        // Detaching lasts just for the measurement; the former state is put back afterwards.
        if (attached) {
            Qtml().MCSetControllerAttached(FController, false);
        }
        QtRect bounds;
        Qtml().MCGetControllerBoundsRect(FController, &bounds);
        if (attached) {
            Qtml().MCSetControllerAttached(FController, true);
        }
        return bounds.bottom - bounds.top;
    });
}

int TQuickTimeController::GetVisibleControllerHeight() const {
    return ControllerGuard("GetVisibleControllerHeight", [&] { return GetVisible() ? FBarHeight : 0; });
}

int TQuickTimeController::BorderSize() const {
    return ControllerGuard("BorderSize", [&] { return GetBorderVisible() ? 1 : 0; });
}

bool TQuickTimeController::GetBorderVisible() const {
    return ControllerGuard("GetBorderVisible",
                           [&] { return !(GetControlFlags() & mcFlagSuppressMovieFrame); });
}

void TQuickTimeController::SetBorderVisible(bool visible) {
    ControllerGuard("SetBorderVisible", [&] {
        const quint32 flags = GetControlFlags();
        SetControlFlags(visible ? flags & ~mcFlagSuppressMovieFrame : flags | mcFlagSuppressMovieFrame);
    });
}

quint32 TQuickTimeController::GetControlFlags() const {
    return ControllerGuard("GetControlFlags", [&] {
        long value = 0;
        if (FController) {
            // Reading writes through the pointer, whereas mcActionSetFlags takes the flags as the
            // pointer's own value. Without a controller the result stays 0.
            Qtml().MCDoAction(FController, mcActionGetFlags, &value);
        }
        return quint32(value);
    });
}

void TQuickTimeController::SetControlFlags(quint32 flags) {
    ControllerGuard("SetControlFlags", [&] {
        if (FController) {
            Qtml().MCDoAction(FController, mcActionSetFlags, reinterpret_cast<void*>(uintptr_t(flags)));
        }
    });
}

quint32 TQuickTimeController::GetExplicitControlFlags() const {
    return ControllerGuard("GetExplicitControlFlags", [&] {
        // The input value matters: this bit asks the toolbox for the explicit flag set instead of
        // the ordinary one.
        long value = long(mcFlagQTVRExplicitFlagSet);
        Qtml().MCDoAction(FController, mcActionGetFlags, &value);
        return quint32(value);
    });
}

void TQuickTimeController::SetExplicitControlFlags(quint32 flags) {
    ControllerGuard("SetExplicitControlFlags", [&] {
        Qtml().MCDoAction(FController, mcActionSetFlags,
                          reinterpret_cast<void*>(uintptr_t(flags | mcFlagQTVRExplicitFlagSet)));
    });
}

void TQuickTimeController::HideControllerButton(quint32 flag) {
    ControllerGuard("HideControllerButton", [&] {
        // This flag works the other way round from the suppress flags: a set bit shows the custom
        // button, so hiding it means clearing the bit.
        if (flag == mcFlagsUseCustomButton) {
            SetControlFlags(GetControlFlags() & ~flag);
            return;
        }
        // The explicit set records that the program has made a choice for this button, and the
        // ordinary set holds the choice itself. The explicit bit is masked out of the second
        // write, which would otherwise go to the explicit set again.
        SetExplicitControlFlags(flag | GetExplicitControlFlags());
        SetControlFlags((GetControlFlags() | flag) & ~mcFlagQTVRExplicitFlagSet);
    });
}

void TQuickTimeController::ShowControllerButton(quint32 flag) {
    ControllerGuard("ShowControllerButton", [&] {
        if (flag == mcFlagsUseCustomButton) {
            SetControlFlags(GetControlFlags() | flag);
            return;
        }
        // The flag is added to the explicit set here too, because showing is also a deliberate
        // choice; only the ordinary flag is cleared.
        SetExplicitControlFlags(flag | GetExplicitControlFlags());
        SetControlFlags((GetControlFlags() & ~flag) & ~mcFlagQTVRExplicitFlagSet);
    });
}

void TQuickTimeController::Play() {
    ControllerGuard("Play", [&] {
        Movie movie = MCGetMovie(FController);
        const Fixed rate = Qtml().GetMoviePreferredRate(movie);
        // Prerolling readies the movie for playback at its start; a nonzero status raises an
        // exception and playback does not begin.
        const int16_t status = QTUPrerollMovie(movie);
        if (status != 0) {
            throw ECvException("QTUPrerollMovie failed: " + QString::number(status));
        }
        // The rate is the movie's own preferred one, a 16.16 fixed-point number in which 0x10000
        // is normal speed. It travels as the pointer's value, not as an address.
        Qtml().MCDoAction(FController, mcActionPlay, reinterpret_cast<void*>(intptr_t(rate)));
    });
}

bool TQuickTimeController::MCFilter(int action) {
    return ControllerGuard("MCFilter", [&] {
        // With AutoSize on, the native window follows the controller when its size changes. The
        // QuickDraw entries may be null, so both are tested before use.
        if (FPlayer->AutoSize() && action == mcActionControllerSizeChanged && QuickDraw().SizeWindow &&
            QuickDraw().GetNativeWindowPort) {
            QtRect bounds;
            Qtml().MCGetControllerBoundsRect(FController, &bounds);
            QuickDraw().SizeWindow(QuickDraw().GetNativeWindowPort(FPlayer->WindowHandle()), bounds.right,
                                   bounds.bottom, true);
        }
        return false;
    });
}

// ---- TQuickTimePlayer ---------------------------------------------------------------------

TQuickTimePlayer::TQuickTimePlayer(QWidget* parent) : QWidget(parent) {
    PlayerGuard("Create", [&] {
        // Qt then leaves the background alone before a paint, so paintEvent must itself fill
        // whatever the movie does not cover.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt would report moves only while a button is held, and OnMouseMove
        // would miss the rest.
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
        resize(50, 50);
    });
    PlayerGuard("CreateWindowHandle", [&] {
        if (QuickTimeSupported()) {
            FPort = Qtml().CreatePortAssociation(WindowHandle(), nullptr, 0);
        }
    });
}

TQuickTimePlayer::~TQuickTimePlayer() {
    try {
        // The movie and controller are closed while the window's port association still exists.
        CloseMovie();
        PlayerGuard("DestroyWindowHandle", [&] {
            if (FPort) {
                Qtml().DestroyPortAssociation(FPort);
                FPort = nullptr;
            }
        });
    } catch (...) {
        AddCaughtToLog(QStringLiteral("QuickTimePlayer.Destroy: "));
    }
}

bool TQuickTimePlayer::QuickTimeSupported() {
    static const bool supported = [] {
        try {
            // The leading colons reach the global function. Without them the name would mean this
            // member, which would call itself while its static is still being set.
            return InstallQtmlMoviePlayer() && ::QuickTimeSupported();
        } catch (const std::exception&) {
            // The toolbox raises once when it cannot load; it is then absent for this run.
            return false;
        }
    }();
    return supported;
}

void TQuickTimePlayer::InitializeWindow() {
    PlayerGuard("InitializeWindow", [&] {
        if (QuickDraw().GetNativeWindowPort) {
            // This makes the widget's window the current drawing target, so it has to happen
            // before a movie is opened.
            Qtml().SetGWorld(QuickDraw().GetNativeWindowPort(WindowHandle()), nullptr);
        }
    });
}

void TQuickTimePlayer::SetFileName(const QString& name) {
    PlayerGuard("SetFileName", [&] {
        if (!QuickTimeSupported()) {
            return;
        }
        CloseMovie();
        update();
        if (!name.isEmpty()) {
            OpenFile(name);
            // The name is stored last because OpenFile reaches CloseMovie through SetMovie, and
            // that clears it. After a failed open the name therefore stays empty.
            FFileName = name;
        }
    });
}

void TQuickTimePlayer::OpenFile(const QString& name) {
    PlayerGuard("OpenFile", [&] {
        if (!QuickTimeSupported()) {
            return;
        }
        InitializeWindow();
        // The new movie stays local until it is open. If opening throws, it is freed and whatever
        // the player holds at that point is untouched.
        auto movie = std::make_unique<TQuickTimeMovie>();
        movie->SetFileName(name);
        movie->Open();
        SetMovie(std::move(movie));
    });
}

void TQuickTimePlayer::OpenURL(const QString& url) {
    PlayerGuard("OpenURL", [&] {
        if (!QuickTimeSupported()) {
            return;
        }
        InitializeWindow();
        auto movie = std::make_unique<TQuickTimeMovie>();
        movie->OpenURL(url);
        SetMovie(std::move(movie));
    });
}

void TQuickTimePlayer::SetMovie(std::unique_ptr<TQuickTimeMovie> movie) {
    PlayerGuard("SetMovie", [&] {
        if (!QuickTimeSupported()) {
            return;
        }
        CloseMovie();
        if (!movie) {
            return;
        }
        // Looping is the control's own choice at the end, never the toolbox's.
        Qtml().SetTimeBaseFlags(Qtml().GetMovieTimeBase(movie->GetMovie()), 0);
        FMovieRect = TMovieRect();
        // Forces the first layout: the new movie may need the same rectangle as the last one, and
        // ResizeController would then skip it.
        FLaidOut = false;
        FMovie = std::move(movie);
        FMovie->SetVolume(int16_t(FVolume));
        // The controller's constructor asks the player for its movie, so FMovie must already be
        // set.
        FController = std::make_unique<TQuickTimeController>(this);
        ResizeController();
        FEndCallBack = Qtml().NewCallBack(Qtml().GetMovieTimeBase(FMovie->GetMovie()), callBackAtExtremes);
        if (!FEndCallBack) {
            throw ECvException("Couldn't create callback function");
        }
        ArmEndCallBack();
        if (FAutoSize) {
            resize(sizeHint());
        }
    });
}

void TQuickTimePlayer::ArmEndCallBack() {
    // The toolbox fires a callback once per arming, so WMQTStop calls this again after handling a
    // stop.
    Qtml().CallMeWhen(FEndCallBack, &EndOfMovieProc, long(reinterpret_cast<intptr_t>(WindowHandle())),
                      triggerAtStop, 0, 0);
}

void TQuickTimePlayer::CloseMovie() {
    PlayerGuard("CloseMovie", [&] {
        FFileName.clear();
        // The callback belongs to the movie's time base and the controller to the movie, so both
        // must go before the movie does.
        if (FEndCallBack) {
            Qtml().DisposeCallBack(FEndCallBack);
            FEndCallBack = nullptr;
        }
        FController.reset();
        FMovie.reset();
        FPlaying = false;
    });
}

void TQuickTimePlayer::WMQTStop() {
    PlayerGuard("WMQTStop", [&] {
        if (!FMovie) {
            return;
        }
        // A stop notice may come from a movie that has since been replaced, so the position
        // decides whether this one has really finished.
        if (FMovie->GetPosition() >= FMovie->GetDuration()) {
            if (FLooping) {
                FMovie->GotoBeginningOfMovie();
            } else {
                // FPlaying is cleared before the signal, so a receiver already sees the player as
                // stopped.
                FPlaying = false;
                FMovie->Stop();
                Q_EMIT OnStop(this);
            }
        }
        // A receiver of OnStop may have closed the movie, which leaves no callback to arm.
        if (FEndCallBack) {
            ArmEndCallBack();
        }
    });
}

void TQuickTimePlayer::Play() {
    PlayerGuard("Play", [&] {
        if (!FMovie) {
            return;
        }
        FPlaying = true;
        // A movie that is not from a file is loaded into memory before it starts, with the
        // buffering signals sent around that wait.
        if (!FMovie->IsFromFile()) {
            Q_EMIT OnStartBuffering(this);
            FMovie->LoadIntoRam();
            Q_EMIT OnStopBuffering(this);
        }
        // With the bar in use, playback starts through the controller, so its buttons keep step
        // with the movie; otherwise the movie is started directly.
        if (FController && FShowController) {
            FController->Play();
        } else {
            FMovie->Play();
        }
    });
}

void TQuickTimePlayer::Pause() {
    PlayerGuard("Pause", [&] {
        // FPlaying stays as it is here, whereas Stop clears it.
        if (FMovie) {
            FMovie->Pause();
        }
    });
}

void TQuickTimePlayer::Stop() {
    PlayerGuard("Stop", [&] {
        if (FMovie) {
            FPlaying = false;
            FMovie->Stop();
        }
    });
}

void TQuickTimePlayer::GotoBeginning() {
    PlayerGuard("GotoBeginning", [&] {
        if (FMovie) {
            FMovie->GotoBeginningOfMovie();
        }
    });
}

int TQuickTimePlayer::GetVolume() const {
    return PlayerGuard("GetVolume", [&] { return FVolume; });
}

void TQuickTimePlayer::SetVolume(int volume) {
    PlayerGuard("SetVolume", [&] {
        // In QuickTime 256 is full volume, and a negative value mutes while keeping the level. The
        // setting is kept without a movie too, and SetMovie applies it to the next one.
        FVolume = std::clamp(volume, -256, 256);
        if (FMovie) {
            FMovie->SetVolume(int16_t(FVolume));
        }
    });
}

int TQuickTimePlayer::GetMovieWidth() const {
    return PlayerGuard("GetMovieWidth", [&] { return FMovie ? std::max(FMovie->NaturalWidth(), 0) : 0; });
}

int TQuickTimePlayer::GetMovieHeight() const {
    return PlayerGuard("GetMovieHeight", [&] { return FMovie ? std::max(FMovie->NaturalHeight(), 0) : 0; });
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
        // Visibility changes before the layout, because ResizeController counts the bar's height
        // only while it is visible.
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
        in.Frame = FController ? 2 * FController->BorderSize() : 0;
        in.KeepSize = FKeepSize;
        in.KeepScale = FKeepScale;
        in.ShowController = FShowController;
        in.MaxScale = FMaxScale;
        FMovieRect = LayoutMovieRect(in);
        // An unchanged rectangle and bar choice need no toolbox calls or repaint. The bar choice
        // is compared too, since ApplyGeometry divides the same rectangle differently with it.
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
    const int barHeight = FController->GetControllerHeight();
    QRect bounds = FMovieRect.ToQRect();
    QRect movieBox = bounds;
    // With the bar shown, the rectangle includes it: height 316 and a bar of 16 leave 300 for the
    // picture. With it hidden, the rectangle is the picture alone, so the controller's bounds are
    // extended below it by the bar's height.
    if (FShowController) {
        movieBox.setBottom(bounds.bottom() - barHeight);
    } else {
        bounds.setBottom(bounds.bottom() + barHeight);
    }
    const QtRect box = ToQtRect(movieBox);
    Qtml().SetMovieBox(FMovie->GetMovie(), &box);
    const QtRect controllerBounds = ToQtRect(bounds);
    Qtml().MCSetControllerBoundsRect(FController->Handle(), &controllerBounds);
}

void TQuickTimePlayer::resizeEvent(QResizeEvent* event) {
    PlayerGuard("Resize", [&] { ResizeController(); });
    QWidget::resizeEvent(event);
}

QSize TQuickTimePlayer::sizeHint() const {
    if (!FController) {
        return QWidget::sizeHint();
    }
    return QSize(GetMovieWidth(), GetMovieHeight() + FController->GetVisibleControllerHeight());
}

void TQuickTimePlayer::paintEvent(QPaintEvent*) {
    try {
        PlayerGuard("Paint", [&] {
            QPainter p(this);
            const QColor color = palette().color(QPalette::Window);
            if (!FMovie) {
                p.fillRect(rect(), color);
                return;
            }
            // Only the area outside the movie rectangle is filled, because the toolbox draws the
            // picture itself and a fill there would wipe it.
            const QRegion margins = QRegion(rect()) - QRegion(FMovieRect.ToQRect());
            for (const QRect& r : margins) {
                p.fillRect(r, color);
            }
            Qtml().UpdateMovie(FMovie->GetMovie());
        });
    } catch (const std::exception&) {
        // A failed paint leaves the last picture; the next one tries again.
    }
}

bool TQuickTimePlayer::ProcessMovieEvent(QEvent* event) {
    return PlayerGuard("ProcessMovieEvent", [&] {
        // Without a port or controller, or while minimized, events go straight on to the widget.
        if (!FPort || !FController || isMinimized()) {
            return false;
        }
        // Only input has a toolbox event; the others are not worth a record.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            break;
        default:
            return false;
        }
        QtmlNativeEvent native;
        native.Window = WindowHandle();
        native.Type = int(event->type());
        // Cut to 32 bits, the millisecond count wraps after about 49.7 days, so it serves for
        // differences between events and not as a date.
        native.Time = uint32_t(QDateTime::currentMSecsSinceEpoch());
        // The position comes from the cursor, not from the event, because key events carry none.
        const QPoint cursor = mapFromGlobal(QCursor::pos());
        native.X = cursor.x();
        native.Y = cursor.y();
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            native.Key = key->key();
            native.Modifiers = int(key->modifiers());
        }
        EventRecord record;
        // The record is passed on only after a successful conversion, since it is not filled in
        // before that.
        return Qtml().NativeEventToMacEvent(&native, &record) &&
               Qtml().MCIsPlayerEvent(FController->Handle(), &record);
    });
}

bool TQuickTimePlayer::event(QEvent* event) {
    // Every event is offered to the movie controller first; a failure there is discarded.
    try {
        // An event the controller takes stops here and does not reach the widget's handlers. Mouse
        // moves are not offered to it, so mouseMoveEvent still gets them.
        if (ProcessMovieEvent(event)) {
            event->accept();
            return true;
        }
    } catch (const std::exception&) {
        // The event goes on to the control as if the controller had not seen it.
    }
    return QWidget::event(event);
}

void TQuickTimePlayer::contextMenuEvent(QContextMenuEvent* event) {
    // The base handler would ignore the event and let it pass to the parent, so it is not called.
    Q_EMIT ContextPopup(event->pos());
}

void TQuickTimePlayer::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Q_EMIT OnMouseMove(this, event->modifiers(), p.x(), p.y());
    // The base handler ignores the event, which lets the parent widget see the move as well.
    QWidget::mouseMoveEvent(event);
}
