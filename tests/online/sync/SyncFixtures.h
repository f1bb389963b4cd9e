#pragma once
// An in-memory library builder for merge tests: one online watch folder of this computer,
// albums by name, and published, parsed pictures with their CRC, size, dimensions and time.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QString>

#include <memory>

namespace synctests {

inline constexpr double kT0 = 45000.0; // a day number; times below are offsets in days

// A fixed GUID per small number, so the same picture can be built on both sides.
inline TGUID IdOf(int n) {
    return ParseGuid(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

class IndexBuilder {
public:
    explicit IndexBuilder(const QString& folder = QStringLiteral("/photos/"), bool watch = true)
        : Index(std::make_unique<TCvIndexFile>()), Folder(folder) {
        if (watch) {
            TPicDir* dir = Index->GetPicDirs().AddPicDir(
                QStringLiteral("{11111111-1111-4111-8111-111111111111}"), UpperComputerName);
            dir->FPath = folder;
            dir->FOnline = true;
            dir->FScanHost = ComputerName;
        }
    }

    TCvAlbum* Album(int id, const QString& name, quint8 syncMode = 0, double modDt = kT0) {
        TCvAlbum* album = Index->GetAlbums().Add();
        album->SetAlbumId(IdOf(1000 + id));
        album->album_name = name;
        album->sync_mode = syncMode;
        album->mod_dt = modDt;
        return album;
    }

    TPict* Picture(int id, const QString& name, qint32 crc = 0, double modDt = kT0,
                   TCvAlbum* album = nullptr) {
        auto pict = TPict::CreateWithInit(Folder + name);
        pict->SetUniqueId(IdOf(id));
        pict->picdir_id = QStringLiteral("{11111111-1111-4111-8111-111111111111}");
        pict->Data.parsedcrc = crc ? crc : 0x1000 + id;
        pict->Data.width = 640;
        pict->Data.height = 480;
        pict->Data.parsed_dt = kT0;
        pict->Data.published = 1;
        pict->SetFilesize(10000 + id);
        if (album) {
            pict->AddToAlbum(album->AlbumId(), float(id));
        }
        pict->Data.mod_dt = modDt;
        return Index->GetPictList().AddPictToLists(std::move(pict));
    }

    // The same picture as an online record: no watch folder of this computer, its original name.
    TPict* OnlinePicture(int id, const QString& name, qint32 crc = 0, double modDt = kT0,
                         TCvAlbum* album = nullptr) {
        TPict* pict = Picture(id, name, crc, modDt, album);
        pict->SetOrigFilename(Folder + name);
        return pict;
    }

    std::unique_ptr<TCvIndexFile> Index;
    QString Folder;
};

} // namespace synctests
