/*
 * Checks a registry kept in two text files, one for the user's hive and one for the machine's,
 * which can only be read. Values go in through one store object and are checked through the same
 * object, through a second one on the same files, or in the text of the file itself. Several
 * stores may write to one file at the same time, so a write has to keep what others have saved and
 * also lines it cannot read.
 */
#include "platform/registry/RegistryStore.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <thread>

namespace {

// Returns the permission bits, including the set-id and sticky bits, or -1 when the file cannot be
// examined, which equals no real mode.
int ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Members are built in the order they are declared: the folder first, then the paths inside it,
// then the store that takes both paths. Moving the store up would hand it paths that are not yet
// built. The folders of both files do not exist at the start.
class RegistryStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString userFile = dir.path() + "/cfg/ambrelis/registry.ini";
    QString machineFile = dir.path() + "/etc/registry.ini";
    RegistryStore store{userFile, machineFile};
    const QString key = "Software\\Corvane\\Ambrelis Pro";
};

TEST_F(RegistryStoreTest, TypedValuesSurviveAFreshReadOfTheFile) {
    // Quotes, backslashes, a line break and a tab all have a meaning in a format of quoted lines
    // and need escaping. The last bytes are the UTF-8 forms of é and €.
    const QString awkward = QString::fromUtf8("a \"quoted\" C:\\path\nsecond line\t\xC3\xA9\xE2\x82\xAC");
    ASSERT_TRUE(store.WriteValue(HKEY_CURRENT_USER, key, "Text", RegistryValue::FromString(awkward)));
    ASSERT_TRUE(store.WriteValue(HKEY_CURRENT_USER, key, "Number", RegistryValue::FromInteger(-2)));
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    ASSERT_TRUE(store.WriteValue(HKEY_CURRENT_USER, key, "Blob",
                                 RegistryValue::FromBinary(QByteArray("\x01\x00\xff", 3))));
    ASSERT_TRUE(store.WriteValue(HKEY_CURRENT_USER, key, "", RegistryValue::FromString("default")));

    // A second store has nothing in memory from the writes above, so its answers come from the
    // file.
    RegistryStore other(userFile, machineFile);
    EXPECT_EQ(other.ReadValue(HKEY_CURRENT_USER, key, "Text")->Text, awkward);
    EXPECT_EQ(other.ReadValue(HKEY_CURRENT_USER, key, "Number")->Integer, -2);
    EXPECT_EQ(other.ReadValue(HKEY_CURRENT_USER, key, "Blob")->Data, QByteArray("\x01\x00\xff", 3));
    EXPECT_EQ(other.ReadValue(HKEY_CURRENT_USER, key, "")->Text, "default");

    const QByteArray text = testsupport::readFile(userFile);
    EXPECT_TRUE(text.contains("[Software\\Corvane\\Ambrelis Pro]\n")) << text.constData();
    // A negative number is stored as its 32-bit pattern: -2 becomes 2^32 - 2, which is fffffffe in
    // hexadecimal.
    EXPECT_TRUE(text.contains("\"Number\"=dword:fffffffe\n"));
    EXPECT_TRUE(text.contains("\"Blob\"=hex:01,00,ff\n"));
    EXPECT_TRUE(text.contains("@=\"default\"\n"));
}

TEST_F(RegistryStoreTest, SettingsFileIsPrivateToTheUser) {
    store.WriteValue(HKEY_CURRENT_USER, key, "DbDir", RegistryValue::FromString("/x"));
    EXPECT_EQ(ModeOf(userFile), 0600);
    // The store creates this folder itself on the first write, so its mode is the store's doing.
    EXPECT_EQ(ModeOf(QFileInfo(userFile).absolutePath()), 0700);
}

TEST_F(RegistryStoreTest, KeyAndValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    store.WriteValue(HKEY_CURRENT_USER, key, "SqliteDebugLevel", RegistryValue::FromInteger(1));
    // The key differs in case and has extra backslashes at both ends, yet it names the same key.
    // The write therefore replaces the 1 with 3 and adds no second value.
    store.WriteValue(HKEY_CURRENT_USER, "\\software\\CORVANE\\ambrelis pro\\", "SQLITEDEBUGLEVEL",
                     RegistryValue::FromInteger(3));
    EXPECT_EQ(store.ValueNames(HKEY_CURRENT_USER, key), QStringList{"SqliteDebugLevel"});
    EXPECT_EQ(store.ReadValue(HKEY_CURRENT_USER, key, "sqlitedebuglevel")->Integer, 3);
    // A parent key exists as soon as something is stored below it.
    EXPECT_TRUE(store.KeyExists(HKEY_CURRENT_USER, "SOFTWARE\\corvane"));
}

TEST_F(RegistryStoreTest, MachineHiveIsReadOnly) {
    const QByteArray system = "[Software\\Corvane\\Ambrelis 7]\n\"InstallDir\"=\"/opt/ambrelis\"\n";
    // The file is written directly, because the store refuses to write to this hive.
    ASSERT_TRUE(testsupport::writeFile(machineFile, system));
    EXPECT_EQ(store.ReadValue(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Ambrelis 7", "InstallDir")->Text,
              "/opt/ambrelis");
    EXPECT_FALSE(store.WriteValue(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Ambrelis 7", "InstallDir",
                                  RegistryValue::FromString("/tmp/evil")));
    EXPECT_FALSE(store.CreateKey(HKEY_LOCAL_MACHINE, "Software\\New"));
    EXPECT_FALSE(store.DeleteKey(HKEY_LOCAL_MACHINE, "Software"));
    // The file must be unchanged byte for byte after the three refusals, and no lock file may be
    // left beside it.
    EXPECT_EQ(testsupport::readFile(machineFile), system);
    EXPECT_FALSE(QFileInfo::exists(machineFile + ".lock"));
}

TEST_F(RegistryStoreTest, SubKeysListOnceAndDeleteWithTheirParent) {
    store.CreateKey(HKEY_CURRENT_USER, key + "\\PicTools\\b\\deep");
    store.WriteValue(HKEY_CURRENT_USER, key + "\\PicTools\\A", "Name", RegistryValue::FromString("x"));
    // Only direct children are listed, so "deep" is missing, and they come in the order they were
    // created, not sorted.
    EXPECT_EQ(store.SubKeyNames(HKEY_CURRENT_USER, key + "\\PicTools"), (QStringList{"b", "A"}));
    EXPECT_EQ(store.SubKeyNames(HKEY_CURRENT_USER, "Software"), QStringList{"Corvane"});

    // Deleting takes the whole branch below the key, whatever the case of the name, and leaves the
    // parent. A second delete finds nothing and returns false.
    EXPECT_TRUE(store.DeleteKey(HKEY_CURRENT_USER, key + "\\picTools"));
    EXPECT_FALSE(store.KeyExists(HKEY_CURRENT_USER, key + "\\PicTools\\b"));
    EXPECT_TRUE(store.KeyExists(HKEY_CURRENT_USER, key));
    EXPECT_FALSE(store.DeleteKey(HKEY_CURRENT_USER, key + "\\PicTools"));
}

TEST_F(RegistryStoreTest, LinesItCannotReadAreKeptWhenItWrites) {
    // Holds a note, a line with no meaning and a value of a type the store does not read. Reading
    // skips them, but a write has to carry them over, or a user's own edits would be lost.
    const QByteArray handWritten = "; my notes\n[Software\\X]\n\"Good\"=\"1\"\nthis line is garbage\n"
                                   "\"Bad\"=qword:12\n";
    ASSERT_TRUE(testsupport::writeFile(userFile, handWritten));
    EXPECT_EQ(store.ValueNames(HKEY_CURRENT_USER, "Software\\X"), QStringList{"Good"});
    store.WriteValue(HKEY_CURRENT_USER, "Software\\X", "New", RegistryValue::FromInteger(5));
    const QByteArray after = testsupport::readFile(userFile);
    EXPECT_TRUE(after.startsWith("; my notes\n"));
    EXPECT_TRUE(after.contains("this line is garbage\n"));
    EXPECT_TRUE(after.contains("\"Bad\"=qword:12\n"));
    EXPECT_TRUE(after.contains("\"New\"=dword:00000005\n"));
}

TEST_F(RegistryStoreTest, ConcurrentWritersLoseNoValue) {
    // Each thread has its own store, as two programs would, so they meet only at the file. If one
    // read the file, the other saved, and the first then saved its older copy, a value would
    // vanish. The names a0 to a39 and b0 to b39 must add up to 80.
    auto writer = [&](const QString& prefix) {
        RegistryStore own(userFile, machineFile);
        for (int i = 0; i < 40; ++i) {
            own.WriteValue(HKEY_CURRENT_USER, key, prefix + QString::number(i),
                           RegistryValue::FromInteger(i));
        }
    };
    std::thread a(writer, QStringLiteral("a"));
    std::thread b(writer, QStringLiteral("b"));
    a.join();
    b.join();
    EXPECT_EQ(store.ValueNames(HKEY_CURRENT_USER, key).size(), 80);
}

TEST_F(RegistryStoreTest, WriteThatCannotReachTheFileRaises) {
    // A plain file stands where the folder should be, so the folder cannot be created, even by a
    // user whom permissions would not stop.
    ASSERT_TRUE(testsupport::writeFile(dir.path() + "/blocker", "file, not folder"));
    RegistryStore blocked(dir.path() + "/blocker/registry.ini", machineFile);
    // A failure to reach the file raises an error, while a write to the read-only hive just
    // returns false. Reading from the same place finds no value and does not raise.
    EXPECT_THROW(blocked.WriteValue(HKEY_CURRENT_USER, key, "X", RegistryValue::FromInteger(1)),
                 RegistryError);
    EXPECT_FALSE(blocked.ReadValue(HKEY_CURRENT_USER, key, "X").has_value());
}

TEST_F(RegistryStoreTest, KeyNamesWithLineBreaksAreRefused) {
    // A key name is written on one line between brackets, so a line break in it would split that
    // line in two and spoil the file.
    EXPECT_THROW(store.CreateKey(HKEY_CURRENT_USER, "Software\\a\nb"), RegistryError);
}

} // namespace
