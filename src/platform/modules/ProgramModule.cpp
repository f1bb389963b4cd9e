/*
 * Opens modules from the program's folder and looks up their entries, remembering each outcome by
 * file name under one lock.
 */
#include "platform/modules/ProgramModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

// Either Handle is set or Error says why it is not.
struct TOpened {
    void* Handle = nullptr;
    QString Error;
};

std::mutex gLock;

std::map<QString, TOpened>& Opened() {
    static std::map<QString, TOpened> opened;
    return opened;
}

} // namespace

QString ProgramModuleFolder() {
    // The link names the real program file, so neither the working directory nor a symbolic link
    // used to start it matters.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

void* ProgramModuleEntry(const QString& fileName, const char* entry, QString* error) {
    std::lock_guard lock(gLock);
    auto found = Opened().find(fileName);
    if (found == Opened().end()) {
        TOpened opened;
        // Only the program's folder: a module is never searched for along a path a user can
        // write to.
        const QString path = QDir(ProgramModuleFolder()).absoluteFilePath(fileName);
        if (!QFileInfo(path).isFile()) {
            opened.Error = QStringLiteral("%1 is missing").arg(path);
        } else {
            // RTLD_NOW makes an unresolved symbol fail here, with a reason, rather than at a later
            // call.
            opened.Handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!opened.Handle) {
                opened.Error = QString::fromLocal8Bit(::dlerror());
            }
        }
        // Failures are kept too: a module missing once stays missing until the program restarts.
        found = Opened().emplace(fileName, opened).first;
    }
    if (!found->second.Handle) {
        if (error) {
            *error = found->second.Error;
        }
        return nullptr;
    }
    void* address = ::dlsym(found->second.Handle, entry);
    if (!address && error) {
        *error = QStringLiteral("%1 has no entry %2").arg(fileName, QLatin1String(entry));
    }
    return address;
}
