#pragma once
// The registry of the program on Linux: the current user's hive is an INI file in the XDG
// config folder (mode 0600), the machine hive a read-only system file. Key paths, value names
// and types are those of the Windows registry. Every call reads or writes the file itself,
// so callers hold no registry state; reads are served from a cache while the file is unchanged.
#include "platform/registry/RegistryFile.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

enum class RegistryRoot { CurrentUser, LocalMachine };

// The two roots under their familiar names, for code that reads like its Windows original.
inline constexpr RegistryRoot HKEY_CURRENT_USER = RegistryRoot::CurrentUser;
inline constexpr RegistryRoot HKEY_LOCAL_MACHINE = RegistryRoot::LocalMachine;

// A refused or failed registry access (bad key name, file that cannot be written, wrong type).
class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(const QString& message);
};

class RegistryStore {
public:
    // Empty paths mean the default files, looked up at each call.
    explicit RegistryStore(QString userFile = {}, QString machineFile = {});

    // The process-wide store every registry routine uses.
    static RegistryStore& Default();
    // Points the default store at other files (tests); empty texts restore the defaults.
    static void SetDefaultFiles(const QString& userFile, const QString& machineFile);

    // $XDG_CONFIG_HOME/ambrelis/registry.ini
    static QString DefaultUserFile();
    // $AMBRELIS_MACHINE_REGISTRY when set, else /etc/ambrelis/registry.ini
    static QString DefaultMachineFile();

    QString FileOf(RegistryRoot root) const;

    bool KeyExists(RegistryRoot root, const QString& key) const;
    // No value when the key or the value is missing.
    std::optional<RegistryValue> ReadValue(RegistryRoot root, const QString& key, const QString& name) const;
    // Names in stored order; empty when the key is missing.
    QStringList SubKeyNames(RegistryRoot root, const QString& key) const;
    QStringList ValueNames(RegistryRoot root, const QString& key) const;

    // Writers create missing keys. They return false when the key cannot be opened for
    // writing (the machine hive is read-only) and raise RegistryError when the file cannot
    // be written.
    bool WriteValue(RegistryRoot root, const QString& key, const QString& name, const RegistryValue& value);
    bool CreateKey(RegistryRoot root, const QString& key);
    bool DeleteKey(RegistryRoot root, const QString& key);
    bool DeleteValue(RegistryRoot root, const QString& key, const QString& name);

private:
    RegistryFile Load(RegistryRoot root) const;
    template <class Edit> bool Modify(RegistryRoot root, const QString& key, Edit edit);

    QString FUserFile;
    QString FMachineFile;
};
