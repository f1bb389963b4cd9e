/*
 * Turns inotify events for the root folders, and for their sub-folders when FWatchSubTree is set,
 * into named change reports through OnChange. Start opens the inotify descriptor and places the
 * watches, ReadEvents empties its queue when the socket notifier fires, and HandleEvent uses
 * FPaths to turn a watch number back into a folder. The two halves of a move are joined into one
 * rename through FMoveCookie and FMoveFrom. If inotify cannot be opened or runs out of watches, a
 * timer asks for a rescan at intervals instead.
 */
#include "main/work/ShellChangeNotifier.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// A written file is reported when its writer closes it, not at each write. The last three flags
// are no events: they refuse anything but a folder, refuse links, and silence files that were
// removed while still open.
constexpr quint32 kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                               IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                               IN_EXCL_UNLINK;

QString JoinPath(const QString& folder, const QString& name) {
    // An event about the watched folder itself carries no name, and its path is the folder alone.
    if (name.isEmpty()) {
        return folder;
    }
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// A real folder, not a link to one.
bool IsPlainFolder(const QString& path, dev_t& dev, ino_t& ino) {
    // lstat does not follow a link, so a link to a folder fails the test. dev and ino are set only
    // when the result is true.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

} // namespace

TShellChangeNotifier::TShellChangeNotifier(QObject* parent) : QObject(parent) {
    // Can be replaced from outside. A replacement must set errno when it returns a negative
    // number, because WatchOne decides by it whether to fall back.
    AddWatch = [](int fd, const QByteArray& path, quint32 mask) {
        return ::inotify_add_watch(fd, path.constData(), mask);
    };
}

TShellChangeNotifier::~TShellChangeNotifier() {
    Stop();
}

void TShellChangeNotifier::SetRoots(const QStringList& roots) {
    FRoots = roots;
    // New roots need a full restart, as the watches of the old ones are not sorted out singly.
    // While inactive, the roots are only kept for the next Start.
    if (FActive) {
        Stop();
        Start();
    }
}

void TShellChangeNotifier::SetActive(bool value) {
    if (value == FActive) {
        return;
    }
    FActive = value;
    if (value) {
        Start();
    } else {
        Stop();
    }
}

void TShellChangeNotifier::Start() {
    FFallback = false;
    // Must not block: ReadEvents reads until nothing is left, and its last read would otherwise
    // hang the thread.
    FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0) {
        EnterFallback();
        return;
    }
    FSocket = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    QObject::connect(FSocket.get(), &QSocketNotifier::activated, this, [this] { ReadEvents(); });
    for (const QString& root : std::as_const(FRoots)) {
        if (FWatchSubTree) {
            WatchTree(QDir::cleanPath(root));
        } else {
            WatchOne(QDir::cleanPath(root));
        }
    }
}

void TShellChangeNotifier::Stop() {
    // The notifier goes before the descriptor it listens on is closed.
    FSocket.reset();
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    // Closing the descriptor removed all its watches in the kernel. The numbers mean nothing to
    // the next one, so keeping them could map an event to the wrong folder.
    FPaths.clear();
    FMoveCookie = 0;
    FMoveFrom.clear();
    if (FFallbackTimer) {
        FFallbackTimer->stop();
    }
    FFallback = false;
}

// May be called for each folder that gets no watch; only the first call starts the timer. Watches
// already placed keep reporting beside it, and the timer runs until Stop.
void TShellChangeNotifier::EnterFallback() {
    if (FFallback) {
        return;
    }
    FFallback = true;
    if (!FFallbackTimer) {
        FFallbackTimer = std::make_unique<QTimer>();
        QObject::connect(FFallbackTimer.get(), &QTimer::timeout, this, [this] { FallbackTick(); });
    }
    FFallbackTimer->start(FallbackMs);
}

void TShellChangeNotifier::FallbackTick() {
    if (FActive && FFallback) {
        Report(QStringLiteral("Rescan"), FRoots.value(0));
    }
}

bool TShellChangeNotifier::WatchOne(const QString& folder) {
    if (FFd < 0) {
        return false;
    }
    const int wd = AddWatch(FFd, QFile::encodeName(folder), kWatchMask);
    if (wd < 0) {
        // A folder that vanished or that we may not read has nothing to report; running out
        // of watches means changes would go unseen.
        if (errno == ENOSPC || errno == ENOMEM) {
            EnterFallback();
        }
        return false;
    }
    // The kernel returns the same number for a folder that is watched already, so this replaces
    // the old path. When a folder is renamed inside the tree, walking it again brings its paths up
    // to date.
    FPaths.insert(wd, folder);
    return true;
}

// Uses a list of pending folders rather than recursion, so a deep tree costs no stack. The visited
// set ends loops through folders that appear under several paths.
void TShellChangeNotifier::WatchTree(const QString& folder) {
    QSet<QPair<quint64, quint64>> visited;
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        dev_t dev = 0;
        ino_t ino = 0;
        if (!IsPlainFolder(current, dev, ino) || visited.contains({quint64(dev), quint64(ino)})) {
            continue;
        }
        visited.insert({quint64(dev), quint64(ino)});
        // The watch is placed before the folder is listed. A sub-folder made in between is then
        // either in the list or announced by an event; the other order could lose it.
        if (!WatchOne(current)) {
            continue;
        }
        // Hidden folders hold nothing the scans look at; links are not entered.
        const QStringList names =
            QDir(current).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
        for (const QString& name : names) {
            pending << JoinPath(current, name);
        }
    }
}

void TShellChangeNotifier::ReadEvents() {
    if (FFd < 0) {
        return;
    }
    // One read returns several events, which are used in place, so the buffer needs the alignment
    // of the event structure.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(FFd, buffer, sizeof buffer);
        // With the queue empty, read fails at once, which is the normal end of the loop.
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            HandleEvent(event->wd, event->mask, event->cookie, name);
            // Events differ in length: a header of 16 bytes and then len bytes of name, padded
            // with zeros. With a len of 16 the next event starts 32 bytes further on.
            at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
        }
    }
    // A move out of the watched folders has no partner.
    if (FMoveCookie != 0) {
        // Waits until the queue is empty, because the other half of the move may come in a later
        // read of the same loop.
        Report(QStringLiteral("Delete"), std::exchange(FMoveFrom, QString()));
        FMoveCookie = 0;
    }
}

void TShellChangeNotifier::HandleEvent(int wd, quint32 mask, quint32 cookie, const QString& name) {
    // Tested before the folder is looked up, because an overflow belongs to no watch. Events were
    // lost, so only the first root is named.
    if (mask & IN_Q_OVERFLOW) {
        Report(QStringLiteral("Overflow"), FRoots.value(0));
        return;
    }
    const QString folder = FPaths.value(wd);
    // The kernel has dropped this watch, after its folder was deleted for instance, and its number
    // must no longer lead to a path.
    if (mask & IN_IGNORED) {
        FPaths.remove(wd);
        return;
    }
    if (folder.isEmpty()) {
        return;
    }
    const QString path = JoinPath(folder, name);
    const bool isDir = mask & IN_ISDIR;
    // inotify does not watch sub-folders by itself, so a folder that appears gets its own watches,
    // along with everything below it.
    if ((mask & (IN_CREATE | IN_MOVED_TO)) && isDir && FWatchSubTree) {
        WatchTree(path);
    }
    if (mask & IN_MOVED_FROM) {
        // A move still waiting here did not find its partner, so it is reported as a deletion
        // before the new one takes its place.
        if (FMoveCookie != 0) {
            Report(QStringLiteral("Delete"), FMoveFrom);
        }
        FMoveCookie = cookie;
        FMoveFrom = path;
        return;
    }
    if (mask & IN_MOVED_TO) {
        // Both halves of a move carry the same cookie. "a.jpg" leaving with cookie 7 and "b.jpg"
        // arriving with 7 give one rename from a to b. An arrival with another cookie came from
        // outside the watched folders and counts as new.
        if (FMoveCookie != 0 && cookie == FMoveCookie) {
            FMoveCookie = 0;
            Report(isDir ? QStringLiteral("RenameFolder") : QStringLiteral("RenameItem"),
                   std::exchange(FMoveFrom, QString()), path);
        } else {
            Report(isDir ? QStringLiteral("MkDir") : QStringLiteral("Create"), path);
        }
        return;
    }
    if (mask & IN_CREATE) {
        Report(isDir ? QStringLiteral("MkDir") : QStringLiteral("Create"), path);
    } else if (mask & IN_DELETE) {
        Report(isDir ? QStringLiteral("RmDir") : QStringLiteral("Delete"), path);
    } else if (mask & IN_CLOSE_WRITE) {
        Report(QStringLiteral("Update"), path);
    } else if (mask & IN_ATTRIB) {
        Report(QStringLiteral("Attributes"), path);
    } else if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        Report(QStringLiteral("RmDir"), folder);
    }
}

void TShellChangeNotifier::Report(const QString& event, const QString& path1, const QString& path2) {
    if (OnChange) {
        OnChange(event, path1, path2);
    }
}
