// The window half of the movie toolbox: ports of windows, players of movies made in them,
// time base call-backs and movie controllers.
#include "platform/media/QtmlRecords.h"

#include <QEvent>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Guards the window-to-port map and its entries' lookup. Each map entry owns one reference to its
// port record; movies and a thread's current port may own more, so a record can outlive its entry,
// with its window cleared.
std::mutex gPortLock;
std::map<void*, std::shared_ptr<PortRecord>> gPorts; // under gPortLock
thread_local std::shared_ptr<PortRecord> tCurrentPort;

// Built on first use, so a maker installed during static initialisation of another unit still
// finds a constructed object. It has no lock of its own.
QtmlWindowing& Windowing() {
    static QtmlWindowing windowing;
    return windowing;
}

// A QtRect's right and bottom lie one past the last pixel, so the differences are the size: top 10
// and bottom 250 give a height of 240.
QRect ToQRect(const QtRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Computes bottom and right from the size because QRect::bottom() is the last row inside: top 10
// with height 240 has bottom() 249, while QtRect needs 250. This makes it the inverse of ToQRect.
QtRect FromQRect(const QRect& r) {
    QtRect out;
    out.top = int16_t(r.top());
    out.left = int16_t(r.left());
    out.bottom = int16_t(r.top() + r.height());
    out.right = int16_t(r.left() + r.width());
    return out;
}

// A controller of a movie that plays by the clock: its state, its flags and its actions.
class PlainControllerBar : public QtmlControllerBar {
public:
    static constexpr int kBarHeight = 16;
    // The bar adds its 16 rows below the movie, so a 320x240 movie box gives bounds of 320x256.
    PlainControllerBar(Movie movie, const QRect& movieBox)
        : FMovie(movie), FBounds(movieBox.adjusted(0, 0, 0, kBarHeight)) {}
    // Attached, the bounds hold movie and bar; detached, the bar alone.
    QRect Bounds() const override {
        // The added 1 makes up for QRect's inclusive bottom. With bounds of 320x256 at 0,0,
        // bottom() is 255, so the strip starts at 255 + 1 - 16 = 240, right under the movie.
        return FAttached
                   ? FBounds
                   : QRect(FBounds.left(), FBounds.bottom() + 1 - kBarHeight, FBounds.width(), kBarHeight);
    }
    // The new bounds are stored before the filter runs, so a filter that asks for them sees the
    // new size. A pure move sends no action, and the filter's answer is ignored because the change
    // has already happened.
    void SetBounds(const QRect& bounds) override {
        const bool resized = bounds.size() != FBounds.size();
        FBounds = bounds;
        if (resized && FFilter) {
            FFilter(mcActionControllerSizeChanged);
        }
    }
    bool Visible() const override { return FVisible; }
    void SetVisible(bool visible) override { FVisible = visible; }
    bool Attached() const override { return FAttached; }
    void SetAttached(bool attached) override { FAttached = attached; }
    void SetActionFilter(std::function<bool(int)> filter) override { FFilter = std::move(filter); }
    bool HandleKey(int) override { return false; }
    // A swallowed action leaves both the movie and value as they were, so a swallowed read hands
    // the caller's own number back.
    void DoAction(int action, long long& value) override {
        if (FFilter && FFilter(action)) {
            return;
        }
        switch (action) {
        case mcActionPlay:
            // Only zero or not zero matters here; the rate itself is not passed on to StartMovie.
            value != 0 ? StartMovie(FMovie) : StopMovie(FMovie);
            break;
        // The top bit chooses which of the two words is replaced and is masked out before storing.
        // For example, 0x80020000 puts 0x20000 in FExplicit and leaves FFlags alone, while 6
        // replaces FFlags as a whole.
        case mcActionSetFlags:
            (uint32_t(value) & mcFlagQTVRExplicitFlagSet ? FExplicit : FFlags) =
                uint32_t(value) & ~mcFlagQTVRExplicitFlagSet;
            break;
        case mcActionGetFlags:
            // The incoming value is the selector: with the top bit set the explicit word is read,
            // otherwise the ordinary one.
            value = (uint32_t(value) & mcFlagQTVRExplicitFlagSet) ? FExplicit : FFlags;
            break;
        default:
            break;
        }
    }

private:
    Movie FMovie;
    QRect FBounds;
    bool FVisible = true;
    bool FAttached = true;
    uint32_t FFlags = 0;
    uint32_t FExplicit = 0;
    std::function<bool(int)> FFilter;
};

} // namespace

void QtmlSetWindowing(QtmlWindowing windowing) {
    Windowing() = std::move(windowing);
}

const QtmlWindowing& QtmlCurrentWindowing() {
    return Windowing();
}

// Hands out a shared reference, so a movie that stores it keeps the record alive after the
// association ends and can see that the window is gone.
std::shared_ptr<PortRecord> QtmlCurrentPort() {
    return tCurrentPort;
}

QtmlPlayer* QtmlPlayerOf(Movie movie) {
    if (!movie) {
        return nullptr;
    }
    // A failed attempt is remembered, so the maker is asked at most once per movie and later calls
    // return nullptr at once.
    if (movie->Player || movie->PlayerTried) {
        return movie->Player.get();
    }
    void* window = movie->Port ? movie->Port->Window : nullptr;
    // This exit does not count as an attempt: a movie asked too early can still get its player
    // once a maker is installed.
    if (!window || !Windowing().NewPlayer) {
        return nullptr;
    }
    movie->PlayerTried = true;
    QString error;
    movie->Player = Windowing().NewPlayer(window, movie->Source, movie->IsUrl, error);
    if (!movie->Player) {
        QtmlSetError(qtCantReadErr);
        return nullptr;
    }
    // Brings the new player up to the state the movie gathered before it had one. Volume 128
    // becomes 0.5 and negative volumes become 0; time 900 at scale 600 becomes 1.5 seconds.
    movie->Player->SetVolume(std::clamp(movie->Volume, int16_t(0), int16_t(256)) / 256.0);
    movie->Player->Seek(double(movie->Time) / kQtMovieTimeScale);
    movie->Player->SetBox(ToQRect(movie->Box));
    // The handlers hold a bare movie pointer. That works because the movie owns the player, and
    // the handlers live inside the player.
    movie->Player->OnEnd = [movie] { QtmlMovieReachedEnd(movie); };
    movie->Player->OnPlayingChanged = [movie](bool playing) {
        // The bar's own play and pause buttons set and clear the movie's rate; reaching the
        // end keeps it, as the toolbox does.
        if (playing) {
            movie->Running = true;
        } else if (!movie->Player->AtEnd()) {
            movie->Running = false;
        }
    };
    return movie->Player.get();
}

void QtmlMovieReachedEnd(Movie movie) {
    // Copied first: a procedure may dispose of its call-back or arm it again.
    const std::vector<CallbackRecord*> callBacks = movie->Callbacks;
    for (CallbackRecord* callBack : callBacks) {
        if (callBack->Armed && (callBack->Type & callBackAtExtremes) && (callBack->Trigger & triggerAtStop) &&
            callBack->Proc) {
            // Disarmed before the call, so each arming fires once and a procedure that arms itself
            // again through CallMeWhen keeps that new arming. The record is not touched after the
            // call, since the procedure may have deleted it.
            callBack->Armed = false;
            callBack->Proc(callBack, callBack->RefCon);
        }
    }
}

std::unique_ptr<QtmlControllerBar> QtmlPlainControllerBar(Movie movie, const QRect& movieBox) {
    return std::make_unique<PlainControllerBar>(movie, movieBox);
}

// ---- ports

GrafPtr CreatePortAssociation(void* window, void*, long) {
    if (!window) {
        QtmlSetError(qtParamErr);
        return nullptr;
    }
    const std::lock_guard lock(gPortLock);
    auto& port = gPorts[window];
    if (!port) {
        port = std::make_shared<PortRecord>();
        port->Window = window;
    }
    return port.get();
}

void DestroyPortAssociation(GrafPtr port) {
    if (!port) {
        return;
    }
    const std::lock_guard lock(gPortLock);
    // Looked up while the port still names its window, as that is the map's key.
    const auto it = gPorts.find(port->Window);
    // Movies made in it keep the record, but no longer its window. Cleared first: the map's entry
    // or the current port may hold the last reference, and the record goes with it.
    port->Window = nullptr;
    // The identity check keeps an entry that belongs to another record. From here on the record
    // may be freed, so port is only compared as an address.
    if (it != gPorts.end() && it->second.get() == port) {
        gPorts.erase(it);
    }
    // Only the calling thread's current port can be reset here. Another thread may still hold the
    // record, but finds no window in it.
    if (tCurrentPort.get() == port) {
        tCurrentPort.reset();
    }
}

// Only looks up: a window without an association gives nullptr and no port is created.
GrafPtr GetNativeWindowPort(void* window) {
    const std::lock_guard lock(gPortLock);
    const auto it = gPorts.find(window);
    return it == gPorts.end() ? nullptr : it->second.get();
}

void SetGWorld(GrafPtr port, void*) {
    if (!port) {
        tCurrentPort.reset();
        return;
    }
    const std::lock_guard lock(gPortLock);
    const auto it = gPorts.find(port->Window);
    // The raw pointer is exchanged for the map's shared reference, which keeps the record alive
    // while it is current. A port that is no longer registered leaves this thread with no current
    // port.
    tCurrentPort = it != gPorts.end() && it->second.get() == port ? it->second : nullptr;
}

void SizeWindow(GrafPtr port, int16_t width, int16_t height, bool) {
    if (port && port->Window && Windowing().ResizeWindow) {
        Windowing().ResizeWindow(port->Window, width, height);
    }
}

void MacOffsetRect(QtRect* rect, int16_t dh, int16_t dv) {
    if (rect) {
        rect->left = int16_t(rect->left + dh);
        rect->right = int16_t(rect->right + dh);
        rect->top = int16_t(rect->top + dv);
        rect->bottom = int16_t(rect->bottom + dv);
    }
}

// The output is reset before the type is examined, so an event kind that is not translated returns
// false and leaves a null event rather than old contents.
bool NativeEventToMacEvent(const QtmlNativeEvent* native, EventRecord* event) {
    if (!native || !event) {
        return false;
    }
    *event = EventRecord{};
    switch (native->Type) {
    case QEvent::MouseButtonPress:
        event->what = 1;
        break;
    case QEvent::MouseButtonRelease:
        event->what = 2;
        break;
    case QEvent::KeyPress:
        event->what = 3;
        break;
    case QEvent::KeyRelease:
        event->what = 4;
        break;
    case QEvent::Paint:
        event->what = 6;
        break;
    default:
        return false;
    }
    event->message = native->Key;
    event->when = native->Time;
    event->whereH = int16_t(native->X);
    event->whereV = int16_t(native->Y);
    // Qt keeps modifier bits in the upper half of the integer, so the shift brings them into 16
    // bits: Shift, 0x02000000, becomes 0x0200.
    event->modifiers = uint16_t(native->Modifiers >> 16);
    return true;
}

// ---- call-backs

QTCallBack NewCallBack(TimeBase base, int16_t type) {
    if (!base) {
        QtmlSetError(qtInvalidMovie);
        return nullptr;
    }
    auto* callBack = new CallbackRecord;
    callBack->Base = base;
    callBack->Type = type;
    base->Callbacks.push_back(callBack);
    return callBack;
}

// Arming again overwrites the earlier procedure, reference value and trigger. A call-back whose
// movie has been disposed is refused.
OSErr CallMeWhen(QTCallBack callBack, QTCallBackProc proc, long refCon, long param1, long, long) {
    if (!callBack || !callBack->Base || !proc) {
        return qtParamErr;
    }
    callBack->Proc = proc;
    callBack->RefCon = refCon;
    callBack->Trigger = param1;
    callBack->Armed = true;
    return qtNoErr;
}

OSErr CancelCallBack(QTCallBack callBack) {
    if (!callBack) {
        return qtParamErr;
    }
    callBack->Armed = false;
    return qtNoErr;
}

void DisposeCallBack(QTCallBack callBack) {
    if (!callBack) {
        return;
    }
    // Taken off the movie's list before deletion, so reaching the end later does not run a freed
    // record. Once the movie is gone there is no list to clean.
    if (callBack->Base) {
        auto& list = callBack->Base->Callbacks;
        list.erase(std::remove(list.begin(), list.end(), callBack), list.end());
    }
    delete callBack;
}

// ---- movie controllers

MovieController NewMovieController(Movie movie, const QtRect* box, long) {
    if (!movie) {
        QtmlSetError(qtInvalidMovie);
        return nullptr;
    }
    const QRect movieBox = box ? ToQRect(*box) : ToQRect(movie->Box);
    auto controller = std::make_unique<ControllerRecord>();
    controller->Target = movie;
    QtmlPlayer* player = QtmlPlayerOf(movie);
    // A movie without a player still gets a working controller, whose bar starts and stops it by
    // the clock.
    controller->Bar = player ? player->NewControllerBar(movieBox) : QtmlPlainControllerBar(movie, movieBox);
    if (!controller->Bar) {
        QtmlSetError(qtCantReadErr);
        return nullptr;
    }
    // Clears the status that a failed player attempt may have set, because the plain bar makes the
    // call a success.
    QtmlSetError(qtNoErr);
    return controller.release();
}

// The bar goes with the controller, and its filter with the bar; the movie is left as it is. A
// null controller is accepted.
void DisposeMovieController(MovieController controller) {
    delete controller;
}

Movie MCGetIndMovie(MovieController controller, int16_t index) {
    // A controller has a single movie, at index 0; other indexes give nullptr.
    return controller && index == 0 ? controller->Target : nullptr;
}

OSErr MCGetControllerBoundsRect(MovieController controller, QtRect* bounds) {
    if (!controller || !bounds) {
        return qtParamErr;
    }
    *bounds = FromQRect(controller->Bar->Bounds());
    return qtNoErr;
}

OSErr MCSetControllerBoundsRect(MovieController controller, const QtRect* bounds) {
    if (!controller || !bounds) {
        return qtParamErr;
    }
    controller->Bar->SetBounds(ToQRect(*bounds));
    return qtNoErr;
}

long MCGetVisible(MovieController controller) {
    return controller && controller->Bar->Visible() ? 1 : 0;
}

OSErr MCSetVisible(MovieController controller, bool visible) {
    if (!controller) {
        return qtParamErr;
    }
    controller->Bar->SetVisible(visible);
    return qtNoErr;
}

long MCIsControllerAttached(MovieController controller) {
    return controller && controller->Bar->Attached() ? 1 : 0;
}

OSErr MCSetControllerAttached(MovieController controller, bool attached) {
    if (!controller) {
        return qtParamErr;
    }
    controller->Bar->SetAttached(attached);
    return qtNoErr;
}

long MCDoAction(MovieController controller, int16_t action, void* params) {
    if (!controller) {
        return qtParamErr;
    }
    long long value = 0;
    // For reading flags, params points to a long that is both input and output: its initial
    // content selects the set of flags and is overwritten with the result. For other actions the
    // pointer's own bits are the argument, so a rate of 0x00010000 is passed as the pointer value.
    if (action == mcActionGetFlags) {
        value = params ? *static_cast<long*>(params) : 0;
    } else {
        value = static_cast<long long>(reinterpret_cast<intptr_t>(params));
    }
    controller->Bar->DoAction(action, value);
    if (action == mcActionGetFlags && params) {
        *static_cast<long*>(params) = long(value);
    }
    return qtNoErr;
}

OSErr MCSetActionFilterWithRefCon(MovieController controller, MCActionFilterProc filter, long refCon) {
    if (!controller) {
        return qtParamErr;
    }
    if (!filter) {
        controller->Bar->SetActionFilter(nullptr);
        return qtNoErr;
    }
    // The bar's filter knows only the action number, so the wrapper adds the controller and refCon
    // and passes null params. The bare controller pointer stays valid because the controller owns
    // the bar that holds this function.
    controller->Bar->SetActionFilter([controller, filter, refCon](int action) {
        return filter(controller, int16_t(action), nullptr, refCon);
    });
    return qtNoErr;
}

bool MCIsPlayerEvent(MovieController controller, const EventRecord* event) {
    // Mouse input reaches the bar's buttons directly; keys typed in the window are offered.
    if (!controller || !event || event->what != 3) {
        return false;
    }
    // True means the bar used the key, so the caller can handle the key itself on false. The plain
    // bar uses no keys.
    return controller->Bar->HandleKey(event->message);
}
