#include "platform/files/MappedFile.h"

#include <QFile>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The live mappings, read by the signal handler without locks: a slot is claimed by setting
// its begin address last and freed by clearing it first.
struct Slot {
    std::atomic<uintptr_t> Begin{0};
    std::atomic<uintptr_t> End{0};
    std::atomic<bool> Damaged{false};
};

// Decoder threads at most hold a few mappings each; a file that finds no free slot is read
// into memory instead (see the constructor), so the table only bounds what is mapped.
constexpr int kSlots = 256;
std::array<Slot, kSlots> gSlots;

// The actions found under the guard. Others install SIGBUS handlers after us (the main window's
// crash report, a test's stack printer), so the guard goes back on top before each mapping and
// passes on what it does not own. Entries are published by index, so a handler running while
// another thread re-installs the guard reads a whole one.
constexpr int kActions = 8;
std::array<struct sigaction, kActions> gActions;
std::atomic<int> gPrevious{-1};
// What was under the guard before its last re-installation. Another copy of this code (the
// imaging module has its own) may lie on the way to the previous action and lead back here; a
// second visit goes on to this one instead of round again.
std::atomic<int> gFallback{-1};
std::mutex gInstallMutex;
int gNextAction = 0;

// The threads passing a fault on to another handler, one entry per visit.
constexpr int kChainers = 64;
std::array<std::atomic<pid_t>, kChainers> gChaining{};

int ClaimSlot(uintptr_t begin, uintptr_t end) {
    for (int i = 0; i < kSlots; ++i) {
        uintptr_t expected = 0;
        // A slot whose End is still 0 is free; End is claimed first so two threads never share it.
        if (gSlots[i].End.compare_exchange_strong(expected, end)) {
            gSlots[i].Damaged = false;
            gSlots[i].Begin = begin;
            return i;
        }
    }
    return -1;
}

void ReleaseSlot(int i) {
    gSlots[i].Begin = 0;
    gSlots[i].End = 0;
}

// The default action: returning re-runs the faulting access, which now ends the program.
void EndByDefault(int sig) {
    signal(sig, SIG_DFL);
}

void ChainToPrevious(int sig, siginfo_t* info, void* context) {
    const pid_t self = gettid();
    int visits = 0;
    for (const auto& entry : gChaining) {
        visits += entry.load() == self ? 1 : 0;
    }
    int mine = -1;
    for (int i = 0; i < kChainers && mine < 0; ++i) {
        pid_t expected = 0;
        if (gChaining[i].compare_exchange_strong(expected, self)) {
            mine = i;
        }
    }
    const int index = visits == 0 ? gPrevious.load() : visits == 1 ? gFallback.load() : -1;
    if (mine < 0 || index < 0) {
        if (mine >= 0) {
            gChaining[mine] = 0;
        }
        EndByDefault(sig);
        return;
    }
    const struct sigaction& previous = gActions[std::size_t(index)];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(sig, info, context);
        } else {
            EndByDefault(sig);
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
    } else {
        EndByDefault(sig);
    }
    gChaining[mine] = 0;
}

// Puts a page of zeros where the file's page could not be read and lets the access run again.
// Only async-signal-safe work: atomics and system calls.
void OnSigBus(int sig, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (Slot& slot : gSlots) {
        const uintptr_t begin = slot.Begin.load();
        if (begin != 0 && address >= begin && address < slot.End.load()) {
            void* at = reinterpret_cast<void*>(address & ~(page - 1));
            if (mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
                slot.Damaged = true;
                return;
            }
        }
    }
    ChainToPrevious(sig, info, context);
}

// Puts the guard on top unless it is there already: one system call when nothing changed.
void EnsureHandler() {
    const std::lock_guard lock(gInstallMutex);
    struct sigaction current {};
    if (sigaction(SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
        current.sa_sigaction == OnSigBus) {
        return;
    }
    struct sigaction action {};
    action.sa_sigaction = OnSigBus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    const int index = gNextAction;
    gNextAction = (gNextAction + 1) % kActions;
    // Published before the guard goes on top, so a fault just after finds it.
    gActions[std::size_t(index)] = current;
    gFallback = gPrevious.load();
    gPrevious = index;
    struct sigaction replaced {};
    sigaction(SIGBUS, &action, &replaced);
    if (replaced.sa_handler != current.sa_handler || replaced.sa_flags != current.sa_flags) {
        // Another thread installed a handler in between: pass faults on to that one.
        const int newer = gNextAction;
        gNextAction = (gNextAction + 1) % kActions;
        gActions[std::size_t(newer)] = replaced;
        gPrevious = newer;
    }
}

QString ErrorText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

TFileIdentity IdentityOf(const struct stat& st) {
    TFileIdentity id;
    id.Device = st.st_dev;
    id.Inode = st.st_ino;
    id.Size = st.st_size;
    id.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.ChangedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

} // namespace

std::optional<TFileIdentity> FileIdentityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return IdentityOf(st);
}

TMappedFile::TMappedFile(const QString& path) : FPath(path) {
    // O_NONBLOCK: a FIFO under a picture's name must not hang the caller; it is refused below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw EMappedFileError(
            QStringLiteral("Unable to open file %1: %2").arg(path, ErrorText(errno)).toStdString());
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EMappedFileError(QStringLiteral("Not a regular file: %1").arg(path).toStdString());
    }
    if (st.st_size <= 0) {
        ::close(fd);
        throw EMappedFileError(QStringLiteral("The file is empty: %1").arg(path).toStdString());
    }
    FSize = static_cast<size_t>(st.st_size);
    FIdentity = IdentityOf(st);
    EnsureHandler();
    void* data = ::mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE, fd, 0);
    const int mapErr = errno;
    ::close(fd);
    if (data == MAP_FAILED) {
        throw EMappedFileError(
            QStringLiteral("Unable to map file %1: %2").arg(path, ErrorText(mapErr)).toStdString());
    }
    FData = static_cast<const char*>(data);
    FMapLength = FSize;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    FSlot = ClaimSlot(begin, begin + FSize);
    if (FSlot < 0) {
        // No guard is free: a copy read the ordinary way fails with an error instead of SIGBUS.
        ::munmap(data, FSize);
        FData = nullptr;
        FMapLength = 0;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw EMappedFileError(QStringLiteral("Unable to open file %1").arg(path).toStdString());
        }
        void* copy = ::mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (copy == MAP_FAILED) {
            throw EMappedFileError(QStringLiteral("Not enough memory to read %1").arg(path).toStdString());
        }
        FMapLength = FSize;
        const qint64 got = file.read(static_cast<char*>(copy), static_cast<qint64>(FSize));
        if (got <= 0) {
            ::munmap(copy, FSize);
            throw EMappedFileError(QStringLiteral("Unable to read file %1").arg(path).toStdString());
        }
        FData = static_cast<const char*>(copy);
        FSize = static_cast<size_t>(got);
    }
}

TMappedFile::~TMappedFile() {
    if (FSlot >= 0) {
        ReleaseSlot(FSlot);
    }
    if (FData) {
        ::munmap(const_cast<char*>(FData), FMapLength);
    }
}

bool TMappedFile::Damaged() const {
    return FSlot >= 0 && gSlots[FSlot].Damaged.load();
}

void TMappedFile::CheckIntact() const {
    if (Damaged()) {
        throw EMappedFileError(QStringLiteral("The file changed or could not be read while it was read: %1")
                                   .arg(FPath)
                                   .toStdString());
    }
}
