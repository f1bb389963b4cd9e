/*
 * Checks a secret store that prefers the desktop keyring and falls back to a private file. The
 * fixture pairs the real file backend, working in a temporary folder, with an in-memory keyring
 * that can be made to fail; both keep their contents outside the store, so tests can prepare and
 * inspect them directly. The last two tests use the real keyring backend instead, once without a
 * session bus and once on a bus with no keyring service. They change the bus address for the whole
 * process, so it is saved first and put back afterwards.
 */
#include "platform/secrets/SecretStore.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gio/gio.h>
#include <sys/stat.h>

namespace {

// Keeps the permission bits and drops the file type. A missing file gives -1, which equals no
// mode.
int ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A keyring stand-in that can be told to fail like a keyring that does not answer.
class FakeKeyring : public SecretBackend {
public:
    // A reference to the fixture's map, because the store takes ownership of the fake and the test
    // still has to see what it holds.
    QMap<QString, QString>& Items;
    bool Fail = false;
    explicit FakeKeyring(QMap<QString, QString>& items, bool fail) : Items(items), Fail(fail) {}
    QString Name() const override { return "keyring"; }
    // The check runs first, so a failing keyring throws before anything is stored.
    void Store(const QString& key, const QString& secret, const QString&) override {
        Check();
        Items[key] = secret;
    }
    std::optional<QString> Lookup(const QString& key) override {
        Check();
        // Testing for the key first keeps a stored empty secret apart from a missing one.
        return Items.contains(key) ? std::optional(Items.value(key)) : std::nullopt;
    }
    bool Remove(const QString& key) override {
        Check();
        return Items.remove(key) > 0;
    }

private:
    void Check() const {
        if (Fail) {
            throw SecretStoreError("no keyring");
        }
    }
};

class SecretStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, so it must be declared after it. The folders below dir do not exist yet; the
    // backend has to create them.
    QString file = dir.path() + "/data/ambrelis/secrets.ini";
    QMap<QString, QString> keyringItems;

    SecretStore StoreWithKeyring(bool keyringFails) {
        return SecretStore(std::make_unique<FakeKeyring>(keyringItems, keyringFails),
                           MakeFileSecretBackend(file));
    }
};

TEST_F(SecretStoreTest, FileKeepsSecretsPrivateAndExact) {
    auto backend = MakeFileSecretBackend(file);
    // A quote, an equals sign, a backslash, a line break and a non-ASCII character: each could be
    // damaged by careless writing to an INI file.
    const QString awkward = QString::fromUtf8("p\"a=ss\\word\n\xE2\x82\xAC");
    backend->Store("ambrelis/sqlserver/db1/sa", awkward, {});
    backend->Store("ambrelis/online/user", "other", {});
    EXPECT_EQ(ModeOf(file), 0600);
    EXPECT_EQ(ModeOf(dir.path() + "/data/ambrelis"), 0700);

    // A second backend on the same path has to find what the first one wrote to disk.
    auto fresh = MakeFileSecretBackend(file);
    EXPECT_EQ(fresh->Lookup("ambrelis/sqlserver/db1/sa"), awkward);
    EXPECT_TRUE(fresh->Remove("ambrelis/sqlserver/db1/sa"));
    // Removing reports whether there was something to remove, so the second attempt gives false.
    EXPECT_FALSE(fresh->Remove("ambrelis/sqlserver/db1/sa"));
    EXPECT_FALSE(fresh->Lookup("ambrelis/sqlserver/db1/sa").has_value());
    EXPECT_EQ(fresh->Lookup("ambrelis/online/user"), "other");
}

TEST_F(SecretStoreTest, KeyringTakesSecretsAndTheFileCopyGoes) {
    MakeFileSecretBackend(file)->Store("k", "old", {});
    SecretStore store = StoreWithKeyring(false);
    EXPECT_EQ(store.Store("k", "new"), "keyring");
    EXPECT_EQ(keyringItems.value("k"), "new");
    // If the old copy stayed, it could turn up again as soon as the keyring stopped answering.
    EXPECT_FALSE(MakeFileSecretBackend(file)->Lookup("k").has_value());
    EXPECT_EQ(store.Lookup("k"), "new");
}

TEST_F(SecretStoreTest, FileServesWhenTheKeyringDoesNotAnswer) {
    SecretStore store = StoreWithKeyring(true);
    EXPECT_EQ(store.Store("k", "s"), "file");
    EXPECT_EQ(store.Lookup("k"), "s");
    // The keyring throws here as well, yet the removal from the file still counts as success.
    EXPECT_TRUE(store.Remove("k"));
    EXPECT_FALSE(store.Lookup("k").has_value());
}

TEST_F(SecretStoreTest, LookupFindsSecretsKeptInTheFileWhileNoKeyringRan) {
    MakeFileSecretBackend(file)->Store("k", "from file", {});
    SecretStore store = StoreWithKeyring(false);
    EXPECT_EQ(store.Lookup("k"), "from file");
    // Written behind the store's back, so both places now hold the key with different values and
    // the keyring has to win.
    keyringItems["k"] = "from keyring";
    EXPECT_EQ(store.Lookup("k"), "from keyring");
    EXPECT_TRUE(store.Remove("k"));
    EXPECT_TRUE(keyringItems.isEmpty());
    // Would still find the file's copy if Remove had stopped after the keyring.
    EXPECT_FALSE(store.Lookup("k").has_value());
}

TEST_F(SecretStoreTest, KeyringWithoutSessionBusFailsWithoutTryingToStartOne) {
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_THROW(MakeKeyringSecretBackend()->Lookup("k"), SecretStoreError);
    // An empty value means there was nothing to restore, and the variable then stays unset.
    if (!saved.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    }
}

// A private bus that offers no Secret Service: the store must notice and use the file.
TEST_F(SecretStoreTest, SessionBusWithoutKeyringFallsBackToTheFile) {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    const QString config = dir.path() + "/bus.conf";
    testsupport::writeFile(
        config,
        QString("<busconfig><type>session</type><listen>unix:path=%1/bus</listen><auth>EXTERNAL</auth>"
                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>")
            .arg(dir.path())
            .toUtf8());
    QProcess bus;
    // Without forking, the daemon stays the child process that kill() reaches below; it prints its
    // address to standard output once it listens.
    bus.start(daemon, {"--nofork", "--print-address", "--config-file=" + config});
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    // The shared session connection must outlive this private bus without ending the process.
    GError* error = nullptr;
    // GIO shares one session connection in the process, so the address must be set before this
    // call for the keyring backend to meet the private bus.
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(connection, nullptr) << error->message;
    // By default GIO ends the process when the session bus goes away, so killing the daemon below
    // would take the test program with it.
    g_dbus_connection_set_exit_on_close(connection, FALSE);

    SecretStore store(MakeKeyringSecretBackend(), MakeFileSecretBackend(file));
    EXPECT_EQ(store.Store("k", "s"), "file");
    EXPECT_EQ(store.Lookup("k"), "s");

    g_object_unref(connection);
    bus.kill();
    bus.waitForFinished();
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

} // namespace
