#pragma once
// An album view on a new library built here, for the tests of editing the album tree and
// putting pictures onto it: one watch folder of six JPEG files (p0.jpg .. p5.jpg), the album
// "Trips" with the sub-albums "Alps" and "Coast", the album "Hiking", keywords on some pictures
// and the sample smart albums of a new library. The view's questions are answered from Answer
// and noted with its messages in Asked.
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "LibraryFixtures.h"
#include "admin/AmPrefs.h"
#include "main/albumview/AlbumView.h"

#include <QFileInfo>
#include <QStandardItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class AlbumTreeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        AmPrefs->ShowThumbSubs = false;
        AmPrefs->RecursiveMode = false;
        fixtures::OpenLibraryIn(Dir.path());
        View = std::make_unique<TFormAlbumView>();
        View->IsWatchDirAvail = [] { return true; };
        View->IsReadOnly = [] { return false; };
        View->resize(1000, 700);
        View->ShowMessage = [this](const QString& text, const QString& title, bool) {
            Asked << title + ": " + text;
        };
        View->AskOkCancel = [this](const QString& text, const QString& title) {
            Asked << title + ": " + text;
            return Answer;
        };
        View->AskYesNo = View->AskOkCancel;
        View->Initialize();
        TCvIndexFile& index = Index();
        TPicDir* dir = fixtures::AddWatchFolder(index, "P1", Path("pics"));
        dir->AddToDb(*LibraryDb->NdxDb);
        for (int i = 0; i < 6; ++i) {
            const QString file = fixtures::WriteJpeg(Path(QString("pics/p%1.jpg").arg(i)));
            TPict* pict = index.AddNewPic(TPict::CreateWithInit(file), false);
            pict->SetPictDate(45000 + i);
            if (i < 3) {
                pict->FKeywordList = {"Snow"};
            }
            Pics.push_back(pict);
        }
        index.FixAllPicDirIds();
        View->SetupWatchFolderGroup(Path("pics"), dir, true);
        Trips = AddAlbum("Trips");
        Hiking = AddAlbum("Hiking");
        Alps = Trips->GetAllGroup()->CreateChildGroup("Alps", -1);
        Coast = Trips->GetAllGroup()->CreateChildGroup("Coast", -1);
        for (int i : {0, 1, 2}) {
            Pics[i]->AddToAlbum(Trips->AlbumId(), float(i));
        }
        Pics[1]->AddToGroup(Alps->Id);
        Pics[2]->AddToGroup(Alps->Id);
        Pics[2]->AddToGroup(Coast->Id);
        Pics[3]->AddToAlbum(Hiking->AlbumId(), 0);
        index.AddAndFixAlbumContainerNodes();
        index.GetAlbums().CheckAndFixAlbumPos();
        View->SaveChanges();
        View->RefreshSmartAlbumGroups(false);
        View->RefreshTreeView(true);
    }
    void TearDown() override {
        View.reset();
        fixtures::TearDownProgramState();
    }

    TCvIndexFile& Index() { return *View->IndexFile(); }
    TCvAlbums& Albums() { return Index().GetAlbums(); }
    QString Path(const QString& relative) const { return Dir.path() + "/" + relative; }

    TCvAlbum* AddAlbum(const QString& name) {
        TCvAlbum* album = Albums().Add();
        album->SetName(name);
        album->AddRootGroup(name, gtAll, -1);
        album->SetParentNodeId(Albums().GetAllAlbumsNodeId());
        return album;
    }

    // Selects the node of the path ("Albums/Trips/Alps"); nullptr when there is none.
    QStandardItem* Select(const QString& path) {
        View->SelectNodeByPath(path);
        QStandardItem* item = View->SelectedItem();
        return item && GetAlbumNodePath(item, true).compare(path, Qt::CaseInsensitive) == 0 ? item : nullptr;
    }
    TCvGroup* Group(const QString& path) {
        QStandardItem* item = Select(path);
        return item ? Albums().FindGroupByTreeObj(TreeObjOf(item)) : nullptr;
    }

    // The pictures' file names (without folder) in the album, or in the group and its children.
    QStringList NamesIn(const TCvAlbum* album) {
        QStringList names;
        for (const TPict* pict : Pics) {
            if (pict->IsInAlbum(album->AlbumId())) {
                names << QFileInfo(pict->FileName()).fileName();
            }
        }
        return names;
    }
    QStringList NamesIn(const TCvGroup* group) {
        QStringList names;
        for (const TPict* pict : Pics) {
            if (pict->IsInGroup(group->Id)) {
                names << QFileInfo(pict->FileName()).fileName();
            }
        }
        return names;
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    std::unique_ptr<TFormAlbumView> View;
    std::vector<TPict*> Pics;
    TCvAlbum* Trips = nullptr;
    TCvAlbum* Hiking = nullptr;
    TCvGroup* Alps = nullptr;
    TCvGroup* Coast = nullptr;
    QStringList Asked;
    bool Answer = true;
};
