#pragma once
// An album view on a library built by the test, whose background worker the test steps itself
// (the worker's callbacks then run on the test's thread), with its questions answered and its
// messages collected.
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "LibraryFixtures.h"
#include "admin/AmPrefs.h"
#include "main/albumview/AlbumView.h"
#include "main/albumview/WatchFolderGroups.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ScanTask.h"
#include "main/work/ThumbViewThread.h"
#include "platform/registry/RegistryStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

class TSteppedAlbumView : public TFormAlbumView {
public:
    void UseWorkers(TThumbViewThread* worker, TImageCRCThread* crc) {
        FThumbThread = worker;
        FImageCrcThread = crc;
    }
};

class SteppedAlbumViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
        MakeView();
    }
    void TearDown() override {
        View.reset();
        fixtures::TearDownProgramState();
    }

    // The program ends and starts again on the same library: the view shuts down (saving), the
    // library is closed and opened again, and a new view with new workers loads it.
    void Restart() {
        View->Shutdown();
        View.reset();
        LibraryDb.reset();
        fixtures::OpenLibraryIn(Dir.path());
        MakeView();
        View->LoadAllNdxData(QString());
    }

    TCvIndexFile& Index() { return *View->IndexFile(); }
    QString Path(const QString& relative) const { return Dir.path() + "/" + relative; }

    // The "Watch Folders" system album.
    TCvAlbum& Branch() {
        for (int i = 0; i < Index().GetAlbums().GetCount(); ++i) {
            if (IsWatchFolderAlbum(*Index().GetAlbums().GetAlbum(i))) {
                return *Index().GetAlbums().GetAlbum(i);
            }
        }
        throw std::runtime_error("no watch-folder branch");
    }

    // Steps the worker until the pending scan was handed back.
    void Scan() {
        const int before = Scans;
        for (int pass = 0; pass < 100 && Scans == before; ++pass) {
            ASSERT_TRUE(Stepped->ExecutePass());
        }
        ASSERT_GT(Scans, before) << "no scan was pending";
    }

    static int RowCount(TCvDB& db, const QString& sql) {
        TCvQuery query(&db);
        query.GetSQL() << sql;
        query.Open();
        return query.GetCvField(0)->GetAsInteger();
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    // Declared before the view, so that they outlive it.
    std::unique_ptr<TThumbViewThread> Stepped;
    std::unique_ptr<TImageCRCThread> Crc;
    std::unique_ptr<TSteppedAlbumView> View;
    QStringList Messages;
    bool Answer = true;
    int Scans = 0;
    // The results of the last scan handed back: new, missing and changed pictures.
    int LastNew = 0;
    int LastMissing = 0;
    int LastChanged = 0;

private:
    void MakeView() {
        View.reset();
        Stepped = std::make_unique<TThumbViewThread>();
        Crc = std::make_unique<TImageCRCThread>();
        View = std::make_unique<TSteppedAlbumView>();
        View->IsWatchDirAvail = [] { return true; };
        View->IsCurrentView = [] { return true; };
        View->CurrentBaseView = [this]() -> TFormBaseView* { return View.get(); };
        View->LibraryView = [this]() -> TFormBaseView* { return View.get(); };
        View->SetupWatchDirAvail = [] {};
        View->ShowMessage = [this](const QString& text, const QString& title, bool) {
            Messages << title + ": " + text;
        };
        View->AskOkCancel = [this](const QString& text, const QString&) {
            Messages << text;
            return Answer;
        };
        View->AskYesNo = [this](const QString& text, const QString&) {
            Messages << text;
            return Answer;
        };
        Stepped->IdleWaitMs = 0;
        Stepped->DecoderThreads = 1;
        View->UseWorkers(Stepped.get(), Crc.get());
        View->BindBackgroundWork();
        View->BindWatchFolderWork();
        // As the view's creation binds its own worker.
        Stepped->OnGenerated = [this](TPict& pict) { View->OnGenerated(pict); };
        Stepped->OnFinishTasks = [this](bool changed) { View->OnFinishTasks(changed); };
        const auto finish = Stepped->OnFinishScan;
        Stepped->OnFinishScan = [this, finish](int tag, TScanResults& results) {
            LastNew = int(results.NewFiles.size());
            LastMissing = int(results.MissingPicts.size());
            LastChanged = int(results.ChangedPicts.size());
            finish(tag, results);
            ++Scans;
        };
    }
};
