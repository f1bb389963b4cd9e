// The default album tree of a new library, its starter albums, the system albums that stand
// for the tree's nodes, the repair of the two album containers, the regeneration of smart
// albums' groups and the test of the photo-stream folders.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeNode.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/LibraryContainer.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/pict/storage/PhotoStream.h"

#include <array>

namespace {

// A row feeds two helpers: AddDefaultNode passes all of it but NodePos to AddStarterAlbumNode, and
// AddContainerAlbum takes just the name, type and image for a system album.
struct TDefaultNode {
    const char* Name;
    TCvNodeType Type;
    TPictAttrType SmartGrpBy;
    qint32 NodePos;
    qint32 ImageIndex;
    TAtNodeSortBy SortChildrenBy;
    bool SortChildrenAsc;
};

// Row order matters beyond looks: NodePos repeats the index, and the container rows below are
// picked by index. Import Batches sorts its children descending, and Locations is the one row that
// sorts them by name.
constexpr std::array<TDefaultNode, 8> kDefaultNodes{{
    {"Watch Folders", fntSystem, atFilePath, 0, 38, fasManual, true},
    {"Albums", fntAlbumsAll, atNone, 1, 37, fasManual, true},
    {"Smart Albums", fntSmartAlbumsAll, atNone, 2, 11, fasManual, true},
    {"Dates", fntSystem, atPicDate, 3, 14, fasManual, true},
    {"Ratings", fntSystem, atRating, 4, 16, fasManual, true},
    {"Keywords", fntSystem, atKeyword, 5, 18, fasManual, true},
    {"Import Batches", fntSystem, atBatch, 6, 36, fasManual, false},
    {"Locations", fntSystem, atGPSLocation, 7, 39, fasName, true},
}};

// A row inserted ahead of these two shifts them, and AddAndFixAlbumContainerNodes would then
// create containers with another row's name and type. Change the indexes together with the table.
constexpr const TDefaultNode& kAlbumsRow = kDefaultNodes[1];
constexpr const TDefaultNode& kSmartAlbumsRow = kDefaultNodes[2];

// The address of the online photo service the "Shared Photos" album is described with.
const QString kOnlinePhotoServiceUrl = QStringLiteral("https://photos.ambrelis.com");

// The position is a parameter of its own because the container repair chooses it independently of
// the row. That repair also passes a null db, while SetupDefaultTree passes the open one.
TCvAlbumTreeNode* AddDefaultNode(TCvAlbums& albums, TCvDB* db, const TDefaultNode& row, qint32 nodePos) {
    return albums.AddStarterAlbumNode(db, QString::fromLatin1(row.Name), nullptr, 0, row.ImageIndex, row.Type,
                                      nodePos, row.SmartGrpBy, row.SortChildrenBy, row.SortChildrenAsc);
}

// Returns the first match in list order, or null when there is none. An album of the same type
// without the IsSystemAlbum flag is passed over.
TCvAlbum* FindSystemAlbumOfType(const TCvAlbums& albums, TCvNodeType type) {
    for (int i = 0; i < albums.GetCount(); ++i) {
        TCvAlbum* album = albums.GetAlbum(i);
        if (album->IsSystemAlbum && album->NodeType == type) {
            return album;
        }
    }
    return nullptr;
}

// NodeId ties the album to its tree node. It is the same key SetupSystemAlbums looks up, so a
// container added here is not meant to get a second album there.
void AddContainerAlbum(TCvAlbums& albums, const TDefaultNode& row, const TGUID& nodeId) {
    TCvAlbum* album = albums.Add();
    album->SetName(QString::fromLatin1(row.Name));
    album->IsSystemAlbum = true;
    album->ImageIndex = row.ImageIndex;
    album->NodeType = row.Type;
    album->NodeId = nodeId;
    album->GetAllGroup()->SetName(album->album_name);
}

// All four conditions must hold. With the client installed and enabled but only the downloads
// folder watched, ArePhotoStreamDirsWatched is false and the node gets no system album.
bool PhotoStreamNodeShown(const TCvIndexFileBC& library) {
    return TPhotoStream::IsICloudInstalled() && TPhotoStream::LocalDbExists() &&
           TPhotoStream::IsPhotoStreamEnabled() && library.ArePhotoStreamDirsWatched();
}

} // namespace

void TCvIndexFileBC::SetupDefaultTree(TCvDB& db) {
    PlainGuard("CvIndexFile.SetupDefaultTree: ", [&] {
        // The nodes written so far stay: a half tree is repaired by the next start.
        CommitEvenOnFailure(db, [&] {
            for (const TDefaultNode& row : kDefaultNodes) {
                AddDefaultNode(GetAlbums(), &db, row, row.NodePos);
            }
            // This has to follow the loop, because SetupSystemAlbums walks the tree nodes and
            // makes an album for each one lacking it. Passing false covers all node types and not
            // just the two containers.
            SetupSystemAlbums(false);
        });
    });
}

// Each starter is looked up by name first, so calling this again adds nothing while the names are
// unchanged. A starter that was renamed is no longer found and would be created anew, and an
// existing Family album does not get its child groups topped up.
void TCvIndexFileBC::LoadDEfaultAlbums() {
    PlainGuard("CvIndexFile.LoadDEfaultAlbums: ", [&] {
        struct TStarter {
            QString Name;
            QString Descr;
            quint8 WebMode;
        };
        const std::array<TStarter, 3> starters{{
            {QStringLiteral("Family"), QStringLiteral("Pictures of my family."), 0},
            {QStringLiteral("Vacations"), QStringLiteral("Pictures of our vacations."), 0},
            {QStringLiteral("Shared Photos"), "Pictures shared on " + kOnlinePhotoServiceUrl, 1},
        }};
        TCvAlbums& albums = GetAlbums();
        for (const TStarter& starter : starters) {
            if (albums.FindAlbumByName(starter.Name)) {
                continue;
            }
            TCvAlbum* album = albums.Add();
            album->SetName(starter.Name);
            album->SetDescr(starter.Descr);
            album->SetWebMode(starter.WebMode);
            // The gtAll group carries the album's own name and is the root that the child groups
            // of Family hang from, so it must exist before them.
            TCvGroup* all = album->AddRootGroup(starter.Name, gtAll, -1);
            all->UpdateModDt();
            // Family alone gets child groups; the other starters end with their root group.
            if (starter.Name != QLatin1String("Family")) {
                continue;
            }
            const std::array<std::pair<QString, QString>, 2> children{{
                {QStringLiteral("Birthdays"), QStringLiteral("Birthday pictures")},
                {QStringLiteral("Holidays"), QStringLiteral("Pictures taken during holidays.")},
            }};
            for (const auto& [name, descr] : children) {
                TCvGroup* child = all->CreateChildGroup(name, -1);
                child->SetDescr(descr);
                child->GroupType = gtUserGrp;
            }
        }
    });
}

// Safe to repeat: a node that already has an album is skipped, so later calls fill only the gaps.
// With the default tree, containersOnly limits the work to Albums and Smart Albums, two of the
// eight nodes.
void TCvIndexFileBC::SetupSystemAlbums(bool containersOnly) {
    PlainGuard("TCvIndexFile.SetupSystemAlbums: ", [&] {
        TCvAlbums& albums = GetAlbums();
        for (int i = 0; i < albums.TreeNodeCount(); ++i) {
            const TCvAlbumTreeNode& node = *albums.TreeNode(i);
            if (containersOnly && node.type != fntAlbumsAll && node.type != fntSmartAlbumsAll) {
                continue;
            }
            // Skipping leaves no trace, so a later call adds the album once the folders are
            // watched.
            if (node.IsPhotoStreamNode() && !PhotoStreamNodeShown(*this)) {
                continue;
            }
            // The match goes by node id and not by name, so renaming an album does not bring forth
            // a second one.
            if (albums.LocateAlbumByNodeId(node.node_id)) {
                continue;
            }
            TCvAlbum* album = albums.Add();
            album->SetName(node.name);
            album->SetParentNodeId(node.parent_node_id);
            album->NodeId = node.node_id;
            album->AddRootGroup(node.name, gtAll, -1);
            album->IsSystemAlbum = true;
            album->NodeType = node.type;
            album->SetSmartGrpBy(node.smart_grp_by);
            // Set for each album made here, the Albums container included. Code that wants only
            // the user's smart albums must therefore test IsSystemAlbum as well, as the parent
            // repair in AddAndFixAlbumContainerNodes does.
            album->is_smart = true;
            album->ImageIndex = node.image_index;
        }
    });
}

// Works in three steps that build on each other: find or create the two container nodes, make sure
// each has a system album, then hang parentless user albums below them. Both node ids must be
// known before the later steps use them.
void TCvIndexFileBC::AddAndFixAlbumContainerNodes() {
    PlainGuard("CvIndexFile.AddAndFixAlbumContainerNodes: ", [&] {
        TCvAlbums& albums = GetAlbums();
        TGUID smartId = albums.GetAllSmartAlbumsNodeId();
        TGUID albumsId = albums.GetAllAlbumsNodeId();
        // A null id means the tree has no such node yet. The new node's id is taken at once, since
        // the album and the parent links below are built on it.
        if (IsNullGuid(smartId)) {
            smartId = AddDefaultNode(albums, nullptr, kSmartAlbumsRow, 2)->node_id;
        }
        if (IsNullGuid(albumsId)) {
            albumsId = AddDefaultNode(albums, nullptr, kAlbumsRow, 2)->node_id;
        }
        // The test goes by type, so a container album that is already present stays as it is.
        if (!FindSystemAlbumOfType(albums, fntAlbumsAll)) {
            AddContainerAlbum(albums, kAlbumsRow, albumsId);
        }
        if (!FindSystemAlbumOfType(albums, fntSmartAlbumsAll)) {
            AddContainerAlbum(albums, kSmartAlbumsRow, smartId);
        }
        for (int i = 0; i < albums.GetCount(); ++i) {
            TCvAlbum* album = albums.GetAlbum(i);
            // System albums keep a null parent, and an album that already has a parent is not
            // moved. A plain user album without one lands under Albums, a smart one under Smart
            // Albums.
            if (!album->IsSystemAlbum && IsNullGuid(album->parent_node_id)) {
                album->SetParentNodeId(album->is_smart ? smartId : albumsId);
            }
        }
    });
}

// Runs in two passes: the groups of the smart albums are regenerated first, then groups left
// without a match are pruned. Pruning relies on the Exists lists being up to date, so the order
// cannot be swapped. A null filter is allowed.
void TCvIndexFileBC::RefreshSmartAlbumGroups(const TPicFilter* filter) {
    PlainGuard("TCvIndexFile.RefreshSmartAlbumGroups: ", [&] {
        // Without a filter the pass still leaves out deleted and unreadable pictures.
        const TPicFilter none;
        const TPicFilter* viewFilter = filter ? filter : &none;
        GetAlbums().RefreshSmartGroups(GetPictList(), viewFilter);
        TCvAlbums& albums = GetAlbums();
        for (int i = 0; i < albums.GetCount(); ++i) {
            TCvAlbum* album = albums.GetAlbum(i);
            const TPictAttrType by = album->smart_grp_by;
            // Pruning is limited to date, keyword and rating albums. Albums grouped by folder,
            // batch or location keep their empty groups.
            if (album->is_smart && (by == atPicDate || by == atKeyword || by == atRating)) {
                CleanupRemovedGroups(*album);
            }
        }
    });
}

// Ids are collected first and resolved again before each removal, because removing a group can
// free others whose pointers are still in the list. If a parent and its child are both unmet,
// removing the parent takes the child along, and the child's lookup then gives null.
void TCvIndexFileBC::CleanupRemovedGroups(TCvAlbum& album) {
    PlainGuard("IndexFile.CleanupRemovedGroups : ", [&] {
        std::vector<TCvGroup*> groups;
        album.GenerateGroupList(groups);
        std::vector<TGUID> unmet;
        for (const TCvGroup* group : groups) {
            // The gtAll group is spared even when empty, since it is the root the others hang
            // from.
            if (group->Exists.isEmpty() && group->GroupType != gtAll) {
                unmet.push_back(group->Id);
            }
        }
        // A group freed with its parent is no longer found.
        for (const TGUID& id : unmet) {
            if (TCvGroup* group = album.FindGroupById(id)) {
                album.RemoveGroup(group);
            }
        }
    });
}

bool TCvIndexFileBC::ArePhotoStreamDirsWatched() const {
    bool downloads = false;
    bool uploads = false;
    PhotoStreamDirsWatched(downloads, uploads);
    return downloads && uploads;
}

// Both results are reset first, so a failure to get the folders reports neither as watched.
void TCvIndexFileBC::PhotoStreamDirsWatched(bool& downloadsWatched, bool& uploadsWatched) const {
    downloadsWatched = false;
    uploadsWatched = false;
    QString download;
    QString upload;
    if (!TPhotoStream::GetFolders(download, upload)) {
        return;
    }
    const TPicDirs& dirs = GetPicDirs();
    for (int i = 0; i < dirs.GetCount(); ++i) {
        const TPicDir& dir = *dirs.GetPicDir(i);
        // A deleted folder, or one whose path is missing, does not count as watching anything.
        if (dir.IsDeleted() || dir.IsPathMissing()) {
            continue;
        }
        const QString watched = IncludeTrailingPathDelimiter(dir.FPath);
        // A hit is kept across rounds, since one watched folder may cover the downloads and
        // another the uploads.
        downloadsWatched = downloadsWatched || IsASubDir(download, watched);
        uploadsWatched = uploadsWatched || IsASubDir(upload, watched);
    }
}

// Fills the list with entries of the form key=folder. It stays empty when both folders are watched
// or cannot be read, and holds two entries only if both are unwatched and have different parents.
void TCvIndexFileBC::GetUnwatchedPhotoStreamDirs(QStringList& list) const {
    list.clear();
    bool downloadsWatched = false;
    bool uploadsWatched = false;
    PhotoStreamDirsWatched(downloadsWatched, uploadsWatched);
    if (downloadsWatched && uploadsWatched) {
        return;
    }
    TPhotoStream client;
    // Folders that cannot be read are nothing to offer.
    if (!client.LoadFolders() || client.DownloadPath.isEmpty() || client.UploadPath.isEmpty()) {
        return;
    }
    const QString download = IncludeTrailingPathDelimiter(client.DownloadPath);
    const QString upload = IncludeTrailingPathDelimiter(client.UploadPath);
    // Exactly one folder is watched, so the other is offered. With downloads watched and uploads
    // not, the single entry is PSUPDIR= followed by the upload folder.
    if (downloadsWatched != uploadsWatched) {
        list << (downloadsWatched ? "PSUPDIR=" + upload : "PSDNDIR=" + download);
        return;
    }
    // Folder names keep their case: on this system it tells folders apart.
    const QString downloadParent = GetParentFolder(download);
    const QString uploadParent = GetParentFolder(upload);
    // A shared parent is offered once in place of both folders. For /ps/down/ and /ps/up/ the
    // parent is /ps, giving the one entry PSUPDN=/ps/.
    if (downloadParent != uploadParent) {
        list << "PSDNDIR=" + download << "PSUPDIR=" + upload;
    } else {
        list << "PSUPDN=" + IncludeTrailingPathDelimiter(downloadParent);
    }
}
