/*
 * Adapts TIndexMerge to the interface the import wizard works with. Most calls pass straight to
 * the one merge object held here, which keeps the settings, change indexes and results between
 * calls. In the other direction, the constructor hooks the merge's events to the wizard's
 * callbacks. The class itself adds the album tree, built from the merge's destination changes, and
 * the access to web thumbnails and service addresses.
 */
#include "online/sync/ImportMergeEngine.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "online/OnlineService.h"
#include "online/WebThumbThread.h"
#include "online/sync/IndexMerge.h"

#include <QTreeWidget>

namespace {

class TImportMergeEngine final : public TImportMerge {
public:
    // The lambdas capture this, so the engine must stay at one address for as long as FMerge can
    // call them. CreateImportMergeEngine makes it on the heap, and FMerge is a member that goes
    // away with it.
    TImportMergeEngine() {
        // The wizard's callbacks may be set or changed at any time: the engine asks for them
        // when it calls.
        FMerge.OnProgress = [this](int position, const QString& text) {
            if (OnProgress) {
                OnProgress(position, text);
            }
        };
        FMerge.OnGettingPic = [this](TPict& pict) {
            if (OnGettingPic) {
                OnGettingPic(pict);
            }
        };
        FMerge.OnGotPic = [this](TPict& pict) {
            if (OnGotPic) {
                OnGotPic(pict);
            }
        };
        FMerge.OnDownloadProgress = [this](THttpRequest& request) {
            if (OnDownloadProgress) {
                OnDownloadProgress(request);
            }
        };
        // The wizard may replace the download with its own. Inside the lambda FetchPicsFromWeb is
        // the engine's callback, not the merge's hook of the same name; without one, the merge's
        // GetPicsFromWeb does the work.
        FMerge.FetchPicsFromWeb = [this](std::vector<TPict*>& list, const QString& userId) {
            return FetchPicsFromWeb ? FetchPicsFromWeb(list, userId) : FMerge.GetPicsFromWeb(list, userId);
        };
    }

    TCvIndexFile& ModIndex() override { return FMerge.DestMods(); }
    bool GetAnyMods() const override { return FMerge.GetAnyMods(); }
    void RecomputeModStats() override { FMerge.DestMods().RecomputeModStats(); }

    // Rebuilds the tree from the albums DestMods holds at the time of the call. Rows carry their
    // ids in item data, from which a selection can be turned back into album and group ids. An
    // album row has the user group role false and a group row true; the top "Albums" row has none
    // of these roles.
    void SetupSourceAlbumTree(QTreeWidget& tree, bool checkBoxes) override {
        // Holds back the tree's signals until the method returns, so filling, ticking and the
        // final choice of the current row do not reach slots as if the user had made them.
        const QSignalBlocker quiet(&tree);
        // Deletes the former rows, so item pointers kept from an earlier call are no longer valid.
        tree.clear();
        const auto node = [checkBoxes](QTreeWidgetItem* item) {
            if (checkBoxes) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(0, Qt::Checked);
            }
        };
        TCvAlbums& albums = FMerge.DestMods().GetAlbums();
        auto* first = new QTreeWidgetItem(&tree, {QStringLiteral("Albums")});
        node(first);
        // A std::function, since a lambda held in an auto variable could not call itself by name.
        // It recurses once per level, so a group within a group becomes a row within a row.
        const std::function<void(const TCvGroup&, QTreeWidgetItem*)> addChildren =
            [&](const TCvGroup& group, QTreeWidgetItem* parent) {
                for (const auto& child : group.Children()) {
                    auto* item = new QTreeWidgetItem(parent, {child->Name});
                    item->setData(0, kImportTreeGroupIdRole, GuidToString(child->Id));
                    // A group without an album gets no album id, so readers of that role must
                    // expect an empty value.
                    if (group.Album()) {
                        item->setData(0, kImportTreeAlbumIdRole, GuidToString(group.Album()->AlbumId()));
                    }
                    item->setData(0, kImportTreeUserGroupRole, true);
                    node(item);
                    addChildren(*child, item);
                }
            };
        for (int i = 0; i < albums.GetCount(); ++i) {
            TCvAlbum* album = albums.GetAlbum(i);
            TCvGroup* root = album->GetAllGroup();
            // System albums are not offered. An album without its root group is left out too,
            // because the row takes its group id from that root.
            if (album->IsSystemAlbum || !root) {
                continue;
            }
            auto* item = new QTreeWidgetItem(first, {album->album_name});
            item->setData(0, kImportTreeGroupIdRole, GuidToString(root->Id));
            item->setData(0, kImportTreeAlbumIdRole, GuidToString(album->AlbumId()));
            item->setData(0, kImportTreeUserGroupRole, false);
            node(item);
            addChildren(*root, item);
        }
        // Parents follow their children (partly ticked when some are) and pass a tick down.
        if (checkBoxes) {
            for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
                if ((*it)->childCount() > 0) {
                    (*it)->setFlags((*it)->flags() | Qt::ItemIsAutoTristate);
                }
            }
        }
        tree.expandAll();
        tree.setCurrentItem(first);
    }

    void ComputeArchiveMerge(TCvIndexFile* src, TCvIndexFile* dest, bool fromWeb) override {
        FMerge.ComputeArchiveMerge(src, dest, fromWeb);
    }
    bool ExecuteArchiveMerge(const TIdList& albumIds, const TIdList& groupIds, bool apply,
                             bool allSelected) override {
        return FMerge.ExecuteArchiveMerge(albumIds, groupIds, apply, allSelected);
    }
    bool ExecuteFileMerge(TCvIndexFile& library) override { return FMerge.ExecuteFileMerge(library); }

    // The folder must be set before new local names are made: SetupNewLocalFilename raises an
    // error when it is empty.
    void SetDestination(const QString& folder, const QString& filenameTemplate) override {
        FMerge.DestFolder = folder;
        FMerge.FilenameTemplate = filenameTemplate;
    }
    void SetBatchId(const TGUID& batchId) override { FMerge.BatchId = batchId; }
    void SetThumbnailSize(int size) override { FMerge.ThumbnailSize = size; }
    // Polled while pictures download. Nothing in this class sets it back, so a caller must pass
    // false before using the engine again after a stop.
    void SetCancel(bool cancel) override { FMerge.Cancel = cancel; }
    QString ResultText() const override { return FMerge.SummaryText; }
    QString ErrorText() const override { return FMerge.ErrorText; }
    QStringList SkippedFiles() const override { return FMerge.SkippedFiles; }
    // Hands out the merge's own list, not a copy, so changes made through it are seen by the
    // merge.
    TChangedIds& IdChanges() override { return FMerge.ChangedIds; }
    void AddPictureIdChange(const TGUID& oldId, const TGUID& newId) override {
        FMerge.ChangedIds.AddIdChg(oldId, newId, QStringLiteral("P"));
    }

    std::unique_ptr<TImportWebThumbs> CreateWebThumbThread(const QString& userId) override {
        return std::make_unique<TWebThumbThread>(userId);
    }
    // The leading :: is needed: without it the name would mean this method, which would call
    // itself without end.
    void GetWebThumbnailImmediately(TPict& pict, const QString& userId, THttpRequest& request) override {
        ::GetWebThumbnailImmediately(pict, userId, request);
    }
    // The origin and the path are joined as they are, so any separator needed between them must
    // come from pathAndQuery.
    QString WebSiteUrl(const QString& pathAndQuery) override {
        return ServiceOrigin(CorvaneWebServer()) + pathAndQuery;
    }
    QString SyncServiceUrl(const QString& pathAndQuery) override {
        return ServiceOrigin(SyncWebServer()) + pathAndQuery;
    }
    void ConfigureRequest(THttpRequest& request) override { ConfigureServiceRequest(request); }

private:
    TIndexMerge FMerge;
};

} // namespace

std::unique_ptr<TImportMerge> CreateImportMergeEngine() {
    return std::make_unique<TImportMergeEngine>();
}
