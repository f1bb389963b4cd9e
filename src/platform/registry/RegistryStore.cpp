/*
 * Serves registry reads and writes from two hive files, one for the user and one for the machine.
 * Reads go through Load, which hands out a copy of the cached hive as long as the file's stamp is
 * unchanged. Writes go through Modify, which leaves the cache aside: it locks the hive, reads it
 * afresh, applies the edit and replaces the file if something changed. The next Load then sees
 * another stamp and reads again. The cache is shared by all stores in the process and keyed by
 * path.
 */
#include "platform/registry/RegistryStore.h"

#include "platform/registry/PrivateFile.h"

#include <QDebug>
#include <QHash>
#include <QStandardPaths>

#include <mutex>

namespace {

struct CachedHive {
    FileStamp Stamp;
    RegistryFile File;
};

// Guards gCache; Load holds it only for the lookup and the insert, not while it reads the file.
std::mutex gCacheMutex;
QHash<QString, CachedHive> gCache;

RegistryFile ReadHive(const QString& path, bool raiseOnFailure) {
    QByteArray bytes;
    QString error;
    switch (ReadPrivateFile(path, bytes, &error)) {
    case PrivateReadResult::Ok:
        return RegistryFile::Parse(bytes);
    case PrivateReadResult::Missing:
        // No file means an empty hive, so the first write can start from it and create the file.
        return {};
    case PrivateReadResult::Failed:
        break;
    }
    // Modify asks for the exception: if it took an unreadable hive for an empty one, its write
    // would replace all the settings with the one edit.
    if (raiseOnFailure) {
        throw RegistryError(QStringLiteral("Unable to read %1: %2").arg(path, error));
    }
    // A hive that cannot be read reads as empty, as a missing key does.
    qWarning().noquote() << "Registry file" << path << "cannot be read:" << error;
    return {};
}

QString CheckedKey(const QString& key) {
    const QString k = RegistryFile::NormalizeKey(key);
    if (!RegistryFile::IsValidKey(k)) {
        throw RegistryError(QStringLiteral("Invalid registry key name: %1").arg(k));
    }
    return k;
}

} // namespace

RegistryError::RegistryError(const QString& message) : std::runtime_error(message.toStdString()) {}

RegistryStore::RegistryStore(QString userFile, QString machineFile)
    : FUserFile(std::move(userFile)), FMachineFile(std::move(machineFile)) {}

RegistryStore& RegistryStore::Default() {
    static RegistryStore store;
    return store;
}

void RegistryStore::SetDefaultFiles(const QString& userFile, const QString& machineFile) {
    RegistryStore& store = Default();
    store.FUserFile = userFile;
    store.FMachineFile = machineFile;
}

QString RegistryStore::DefaultUserFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ambrelis/registry.ini");
}

QString RegistryStore::DefaultMachineFile() {
    const QString fromEnv = qEnvironmentVariable("AMBRELIS_MACHINE_REGISTRY");
    return fromEnv.isEmpty() ? QStringLiteral("/etc/ambrelis/registry.ini") : fromEnv;
}

QString RegistryStore::FileOf(RegistryRoot root) const {
    if (root == RegistryRoot::LocalMachine) {
        // An empty path stands for the default, worked out anew at each call.
        return FMachineFile.isEmpty() ? DefaultMachineFile() : FMachineFile;
    }
    return FUserFile.isEmpty() ? DefaultUserFile() : FUserFile;
}

RegistryFile RegistryStore::Load(RegistryRoot root) const {
    const QString path = FileOf(root);
    // The stamp must be taken before the read. If the file changes in between, new content is
    // stored under the old stamp and the next call simply reads again; the other way round, old
    // content could pass as current.
    const FileStamp stamp = StampOf(path);
    {
        std::lock_guard lock(gCacheMutex);
        const auto it = gCache.constFind(path);
        if (it != gCache.constEnd() && it->Stamp == stamp) {
            return it->File;
        }
    }
    RegistryFile file = ReadHive(path, false);
    std::lock_guard lock(gCacheMutex);
    gCache.insert(path, CachedHive{stamp, file});
    return file;
}

// Runs edit on the hive under its lock; edit returns whether the file needs writing. The result is
// false only for the machine hive, which is never written here. An edit that changes nothing still
// gives true, so WriteValue succeeds when the value was already set.
template <class Edit> bool RegistryStore::Modify(RegistryRoot root, const QString& key, Edit edit) {
    if (root == RegistryRoot::LocalMachine) {
        return false;
    }
    const QString k = CheckedKey(key);
    const QString path = FileOf(root);
    try {
        // Held from the read to the end of the write, so that a change made by another program in
        // between is not overwritten.
        PrivateFileLock lock(path);
        RegistryFile file = ReadHive(path, true);
        if (edit(file, k)) {
            WritePrivateFileAtomically(path, file.Serialize());
        }
    } catch (const PrivateFileError& e) {
        throw RegistryError(QString::fromUtf8(e.what()));
    }
    return true;
}

bool RegistryStore::KeyExists(RegistryRoot root, const QString& key) const {
    return Load(root).HasKey(key);
}

std::optional<RegistryValue> RegistryStore::ReadValue(RegistryRoot root, const QString& key,
                                                      const QString& name) const {
    // The copy needs a name because FindValue returns a pointer into it.
    const RegistryFile file = Load(root);
    if (const RegistryValue* v = file.FindValue(key, name)) {
        return *v;
    }
    return std::nullopt;
}

QStringList RegistryStore::SubKeyNames(RegistryRoot root, const QString& key) const {
    return Load(root).SubKeyNames(key);
}

QStringList RegistryStore::ValueNames(RegistryRoot root, const QString& key) const {
    return Load(root).ValueNames(key);
}

bool RegistryStore::WriteValue(RegistryRoot root, const QString& key, const QString& name,
                               const RegistryValue& value) {
    return Modify(root, key, [&](RegistryFile& f, const QString& k) { return f.SetValue(k, name, value); });
}

bool RegistryStore::CreateKey(RegistryRoot root, const QString& key) {
    return Modify(root, key, [](RegistryFile& f, const QString& k) { return f.CreateKey(k); });
}

bool RegistryStore::DeleteKey(RegistryRoot root, const QString& key) {
    // Modify tells only whether the hive could be edited, so the edit notes here whether there was
    // anything to delete.
    bool existed = false;
    const bool opened = Modify(root, key, [&](RegistryFile& f, const QString& k) {
        existed = f.RemoveKey(k);
        return existed;
    });
    return opened && existed;
}

bool RegistryStore::DeleteValue(RegistryRoot root, const QString& key, const QString& name) {
    bool existed = false;
    const bool opened = Modify(root, key, [&](RegistryFile& f, const QString& k) {
        // Deleting a value opens its key for writing, which creates it.
        const bool created = f.CreateKey(k);
        existed = f.RemoveValue(k, name);
        // A newly created key is written even if the value was not there; the method still returns
        // false then.
        return created || existed;
    });
    return opened && existed;
}
