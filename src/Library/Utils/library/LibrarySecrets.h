#pragma once
// Passwords that a library's tables would hold (users.password, mail_servers.login_password):
// the column keeps a reference into this computer's secret store, never the password, so
// neither the database, its backups and exports nor any SQL text or log line carries it.
// Values that older releases and Windows peers wrote scrambled are still read.
#include "Library/Utils/core/lists/LibGuid.h"

#include <QString>

// The secret store's key for one column of one row of one library.
QString LibrarySecretKey(const TGUID& databaseId, const QString& column, const QString& rowKey);
// Keeps the password under the key and gives the text to store in the column; an empty
// password removes the secret and gives an empty text. Raises when no store takes it.
QString StoreLibrarySecret(const QString& key, const QString& password, const QString& label = {});
// Removes the secret a column text refers to; other texts are left alone.
void ForgetLibrarySecret(const QString& stored);
// True for a column text written by StoreLibrarySecret.
bool IsLibrarySecretReference(const QString& stored);
// The password a column holds: looked up for a reference (empty when this computer's store
// lacks it), unscrambled for a value of an older release.
QString ReadLibrarySecret(const QString& stored);
