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
struct sigaction gPrevious {};
std::once_flag gInstallOnce;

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

void ChainToPrevious(int sig, siginfo_t* info, void* context) {
    if (gPrevious.sa_flags & SA_SIGINFO) {
        if (gPrevious.sa_sigaction) {
            gPrevious.sa_sigaction(sig, info, context);
            return;
        }
    } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(sig);
        return;
    }
    // The default action: returning re-runs the faulting access, which now ends the program.
    signal(sig, SIG_DFL);
}

// Puts a page of zeros where the file's page could not be read and lets the access run again.
// Only async-signal-safe work: atomics and one mmap system call.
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

void InstallHandler() {
    std::call_once(gInstallOnce, [] {
        struct sigaction action {};
        action.sa_sigaction = OnSigBus;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &gPrevious);
    });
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
    InstallHandler();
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
