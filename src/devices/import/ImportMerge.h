#pragma once
// TImportMerge: what the import wizard's data-file and online sources ask of the index merge
// engine. The engine lives with the online service, a floor the devices cannot link, so the
// program installs a maker of it (ImportMergeMaker); without one the wizard does not offer those
// two sources.
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/core/lists/LibList.h"
#include "main/work/ThumbFetchThread.h"

#include <QString>
#include <QStringList>
#include <QtCore/qnamespace.h>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidget;
class TChangedIds;
class TCvIndexFile;
class THttpRequest;
class TPict;

// What SetupSourceAlbumTree stores in each node of the selection tree (column 0). The first node
// stands for all albums and carries no group.
inline constexpr int kImportTreeGroupIdRole = Qt::UserRole + 1;   // GUID text of the node's group
inline constexpr int kImportTreeAlbumIdRole = Qt::UserRole + 2;   // GUID text of the node's album
inline constexpr int kImportTreeUserGroupRole = Qt::UserRole + 3; // true: a sub-album, not an album

// The online service's thumbnail thread for pictures that exist only online. It runs from its
// creation until StopWithin (or its destruction).
using TImportWebThumbs = TThumbFetchThread;

class TImportMerge {
public:
    virtual ~TImportMerge() = default;

    // ---- The modification index ------------------------------------------------------------
    // The changes the selection page shows and the run applies: picture records with their change
    // mark (1 add, 2 update) and albums with theirs (1 new, 2 new sub-album structure). Its
    // picture list accepts two records of one file name.
    virtual TCvIndexFile& ModIndex() = 0;
    // True when the modification index holds any change.
    virtual bool GetAnyMods() const = 0;
    virtual void RecomputeModStats() = 0;
    // Fills tree with the modification index's albums and their sub-albums under one first node,
    // every node ticked; with checkBoxes the boxes are tri-state and a tick reaches the sub-tree
    // and the parents. The node data is in the kImportTree...Role roles.
    virtual void SetupSourceAlbumTree(QTreeWidget& tree, bool checkBoxes) = 0;

    // ---- The operations ----------------------------------------------------------------------
    // The albums and pictures that dest lacks of src, into the modification index. Raises.
    virtual void ComputeArchiveMerge(TCvIndexFile* src, TCvIndexFile* dest, bool fromWeb) = 0;
    // Fetches and applies the chosen albums (root sub-album ids) and sub-albums. Raises.
    virtual bool ExecuteArchiveMerge(const TIdList& albumIds, const TIdList& groupIds, bool apply,
                                     bool allSelected) = 0;
    // Applies the modification index to library, copying the files of new pictures into the
    // destination folder. Raises.
    virtual bool ExecuteFileMerge(TCvIndexFile& library) = 0;

    // ---- Settings and results ------------------------------------------------------------------
    // Folder of new pictures and the file-name template their names are made from.
    virtual void SetDestination(const QString& folder, const QString& filenameTemplate) = 0;
    virtual void SetBatchId(const TGUID& batchId) = 0;
    // Thumbnail size of pictures the merge copies in (0: none is built).
    virtual void SetThumbnailSize(int size) = 0;
    // Asks a running merge to stop before its next picture.
    virtual void SetCancel(bool cancel) = 0;
    virtual QString ResultText() const = 0;
    virtual QString ErrorText() const = 0;
    // Pictures left out because their file could not be copied or its name was refused.
    virtual QStringList SkippedFiles() const = 0;
    // The id-change list: ids the merge gave new values, applied to what refers to them.
    virtual TChangedIds& IdChanges() = 0;
    // Records that a picture of the online library got newId here.
    virtual void AddPictureIdChange(const TGUID& oldId, const TGUID& newId) = 0;

    // ---- The online service ----------------------------------------------------------------------
    virtual std::unique_ptr<TImportWebThumbs> CreateWebThumbThread(const QString& userId) = 0;
    // Fetches one picture's thumbnail now with the caller's request; a failed request changes
    // nothing.
    virtual void GetWebThumbnailImmediately(TPict& pict, const QString& userId, THttpRequest& request) = 0;
    // Addresses on the web site's host and on the sync service's host (https; the WebServer
    // registry value overrides both built-in hosts): origin + pathAndQuery, which begins with
    // "/". Raise when the host value is no host.
    virtual QString WebSiteUrl(const QString& pathAndQuery) = 0;
    virtual QString SyncServiceUrl(const QString& pathAndQuery) = 0;
    // Gives a request the program's proxy, retry and logging settings, as every online request.
    virtual void ConfigureRequest(THttpRequest& request) = 0;

    // ---- Callbacks, on the user-interface thread; each is skipped when empty ---------------------
    std::function<void(int position, const QString& text)> OnProgress;
    std::function<void(TPict&)> OnGettingPic;
    // A picture of the online library arrived (its file is in place).
    std::function<void(TPict&)> OnGotPic;
    std::function<void(THttpRequest&)> OnDownloadProgress;
    // Downloads the online pictures of an import; empty: the engine's own transfer thread.
    std::function<bool(std::vector<TPict*>& list, const QString& userId)> FetchPicsFromWeb;
};

using TImportMergeMaker = std::function<std::unique_ptr<TImportMerge>()>;
// Empty until the program installs the engine.
TImportMergeMaker& ImportMergeMaker();
