#pragma once
// What the export tests share: a small library built in a temporary folder (the album Holidays
// with the nested sub-albums Summer and Beach, the album Family with the sub-album Kids, an empty
// album, a smart album; a.jpg in three sub-albums, b.jpg directly in Holidays, sub/b.jpg of the
// same name in Family, c.jpg outside every album with a two-line caption, and a video), and a
// context that records what a step reports.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "LibraryFixtures.h"
#include "common/QStringPrinter.h"
#include "export/exports/ExportContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace exportfixtures {

struct Recorder {
    QStringList Errors;
    QStringList Tasks;
    bool Cancel = false;
    // Cancel after this many status lines (-1: never).
    int CancelAfter = -1;
    int StatusCount = 0;
    TExportContext Context() {
        TExportContext c;
        c.Status = [this](const QString&) {
            if (CancelAfter >= 0 && ++StatusCount > CancelAfter) {
                Cancel = true;
            }
        };
        c.Task = [this](const QString& text) { Tasks << text; };
        c.Error = [this](const QString& text) { Errors << text; };
        c.Cancelled = [this] { return Cancel; };
        return c;
    }
};

inline QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The small library of the header, in Pics.
struct SmallLibrary {
    explicit SmallLibrary(const QString& pics) : Pics(pics) {
        QDir().mkpath(Pics + "sub");
        TPicDir* dir = Index.GetPicDirs().AddPicDir(QStringLiteral("P1"), ComputerName);
        dir->FPath = Pics;
        dir->FOnline = true;
        Holidays = AddAlbum("Holidays");
        Summer = Holidays->GetAllGroup()->CreateChildGroup(QStringLiteral("Summer"), -1);
        Beach = Summer->CreateChildGroup(QStringLiteral("Beach"), -1);
        Family = AddAlbum("Family");
        Kids = Family->GetAllGroup()->CreateChildGroup(QStringLiteral("Kids"), -1);
        Empty = AddAlbum("Empty");
        Smart = AddAlbum("Smart");
        Smart->is_smart = true;
        A = Add(fixtures::WriteJpeg(Pics + "a.jpg", Qt::red));
        A->caption = QStringLiteral("Red");
        for (TCvGroup* g : {Beach, Summer, Kids}) {
            A->AddToAlbum(g->Album()->AlbumId(), 1);
            A->AddToGroup(g->Id);
        }
        B = Add(fixtures::WriteJpeg(Pics + "b.jpg", Qt::blue));
        B->AddToAlbum(Holidays->AlbumId(), 2);
        B2 = Add(fixtures::WriteJpeg(Pics + "sub/b.jpg", Qt::green));
        B2->AddToAlbum(Family->AlbumId(), 3);
        C = Add(fixtures::WriteJpeg(Pics + "c.jpg", Qt::yellow));
        C->caption = QStringLiteral("Line <one>\r\nand \"two\"");
        QFile video(Pics + "clip.mp4");
        EXPECT_TRUE(video.open(QIODevice::WriteOnly));
        video.write("not really a movie");
        video.close();
        Video = Add(Pics + "clip.mp4");
        Video->AddToAlbum(Family->AlbumId(), 4);
        // Distinct dates, so every album order is the order of adding.
        double date = 40000;
        for (TPict* pict : {A, B, B2, C, Video}) {
            pict->Data.pict_date = date++;
        }
        Index.AddAndFixAlbumContainerNodes();
    }
    TCvAlbum* AddAlbum(const char* name) {
        TCvAlbum* album = Index.GetAlbums().Add();
        album->SetName(QString::fromUtf8(name));
        album->AddRootGroup(QString::fromUtf8(name), gtAll, -1);
        return album;
    }
    TPict* Add(const QString& file) {
        TPict& pict = fixtures::AddPicture(Index, file, true, true);
        pict.SetFilesize(QFileInfo(file).size());
        pict.SetPicDirId(QStringLiteral("P1"));
        return &pict;
    }
    // The export set: a copy of the whole library, as "All albums and pictures" makes it.
    void CopyTo(TCvIndexFile& set) const {
        set.Assign(Index);
        set.GetPictList().AllowDupNames = true;
        // The export set holds no system albums (they stand for nodes of the album tree).
        for (int a = set.GetAlbums().GetCount() - 1; a >= 0; --a) {
            if (set.GetAlbums().GetAlbum(a)->IsSystemAlbum) {
                set.RemoveAlbum(set.GetAlbums().GetAlbum(a));
            }
        }
    }

    QString Pics;
    TPictureModule Module;
    TCvIndexFile Index;
    TCvAlbum *Holidays, *Family, *Empty, *Smart;
    TCvGroup *Summer, *Beach, *Kids;
    TPict *A, *B, *B2, *C, *Video;
};

} // namespace exportfixtures
