/*
 * Keeps the list of libraries opened before in the current user's registry, in two shapes under
 * one key: a folder library is a value holding its path, a SQL Server library is a subkey with
 * several values. Loading merges both into one list, folders first. Passwords of server entries
 * added here go to the secret store, the registry keeping just a reference that is resolved when
 * the password is asked for. A separate list of imported folders lives in memory and is written
 * back whole on each addition, so it must be loaded before anything is added.
 */
#include "admin/DbHistory.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/db/DbEnvironment.h"
#include "Library/Utils/system/LibRegistry.h"
#include "platform/secrets/SecretStore.h"

#include <algorithm>

namespace {
// Marks a stored password value as a key into the secret store; a non-empty value without it is
// unscrambled instead.
const QString kSecretPrefix = QStringLiteral("secret:");

// Sorting is by text, which matches the numbering up to DB99 because single digits are padded:
// DB02 comes before DB10.
QStringList SortedNames(const QString& commaText) {
    QStringList names = SplitCommaText(commaText);
    names.removeAll(QString());
    names.sort();
    return names;
}

// Folders compare as paths: exactly, after "\" is read as "/", "." and ".." are resolved and
// the trailing delimiter is set.
QString FolderKey(const QString& folder) {
    return IncludeTrailingPathDelimiter(CanonicalPath(folder));
}

QString ReadSub(const QString& sub, const char* name) {
    return ReadRegistryString(HKEY_CURRENT_USER, sub, QString::fromLatin1(name));
}

QStringList FolderValues(const QString& key) {
    QStringList folders;
    for (const QString& name : SortedNames(GetRegistryValueNames(HKEY_CURRENT_USER, key))) {
        folders << ReadRegistryString(HKEY_CURRENT_USER, key, name);
    }
    return folders;
}

// Searches upwards from the given number and ignores gaps below it: with DB01 and DB03 taken and a
// start of 3, DB03 is in use and the result is DB04.
QString FreeName(const QStringList& taken, int from) {
    int index = from;
    while (taken.contains(DbHistoryName(index))) {
        ++index;
    }
    return DbHistoryName(index);
}

// A folder already listed under another spelling of the same path leaves the registry untouched.
void AddFolder(const QString& key, const QString& folder) {
    const QString wanted = FolderKey(folder);
    const QStringList names = SortedNames(GetRegistryValueNames(HKEY_CURRENT_USER, key));
    for (const QString& name : names) {
        if (FolderKey(ReadRegistryString(HKEY_CURRENT_USER, key, name)) == wanted) {
            return;
        }
    }
    WriteRegistryString(HKEY_CURRENT_USER, key, FreeName(names, int(names.size()) + 1), wanted);
}

// Database name and server together identify an entry, compared exactly. The user is not part of
// it, and a match returns before the password is stored, so an existing entry keeps its old
// credentials.
void AddSqlServer(const QString& key, const QString& folder, const QString& databaseName,
                  const QString& password, const QString& user, const QString& server) {
    const QStringList subs = SortedNames(GetRegistryKeyNames(HKEY_CURRENT_USER, key));
    for (const QString& name : subs) {
        const QString sub = key + "\\" + name;
        if (ReadSub(sub, "DatabaseName") == databaseName && ReadSub(sub, "ServerName") == server) {
            return;
        }
    }
    QString reference;
    if (!password.isEmpty() && !user.isEmpty()) {
        // The secret is stored before the subkey is written, so an exception here leaves no entry
        // behind.
        StoreSqlServerPassword(server, databaseName, user, password);
        reference = kSecretPrefix + SqlServerSecretKey(server, databaseName, user);
    }
    // Subkeys are numbered from DB00, folder values from DB01.
    const QString sub = key + "\\" + FreeName(subs, 0);
    WriteRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("DBDir"),
                        IncludeTrailingPathDelimiter(folder));
    WriteRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("DatabaseName"), databaseName);
    WriteRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("ServerName"), server);
    WriteRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("DatabaseUser"), user);
    WriteRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("DatabasePassword"), reference);
    WriteRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("DatabaseType"),
                        QStringLiteral("MsSqlServer"));
}
} // namespace

QString DbHistoryKey() {
    return GetAppRegistryKey() + QStringLiteral("\\DbHist");
}

QString DbHistoryName(int index) {
    return index < 10 ? "DB0" + QString::number(index) : "DB" + QString::number(index);
}

// The password field carries the raw registry text; DbHistoryPassword turns it into the real one.
std::vector<TDbHistoryEntry> LoadDbHistory() {
    std::vector<TDbHistoryEntry> entries;
    const QString key = DbHistoryKey();
    for (const QString& folder : FolderValues(key)) {
        entries.push_back({dbkFolder, folder, QStringLiteral("am_ndx"), {}, {}, {}});
    }
    for (const QString& name : SortedNames(GetRegistryKeyNames(HKEY_CURRENT_USER, key))) {
        const QString sub = key + "\\" + name;
        // A missing or different type makes the subkey a folder entry.
        const bool sqlServer = ReadSub(sub, "DatabaseType").toUpper() == QLatin1String("MSSQLSERVER");
        entries.push_back({sqlServer ? dbkSqlServer : dbkFolder, ReadSub(sub, "DBDir"),
                           ReadSub(sub, "DatabaseName"), ReadSub(sub, "ServerName"),
                           ReadSub(sub, "DatabaseUser"), ReadSub(sub, "DatabasePassword")});
    }
    return entries;
}

void AddToDbHistory(const QString& folder, const QString& databaseName, TDbKind kind, const QString& password,
                    const QString& user, const QString& server) {
    CvGuard("ManageDatabases.AddToDbHistory: ", [&] {
        const QString key = DbHistoryKey();
        if (kind == dbkFolder) {
            AddFolder(key, folder);
        } else {
            AddSqlServer(key, folder, databaseName, password, user, server);
        }
    });
}

void RemoveFromDbHistory(const QString& databaseName, const QString& serverName) {
    CvGuard("RemoveFromDbHistory: ", [&] {
        const QString key = DbHistoryKey();
        for (const QString& name : SortedNames(GetRegistryKeyNames(HKEY_CURRENT_USER, key))) {
            const QString sub = key + "\\" + name;
            if (ReadSub(sub, "DatabaseName") == databaseName && ReadSub(sub, "ServerName") == serverName) {
                DeleteRegistryKey(HKEY_CURRENT_USER, sub);
            }
        }
    });
}

// Rebuilds the whole folder list: values are read and deleted one by one, duplicates collapse to
// the first, and the rest is renumbered without gaps. With a, b, a in DB01 to DB03, removing b
// leaves just a in DB01.
void RemoveFromDbHistory(const QString& folder) {
    CvGuard("RemoveFromDbHistory: ", [&] {
        const QString key = DbHistoryKey();
        QStringList kept;
        for (const QString& name : SortedNames(GetRegistryValueNames(HKEY_CURRENT_USER, key))) {
            const QString stored = FolderKey(ReadRegistryString(HKEY_CURRENT_USER, key, name));
            if (!kept.contains(stored)) {
                kept << stored;
            }
            DeleteRegistryValue(HKEY_CURRENT_USER, key, name);
        }
        kept.removeAll(FolderKey(folder));
        for (int i = 0; i < kept.size(); ++i) {
            WriteRegistryString(HKEY_CURRENT_USER, key, DbHistoryName(i + 1), kept[i]);
        }
    });
}

void ClearDbHistory() {
    DeleteRegistryKey(HKEY_CURRENT_USER, DbHistoryKey());
}

// With no stored text but a user name, the password is looked up by server, database and user. A
// reference whose secret is gone gives an empty string.
QString DbHistoryPassword(const TDbHistoryEntry& entry) {
    if (entry.Password.isEmpty()) {
        return entry.User.isEmpty() ? QString()
                                    : ReadSqlServerPassword(entry.Server, entry.DatabaseName, entry.User);
    }
    if (entry.Password.startsWith(kSecretPrefix)) {
        return LookupSecret(entry.Password.mid(kSecretPrefix.size())).value_or(QString());
    }
    return UnscrambleDbPassword(entry.Password);
}

QStringList& Imported50PDirs() {
    static QStringList list;
    return list;
}

void LoadImported50PDirs() {
    Imported50PDirs() = SplitCommaText(
        ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("Imported50PDirs")));
    Imported50PDirs().removeAll(QString());
}

void AddImported50PDir(const QString& folder) {
    QStringList& list = Imported50PDirs();
    const QString key = FolderKey(folder);
    // Loaded entries may be spelled differently, so both sides are normalised before comparing.
    if (std::none_of(list.begin(), list.end(), [&](const QString& f) { return FolderKey(f) == key; })) {
        list << key;
    }
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("Imported50PDirs"),
                        JoinCommaText(list));
}
