#pragma once
// Where passwords live: the desktop's Secret Service keyring when one answers on the session
// bus, else a file of mode 0600 in the user's data folder (servers, CI). Callers name each
// secret by a key of their own ("ambrelis/sqlserver/<server>/<user>") and keep only that key
// in databases and exported files.
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

class SecretStoreError : public std::runtime_error {
public:
    explicit SecretStoreError(const QString& message);
};

// One place secrets can be kept. Failures to reach it raise SecretStoreError.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual QString Name() const = 0;
    virtual void Store(const QString& key, const QString& secret, const QString& label) = 0;
    virtual std::optional<QString> Lookup(const QString& key) = 0;
    // True when a secret was removed.
    virtual bool Remove(const QString& key) = 0;
};

// The Secret Service through libsecret. Raises at once, without touching D-Bus, when the
// session has no bus address.
std::unique_ptr<SecretBackend> MakeKeyringSecretBackend();
// A file of mode 0600 (folder 0700). The secrets are stored as they are: the file's
// protection is its mode, as for the user's other private files.
std::unique_ptr<SecretBackend> MakeFileSecretBackend(const QString& path);

class SecretStore {
public:
    // keyring may be null (file only).
    SecretStore(std::unique_ptr<SecretBackend> keyring, std::unique_ptr<SecretBackend> file);

    // The process-wide store: the keyring unless AMBRELIS_SECRET_STORE=file, with the file
    // $XDG_DATA_HOME/ambrelis/secrets.ini as fallback.
    static SecretStore& Default();
    static QString DefaultFile();

    // Keeps the secret in the keyring, or in the file when the keyring fails. Returns the
    // name of the backend that took it. Raises SecretStoreError when neither could.
    QString Store(const QString& key, const QString& secret, const QString& label = {});
    // The keyring first, then the file (secrets kept there while no keyring ran).
    std::optional<QString> Lookup(const QString& key);
    // Removes the secret from both; true when one of them held it.
    bool Remove(const QString& key);

private:
    SecretBackend* Keyring();

    std::unique_ptr<SecretBackend> FKeyring;
    std::unique_ptr<SecretBackend> FFile;
    std::atomic<bool> FKeyringFailed = false;
};

// Shorthands on the process-wide store.
QString StoreSecret(const QString& key, const QString& secret, const QString& label = {});
std::optional<QString> LookupSecret(const QString& key);
bool RemoveSecret(const QString& key);
