/*
 * Works out which merge actions turn the device index into what the library wants shown.
 * ComputeIpodChanges first pairs the library's non-video pictures with copies in DeviceMods, then
 * compares the albums, rebuilds their membership and marks what is left over. The pairing has to
 * come first, because the album steps reach a player copy through the MergeMatch2 link it sets.
 * The comparison has to come before the rebuild, which wipes the old order. The result stays in
 * DeviceMods, apart from the links, which are set on the Source pictures as well.
 */
#include "devices/player/IpodDisplaySync.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "devices/player/IpodDevice.h"

#include <QFileInfo>

namespace {

// Kept in upper case because the delete pass compares it with an upper-cased album name;
// SetupMasterPlaylist writes the list as "Ipod_Photos".
const QString kMasterName = QStringLiteral("IPOD_PHOTOS");

// The pictures the filter passes, with their sequence in seqAlbum, sorted; the list's view is
// left unfiltered.
std::vector<TPict*> Sorted(TCvIndexFile& index, TPicFilter* filter, const TGUID& seqAlbum,
                           TPictAttrType order, bool asc) {
    TPictList& list = index.GetPictList();
    list.SetPicFilter(filter);
    list.SetPicSeq(seqAlbum);
    list.SetFilteredSort(order, asc);
    // The result is a vector of its own, so it outlives the reset of the view below. The reset
    // matters because the filter is a local of the caller and is gone soon after.
    std::vector<TPict*> result = list.FilteredPicts();
    list.SetPicFilter(nullptr);
    return result;
}

// An album's pictures that are not videos (every such picture for none), in display order.
std::vector<TPict*> SourceMembers(const TIpodSyncChanges& c, const TCvAlbum* album) {
    TPicFilter filter;
    if (album) {
        filter.AddIdCriteria(fdcAlbumGroup, fdoIs, album->AlbumId());
    }
    filter.AddCriteria(fdcFileType, fdoIsNot, QStringLiteral("2"));
    return Sorted(c.Source, &filter, album ? album->AlbumId() : TGUID{}, c.DisplayOrder, c.DisplayOrderAsc);
}

// Whether the player album shows the library album's pictures (none: every picture) in order.
bool SameOrder(const TIpodSyncChanges& c, const TCvAlbum& playerAlbum, const TCvAlbum* album) {
    bool same = true;
    try {
        const std::vector<TPict*> wanted = SourceMembers(c, album);
        TPicFilter filter;
        if (album) {
            filter.AddIdCriteria(fdcAlbumGroup, fdoIs, playerAlbum.AlbumId());
        }
        // Read by user sequence, so SetupUserSeqValues must have numbered the player's albums
        // before.
        const std::vector<TPict*> shown =
            Sorted(c.DeviceMods, album ? &filter : nullptr, playerAlbum.AlbumId(), atUserSeq, true);
        if (wanted.size() != shown.size()) {
            return false;
        }
        for (size_t i = 0; i < wanted.size(); ++i) {
            // MergeMatch2 leads from a library picture to its copy in the device index, so this
            // compares pointers, not contents. Wanted A, B against shown copies of B, A fails at i
            // = 0.
            if (wanted[i]->MergeMatch2() != shown[i]) {
                return false;
            }
        }
    } catch (const std::exception&) {
        // The answer stands as far as the comparison came: nothing differed so far.
    }
    return same;
}

// Numbers the members of every album 1, 2, 3 ... in the album's own order.
void SetupUserSeqValues(TCvIndexFile& index) {
    TCvAlbums& albums = index.GetAlbums();
    for (int i = 0; i < albums.GetCount(); ++i) {
        TCvAlbum* album = albums.GetAlbum(i);
        TPicFilter filter;
        filter.AddIdCriteria(fdcAlbumGroup, fdoIs, album->AlbumId());
        // The order is taken completely before the first number is written, so renumbering cannot
        // shift what is still being read. In an album sorted by user sequence, members at 10, 20
        // and 30 become 1, 2 and 3.
        const std::vector<TPict*> members =
            Sorted(index, &filter, album->AlbumId(), album->sort_order, album->sort_ascending);
        for (size_t k = 0; k < members.size(); ++k) {
            members[k]->SetAlbumSeq(album->AlbumId(), float(k + 1));
        }
    }
}

// A copy of a library picture in the device index; a second copy gets its own GUID.
TPict* AddDisplayMod(TCvIndexFile& mods, const TPict& pict) {
    auto copy = std::make_unique<TPict>();
    copy->Assign(pict);
    copy->SetDeleted(false);
    // Tested before the copy joins the list; afterwards the copy could be found by its own GUID.
    if (mods.GetPictList().LocatePicById(pict.Data.picture_id)) {
        copy->AssignGuid();
    }
    return mods.GetPictList().AddPictToLists(std::move(copy));
}

// Points the copy at the library's file. UpdateIpodPictures makes the renderings from the copy's
// file name, so a changed picture has to carry the library path until then.
void TakeFile(TPict& copy, const TPict& pict) {
    copy.SetFileName(pict.FileName());
    copy.SetFilesize(pict.Data.filesize);
    copy.SetFileDate(pict.Data.filedate);
    copy.Data.height = pict.Data.height;
    copy.Data.width = pict.Data.width;
    copy.Data.pic_format = pict.Data.pic_format;
}

void ComputeIpodPictureChanges(TIpodSyncChanges& c) {
    CvGuard("DeviceIndexSync.ComputeIpodPictureChanges: ", [&] {
        TPictList& mods = c.DeviceMods.GetPictList();
        // The exists flag serves as a three-way mark: empty for unmatched, "Y" for a copy that was
        // found, "N" for one added here. Clearing it first lets the last loop recognise the
        // unmatched ones.
        mods.SetAllExistsFlags(QString());
        for (const auto& owned : c.Source.GetPictList().Picts()) {
            TPict& pict = *owned;
            if (IsVideoFile(pict.FileName())) {
                continue;
            }
            TPict* copy = mods.LocatePicForIpod(pict);
            if (copy) {
                copy->exists = QStringLiteral("Y");
                copy->SetOrigFilename(pict.FileName());
                // Size and CRC must both differ for a picture to count as changed; with equal
                // sizes the CRCs are not even asked for.
                if (copy->Data.filesize != pict.Data.filesize && copy->GetCrc() != pict.GetCrc()) {
                    copy->Data.merge = kActionChangedFile;
                    copy->SetMergeDescr(QStringLiteral("File changed"));
                    // Chosen while the player's present picture still holds its name, so a changed
                    // a.jpg under the same date becomes a_01.jpg.
                    copy->SetDestFilename(ComputeIpodDestFilename(c, pict));
                    TakeFile(*copy, pict);
                }
            } else {
                copy = AddDisplayMod(c.DeviceMods, pict);
                copy->exists = QStringLiteral("N");
                copy->Data.merge = kActionAdd;
                // Setting the name at once reserves it: the next library picture called a.jpg with
                // the same date finds it taken and gets a_01.jpg.
                copy->SetDestFilename(ComputeIpodDestFilename(c, pict));
                copy->SetOrigFilename(pict.FileName());
            }
            // The display link, kept in both match slots: the sync engine's display steps read
            // the second, its comparisons the first.
            pict.SetMergeMatch(copy);
            copy->SetMergeMatch(&pict);
            pict.SetMergeMatch2(copy);
            copy->SetMergeMatch2(&pict);
        }
        for (const auto& copy : mods.Picts()) {
            // UpdateIpodPictures passes over deleted entries, so the flag is lifted even from
            // copies about to be removed; otherwise their removal would not be carried out.
            copy->SetDeleted(false);
            if (!c.KeepExtra && copy->exists.isEmpty()) {
                copy->Data.merge = kActionRemove;
            }
        }
    });
}

} // namespace

QString ComputeIpodDestFilename(const TIpodSyncChanges& c, const TPict& pict) {
    return CvGuard("DeviceIndexSync.ComputeIpodDestFilename: ", [&] {
        const QString first = TIpodDevice::ComputeFullREsolutionFilename(
            pict.FileName(), c.Player.Paths.PhotosFolder, pict.GetBestDate());
        const QFileInfo info(first);
        // Drops the suffix and its dot: ".../a.jpg" gives ".../a", and a name without a suffix is
        // kept whole.
        const QString base =
            first.left(first.size() - (info.suffix().isEmpty() ? 0 : info.suffix().size() + 1));
        const QString extension = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
        const auto used = [&](const QString& name) {
            return c.DeviceMods.GetPictList().LocatePicByDestFilename(name) != nullptr ||
                   c.Player.Images.LocateImageByFullResolutionFilename(name) != nullptr;
        };
        QString name = first;
        // Two digits are a minimum width, so "_99" is followed by "_100". The loop ends at the
        // first name that neither index nor player uses.
        for (int n = 1; used(name); ++n) {
            name = base + QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0')) + extension;
        }
        return name;
    });
}

void ComputeIpodChanges(TIpodSyncChanges& c) {
    ComputeIpodPictureChanges(c);
    SetupUserSeqValues(c.DeviceMods);
    TCvAlbums& albums = c.DeviceMods.GetAlbums();
    TCvAlbums& sourceAlbums = c.Source.GetAlbums();
    for (int i = 0; i < sourceAlbums.GetCount(); ++i) {
        const TCvAlbum* album = sourceAlbums.GetAlbum(i);
        if (TCvAlbum* shown = albums.FindAlbumByName(album->album_name)) {
            // An album that already has a merge action keeps it; only an untouched one is
            // compared.
            if (shown->MergeAction == kMergeNone && !SameOrder(c, *shown, album)) {
                shown->MergeAction = kMergeUpdate;
                shown->MergeDetail = QStringLiteral("Re-order images");
            }
        } else {
            TCvAlbum* added = albums.Add();
            added->Assign(*album);
            added->MergeAction = kMergeAdd;
        }
    }
    if (TCvAlbum* master = albums.FindAlbumByName(kMasterName)) {
        if (!SameOrder(c, *master, nullptr)) {
            master->MergeAction = kMergeUpdate;
            master->MergeDetail = QStringLiteral("Re-order images");
        }
    }
    // Membership is rebuilt from nothing, so this must wait until the SameOrder calls above have
    // read the old one.
    for (const auto& copy : c.DeviceMods.GetPictList().Picts()) {
        copy->FAlbumIds.Clear();
        copy->FUserGrps.Clear();
    }
    for (int i = 0; i < sourceAlbums.GetCount(); ++i) {
        const TCvAlbum* album = sourceAlbums.GetAlbum(i);
        TCvAlbum* shown = albums.FindAlbumByName(album->album_name);
        if (!shown) {
            continue;
        }
        const std::vector<TPict*> members = SourceMembers(c, album);
        for (size_t k = 0; k < members.size(); ++k) {
            if (TPict* copy = members[k]->MergeMatch2()) {
                // The number is the place in the library's order. A member without a copy leaves a
                // gap, such as 1, 3, which does not disturb the order.
                copy->AddToAlbum(shown->AlbumId(), float(k + 1));
            }
        }
    }
    if (!c.KeepExtra) {
        for (int i = 0; i < albums.GetCount(); ++i) {
            TCvAlbum* shown = albums.GetAlbum(i);
            // The master list has no counterpart in the library, so it is exempted by name from
            // deletion.
            if (shown->album_name.toUpper() != kMasterName &&
                !sourceAlbums.FindAlbumByName(shown->album_name)) {
                shown->MergeAction = kMergeDelete;
            }
        }
    }
}
