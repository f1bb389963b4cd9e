#pragma once
// The real program started by its start-up routine on a small library the test builds: the
// program-wide state set up and undone, the library in Dir/lib with one watch folder Dir/pics
// stored as the one to open, and the program started on it with the prompter answering from a
// script. What the library holds is the test's part.
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/LibRegistry.h"
#include "LibraryFixtures.h"
#include "ScriptedPrompter.h"
#include "admin/AmPrefs.h"
#include "common/TestSupport.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/startup/MainProgram.h"

#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

// What a new library holds besides its watch folder.
struct LibraryContent {
    // Adds the pictures (and albums) to the index; the watch folder Dir/pics is in it.
    std::function<void(TCvIndexFile&)> pictures;
    // Changes the preferences stored with the library; without it none are stored.
    std::function<void(TAmPrefs&)> prefs;
    // Runs on the saved library's database before it is closed.
    std::function<void()> saved;
    // The watch folder is scanned when the program starts.
    bool autoScan = false;
};

class StartedProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Where a program started by the test (XDG_CONFIG_HOME=<Dir>/.config) reads the registry.
        fixtures::SetUpProgramState(Dir.path(), Dir.path() + "/.config/ambrelis/registry.ini");
        LogFileName = Dir.path() + "/test.log";
        ExitRequest = false;
        ShuttingDown = false;
    }
    void TearDown() override {
        Program.reset();
        fixtures::TearDownProgramState();
    }

    // The library in Dir/lib as a run of the program left it: the online watch folder Dir/pics of
    // this computer with what content adds, stored as the library the program opens.
    void BuildLibraryWith(const LibraryContent& content = {}) {
        fixtures::OpenLibraryIn(Dir.path());
        auto view = std::make_unique<TFormAlbumView>();
        view->IsWatchDirAvail = [] { return true; };
        view->IsReadOnly = [] { return false; };
        view->Initialize();
        TCvIndexFile& index = *view->IndexFile();
        TPicDir* dir = fixtures::AddWatchFolder(index, "P1", Dir.path() + "/pics");
        dir->FAutoScan = content.autoScan;
        dir->AddToDb(*LibraryDb->NdxDb);
        if (content.pictures) {
            content.pictures(index);
            index.FixAllPicDirIds();
        }
        view->SaveChanges();
        if (content.prefs) {
            AmPrefs->DatabaseId = LibraryDb->DatabaseId;
            AmPrefs->LoadFromDb(LibraryDb->GetSettingsDb());
            content.prefs(*AmPrefs);
            AmPrefs->Save(LibraryDb->GetSettingsDb(), AmPrefs->Store());
        }
        if (content.saved) {
            content.saved();
        }
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "DBDir", Dir.path() + "/lib");
        view.reset();
        LibraryDb.reset();
    }

    // The program started on the library, shown; one still running is ended first (its library
    // closed), as a user would before starting it again.
    TFormMainFrm& Start(const QStringList& args = {}) {
        Program.reset();
        LibraryDb.reset();
        // Program tests never reach the real service: unless a test points the program at a
        // server of its own, the service host is a closed port on this computer.
        if (ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer").isEmpty()) {
            WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer", "127.0.0.1:9");
        }
        Program = std::make_unique<TMainProgram>(args, Prompter);
        EXPECT_TRUE(Program->Start());
        TFormMainFrm& frm = Program->MainFrm();
        // The first showing is posted: it comes with the event loop.
        EXPECT_TRUE(testsupport::waitFor([&] { return frm.isVisible(); }, 5000));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frm));
        return frm;
    }

    QTemporaryDir Dir;
    // The watch folder, with the slash that ends a folder's name.
    QString Pics = Dir.path() + "/pics/";
    TPictureModule Module;
    std::shared_ptr<ScriptedPrompter> Prompter = std::make_shared<ScriptedPrompter>();
    std::unique_ptr<TMainProgram> Program;
};

// Whether this process has a shared library of that name mapped (what a start loads shows here
// in a suite of one test: ctest runs each suite in a process of its own).
inline bool LibraryMapped(const QString& library) {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library.toUtf8());
}
