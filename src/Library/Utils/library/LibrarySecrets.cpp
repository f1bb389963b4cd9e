/*
 * Turns a password into the text a database column holds, and back. Storing puts the password into
 * the secret store and returns its key behind a prefix. Reading and forgetting recognise that
 * prefix; text without it is unscrambled on reading and ignored on forgetting.
 */
#include "Library/Utils/library/LibrarySecrets.h"

#include "Library/Utils/system/LibEncrypt.h"
#include "platform/secrets/SecretStore.h"

namespace {
// Scrambled values are upper-case hex digits only, so this prefix never starts one.
const QString kReferencePrefix = QStringLiteral("secret:");
} // namespace

QString LibrarySecretKey(const TGUID& databaseId, const QString& column, const QString& rowKey) {
    return "ambrelis/library/" + GuidToSafeString(GuidToString(databaseId)) + "/" + column + "/" + rowKey;
}

QString StoreLibrarySecret(const QString& key, const QString& password, const QString& label) {
    if (password.isEmpty()) {
        RemoveSecret(key);
        return {};
    }
    StoreSecret(key, password, label.isEmpty() ? "Ambrelis library password " + key : label);
    return kReferencePrefix + key;
}

void ForgetLibrarySecret(const QString& stored) {
    if (IsLibrarySecretReference(stored)) {
        // The prefix is 7 characters long, so what remains is the bare key that StoreLibrarySecret
        // handed to the store.
        RemoveSecret(stored.mid(kReferencePrefix.size()));
    }
}

bool IsLibrarySecretReference(const QString& stored) {
    return stored.startsWith(kReferencePrefix);
}

QString ReadLibrarySecret(const QString& stored) {
    if (stored.isEmpty()) {
        return {};
    }
    if (IsLibrarySecretReference(stored)) {
        return LookupSecret(stored.mid(kReferencePrefix.size())).value_or(QString());
    }
    return UnscrambleTextWithDefaultKey(stored);
}
