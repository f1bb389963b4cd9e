#pragma once
// Named settings of a library: text values in the table settings, identified by name, sub-key
// and database GUID. TStaticSaver loads all rows once into a sorted list, answers typed loads
// from it and writes a value back only when it changed. It can also read from a registry key
// instead of the list, to take over settings that older releases kept in the registry.
// Its owner (the preferences, the tool list, the settings records) makes and frees it.
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/db/LibDB.h"
#include "platform/registry/RegistryStore.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TStaticValue {
public:
    // Fills the setting from the query's current row; a column that cannot be read leaves the
    // setting as far as it got.
    void LoadFromCvQuery(TCvQuery& query);

    QString SettingName;
    QString Subkey;
    QString Value;
    TGUID DatabaseId;
};

// The registry key the store reads from in registry mode.
struct TStaticRegistrySource {
    RegistryRoot Root = RegistryRoot::CurrentUser;
    QString OpenKey;
};

class TStaticSaver {
public:
    TStaticSaver() = default;
    ~TStaticSaver();
    TStaticSaver(const TStaticSaver&) = delete;
    TStaticSaver& operator=(const TStaticSaver&) = delete;

    void Clear();
    int GetCount() const { return int(Values.size()); }
    TStaticValue* GetStaticValue(int index) const { return Values[std::size_t(index)].second.get(); }
    QString GetKey(int index) const { return Values[std::size_t(index)].first; }

    void LoadAllFromDb(TCvDB* db);
    void StartSave(TCvDB* db) { db->StartTransaction(); }
    void FinishSave(TCvDB* db) { db->Commit(); }

    void StartLoadFromRegistry(RegistryRoot root, const QString& path);
    void FinishLoad();
    void StartSubKey(const QString& subkey);
    void FinishSubKey();

    void SaveBoolean(TCvDB* db, const QString& name, bool value);
    void SaveString(TCvDB* db, const QString& name, const QString& value);
    // Saves a folder or file path: unlike other texts, a change of letter case is a change.
    void SavePath(TCvDB* db, const QString& name, const QString& path);
    void SaveGuid(TCvDB* db, const QString& name, const TGUID& value);
    void SaveInteger(TCvDB* db, const QString& name, qint32 value);
    void UpdateOrInsertValue(TCvDB* db, const QString& name, const QString& value, const QString& subkey,
                             bool exactCase = false);
    void UpdateValueInList(const QString& name, const QString& subkey, const QString& value,
                           const TGUID& databaseId);
    TStaticValue* LocateValueInList(const QString& name, const QString& subkey,
                                    const TGUID& databaseId) const;
    QString GetValueFromList(const QString& name, const QString& subkey, const TGUID& databaseId,
                             bool& found) const;

    QString LoadString(const QString& name, const QString& defaultValue);
    bool LoadBoolean(const QString& name, bool defaultValue);
    qint32 LoadInteger(const QString& name, qint32 defaultValue);
    TGUID LoadGuid(const QString& name);

    // Sorted by upper-cased key once loaded.
    std::vector<std::pair<QString, std::unique_ptr<TStaticValue>>> Values;
    std::unique_ptr<TStaticRegistrySource> Registry;
    RegistryRoot RegistryRootKey = RegistryRoot::CurrentUser;
    QString RegistryPath;
    bool FromRegistry = false;
    QString CurSubkey;
    TGUID DatabaseId;
    bool RegistryOpen = false;

private:
    bool InRegistryMode() const { return FromRegistry && Registry; }
    void Insert(const QString& key, std::unique_ptr<TStaticValue> value);
};

// The key of a setting in the list: database id, sub-key and name, upper-cased.
QString StaticSettingKey(const TGUID& databaseId, const QString& subkey, const QString& name);

// Writes one setting row: update, and insert when no row changed.
void AddOrUpdateSetting(TCvDB* db, const QString& subkey, const TGUID& databaseId, const QString& value,
                        const QString& name);

// Settings whose values are secrets (passwords, security codes, tokens), scrambled or not:
// their values are hidden in log lines and errors. Names holding "PASSWORD", "PASSWD", "PWD",
// "SECRET", "TOKEN" or "SECURITYCODE" count, and any name registered here.
bool IsSecretSettingName(const QString& name);
void RegisterSecretSettingName(const QString& name);
