#pragma once
// The device's sync log ("SyncLog.xml" in its index folder): one Synced entry per sync.
#include <QString>

// Appends a Synced entry (Date, SyncHost, DidDisp, DidBackup); never raises: a failure goes
// to the error log and leaves the file as it was.
void AppendSyncLogEntry(const QString& path, bool didDisplay, bool didBackup);
