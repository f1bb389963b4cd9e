/*
 * Keeps secrets in the desktop keyring through libsecret and falls back to a private registry
 * file. SecretStore tries the keyring backend first. The first SecretStoreError from that attempt
 * sets FKeyringFailed, which nothing here resets, so later calls on that store go straight to the
 * file backend. Lookups and removals also consult the file, since a secret may have been written
 * there while the keyring was out of reach. The free functions at the end work on one store shared
 * by the whole process.
 */
#include "platform/secrets/SecretStore.h"

#include "platform/registry/PrivateFile.h"
#include "platform/registry/RegistryFile.h"

#include <QDebug>
#include <QFile>
#include <QStandardPaths>

#include <libsecret/secret.h>

namespace {

const QString kSection = QStringLiteral("Secrets");

// Store, Lookup and Remove must all pass this same schema, since libsecret matches items by schema
// name and by the "key" attribute. It is static so that the returned pointer stays valid after the
// call.
const SecretSchema* AmbrelisSchema() {
    static const SecretSchema schema = {
        "org.ambrelis.Secret",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Turns a GError into SecretStoreError, freeing it.
void RaiseOnError(GError* error, const char* what) {
    if (!error) {
        return;
    }
    const QString text = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(error->message));
    g_error_free(error);
    throw SecretStoreError(text);
}

// Checks only that an address is set or that the socket file "bus" exists in the runtime folder,
// not that a keyring answers there. With XDG_RUNTIME_DIR=/run/user/1000 it looks for
// /run/user/1000/bus.
bool SessionBusConfigured() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFile::exists(runtime + QStringLiteral("/bus"));
}

class KeyringBackend : public SecretBackend {
public:
    QString Name() const override { return QStringLiteral("keyring"); }

    void Store(const QString& key, const QString& secret, const QString& label) override {
        RequireBus();
        GError* error = nullptr;
        // The byte arrays are named because constData() points into them and they have to live
        // until the call returns.
        const QByteArray k = key.toUtf8();
        // An empty label becomes "Ambrelis: " plus the key, so the item is recognisable in a
        // keyring viewer.
        const QByteArray l = (label.isEmpty() ? QStringLiteral("Ambrelis: ") + key : label).toUtf8();
        // The attributes are passed as name and value pairs, and the closing nullptr ends that
        // list.
        secret_password_store_sync(AmbrelisSchema(), SECRET_COLLECTION_DEFAULT, l.constData(),
                                   secret.toUtf8().constData(), nullptr, &error, "key", k.constData(),
                                   nullptr);
        RaiseOnError(error, "Unable to store the secret in the keyring");
    }

    std::optional<QString> Lookup(const QString& key) override {
        RequireBus();
        GError* error = nullptr;
        const QByteArray k = key.toUtf8();
        gchar* found =
            secret_password_lookup_sync(AmbrelisSchema(), nullptr, &error, "key", k.constData(), nullptr);
        // The error has to be checked before found: libsecret returns null both on failure and
        // when no item matches, and only the latter may become nullopt.
        RaiseOnError(error, "Unable to read the keyring");
        if (!found) {
            return std::nullopt;
        }
        const QString secret = QString::fromUtf8(found);
        // The string belongs to the caller. secret_password_free also clears the memory before
        // releasing it, which g_free would not do.
        secret_password_free(found);
        return secret;
    }

    bool Remove(const QString& key) override {
        RequireBus();
        GError* error = nullptr;
        const QByteArray k = key.toUtf8();
        const gboolean removed =
            secret_password_clear_sync(AmbrelisSchema(), nullptr, &error, "key", k.constData(), nullptr);
        RaiseOnError(error, "Unable to remove the secret from the keyring");
        return removed;
    }

private:
    // Without a bus address GLib would try to autolaunch one; a missing bus means no keyring.
    static void RequireBus() {
        if (!SessionBusConfigured()) {
            throw SecretStoreError(QStringLiteral("No session bus: the keyring is not available"));
        }
    }
};

class FileBackend : public SecretBackend {
public:
    explicit FileBackend(QString path) : FPath(std::move(path)) {}

    QString Name() const override { return QStringLiteral("file"); }

    void Store(const QString& key, const QString& secret, const QString&) override {
        Edit([&](RegistryFile& f) { return f.SetValue(kSection, key, RegistryValue::FromString(secret)); });
    }

    std::optional<QString> Lookup(const QString& key) override {
        // Reads without taking the lock that Edit holds. A value of another type than String
        // counts as not found.
        const RegistryFile file = Read();
        if (const RegistryValue* v = file.FindValue(kSection, key);
            v && v->Type == RegistryDataType::String) {
            return v->Text;
        }
        return std::nullopt;
    }

    bool Remove(const QString& key) override {
        bool removed = false;
        // The lambda both records and returns the result, so Edit writes the file only when
        // RemoveValue reported true.
        Edit([&](RegistryFile& f) { return removed = f.RemoveValue(kSection, key); });
        return removed;
    }

private:
    RegistryFile Read() const {
        QByteArray bytes;
        QString error;
        // Only Failed raises. With other results the bytes are parsed as they are, so an empty
        // array goes to Parse too.
        if (ReadPrivateFile(FPath, bytes, &error) == PrivateReadResult::Failed) {
            throw SecretStoreError(QStringLiteral("Unable to read %1: %2").arg(FPath, error));
        }
        return RegistryFile::Parse(bytes);
    }

    // Runs one read, change and write cycle. The lock is taken before Read and held until after
    // the write, otherwise two writers could start from the same content and one would lose its
    // change. When change returns false the file is left untouched. PrivateFileError is translated
    // so that callers see only SecretStoreError from these helpers.
    template <class F> void Edit(F change) {
        try {
            PrivateFileLock lock(FPath);
            RegistryFile file = Read();
            if (change(file)) {
                WritePrivateFileAtomically(FPath, file.Serialize());
            }
        } catch (const PrivateFileError& e) {
            throw SecretStoreError(QString::fromUtf8(e.what()));
        }
    }

    QString FPath;
};

} // namespace

SecretStoreError::SecretStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}

std::unique_ptr<SecretBackend> MakeKeyringSecretBackend() {
    return std::make_unique<KeyringBackend>();
}

std::unique_ptr<SecretBackend> MakeFileSecretBackend(const QString& path) {
    return std::make_unique<FileBackend>(path);
}

SecretStore::SecretStore(std::unique_ptr<SecretBackend> keyring, std::unique_ptr<SecretBackend> file)
    : FKeyring(std::move(keyring)), FFile(std::move(file)) {}

QString SecretStore::DefaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ambrelis/secrets.ini");
}

SecretStore& SecretStore::Default() {
    // The environment variable is read once, on the first call; changing it later has no effect on
    // this store.
    static SecretStore store(qEnvironmentVariable("AMBRELIS_SECRET_STORE") == QLatin1String("file")
                                 ? nullptr
                                 : MakeKeyringSecretBackend(),
                             MakeFileSecretBackend(DefaultFile()));
    return store;
}

SecretBackend* SecretStore::Keyring() {
    return FKeyringFailed ? nullptr : FKeyring.get();
}

QString SecretStore::Store(const QString& key, const QString& secret, const QString& label) {
    if (SecretBackend* keyring = Keyring()) {
        try {
            // The file copy is removed only after the keyring has accepted the secret, so a failed
            // keyring store leaves the older copy in place.
            keyring->Store(key, secret, label);
            // A copy kept in the file while no keyring ran is not needed any more.
            FFile->Remove(key);
            return keyring->Name();
        } catch (const SecretStoreError& e) {
            qInfo().noquote() << "Secret store: keyring not used:" << e.what();
            FKeyringFailed = true;
        }
    }
    FFile->Store(key, secret, label);
    return FFile->Name();
}

std::optional<QString> SecretStore::Lookup(const QString& key) {
    if (SecretBackend* keyring = Keyring()) {
        try {
            // An empty answer is not a failure: the search goes on in the file and the keyring
            // stays in use.
            if (auto found = keyring->Lookup(key)) {
                return found;
            }
        } catch (const SecretStoreError& e) {
            qInfo().noquote() << "Secret store: keyring not used:" << e.what();
            FKeyringFailed = true;
        }
    }
    return FFile->Lookup(key);
}

bool SecretStore::Remove(const QString& key) {
    bool removed = false;
    if (SecretBackend* keyring = Keyring()) {
        try {
            removed = keyring->Remove(key);
        } catch (const SecretStoreError& e) {
            qInfo().noquote() << "Secret store: keyring not used:" << e.what();
            FKeyringFailed = true;
        }
    }
    // The file is asked first in this expression on purpose. With the operands swapped, a removal
    // from the keyring would short-circuit and leave the file's copy behind.
    return FFile->Remove(key) || removed;
}

QString StoreSecret(const QString& key, const QString& secret, const QString& label) {
    return SecretStore::Default().Store(key, secret, label);
}

std::optional<QString> LookupSecret(const QString& key) {
    return SecretStore::Default().Lookup(key);
}

bool RemoveSecret(const QString& key) {
    return SecretStore::Default().Remove(key);
}
