#pragma once
// A library for the screen saver to find: its folder in the registry store (as the main
// program leaves it), a watch folder of this computer and pictures in it.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/StaticSaver.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "platform/registry/RegistryStore.h"
#include "screensaver/ScnSaverSettings.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace saverfixture {

class TSaverLibrary {
public:
    TSaverLibrary() {
        // Once per test program: the picture settings carry the decoder's pixel limit.
        InitializePicture();
        Config = Tmp.path() + "/config";
        RegistryStore::SetDefaultFiles(Config + "/ambrelis/registry.ini", Tmp.path() + "/machine.ini");
        if (!PictureDirectory) {
            InitializePictureDirectory();
        }
        LibDir = Tmp.path() + "/lib";
        Pics = Tmp.path() + "/pics";
        QDir().mkpath(LibDir);
        QDir().mkpath(Pics);
        Db = std::make_unique<TAmDB>(dbSQLite);
        Db->ConnectToDatabases(LibDir, false);
        PictureDirectory->SetDbDir(LibDir);
        PictureDirectory->SaveToRegistry();
        TPicDir* dir = Index.GetPicDirs().AddPicDir("P1", ComputerName);
        dir->FPath = Pics + "/";
        dir->FScanHost = ComputerName;
        Index.GetPicDirs().SaveToDb(*Db->NdxDb);
        // Every box goes to the test; none may block.
        TScnSaverSettings::ErrorBox() = [this](const QString& caption, const QString& text) {
            Errors << caption + ": " + text;
        };
    }
    ~TSaverLibrary() {
        Db.reset();
        RegistryStore::SetDefaultFiles({}, {});
    }

    // A picture row; day orders the library (picture date). A file is written unless told.
    QString AddPicture(const QString& name, int day, bool writeFile = true, QColor colour = Qt::darkCyan) {
        const QString file = Pics + "/" + name;
        if (writeFile) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(colour);
            EXPECT_TRUE(image.save(file, "JPEG"));
        }
        TPict* pict = Index.AddNewPic(TPict::CreateWithInit(file), false);
        pict->SetPicDirId("P1");
        pict->SetFilesize(10);
        pict->SetPictDate(EncodeDate(2024, 1, day));
        Index.SaveChangesToDb(*Db->NdxDb);
        return file;
    }

    void SetSetting(const QString& name, const QString& value) {
        AddOrUpdateSetting(Db->GetSettingsDb(), QString(), Db->DatabaseId, value, name);
    }

    QString Setting(const QString& name) {
        TCvQuery query(Db->GetSettingsDb());
        query.GetSQL() << "select value, database_id from settings where setting_name = " +
                              Db->GetSettingsDb()->QuotedString(name);
        query.Open();
        if (query.Eof()) {
            return "<none>";
        }
        return query.FieldByName("value")->GetAsString() + "@" +
               query.FieldByName("database_id")->GetAsString();
    }

    QTemporaryDir Tmp;
    QString Config;
    QString LibDir;
    QString Pics;
    std::unique_ptr<TAmDB> Db;
    TCvIndexFile Index;
    QStringList Errors;
};

} // namespace saverfixture
