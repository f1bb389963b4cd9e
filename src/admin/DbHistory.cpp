#include "admin/DbHistory.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/CommaText.h"
#include "Library/Utils/db/DbEnvironment.h"
#include "Library/Utils/system/LibRegistry.h"

#include <algorithm>

namespace {
void WriteEntry(const QString& key, int index, const TDbHistoryEntry& entry) {
    const QString name = DbHistoryName(index);
    if (entry.Kind == dbkFolder) {
        WriteRegistryString(HKEY_CURRENT_USER, key, name, entry.Folder);
        return;
    }
    const QString sub = key + "\\" + name;
    WriteRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("DBDir"), entry.Folder);
    WriteRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("DatabaseName"), entry.DatabaseName);
    WriteRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("ServerName"), entry.Server);
    WriteRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("DatabaseUser"), entry.User);
}

bool SameLibrary(const TDbHistoryEntry& a, const TDbHistoryEntry& b) {
    if (a.Kind != b.Kind) {
        return false;
    }
    if (a.Kind == dbkFolder) {
        return a.Folder == b.Folder;
    }
    return a.DatabaseName.compare(b.DatabaseName, Qt::CaseInsensitive) == 0 &&
           a.Server.compare(b.Server, Qt::CaseInsensitive) == 0;
}

QStringList SortedNames(const QString& commaText) {
    QStringList names = SplitCommaText(commaText);
    names.sort(Qt::CaseInsensitive);
    return names;
}
} // namespace

QString DbHistoryKey() {
    return GetAppRegistryKey() + QStringLiteral("\\DbHist");
}

QString DbHistoryName(int index) {
    return index < 10 ? "DB0" + QString::number(index) : "DB" + QString::number(index);
}

std::vector<TDbHistoryEntry> LoadDbHistory() {
    std::vector<TDbHistoryEntry> entries;
    const QString key = DbHistoryKey();
    for (const QString& name : SortedNames(GetRegistryValueNames(HKEY_CURRENT_USER, key))) {
        entries.push_back({dbkFolder, ReadRegistryString(HKEY_CURRENT_USER, key, name), {}, {}, {}});
    }
    for (const QString& name : SortedNames(GetRegistryKeyNames(HKEY_CURRENT_USER, key))) {
        const QString sub = key + "\\" + name;
        entries.push_back({dbkSqlServer, ReadRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("DBDir")),
                           ReadRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("DatabaseName")),
                           ReadRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("ServerName")),
                           ReadRegistryString(HKEY_CURRENT_USER, sub, QStringLiteral("DatabaseUser"))});
    }
    return entries;
}

void AddToDbHistory(const QString& folder, const QString& databaseName, TDbKind kind, const QString& password,
                    const QString& user, const QString& server) {
    const TDbHistoryEntry added{kind, folder, databaseName, server, user};
    if (kind == dbkSqlServer && !password.isEmpty() && !user.isEmpty()) {
        StoreSqlServerPassword(server, user, password);
    }
    std::vector<TDbHistoryEntry> entries = LoadDbHistory();
    if (std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return SameLibrary(e, added); })) {
        return;
    }
    entries.insert(entries.begin(), added);
    ClearDbHistory();
    const QString key = DbHistoryKey();
    CreateRegistryKey(HKEY_CURRENT_USER, key);
    int folders = 0;
    int servers = 0;
    for (const TDbHistoryEntry& entry : entries) {
        WriteEntry(key, entry.Kind == dbkFolder ? folders++ : servers++, entry);
    }
}

void ClearDbHistory() {
    DeleteRegistryKey(HKEY_CURRENT_USER, DbHistoryKey());
}
