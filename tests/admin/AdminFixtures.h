/*
 * Fakes that a test loads before acting and inspects afterwards. Answers and Folders are queues
 * used up from the front, while Shown and Calls grow in the order things happened. The Scripted
 * template sits between a host interface and its fake, so both hosts get the same box and folder
 * handling and add just their own recorded calls. Pointers such as Db, Open and AddedDir are set
 * by the test and are not freed here.
 */
#pragma once
// What the library and watch-folder window tests share: boxes and folder choices answered from
// a script, a watch-folder host over an index built in memory, and a library host that records
// the switches asked of it.
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/AdminHost.h"
#include "dialogs/DialogFixtures.h"
#include "platform/registry/RegistryStore.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <stdexcept>

namespace adminfixtures {

// Boxes: each answer taken from the front of Answers (OK when it runs out); folders likewise.
template <class Base> class Scripted : public Base {
public:
    bool ShowMessage(const QString& caption, const QString& text, bool, bool withCancel) override {
        Shown << caption + ": " + text;
        // A box without a cancel button returns true and leaves the queue alone, so Answers lines
        // up with the real questions. With Answers holding one false, a notice followed by a
        // question gives true, then false.
        if (!withCancel || Answers.empty()) {
            return true;
        }
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::optional<QString> SelectFolder(const QString&) override {
        // An empty queue acts as a folder choice that was cancelled.
        if (Folders.empty()) {
            return std::nullopt;
        }
        const QString folder = Folders.front();
        Folders.pop_front();
        return folder;
    }
    // Each entry reads "caption: text", in the order the boxes were asked for.
    QStringList Shown;
    std::deque<bool> Answers;
    std::deque<QString> Folders;
};

class FakeWatchFolderHost : public Scripted<TWatchFolderHost> {
public:
    TCvIndexFile* IndexFile() override { return &Index; }
    TCvDB* IndexDb() override { return Db; }
    bool IsReadOnly() override { return ReadOnly; }
    QString LibraryFolder() override { return QStringLiteral("/libs/main/"); }
    TPicDir* AddWatchFolder(const QString& path, bool forThisComputer) override {
        Calls << "add " + path + (forThisComputer ? " mine" : " shared");
        // Nothing is added to Index here. The caller gets whatever the test put in AddedDir, which
        // is null unless set.
        return AddedDir;
    }
    bool ValidateNewWatchFolder(const QString& path) override {
        Calls << "validate " + path;
        return Accept;
    }
    void RemoveWatchDir(const QString& path, bool ask) override {
        // The throw comes before the recording, so a removal that failed leaves no "remove" entry
        // in Calls.
        if (FailRemove) {
            throw std::runtime_error("the folder is locked");
        }
        Calls << "remove " + path + (ask ? " ask" : "");
    }
    void SaveChanges() override { Calls << "save"; }
    void UserChangedPicDirHosts(const QString& path) override { Calls << "hosts " + path; }
    void UserChangedPicDirs() override { Calls << "dirs"; }
    void DropWatchFolderGroup(const QString& path) override { Calls << "group " + path; }
    void RefreshTreeView() override { Calls << "tree"; }

    // Puts a folder straight into the index without an entry in Calls, for setting the scene
    // before the code under test runs. It starts as online and scanned automatically; a test that
    // needs otherwise changes the returned object.
    TPicDir* AddDir(const QString& id, const QString& path, const QString& host) {
        TPicDir* dir = Index.GetPicDirs().AddPicDir(id, host);
        dir->FPath = path;
        dir->FAutoScan = true;
        dir->FOnline = true;
        return dir;
    }

    // Declared ahead of Index, so it is built before the index and destroyed after it.
    TPictureModule Module;
    TCvIndexFile Index;
    TCvDB* Db = nullptr;
    bool ReadOnly = false;
    bool Accept = true;
    bool FailRemove = false;
    TPicDir* AddedDir = nullptr;
    QStringList Calls;
};

class FakeLibraryHost : public Scripted<TLibraryHost> {
public:
    TAmDB* OpenLibrary() override { return Open; }
    TCvIndexFile* OpenIndex() override { return Index; }
    void ChangeDbDir(const QString& folder, const QString& database, const QString& server,
                     const QString& user, const QString& password, bool addToHistory,
                     bool sqlServer) override {
        // Empty values keep their place between the bars, so a folder alone gives
        // "change|/a|||||add|folder". The flags are spelled out as words to keep the expected
        // strings readable.
        Calls << QStringList{"change",
                             folder,
                             database,
                             server,
                             user,
                             password,
                             addToHistory ? "add" : "noadd",
                             sqlServer ? "sql" : "folder"}
                     .join('|');
    }
    void ChangeSqliteDbDir(const QString& folder, bool addToHistory) override {
        Calls << "sqlite|" + folder + (addToHistory ? "|add" : "|noadd");
    }
    void CreateAndOpenNewDb(const QString& name, const QString& folder, const QString& fileName,
                            const QString& watchFolder, bool sqlServer) override {
        Calls << QStringList{"create", name, folder, fileName, watchFolder, sqlServer ? "sql" : "folder"}
                     .join('|');
    }
    bool OpenOldPicDir(const QString& folder) override {
        // The folder is recorded and reported as opened whatever it is, so the refusing path can't
        // be reached through this fake.
        Calls << "old|" + folder;
        return true;
    }
    // Null for Open and Index stands for no open library, which is the starting state.
    TAmDB* Open = nullptr;
    TCvIndexFile* Index = nullptr;
    QStringList Calls;
};

// The registry store in a private folder for the length of a test.
class PrivateRegistry {
public:
    PrivateRegistry() {
        // The default files are a process-wide setting, so two of these objects must not be alive
        // at once: the first one destroyed would reset the files for both.
        RegistryStore::SetDefaultFiles(Dir.path() + "/user.ini", Dir.path() + "/machine.ini");
    }
    // The body runs before the members are destroyed, so the store has let go of the private files
    // by the time Dir deletes their folder.
    ~PrivateRegistry() { RegistryStore::SetDefaultFiles({}, {}); }
    QString Path() const { return Dir.path(); }
    QTemporaryDir Dir;
};

// Acts on a modal dialog once its event loop runs, as the dialogs' tests do.
using dialogfixtures::WhenShown;

} // namespace adminfixtures
