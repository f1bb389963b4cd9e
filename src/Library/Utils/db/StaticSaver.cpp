/*
 * Keeps program settings in memory as a list sorted by an upper-case key of database id, subkey
 * and name, and writes changes to the settings table. LoadAllFromDb fills the list; the Load
 * methods then answer from it, or from the registry between StartLoadFromRegistry and FinishLoad.
 * The Save methods go through UpdateOrInsertValue, which skips unchanged values, updates the list
 * and then calls AddOrUpdateSetting. StartSubKey and FinishSubKey set the subkey that loads and
 * saves share. The binary searches need the list sorted at all times outside loading.
 */
#include "Library/Utils/db/StaticSaver.h"

#include "Library/Utils/system/LibRegistry.h"

#include <QSet>

#include <algorithm>

namespace {
// SQL Server declares every column of settings as nvarchar(100).
constexpr int kSettingsColumnSize = 100;

// Must order keys exactly as the sort in LoadAllFromDb does, by plain string comparison, or
// lower_bound would miss entries.
bool KeyLess(const std::pair<QString, std::unique_ptr<TStaticValue>>& item, const QString& key) {
    return item.first < key;
}

// A local static is built on first use, so names can be registered even while other globals are
// still being constructed.
QSet<QString>& RegisteredSecretNames() {
    static QSet<QString> names;
    return names;
}
} // namespace

// Upper-casing the whole key makes lookups ignore case: subkey "Main" and name "Width" give the id
// followed by ".MAIN.WIDTH", the same as "MAIN" and "width".
QString StaticSettingKey(const TGUID& databaseId, const QString& subkey, const QString& name) {
    return (GuidToString(databaseId) + "." + subkey + "." + name).toUpper();
}

// The built-in fragments match anywhere in the name, so "SmtpPassword" counts as secret through
// "PASSWORD"; a registered name must match as a whole, ignoring case.
bool IsSecretSettingName(const QString& name) {
    const QString upper = name.toUpper();
    static const char* const kFragments[] = {"PASSWORD", "PASSWD", "PWD", "SECRET", "TOKEN", "SECURITYCODE"};
    return std::any_of(std::begin(kFragments), std::end(kFragments),
                       [&](const char* fragment) { return upper.contains(QLatin1String(fragment)); }) ||
           RegisteredSecretNames().contains(upper);
}

void RegisterSecretSettingName(const QString& name) {
    RegisteredSecretNames().insert(name.toUpper());
}

// The id comes last because parsing it may throw; name, value and subkey are then already set, and
// LoadAllFromDb keeps such a row.
void TStaticValue::LoadFromCvQuery(TCvQuery& query) {
    SettingName = query.FieldByName("setting_name")->GetAsString();
    Value = query.FieldByName("value")->GetAsString();
    Subkey = query.FieldByName("subkey")->GetAsString();
    DatabaseId = ParseGuid(query.FieldByName("database_id")->GetAsString());
}

TStaticSaver::~TStaticSaver() {
    Clear();
}

void TStaticSaver::Clear() {
    Values.clear();
}

// Inserting at the lower bound keeps the list sorted without a new sort. It does not look for
// duplicates; the callers here insert only after a lookup found nothing.
void TStaticSaver::Insert(const QString& key, std::unique_ptr<TStaticValue> value) {
    const auto at = std::lower_bound(Values.begin(), Values.end(), key, KeyLess);
    Values.emplace(at, key, std::move(value));
}

void TStaticSaver::LoadAllFromDb(TCvDB* db) {
    CvGuard("StaticSaver.LoadAllFromDb: ", [&] {
        Clear();
        QString sql = "select * from settings";
        // With a null DatabaseId there is no filter and rows of all databases are loaded;
        // otherwise rows without an id come along with this database's own.
        if (!IsNullGuid(DatabaseId)) {
            // SQL Server keeps an empty id as NULL, which "= ''" never matches.
            const QString empty = db->DbType == dbADO ? "(database_id = '') or (database_id is null)"
                                                      : "(database_id = " + QuotedString(QString()) + ")";
            sql += " where " + empty + " or (database_id = " + QuotedString(GuidToString(DatabaseId)) + ")";
        }
        TCvQuery query(db);
        query.GetSQL() << sql;
        query.Open();
        while (!query.Eof()) {
            auto value = std::make_unique<TStaticValue>();
            try {
                value->LoadFromCvQuery(query);
            } catch (const std::exception&) {
                // A row read only in part still counts with what was read.
            }
            // The key must be built before the value is moved into the list.
            QString key = StaticSettingKey(value->DatabaseId, value->Subkey, value->SettingName);
            Values.emplace_back(std::move(key), std::move(value));
            query.Next();
        }
        // Rows were appended in query order, so lookups work only from here on. The stable sort
        // keeps rows with equal keys in that order, and lower_bound then finds the first one read.
        std::stable_sort(Values.begin(), Values.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    });
}

// The list owns the result. The pointer survives later inserts, since the entries are separate
// heap objects, but not Clear or LoadAllFromDb.
TStaticValue* TStaticSaver::LocateValueInList(const QString& name, const QString& subkey,
                                              const TGUID& databaseId) const {
    return CvGuard("StaticSaver.LocateValueInList: ", [&]() -> TStaticValue* {
        const QString key = StaticSettingKey(databaseId, subkey, name);
        // lower_bound gives the first key not less than the wanted one, which may be a different
        // key or the end, hence both tests.
        const auto at = std::lower_bound(Values.begin(), Values.end(), key, KeyLess);
        return at != Values.end() && at->first == key ? at->second.get() : nullptr;
    });
}

QString TStaticSaver::GetValueFromList(const QString& name, const QString& subkey, const TGUID& databaseId,
                                       bool& found) const {
    return CvGuard("StaticSaver.GetValueFromList: ", [&] {
        const TStaticValue* value = LocateValueInList(name, subkey, databaseId);
        // Tells a stored empty value from a missing one, as both return an empty string.
        found = value != nullptr;
        return found ? value->Value : QString();
    });
}

void TStaticSaver::UpdateValueInList(const QString& name, const QString& subkey, const QString& value,
                                     const TGUID& databaseId) {
    CvGuard("StaticSaver.UpdateValueInList: ", [&] {
        // Only the value changes here, so the entry keeps its key and its place in the order.
        if (TStaticValue* existing = LocateValueInList(name, subkey, databaseId)) {
            existing->Value = value;
            return;
        }
        auto added = std::make_unique<TStaticValue>();
        added->SettingName = name;
        added->Subkey = subkey;
        added->Value = value;
        added->DatabaseId = databaseId;
        Insert(StaticSettingKey(databaseId, subkey, name), std::move(added));
    });
}

void TStaticSaver::UpdateOrInsertValue(TCvDB* db, const QString& name, const QString& value,
                                       const QString& subkey, bool exactCase) {
    CvGuard("StaticSaver.UpdateOrInsertValue: ", [&] {
        bool found = false;
        const QString stored = GetValueFromList(name, subkey, DatabaseId, found);
        const Qt::CaseSensitivity sensitivity = exactCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // A missing entry reads as empty, so saving an empty value over it also stops here.
        // Without exactCase, a change from "true" to "True" counts as no change and is not
        // written.
        if (stored.compare(value, sensitivity) == 0) {
            return;
        }
        UpdateValueInList(name, subkey, value, DatabaseId);
        // Without a database the change stays in memory only.
        if (db) {
            AddOrUpdateSetting(db, subkey, DatabaseId, value, name);
        }
    });
}

void TStaticSaver::SaveBoolean(TCvDB* db, const QString& name, bool value) {
    CvGuard("StaticSaver.SaveBoolean: ", [&] {
        // LoadBoolean recognises "True" when reading this back; "False" needs no match of its own.
        UpdateOrInsertValue(db, name, value ? QStringLiteral("True") : QStringLiteral("False"), CurSubkey);
    });
}

void TStaticSaver::SaveString(TCvDB* db, const QString& name, const QString& value) {
    CvGuard("StaticSaver.SaveString: ", [&] { UpdateOrInsertValue(db, name, value, CurSubkey); });
}

void TStaticSaver::SavePath(TCvDB* db, const QString& name, const QString& path) {
    // Exact comparison, because paths that differ only in case can name different files;
    // "/data/Img" after "/data/img" is written.
    CvGuard("StaticSaver.SavePath: ", [&] { UpdateOrInsertValue(db, name, path, CurSubkey, true); });
}

void TStaticSaver::SaveGuid(TCvDB* db, const QString& name, const TGUID& value) {
    CvGuard("StaticSaver.SaveGuid: ",
            [&] { UpdateOrInsertValue(db, name, GuidToNullString(value), CurSubkey); });
}

void TStaticSaver::SaveInteger(TCvDB* db, const QString& name, qint32 value) {
    CvGuard("StaticSaver.SaveInteger: ",
            [&] { UpdateOrInsertValue(db, name, QString::number(value), CurSubkey); });
}

// In registry mode the list is neither read nor filled, so a default returned there is not
// remembered. In list mode a stored empty value is returned as it is, not replaced by the default.
QString TStaticSaver::LoadString(const QString& name, const QString& defaultValue) {
    return CvGuard("StaticSaver.LoadString: ", [&] {
        if (InRegistryMode()) {
            if (RegistryValueExists(Registry->Root, Registry->OpenKey, name)) {
                return ReadRegistryString(Registry->Root, Registry->OpenKey, name);
            }
            return defaultValue;
        }
        bool found = false;
        const QString value = GetValueFromList(name, CurSubkey, DatabaseId, found);
        if (found) {
            return value;
        }
        // Remembered as loaded, so that saving the default afterwards writes nothing.
        auto added = std::make_unique<TStaticValue>();
        added->SettingName = name;
        added->Subkey = CurSubkey;
        added->Value = defaultValue;
        Insert(StaticSettingKey(DatabaseId, CurSubkey, name), std::move(added));
        return defaultValue;
    });
}

bool TStaticSaver::LoadBoolean(const QString& name, bool defaultValue) {
    return CvGuard("StaticSaver.LoadBoolean: ", [&] {
        const QString text =
            LoadString(name, defaultValue ? QStringLiteral("True") : QStringLiteral("False"));
        // Empty text gives the default; other text is true only if it spells "true" in any case,
        // so "1" gives false.
        return text.isEmpty() ? defaultValue : text.toUpper() == QLatin1String("TRUE");
    });
}

qint32 TStaticSaver::LoadInteger(const QString& name, qint32 defaultValue) {
    return CvGuard("StaticSaver.LoadInteger: ", [&] {
        // The registry has its own integer read, so this mode does not go through LoadString and
        // its text conversion.
        if (InRegistryMode()) {
            return ReadRegistryInteger(Registry->Root, Registry->OpenKey, name, defaultValue);
        }
        const QString text = LoadString(name, QString::number(defaultValue));
        if (text.isEmpty()) {
            return defaultValue;
        }
        bool ok = false;
        const qint32 value = text.trimmed().toInt(&ok);
        // The default stands in only for missing or empty text. " 42 " gives 42 after trimming,
        // while "12px" fails to convert and gives 0.
        return ok ? value : 0;
    });
}

TGUID TStaticSaver::LoadGuid(const QString& name) {
    return CvGuard("StaticSaver.LoadGuid: ", [&] {
        const QString text = LoadString(name, QString());
        return text.isEmpty() ? NullGuid : ParseGuid(text);
    });
}

void TStaticSaver::StartLoadFromRegistry(RegistryRoot root, const QString& path) {
    CvGuard("StaticSaver.StartLoadFromRegistry: ", [&] {
        if (path.isEmpty()) {
            return;
        }
        RegistryRootKey = root;
        // Stored with a leading backslash, so "Software\App" becomes "\Software\App"; StartSubKey
        // appends subkeys to this form.
        RegistryPath = path.startsWith(u'\\') ? path : "\\" + path;
        FromRegistry = false;
        CurSubkey.clear();
        Registry = std::make_unique<TStaticRegistrySource>();
        Registry->Root = root;
        // If the key does not exist the source is dropped and FromRegistry stays false.
        if (!RegistryKeyExists(root, RegistryPath)) {
            Registry.reset();
            return;
        }
        Registry->OpenKey = RegistryPath;
        FromRegistry = true;
        RegistryOpen = true;
    });
}

void TStaticSaver::FinishLoad() {
    CvGuard("StaticSaver.FinishLoad: ", [&] {
        // Releases the registry source; a call with none open does nothing.
        if (RegistryOpen) {
            Registry.reset();
            RegistryOpen = false;
        }
    });
}

// CurSubkey selects the entries in list mode, OpenKey those in registry mode. When the registry
// has no such subkey, OpenKey stays where it was although CurSubkey has changed.
void TStaticSaver::StartSubKey(const QString& subkey) {
    CvGuard("StaticSaver.StartSubKey: ", [&] {
        CurSubkey = subkey;
        if (InRegistryMode()) {
            const QString key = RegistryPath + "\\" + subkey;
            if (RegistryKeyExists(Registry->Root, key)) {
                Registry->OpenKey = key;
            }
        }
    });
}

void TStaticSaver::FinishSubKey() {
    CvGuard("StaticSaver.FinishSubKey: ", [&] {
        CurSubkey.clear();
        if (InRegistryMode()) {
            // Returns to the base key rather than to the previous subkey, so subkeys do not nest.
            Registry->OpenKey = RegistryPath;
        }
    });
}

void AddOrUpdateSetting(TCvDB* db, const QString& subkey, const TGUID& databaseId, const QString& value,
                        const QString& name) {
    CvGuard("AddOrUpdateSetting: ", [&] {
        // All three lengths are checked against the 100-character column size before the first
        // statement runs.
        db->CheckColumnSize("settings.setting_name", name, kSettingsColumnSize);
        db->CheckColumnSize("settings.subkey", subkey, kSettingsColumnSize);
        db->CheckColumnSize("settings.value", value, kSettingsColumnSize);
        const QString valueLiteral = db->QuotedString(value);
        // Receives the quoted literal, exactly as it appears in the SQL, and lives until the end
        // of the block so that it spans both the update and the insert. For other names the list
        // is empty.
        TCvSecretScope secret(*db, IsSecretSettingName(name) ? QStringList{valueLiteral} : QStringList{});
        QString update =
            "update settings set value = " + valueLiteral + " where setting_name = " + db->QuotedString(name);
        if (!subkey.isEmpty()) {
            update += " and subkey = " + db->QuotedString(subkey);
        }
        if (!IsNullGuid(databaseId)) {
            update += " and database_id = " + db->QuotedString(GuidToString(databaseId));
        }
        db->ExecSQL(update);
        // The update doubles as the test for existence: the row is inserted only when no row was
        // changed.
        if (db->LastNumChanges() <= 0) {
            db->ExecSQL("insert into settings (setting_name, subkey, database_id, value) values (" +
                        db->QuotedString(name) + "," + db->QuotedString(subkey) + "," +
                        db->QuotedString(GuidToNullString(databaseId)) + "," + valueLiteral + ")");
        }
    });
}
