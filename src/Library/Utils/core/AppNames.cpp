/*
 * Fixed names gathered in one place and handed out by stateless functions: file names without a
 * folder, registry paths without a root hive, and plain labels.
 */
#include "Library/Utils/core/AppNames.h"

QString GetThumbCacheFileName() {
    return QStringLiteral("amthumbs.cvd");
}

QString GetAppRegistryKey() {
    return QStringLiteral("Software\\Corvane\\Ambrelis Pro");
}

QString GetPicToolsRegistryKey() {
    // The base path ends without a separator, so the literal brings its own; changing the base
    // moves this key too.
    return GetAppRegistryKey() + QStringLiteral("\\PicTools");
}

QString GetLogFileName() {
    return QStringLiteral("ambrelis.log");
}

QString GetHelpFileName() {
    return QStringLiteral("ambrelis.chm");
}

QString GetDiscFeatureName() {
    return QStringLiteral("Discavo");
}

QString GetViewerName() {
    return QStringLiteral("Vistrel");
}

QString GetPrefsIniFileName() {
    return QStringLiteral("amprefs.ini");
}

QString GetBackupFilePrefix() {
    // Already ends in its underscore separator.
    return QStringLiteral("corvane_");
}

QString GetSingleInstanceName() {
    return QStringLiteral("adAMSem");
}

QString GetLegacyIndexFileName() {
    return QStringLiteral("corvane.cnx");
}
