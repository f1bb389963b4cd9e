/*
 * Adds one entry to an XML log by loading the whole document, extending it in memory and replacing
 * the file in a single step.
 */
#include "devices/sync/SyncLog.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/objects/LibXML.h"
#include "platform/files/SafeFileReplace.h"

#include <QFileInfo>

void AppendSyncLogEntry(const QString& path, bool didDisplay, bool didBackup) {
    try {
        // Checked first, so a missing folder ends here with a plain reason in the error log.
        if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
            throw std::runtime_error("The folder of " + path.toStdString() + " does not exist");
        }
        TXML doc;
        if (QFileInfo::exists(path)) {
            doc.LoadFromFile(path);
        }
        // Needed for a first sync: with no file to load, the new document's root has yet to get
        // this name.
        doc.Root()->SetName(QStringLiteral("SyncLog"));
        TXMLNode* entry = doc.Root()->AddChild(QStringLiteral("Synced"));
        entry->AddAttribute(QStringLiteral("Date"), DateTime2String(NowLocal()));
        entry->AddAttribute(QStringLiteral("SyncHost"), GetComputerUncPrefix());
        entry->AddAttribute(QStringLiteral("DidDisp"),
                            didDisplay ? QStringLiteral("T") : QStringLiteral("F"));
        entry->AddAttribute(QStringLiteral("DidBackup"),
                            didBackup ? QStringLiteral("T") : QStringLiteral("F"));
        // The first step that writes: whatever raises above this line leaves the old log
        // untouched.
        ReplaceFileSafely(path, doc.GetString().toUtf8());
    } catch (const std::exception& e) {
        AddToLog("Error with AddToSyncLog: " + QString::fromUtf8(e.what()));
    }
}
