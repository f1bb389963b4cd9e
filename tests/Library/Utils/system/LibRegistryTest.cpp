/*
 * Checks typed reading and writing of registry values, name lists, deletion and the read-only
 * machine key. The fixture backs the registry with a user file and a machine file, so tests can
 * plant machine values by writing the file and can see whether a read created anything. Reads fall
 * back to a default when the value or its key is missing but raise when the stored type differs.
 * Writes create the user key they need, while writes to the machine key are dropped without an
 * error.
 */
#include "Library/Utils/system/LibRegistry.h"

#include "Library/Utils/RegistryFixture.h"
#include "common/TestSupport.h"

namespace {

const QString kKey = "Software\\Corvane\\Ambrelis Pro";

using LibRegistryTest = RegistryFixture;

TEST_F(LibRegistryTest, BoolsReadTrueOnlyForTrueInAnyCase) {
    struct Case {
        const char* stored;
        bool defaultValue;
        bool expected;
    };
    // The default stands in for a missing value, not for an unknown word: "yes" and "1" read as
    // false even though the default is true.
    const Case cases[] = {{"true", false, true}, {"TRUE", false, true}, {"True", false, true},
                          {"yes", true, false},  {"1", true, false},    {"", true, true},
                          {"", false, false}};
    for (const Case& c : cases) {
        WriteRegistryString(HKEY_CURRENT_USER, kKey, "Flag", c.stored);
        EXPECT_EQ(ReadRegistryBool(HKEY_CURRENT_USER, kKey, "Flag", c.defaultValue), c.expected) << c.stored;
    }
    EXPECT_TRUE(ReadRegistryBool(HKEY_CURRENT_USER, kKey, "Missing", true));
    EXPECT_FALSE(ReadRegistryBool(HKEY_CURRENT_USER, "Software\\Nowhere", "Flag", false));
}

TEST_F(LibRegistryTest, WrittenBoolsAreTheStringsTrueAndFalse) {
    WriteRegistryBool(HKEY_CURRENT_USER, kKey, "WarnReadOnly", true);
    // The exact spelling matters to other readers of the stored string, though ReadRegistryBool
    // itself ignores case.
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, kKey, "WarnReadOnly"), "True");
    EXPECT_TRUE(ReadRegistryBool(HKEY_CURRENT_USER, kKey, "WarnReadOnly", false));
    WriteRegistryBool(HKEY_CURRENT_USER, kKey, "WarnReadOnly", false);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, kKey, "WarnReadOnly"), "False");
    EXPECT_FALSE(ReadRegistryBool(HKEY_CURRENT_USER, kKey, "WarnReadOnly", true));
}

TEST_F(LibRegistryTest, ReadingAMissingKeyGivesTheDefaultAndCreatesNothing) {
    EXPECT_EQ(ReadRegistryInteger(HKEY_CURRENT_USER, kKey, "SqliteDebugLevel", 7), 7);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, kKey, "DbDir"), "");
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kKey));
    // Looking at the file as well as the key proves that a read leaves no trace on disk.
    EXPECT_FALSE(QFile::exists(UserFile()));
}

TEST_F(LibRegistryTest, ValueOfAnotherTypeRaises) {
    WriteRegistryString(HKEY_CURRENT_USER, kKey, "Text", "12");
    WriteRegistryInteger(HKEY_CURRENT_USER, kKey, "Number", 12);
    EXPECT_EQ(ReadRegistryInteger(HKEY_CURRENT_USER, kKey, "Number", 0), 12);
    // The text "12" would convert to a number, yet it raises: the stored type decides, not the
    // content.
    EXPECT_THROW(ReadRegistryInteger(HKEY_CURRENT_USER, kKey, "Text", 0), std::exception);
    EXPECT_THROW(ReadRegistryString(HKEY_CURRENT_USER, kKey, "Number"), std::exception);
    EXPECT_THROW(ReadRegistryBool(HKEY_CURRENT_USER, kKey, "Number", false), std::exception);
}

TEST_F(LibRegistryTest, NameListsAreSortedWithoutCaseAndQuotedWhereNeeded) {
    CreateRegistryKey(HKEY_CURRENT_USER, kKey + "\\b");
    CreateRegistryKey(HKEY_CURRENT_USER, kKey + "\\A");
    EXPECT_EQ(GetRegistryKeyNames(HKEY_CURRENT_USER, kKey), "A,b");

    for (const char* name : {"plain", "two words", "a,b", "say \"hi\""}) {
        WriteRegistryInteger(HKEY_CURRENT_USER, kKey, name, 1);
    }
    // Names are sorted first and quoted afterwards, or the quoted ones would all come before
    // plain. A comma, a blank or a quote in a name calls for quotes, and quotes inside are
    // doubled, so say "hi" becomes "say ""hi""".
    EXPECT_EQ(GetRegistryValueNames(HKEY_CURRENT_USER, kKey),
              "\"a,b\",plain,\"say \"\"hi\"\"\",\"two words\"");
    EXPECT_EQ(GetRegistryKeyNames(HKEY_CURRENT_USER, "Software\\Nowhere"), "");
}

TEST_F(LibRegistryTest, DeletingAValueOpensItsKeyCreatingIt) {
    // Neither the key nor the value exists here. The call does not fail, but it leaves an empty
    // key behind, so it cannot be used as a harmless probe.
    DeleteRegistryValue(HKEY_CURRENT_USER, kKey + "\\Fresh", "Anything");
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, kKey + "\\Fresh"));
    WriteRegistryInteger(HKEY_CURRENT_USER, kKey, "Gone", 1);
    // Value names are found without regard to case.
    EXPECT_TRUE(RegistryValueExists(HKEY_CURRENT_USER, kKey, "gone"));
    DeleteRegistryValue(HKEY_CURRENT_USER, kKey, "Gone");
    EXPECT_FALSE(RegistryValueExists(HKEY_CURRENT_USER, kKey, "Gone"));
    // Deleting a key takes its subkeys along, including the Fresh key made above.
    DeleteRegistryKey(HKEY_CURRENT_USER, kKey);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kKey + "\\Fresh"));
}

TEST_F(LibRegistryTest, WritesToTheMachineKeyDoNothingAndReportNothing) {
    // The value is planted through the file because the registry functions cannot write it.
    // Reading it back afterwards shows that the dropped write changed nothing.
    ASSERT_TRUE(testsupport::writeFile(MachineFile(),
                                       "[Software\\Corvane\\Ambrelis 7]\n\"InstallDir\"=\"/opt/a\"\n"));
    EXPECT_NO_THROW(
        WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Ambrelis 7", "InstallDir", "/x"));
    EXPECT_NO_THROW(CreateRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Other"));
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Ambrelis 7", "InstallDir"),
              "/opt/a");
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Other"));
}

} // namespace
