/*
 * Checks how the SQLite library is loaded at run time and its functions are bound into a table of
 * pointers. The global instance must be complete, while separate instances are given a missing and
 * a partial library to show what each failure leaves behind.
 */
#include "Library/Utils/db/SQLite3.h"

#include <gtest/gtest.h>

#include <QFileInfo>

TEST(SQLite3, ModuleLoadsTheSystemLibraryBySoname) {
    EXPECT_TRUE(SQLite3Loaded);
    EXPECT_TRUE(SQLite3LoadErrors.isEmpty()) << SQLite3LoadErrors.toStdString();
    EXPECT_EQ(SQLite3Version, QString::fromLatin1(sqlite3_libversion()));
    // The loader reports the file it mapped, an absolute path of the system library.
    EXPECT_TRUE(QFileInfo(SQLite3DllPath).isAbsolute()) << SQLite3DllPath.toStdString();
    EXPECT_TRUE(QFileInfo::exists(SQLite3DllPath));
    EXPECT_TRUE(SetupSQLite3());
}

TEST(SQLite3, EveryEntryPointIsBoundInOrder) {
    const TSQLite3EntryPoints& api = SQLite3Api();
    // Reads the struct as an array of pointers, which holds only while it contains nothing else.
    // Slots 0, 16 and 33 pin the order.
    const void* const* slots = reinterpret_cast<const void* const*>(&api);
    for (int i = 0; i < kSQLite3RequiredEntryPoints; ++i) {
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
    }
    EXPECT_EQ(reinterpret_cast<const void*>(api.sqlite3_open), slots[0]);
    EXPECT_EQ(reinterpret_cast<const void*>(api.sqlite3_prepare), slots[16]);
    EXPECT_EQ(reinterpret_cast<const void*>(api.sqlite3_update_hook), slots[33]);
}

TEST(SQLite3, MissingLibraryReportsLoadError) {
    TSQLite3Library library;
    EXPECT_FALSE(library.Load("libambrelis-no-such-sqlite.so.0"));
    EXPECT_FALSE(library.Loaded);
    EXPECT_EQ(library.LoadErrors, "Unable to load SQLite3.dll: libambrelis-no-such-sqlite.so.0");
    EXPECT_EQ(library.Handle, nullptr);
}

TEST(SQLite3, LibraryLackingTwoNamesListsBothAndStaysLoaded) {
    TSQLite3Library library;
    EXPECT_FALSE(library.Load(AM_PARTIAL_SQLITE3_PATH));
    EXPECT_FALSE(library.Loaded);
    // A non-null Handle does not mean the library is usable; Loaded tells that.
    EXPECT_NE(library.Handle, nullptr);
    EXPECT_EQ(library.Version, "3.99.0");
    EXPECT_EQ(library.LoadErrors, "Error finding: sqlite3_get_table  in SQLite3.dll\r\n"
                                  "Error finding: sqlite3_complete  in SQLite3.dll\r\n");
    EXPECT_EQ(library.Api.sqlite3_get_table, nullptr);
    // Binding goes on after a missing name, so one attempt reports them all.
    EXPECT_NE(library.Api.sqlite3_free_table, nullptr);
}
