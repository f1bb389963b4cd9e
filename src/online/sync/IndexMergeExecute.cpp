// Carrying out a computed sync: the index changes go online in parts of 500 pictures, then the
// picture files the service lacks; the changes from the web are applied here and their files
// fetched.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "Library/Utils/system/LibRegistry.h"
#include "imaging/PictMetadata.h"
#include "online/OnlineService.h"
#include "online/sync/IndexMerge.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// These three figures shape a transfer: the first sets where the change list is cut, the other two
// the time allowed for one part. Three pictures would give 600 seconds and are raised to the 1000
// minimum; a full part of 500 gets 100000 seconds.
constexpr int kPicturesPerPart = 500;
constexpr int kSecondsPerPicture = 200;
constexpr int kMinimumTimeoutSecs = 1000;

// Assigns the counts instead of adding them, so whatever the target index had counted before is
// replaced.
void CopyCounts(const TCvIndexFile& from, TCvIndexFile& to) {
    to.FAlbumsAdded = from.FAlbumsAdded;
    to.FAlbumsDeleted = from.FAlbumsDeleted;
    to.FAlbumsUpdated = from.FAlbumsUpdated;
    to.FPicsDeleted = from.FPicsDeleted;
    to.FPicsUnpublished = from.FPicsUnpublished;
    to.FPicsUpdated = from.FPicsUpdated;
}

// Removes a temporary file whatever happened to its transfer.
struct TRemoveFile {
    // An empty name means there is nothing to remove.
    QString Name;
    ~TRemoveFile() {
        if (!Name.isEmpty()) {
            QFile::remove(Name);
        }
    }
};

} // namespace

// Uses the Now hook when one is set and the system clock otherwise, so every time stamp taken in
// this file follows the same source.
TDateTime TIndexMerge::NowUtcTime() const {
    return Now ? Now() : NowUtc();
}

// Runs the two halves in a fixed order: changes and pictures go to the service first, and only
// then are the web's changes applied here. Phase tells how far it got: 1 for index changes, 2 for
// picture upload, 3 for the local side. Failures, including standard exceptions from any step, end
// up as false with the reason in ErrorText; work done before the failure is not undone.
bool TIndexMerge::ExecuteMerge(bool applyToSrc, bool applyToDest) {
    if (!FComputedOk || !FSrcIndex || !FDestIndex) {
        // A failed computation leaves partial change indexes behind: never apply them.
        ErrorText = QStringLiteral("IndexMerge.ExecuteMerge : the merge was not computed.");
        return false;
    }
    bool result = true;
    try {
        StartTime = NowUtcTime();
        FSrcIndex->ClearStats();
        FDestIndex->ClearStats();
        if (applyToDest) {
            Phase = 1;
            // Must come before the export, which cuts its parts by position in this list.
            FDestMods->GetPictList().StripNonMods();
            // The export has to finish before the send list is built: the service's reply can turn
            // a change into pmaRefresh, and BuildSendToDest picks its pictures by that action.
            if (ExportDestMods()) {
                BuildSendToDest();
                CopyCounts(*FDestMods, *FDestIndex);
                if (OnIndexChanged) {
                    OnIndexChanged();
                }
                Phase = 2;
                result = SendPicsToDest();
            } else {
                ErrorText = "Unable to apply index changes: \r\n" + ErrorText;
                result = false;
            }
        }
        // A failed upload leaves the local library untouched by the web's changes. If nothing was
        // to be sent, result is still true and this half runs by itself.
        if (result && applyToSrc) {
            Phase = 3;
            const TCvUser& account = FSrcMods->GetUser();
            // Account details are taken over only when the computed changes mark them as changed,
            // and are stored in the database only if one is attached.
            if (account.MergeAction != 0) {
                TCvUser& user = FSrcIndex->GetUser();
                user.AssignAccountInfo(account);
                if (Db) {
                    user.AddUpdInDb(*Db);
                }
            }
            ApplyImportedAlbums();
            ApplyImportedPics();
            // Has to follow ApplyImportedPics, because it reads the FMetadataWritten set filled
            // there and compares checksums of the pictures as updated.
            BuildGetFromDest();
            CopyCounts(*FSrcMods, *FSrcIndex);
            if (OnIndexChanged) {
                OnIndexChanged();
            }
            QString log;
            FSrcIndex->CheckIntegry(Db, log);
            // A failed fetch sets the error but does not skip the two repair calls below, since
            // the index changes have already been applied by then.
            if (!GetPicsFromWeb(GetList, FSrcIndex->GetUser().UserId)) {
                ErrorText = "Unable to retrieve pictures from web: \r\n" + ErrorText;
                result = false;
            }
            FSrcIndex->FixAllPicDirIds();
            FSrcIndex->AddAndFixAlbumContainerNodes();
        }
    } catch (const std::exception& e) {
        ErrorText = "IndexMerge.ExecuteMerge : " + ExceptionMessage(e);
        result = false;
    }
    EndTime = NowUtcTime();
    return result;
}

// ---- Index changes --------------------------------------------------------------------------

bool TIndexMerge::WriteDestModParts(const std::function<bool(const QString& file, int pictures)>& send) {
    // Sends the pending changes through the callback, as one file or as several. Returns false as
    // soon as the callback refuses a part, and throws if a file cannot be written.
    const TPictList& picts = FDestMods->GetPictList();
    const int n = picts.Count();
    // Up to and including 500 pictures, the change index is saved as it stands. This also covers
    // zero pictures, so changes that concern only albums or the account still go out.
    if (n <= kPicturesPerPart) {
        TRemoveFile file{TemporaryFilename(QStringLiteral("ZMD"))};
        if (!FDestMods->SaveIndexFile(file.Name, 1)) {
            throw ECvPlainError("Unable to write " + file.Name);
        }
        return send(file.Name, n);
    }
    // Rounds up: 501 pictures make 2 parts, 1000 make 2 and 1001 make 3.
    const int parts = std::max(2, n / kPicturesPerPart + (n % kPicturesPerPart > 0 ? 1 : 0));
    for (int k = 1; k <= parts; ++k) {
        if (OnStatusText) {
            OnStatusText(0, "Part " + QString::number(k) + " of " + QString::number(parts));
        }
        TCvIndexFile part;
        part.GetPictList().AllowDupNames = true;
        part.GetUser().Assign(FDestMods->GetUser());
        // Set after Assign, so it holds whatever the assignment brought over.
        part.GetUser().WriteSecrets = false;
        // Albums travel with the first part only; repeating them would submit the same album
        // changes once per part.
        if (k == 1) {
            part.GetAlbums().Assign(FDestMods->GetAlbums());
        }
        // The range is half open and the last part may be short. With 1201 pictures, part 3 runs
        // from 1000 up to 1201 and holds 201.
        const int first = (k - 1) * kPicturesPerPart;
        const int last = std::min(n, first + kPicturesPerPart);
        for (int i = first; i < last; ++i) {
            // The part takes ownership of what is added to it, so it gets copies. The originals
            // must stay in FDestMods, where the reply handling and BuildSendToDest look them up
            // later.
            auto copy = std::make_unique<TPict>();
            copy->AssignFields(*picts.GetPict(i));
            part.GetPictList().AddPictToLists(std::move(copy));
        }
        // Declared inside the loop, so each part's file is deleted at the end of its own turn,
        // also on an early return or a throw.
        TRemoveFile file{TemporaryFilename(QStringLiteral("ZMC"))};
        if (!part.SaveIndexFile(file.Name, 1)) {
            throw ECvPlainError("Unable to write " + file.Name);
        }
        try {
            RemoveUpload(file.Name);
        } catch (const std::exception& e) {
            // Only a stale resumable entry is left behind; the part is sent whole.
            ErrorText = ExceptionMessage(e);
        }
        // Stops at the first part that fails. Parts sent before it are not taken back.
        if (!send(file.Name, last - first)) {
            return false;
        }
    }
    return true;
}

bool TIndexMerge::ExportDestMods() {
    bool ok = false;
    try {
        // Each reply is processed before the next part is sent, so a reply that cannot be read
        // also ends the export.
        ok = WriteDestModParts([this](const QString& file, int pictures) {
            QString reply;
            return ExportDestModChunk(file, pictures, reply) && ProcessModsReply(reply);
        });
    } catch (const std::exception& e) {
        ErrorText = "IndexMerge.ExportDestMods: " + ExceptionMessage(e);
        ok = false;
    }
    // Reached after success and failure alike; on failure, some parts may already have gone out.
    FSrcIndex->SetExportStamp();
    return ok;
}

// Uploads one change file and hands back the service's answer. The reply is filled in only when
// true is returned; otherwise ErrorText has the reason.
bool TIndexMerge::ExportDestModChunk(const QString& file, int pictures, QString& reply) {
    try {
        const TCvUser& account = FSrcIndex->GetUser();
        // The id in the change index wins; the local account's id is used when that one is empty.
        const QString userId =
            FDestMods->GetUser().UserId.isEmpty() ? account.UserId : FDestMods->GetUser().UserId;
        QString url = SyncUrl(QStringLiteral("applymods"),
                              {{QStringLiteral("userid"), userId},
                               {QStringLiteral("usec"), ScrambleTextWithDefaultKey(account.GetSecurityId())},
                               {QStringLiteral("amversion"), FSrcIndex->FVerInfo.FProgramVersion}});
        // Without loaded settings the flag is sent as false, and the extra query flags below are
        // left out.
        const bool autoExif = PicSettings && PicSettings->psAutoUpdateMetadata;
        url += autoExif ? QStringLiteral("&autoupdexif=true") : QStringLiteral("&autoupdexif=false");
        url += QStringLiteral("&ups=1");
        if (PicSettings) {
            url += PicSettings->GetQueryFlags();
        }
        // A configured timeout overrides the estimate. Otherwise time grows with the picture
        // count: 5 pictures give exactly the 1000 second minimum, 6 give 1200.
        const int timeout = TransferTimeoutSecs > 0
                                ? TransferTimeoutSecs
                                : std::max(kMinimumTimeoutSecs, pictures * kSecondsPerPicture);
        TWebActionThread thread(url, timeout, QString(), QString(), file);
        thread.Method = UploadMethod;
        thread.Timing = Timing;
        thread.OnProgress = OnUploadProgress;
        FChunkBytes = QFile(file).size();
        // The member points at an object on this stack frame, so it is valid only until this call
        // ends.
        FActionThread = &thread;
        // Resets the shared members on every way out, exceptions included. The instance is
        // declared after the thread and is therefore destroyed before it, so FActionThread never
        // outlives the object it points to.
        struct TClear {
            TIndexMerge& M;
            ~TClear() {
                M.FActionThread = nullptr;
                M.FChunkBytes = 0;
            }
        } clear{*this};
        thread.start();
        // The wait is given the Cancel flag as its stop condition, unlike the picture upload,
        // which lets a running transfer finish.
        RunTransferThread(thread, [this] { return Cancel; });
        // Checked before Cancel, so a transfer error is the one reported when both apply.
        if (!thread.ErrorText().isEmpty()) {
            ErrorText = "Unable to send Index Mods: " + thread.ErrorText();
            return false;
        }
        if (Cancel) {
            ErrorText = QStringLiteral("Unable to send Index Mods: cancelled.");
            return false;
        }
        reply = thread.ReplyText();
        return true;
    } catch (const std::exception& e) {
        ErrorText = "IndexMerge.ExportDestModChunk: " + ExceptionMessage(e);
        return false;
    }
}

// Reads the checksums the service holds for its pictures and marks those that differ from the
// local ones for upload. Expected is a root element with pictupdates elements, whose children
// carry pictid and crc attributes. Marks made before an error in the XML stay in place.
bool TIndexMerge::ProcessModsReply(const QString& reply) {
    try {
        QXmlStreamReader xml(reply);
        if (!xml.readNextStartElement()) {
            throw ECvPlainError(xml.hasError() ? xml.errorString() : QStringLiteral("empty reply"));
        }
        // Walks the root's direct children and skips those with another name, so additional
        // elements in the reply do no harm.
        while (xml.readNextStartElement()) {
            if (xml.name().compare(QLatin1String("pictupdates"), Qt::CaseInsensitive) != 0) {
                xml.skipCurrentElement();
                continue;
            }
            while (xml.readNextStartElement()) {
                // Both attributes must be read before skipCurrentElement, which moves the reader
                // past this element.
                const QString id = xml.attributes().value(QLatin1String("pictid")).toString();
                bool valid = false;
                qint32 crc = xml.attributes().value(QLatin1String("crc")).toInt(&valid);
                // A missing or unreadable checksum counts as 0, so the picture is sent unless its
                // local checksum is 0 too.
                if (!valid) {
                    crc = 0;
                }
                xml.skipCurrentElement();
                TGUID guid{};
                // An entry with a malformed id is passed over without failing the whole reply.
                if (!TryStringToGuid(id, guid)) {
                    continue;
                }
                const TPict* src = FSrcIndex->GetPictList().LocatePicById(guid);
                if (src && crc != src->GetCrc()) {
                    // The service lacks this file: send it.
                    if (TPict* change = FDestMods->GetPictList().LocatePicById(guid)) {
                        // Replaces the action the change had. A pmaUpdate, for instance, would
                        // send index data only; as pmaRefresh its file goes out as well.
                        change->Data.merge = pmaRefresh;
                    }
                }
            }
        }
        // The loops also end when the reader hits an error, so a truncated reply shows up only
        // here.
        if (xml.hasError()) {
            throw ECvPlainError(xml.errorString());
        }
        // Actions may have changed above, so the statistics are computed again.
        FDestMods->RecomputeModStats();
        return true;
    } catch (const std::exception& e) {
        ErrorText = "(XMLStatus): Unable to interpret response from Corvane server: " + ExceptionMessage(e);
        return false;
    }
}

// ---- Pictures to the service ----------------------------------------------------------------

void TIndexMerge::BuildSendToDest() {
    CvGuard("IndexMerge.BuildSendToDest : ", [&] {
        // The list holds plain pointers to pictures owned by FDestMods. That picture list must
        // therefore keep its entries until the upload is over.
        SendList.clear();
        for (const auto& p : FDestMods->GetPictList().Picts()) {
            const quint8 action = p->Data.merge;
            if (action != pmaAdd && action != pmaUpdate && action != pmaRefresh) {
                continue;
            }
            // A picture due to be sent must exist locally and be a valid image; otherwise the
            // whole step fails, not just this picture.
            const TPict* src = FSrcIndex->GetPictList().LocatePicById(p->GetId());
            if (!src) {
                throw ECvPlainError("Unable to locate local picture to send: " + p->GetIdStr());
            }
            if (!src->IsValidImage()) {
                throw ECvPlainError("Local picture is not valid image (should not send): " + p->GetIdStr());
            }
            p->SetFileName(src->FileName());
            // A subfolder already present is kept; only an empty one is filled from the local
            // folder record.
            if (p->Locsub().isEmpty()) {
                if (const TPicDir* dir = FSrcIndex->GetPicDirs().LocateLocalPicDirById(src->picdir_id)) {
                    p->SetSubFilename(dir->FPath);
                }
            }
            // Plain updates needed the file name and folder above, but their picture file is not
            // sent.
            if (action == pmaUpdate) {
                continue;
            }
            // A picture already shrunk locally is not to be reduced again for the web.
            if (src->Data.shrunk) {
                p->Data.web_reduce = 0;
            }
            p->Data.shrunk = src->Data.shrunk;
            p->Data.parsedcrc = src->Data.parsedcrc;
            SendList.push_back(p.get());
        }
    });
}

bool TIndexMerge::SendPicsToDest() {
    return CvGuard("IndexMerge.SendPicsToDest : ", [&] {
        // With nothing to send, success is reported without starting a thread.
        if (SendList.empty()) {
            return true;
        }
        const TCvUser& account = FSrcIndex->GetUser();
        TWebPicThread thread(SendList, account.GetSecurityId(), LastUploadRate, account.UserId);
        thread.Method = UploadMethod;
        thread.Timing = Timing;
        thread.OnProgress = OnUploadProgress;
        thread.OnShrunk = OnPicShrunk;
        // A cancel takes effect between pictures: before the next one is sent, or once the
        // picture in transfer is complete.
        thread.OnSendingPic = [this, &thread](TPict& pict) {
            // Returning here keeps the caller's OnSendingPic from announcing a picture after a
            // cancel.
            if (Cancel) {
                thread.RequestStop();
                return;
            }
            if (OnSendingPic) {
                OnSendingPic(pict);
            }
        };
        thread.OnPicSent = [this, &thread](TPict& pict) {
            if (OnPicSent) {
                OnPicSent(pict);
            }
            // A cancel takes effect once the picture in transfer is complete.
            if (Cancel) {
                thread.RequestStop();
            }
        };
        FPicThread = &thread;
        bool ok = true;
        // Shared by the normal and the exception path: takes over the thread's error, keeps the
        // measured speed and clears the pointer to the local thread object.
        const auto finish = [&] {
            if (!thread.ErrorText().isEmpty()) {
                ErrorText = thread.ErrorText();
                ok = false;
            }
            const qint64 rate = thread.ComputeUploadSpeed();
            // A rate measured over too few bytes is ignored, so the earlier value stays in use for
            // the next run.
            if (rate > 0 && thread.GetTotalBytesUploaded() > kRateWorthKeeping) {
                LastUploadRate = rate;
                // The registry value is a 32-bit integer, so a larger rate is capped: 3000000000
                // is stored as 2147483647.
                WriteRegistryInteger(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("LastUploadRate"),
                                     qint32(std::min<qint64>(rate, INT32_MAX)));
            }
            FPicThread = nullptr;
        };
        try {
            thread.start();
            // The wait itself does not stop the thread: that would cut the picture in transfer.
            RunTransferThread(thread, {});
        } catch (...) {
            // FPicThread has to be cleared before the exception leaves, as the thread object is
            // destroyed on the way out.
            finish();
            throw;
        }
        finish();
        return ok;
    });
}

// ---- Changes applied here -------------------------------------------------------------------

void TIndexMerge::ApplyImportedAlbums() {
    CvGuard("IndexMerge.ApplyImportedAlbums: ", [&] {
        // Album changes are applied one by one, and an exception stops at the offending one. Those
        // handled before it remain applied.
        TCvAlbums& albums = FSrcIndex->GetAlbums();
        TCvAlbums& changes = FSrcMods->GetAlbums();
        for (int i = changes.GetCount() - 1; i >= 0; --i) {
            TCvAlbum* change = changes.GetAlbum(i);
            switch (change->MergeAction) {
            case kMergeAdd:
                // A new album must clash neither by id nor by name; the name clash is one the user
                // can resolve, hence the longer message.
                if (albums.FindAlbumById(change->AlbumId())) {
                    throw ECvPlainError("ApplyImportedAlbums: Trying to add duplicate album: " +
                                        change->GetAlbumIdStr());
                }
                if (albums.FindAlbumByName(change->album_name)) {
                    throw ECvPlainError(
                        "Unable to apply mods (duplicate album named: " + change->album_name +
                        ").  To correct this problem, rename or delete the album on this PC and resync.");
                }
                {
                    TCvAlbum* album = albums.Add();
                    album->Assign(*change);
                    // The copy brought the change marker along; in the library the album is no
                    // longer a pending change.
                    album->MergeAction = kMergeNone;
                    album->SetModified(true);
                    ++FSrcIndex->FAlbumsAdded;
                }
                break;
            case kMergeUpdate: {
                TCvAlbum* album = albums.FindAlbumById(change->AlbumId());
                if (!album) {
                    throw ECvPlainError("ApplyImportedAlbums: Unable to locate source album to update: " +
                                        change->album_name);
                }
                // The new values come from the full online album, with the change entry serving
                // only to find it. If the online index lacks the album, the local one stays as it
                // is.
                if (TCvAlbum* online = FDestIndex->GetAlbums().FindAlbumById(change->AlbumId())) {
                    album->UpdateFromMerge(online);
                    ++FSrcIndex->FAlbumsUpdated;
                }
                break;
            }
            case kMergeDelete:
            case 4:
                // An album already gone here is not an error and is not counted.
                if (TCvAlbum* album = albums.FindAlbumById(change->AlbumId())) {
                    FSrcIndex->RemoveAlbum(album);
                    ++FSrcIndex->FAlbumsDeleted;
                }
                break;
            case kMergeUpdateId: {
                // The ids differ on the two sides, so the album is found by name. It then takes
                // over the id from the change, which lets later lookups by id find it.
                TCvAlbum* album = albums.FindAlbumByName(change->album_name);
                if (!album) {
                    throw ECvPlainError("ApplyImportedAlbums: Unable to locate source album to update: " +
                                        change->album_name);
                }
                if (TCvAlbum* online = FDestIndex->GetAlbums().FindAlbumById(change->AlbumId())) {
                    album->SetAlbumId(change->AlbumId());
                    album->UpdateFromMerge(online);
                    ++FSrcIndex->FAlbumsUpdated;
                }
                break;
            }
            default:
                break;
            }
            // Marks the change as done, so going through the list again would not apply it twice.
            change->MergeAction = kMergeNone;
        }
        // Positions are renumbered only when following the web's order is switched on and
        // FollowAlbumOrder returns true.
        if (AlbumOrder && FollowAlbumOrder(albums, changes)) {
            albums.RenumberAlbumPos();
            albums.UpdateModDt();
        }
    });
}

void TIndexMerge::ApplyImportedPics() {
    CvGuard("IndexMerge.ApplyImportedPics: ", [&] {
        TPictList& library = FSrcIndex->GetPictList();
        const TPictList& online = FDestIndex->GetPictList();
        // Starts empty on each run; BuildGetFromDest relies on it holding only the ids from this
        // pass.
        FMetadataWritten.clear();
        // Taken once, so all pictures changed by this pass carry the same modification time.
        const TDateTime now = NowUtcTime();
        for (const auto& p : FSrcMods->GetPictList().Picts()) {
            TPict* s = library.LocatePicById(p->GetId());
            switch (p->Data.merge) {
            case pmaUpdate:
            case pmaMemberships:
                // An update for a picture that is not in the library is ignored and not counted.
                if (!s) {
                    break;
                }
                ++FSrcIndex->FPicsUpdated;
                // The full online record is preferred; the change entry is used only when the
                // online index does not have the picture.
                if (const TPict* w = online.LocatePicById(p->GetId())) {
                    FSrcIndex->UpdatePicFromMerge(*s, *w);
                    if (p->Data.merge == pmaUpdate) {
                        // Writing metadata can alter the file and with it the checksum.
                        // Remembering the id keeps BuildGetFromDest from taking that difference
                        // for a newer picture on the web and fetching it.
                        FMetadataWritten.insert(s->GetId());
                        // The WriteMetadata hook replaces the direct write to the file. With
                        // neither hook nor settings, nothing is written.
                        if (WriteMetadata) {
                            WriteMetadata(*s);
                        } else if (PicSettings) {
                            WriteMetadataToFile(*s, *PicSettings, FSrcIndex->GetPicBackupFilename(s),
                                                s->exif_save_dt);
                        }
                    }
                } else {
                    FSrcIndex->UpdatePicFromMerge(*s, *p);
                }
                s->Data.mod_dt = now;
                s->MarkModified();
                break;
            case pmaRemove:
            case pmaUnpublish:
                // Counted even when the picture is not found here; only the change below depends
                // on finding it.
                if (p->Data.merge == pmaRemove) {
                    ++FSrcIndex->FPicsDeleted;
                } else {
                    ++FSrcIndex->FPicsUnpublished;
                }
                if (s) {
                    // Nothing is deleted on this computer: the picture only leaves the web.
                    s->SetPublishedToWeb(0);
                    s->Data.mod_dt = now;
                    s->MarkModified();
                }
                break;
            case pmaRelink: {
                // For a relink, the local picture is known under another id, so it comes from the
                // stored match and not from the lookup by id above.
                TPict* local = p->MergeMatch();
                const TPict* w = online.LocatePicById(p->GetId());
                if (!local || !w) {
                    break;
                }
                // Refuses a web id that another library picture already has, as two pictures would
                // then share it. If both ids are already equal, the lookup would find the picture
                // itself, so that case is let through.
                if (local->GetId() != w->GetId() && library.LocatePicById(w->GetId())) {
                    throw ECvPlainError("ApplyImportedPics-a (Try to re-link existing ID: " + w->GetIdStr() +
                                        "," + local->GetIdStr() + ")");
                }
                ++FSrcIndex->FPicsUpdated;
                FSrcIndex->UpdatePicFromMerge(*local, *w);
                // The match has served its purpose; the local picture keeps no pointer to it.
                local->SetMergeMatch(nullptr);
                local->Data.mod_dt = now;
                local->MarkModified();
                break;
            }
            default:
                break;
            }
        }
    });
}

void TIndexMerge::BuildGetFromDest() {
    CvGuard("IndexMerge.BuildGetFromDest : ", [&] {
        // As with SendList, these are plain pointers, here into FSrcMods, which must keep its
        // pictures until the fetch is done.
        GetList.clear();
        for (const auto& p : FSrcMods->GetPictList().Picts()) {
            const quint8 action = p->Data.merge;
            // New and refreshed pictures are always fetched. An update is fetched only if the
            // local checksum differs from the change's and the difference cannot come from
            // metadata written a moment ago.
            if (action == pmaAdd || action == pmaRefresh) {
                GetList.push_back(p.get());
            } else if (action == pmaUpdate) {
                const TPict* s = FSrcIndex->GetPictList().LocatePicById(p->GetId());
                if (s && s->GetCrc() != p->GetCrc() && !FMetadataWritten.contains(p->GetId())) {
                    // Turned into a refresh so that the entry's action matches the file transfer
                    // it now needs.
                    p->Data.merge = pmaRefresh;
                    GetList.push_back(p.get());
                }
            }
        }
        // Comes last because the loop may have changed actions, which the totals have to reflect.
        FSrcMods->RecomputeModStatsWithBytes();
    });
}
