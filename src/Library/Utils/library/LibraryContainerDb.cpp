// Moving a library between the container and the library database.
#include "Library/Utils/library/LibraryContainer.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeNode.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <exception>

namespace {

// These kinds are stored as mod_type in last_mods and compared between computers, so changing a
// text would cut the link to existing stamps.
const QString kPictures = QStringLiteral("Pictures");
const QString kAlbums = QStringLiteral("Albums");
const QString kSavedLocs = QStringLiteral("SavedLocs");

// Runs body for every row of the query.
void ForEachRow(TCvDB& db, const QString& sql, const std::function<void(TCvQuery&)>& body) {
    // A return inside body ends only the current row, which LoadPicDirs uses to skip known
    // directories. An exception ends the whole walk, and an empty result never calls body.
    TCvQuery query(&db);
    query.GetSQL() << sql;
    for (query.Open(); !query.Eof(); query.Next()) {
        body(query);
    }
}

} // namespace

// Runs body as one unit. If a transaction is already open, body simply joins it, and commit or
// rollback is left to whoever opened it; this lets the save methods below be nested.
void TCvIndexFileBC::InTransaction(TCvDB& db, const std::function<void()>& body) {
    const bool own = !db.InTransaction();
    if (own) {
        db.StartTransaction();
    }
    try {
        body();
    } catch (...) {
        if (own) {
            try {
                db.Rollback();
            } catch (...) {
                // The failure that made us roll back is the one to report.
            }
        }
        // Rethrows the exception from body, not one from Rollback, because the inner handler has
        // already ended.
        throw;
    }
    if (own) {
        db.Commit();
    }
}

// Rows deleted so far belong to pictures already gone from memory, so a transaction opened
// here is committed even when a later step fails; the failure is passed on afterwards.
void TCvIndexFileBC::CommitEvenOnFailure(TCvDB& db, const std::function<void()>& body) {
    // As in InTransaction, a transaction opened by the caller is neither committed nor ended here.
    const bool own = !db.InTransaction();
    if (own) {
        db.StartTransaction();
    }
    // The failure is parked here so that the commit can run before it is passed on.
    std::exception_ptr failure;
    try {
        body();
    } catch (...) {
        failure = std::current_exception();
    }
    if (own) {
        try {
            db.Commit();
        } catch (...) {
            // After a failed step, that failure is the one to report.
            if (!failure) {
                // Here body succeeded, so the failed commit is the only error and must reach the
                // caller.
                throw;
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// ---- Loading ------------------------------------------------------------------------------------

void TCvIndexFileBC::LoadPicDirs(TCvDB& db, const QString& newRoot, bool rootPerId) {
    // Adds the picture directories not known yet. With a newRoot they are redirected below that
    // folder instead of using their stored paths, which FOrigPath then keeps.
    CvGuard("CvIndexFileBC.LoadPicDirs: ", [&] {
        ForEachRow(db, QStringLiteral("select * from picture_dirs "), [&](TCvQuery& query) {
            const QString id = query.FieldByName(QStringLiteral("picdir_id"))->GetAsString();
            const QString host = query.FieldByName(QStringLiteral("hostname"))->GetAsString();
            // Id and host together identify a directory. One that is already known keeps its
            // current settings, and the return moves on to the next row.
            if (FPicDirs->LocatePicDirById(id, host)) {
                return;
            }
            TPicDir* dir = FPicDirs->AddPicDir(id, host);
            const QString path = query.FieldByName(QStringLiteral("picdir_path"))->GetAsString();
            dir->FPath = path.isEmpty() ? QString() : IncludeTrailingPathDelimiter(path);
            // Only the value 1 switches the option on; the same holds for the two options below.
            dir->FAutoScan = query.FieldByName(QStringLiteral("autoscan_sw"))->GetAsInteger() == 1;
            dir->FSaveOrig = query.FieldByName(QStringLiteral("save_orig"))->GetAsInteger() == 1;
            dir->FIgnoreHiddenFolders =
                query.FieldByName(QStringLiteral("ignore_hidden_folders"))->GetAsInteger() == 1;
            dir->FDescr = query.FieldByName(QStringLiteral("descr"))->GetAsString();
            if (!newRoot.isEmpty()) {
                dir->FOrigPath = dir->FPath;
                dir->FPath = IncludeTrailingPathDelimiter(newRoot);
                // Gives each directory its own folder: newRoot "/copy" and a valid id X lead to
                // "/copy/X/". Otherwise all of them share "/copy/". An id that is not valid leaves
                // the path empty, and the directory goes offline below.
                if (rootPerId) {
                    // The id becomes a folder name: only the documented form may.
                    dir->FPath = IsValidPicDirId(id) ? dir->FPath + id + u'/' : QString();
                }
            }
            // Must come last, since it depends on the final path. A directory of another host, or
            // one without a path, is offline.
            dir->FOnline = dir->IsForThisHost() && !dir->FPath.isEmpty();
        });
    });
}

// Replaces the pictures and albums in memory with those of the database, then loads archives, user
// and batches. Pointers to the earlier pictures must not be used afterwards. The online flags are
// set once the new pictures are in place.
void TCvIndexFileBC::LoadAllFromDb(TCvDB& db, const QString& whereClause) {
    CvGuard("CvIndexFileBC.LoadAllFromDb: ", [&] {
        FPictList->Clear();
        FFixedPicDirsKey.clear();
        FPictList->LoadAllFromDb(db, whereClause);
        FPictList->AfterLoadCleanup();
        FAlbums->Clear();
        // The cached sequences describe the previous pictures, and GetLastAlbumSeq would go on
        // returning them.
        FLastAlbumSeq.clear();
        FAlbums->LoadAllFromDb(db);
        SetupOnlineFlags();
        LoadAllArchivesFromDb(db);
        LoadUserFromDb(db);
        LoadImportBatchesFromDB(db);
    });
}

// Fills a second list that is separate from FPictList. CleanupOfflinePictList later compares the
// two.
void TCvIndexFileBC::LoadOfflinePictList(TCvDB& db, const QString& whereClause) {
    CvGuard("CvIndexFileBC.LoadOfflinePictList: ", [&] {
        FOfflinePictList->Clear();
        FOfflinePictList->LoadAllFromDb(db, whereClause);
        FOfflinePictList->AfterLoadCleanup();
    });
}

// The two halves are independent and can be asked for separately. Archives and user are not read
// again.
void TCvIndexFileBC::ReloadAllFromDb(TCvDB& db, bool reloadAlbums, const QString& whereClause,
                                     bool reloadPictures) {
    CvGuard("CvIndexFileBC.ReloadAllFromDb: ", [&] {
        if (reloadAlbums) {
            // Backwards, because each removal shifts the albums behind it. System albums stay in
            // the collection throughout.
            for (int i = FAlbums->GetCount() - 1; i >= 0; --i) {
                if (!FAlbums->GetAlbum(i)->IsSystemAlbum) {
                    FAlbums->RemoveAlbum(i);
                }
            }
            FLastAlbumSeq.clear();
            FAlbums->LoadAllFromDb(db);
        }
        if (reloadPictures) {
            FPictList->Clear();
            FFixedPicDirsKey.clear();
            FPictList->LoadAllFromDb(db, whereClause);
            FPictList->AfterLoadCleanup();
            // Batches are reloaded together with the pictures, which refer to them by batch_id.
            LoadImportBatchesFromDB(db);
            SetupOnlineFlags();
        }
    });
}

void TCvIndexFileBC::LoadAllArchivesFromDb(TCvDB& db) {
    CvGuard("CvIndexFileBC.LoadAllArchivesFromDb: ", [&] {
        ForEachRow(db, QStringLiteral("select * from archives"), [&](TCvQuery& query) {
            auto archive = std::make_unique<TArchiveObject>();
            archive->LoadFromCvQuery(query);
            FArchiveList.push_back(std::move(archive));
        });
    });
}

// Only the first row is used. Without a row, FUser keeps what it had.
void TCvIndexFileBC::LoadUserFromDb(TCvDB& db) {
    CvGuard("CvIndexFileBC.LoadUserFromDb: ", [&] {
        TCvQuery query(&db);
        query.GetSQL() << QStringLiteral("select * from users");
        query.Open();
        if (!query.Eof()) {
            FUser->LoadFromCvQuery(query);
        }
    });
}

void TCvIndexFileBC::LoadImportBatchesFromDB(TCvDB& db) {
    CvGuard("TCvIndexFileBC.LoadImportBatchesFromDB failed: ", [&] {
        // Destroys the old batches, so pointers obtained from AddNewBatch or GetBatch become
        // invalid.
        FBatches.clear();
        // The counts are keyed by the addresses of the destroyed batches and must go with them.
        // They stay empty until ComputeBatchCounts runs.
        FBatchCounts.clear();
        ForEachRow(db, QStringLiteral("select * from batches  "), [&](TCvQuery& query) {
            auto batch = std::make_unique<TPictureBatch>();
            batch->LoadFromQuery(query);
            FBatches.push_back(std::move(batch));
        });
    });
}

// Reads the deletion records the first time they are needed; later calls return at once.
void TCvIndexFileBC::VerifyDeletedObjectsLoaded(TCvDB& db) {
    CvGuard("CvIndexFileBC.VerifyDeletedObjectsLoaded: ", [&] {
        if (FDeletedObjectsLoaded) {
            return;
        }
        ForEachRow(db, QStringLiteral("select * from deleted_objects"), [&](TCvQuery& query) {
            auto record = std::make_unique<TDelObject>();
            record->FObjId = ParseGuid(query.FieldByName(QStringLiteral("object_id"))->GetAsString());
            record->FObjType = query.FieldByName(QStringLiteral("object_type"))->GetAsString();
            record->FDeleteDate = query.FieldByName(QStringLiteral("delete_dt"))->GetAsFloat();
            record->FObjName = query.FieldByName(QStringLiteral("object_name"))->GetAsString();
            // The id is copied first because the order in which arguments are evaluated is not
            // fixed: release() could empty record before its id was read.
            const TGUID id = record->FObjId;
            FDeletedObjects.AddObject(id, record.release());
        });
        // Set only after all rows were read, so a failed read does not pass for a loaded list.
        FDeletedObjectsLoaded = true;
    });
}

// Deals with pictures whose id changed since they were stored. If a picture was stored as A and is
// now B, an offline picture B is removed, as both lists would otherwise hold that id.
void TCvIndexFileBC::CleanupOfflinePictList(TCvDB& db) {
    CvGuard("CvIndexFileBC.CleanupOfflinePictList: ", [&] {
        for (const auto& pict : FPictList->Picts()) {
            // Skipped are pictures without changes, those with no stored id and those whose id is
            // still the stored one.
            if (!pict->GetModified() || IsNullGuid(pict->StoredId()) ||
                pict->StoredId() == pict->Data.picture_id) {
                continue;
            }
            TPict* offline = FOfflinePictList->LocatePicById(pict->Data.picture_id);
            if (!offline) {
                continue;
            }
            // Ownership is kept in removed so that the picture still exists when its row is
            // deleted below.
            std::unique_ptr<TPict> removed = FOfflinePictList->RemovePicFromList(offline);
            if (CanWriteTo(&db)) {
                removed->DeleteFromDb(db);
            }
        }
    });
}

// ---- Saving --------------------------------------------------------------------------------------

void TCvIndexFileBC::SaveChangesToDb(TCvDB& db, const TPictRowWrite& writePictureRows) {
    // A read-only database is skipped without an error, so a normal return does not prove that
    // anything was written.
    if (db.ReadOnly) {
        return;
    }
    try {
        // Rows and stamps share one transaction, so other computers never see a stamp without the
        // changes it announces.
        InTransaction(db, [&] {
            // Has to run before the picture rows are written, which happens in the next step.
            FixPicDirIdsForSave();
            // The stamp is set only if the list reports a change, so an idle save does not make
            // other computers reload.
            if (FPictList->SaveChangesToDb(db, writePictureRows)) {
                StampChange(db, kPictures);
            }
            if (FAlbums->SaveChangesToDb(db)) {
                StampChange(db, kAlbums);
            }
        });
    } catch (const std::exception& e) {
        // The rollback left the database as it was; later saves of this run would only fail
        // again or write half a library, so the library stays read-only until it is reopened.
        if (!db.InTransaction()) {
            // Reached only when no transaction is open any more. If the caller's own is still
            // open, its outcome is not decided yet, and the database is left writable.
            FSaveFailed = true;
            db.SetReadOnly(true);
        }
        throw ECvException::CreateFromException(e, "IndexFileBC.SaveChangesToDb: " + ExceptionMessage(e));
    }
}

// Fills a new database: all pictures and all albums except system ones are inserted, whether
// modified or not. It expects no rows for them there. A failure undoes the whole fill if the
// transaction was opened here.
void TCvIndexFileBC::SaveDbFromScratch(TCvDB& db) {
    if (db.ReadOnly) {
        return;
    }
    CvGuard("IndexFileBC.SaveDbFromScratch: ", [&] {
        InTransaction(db, [&] {
            for (const auto& pict : FPictList->Picts()) {
                // The stream is a reference into the picture, so it may be freed only after the
                // insert. Freeing it each time keeps the metadata of a large library from piling
                // up in memory.
                QBuffer& blob = pict->GetMetadataStream();
                db.ExecSQL(pict->GetSQLInsert(db), blob);
                pict->FreeMetadataStream();
            }
            for (int i = 0; i < FAlbums->GetCount(); ++i) {
                TCvAlbum* album = FAlbums->GetAlbum(i);
                if (!album->IsSystemAlbum) {
                    album->InsertIntoDb(db);
                    // The new database also gets the rules of its smart albums, or their rows
                    // would name filters it does not have.
                    if (album->is_smart && album->FSmartFilter && !album->FSmartFilter->IsEmpty()) {
                        album->FSmartFilter->AddUpdToDb(&db);
                    }
                }
            }
        });
    });
}

// The archives are written as one unit, so an error does not leave half of them saved when the
// transaction was opened here.
void TCvIndexFileBC::SaveAllArchiveInfo(TCvDB& db) {
    CvGuard("CvIndexFileBC.SaveAllArchiveInfo: ", [&] {
        InTransaction(db, [&] {
            for (const auto& archive : FArchiveList) {
                archive->AddUpdInDb(db);
            }
        });
    });
}

// Writes the album tree to db, leaving out system nodes whose kind is in skipKinds. Nodes of other
// types are written whatever their kind.
void TCvIndexFileBC::CopyAlbumTreeToDb(TCvDB& db, TPictAttrSet skipKinds) {
    CvGuard("CvIndexFileBC.CopyAlbumTreeToDb: ", [&] {
        InTransaction(db, [&] {
            for (int i = 0; i < FAlbums->TreeNodeCount(); ++i) {
                TCvAlbumTreeNode* node = FAlbums->TreeNode(i);
                const int kind = int(node->smart_grp_by);
                // Kind n is bit n of the set: kind 3 is the value 8, so a set of 10 skips kinds 1
                // and 3. The range is tested before the shift, as shifting by a negative or too
                // large number is undefined; a kind outside 0 to 31 is saved.
                if (node->type == fntSystem && kind >= 0 && kind < 32 &&
                    (skipKinds & (TPictAttrSet(1) << kind))) {
                    continue;
                }
                node->SaveToDb(db);
            }
        });
    });
}

void TCvIndexFileBC::CopyBatchesToDb(TCvDB& db) {
    CvGuard("CvIndexFileBC.CopyBatchesToDb: ", [&] {
        InTransaction(db, [&] {
            for (const auto& batch : FBatches) {
                batch->AddToDb(&db);
            }
        });
    });
}

// Copies thumbnails into db, for all pictures or, with onlyList, just for the ids in it. An empty
// list copies none, while a null one means all.
void TCvIndexFileBC::CopyThumbnailsToDb(TCvDB& db, const TIdList* onlyList,
                                        const TThumbnailProgress& progress) {
    CvGuard("CvIndexFileBC.CopyThumbnailsToDb: ", [&] {
        // Collected beforehand so that the total is known when progress is first called.
        std::vector<TPict*> picts;
        for (const auto& pict : FPictList->Picts()) {
            if (!onlyList || onlyList->IndexOf(pict->Data.picture_id) >= 0) {
                picts.push_back(pict.get());
            }
        }
        InTransaction(db, [&] {
            int number = 0;
            for (TPict* pict : picts) {
                ++number;
                // Remembered so that only thumbnails loaded for this copy are freed again, and
                // those in use elsewhere stay in memory.
                const bool wasLoaded = pict->HasThumbnailLoaded();
                if (!wasLoaded) {
                    FPictList->LoadThumbnailFromDb(*pict);
                }
                if (progress) {
                    // Called before the picture is written, counting from 1: three pictures report
                    // 1, 2 and 3 of 3.
                    progress(*pict, number, int(picts.size()));
                }
                const bool changed = pict->FThumbnailChanged;
                // The flag is raised for this one save and then put back, so copying to db does
                // not change whether the thumbnail still counts as changed.
                pict->FThumbnailChanged = true;
                pict->SaveThumbnailToDb(db);
                pict->FThumbnailChanged = changed;
                if (!wasLoaded) {
                    pict->FreeThumbnailMemory();
                }
            }
        });
    });
}

// Unlike CopyThumbnailsToDb, this leaves each picture's change flag as it is and loads no
// thumbnails first.
void TCvIndexFileBC::SaveThumbnailsToDb(TCvDB& db) {
    if (db.ReadOnly) {
        return;
    }
    CvGuard("CvIndexFileBC.SaveThumbnailsToDb: ", [&] {
        InTransaction(db, [&] {
            for (const auto& pict : FPictList->Picts()) {
                pict->SaveThumbnailToDb(db);
            }
        });
    });
}

// Saves one picture at once and reports failure as false instead of throwing. It sets no change
// stamp; StampPicturesChanged does that, once for a whole series if wanted.
bool TCvIndexFileBC::SavePictNow(TPict& pict, TCvDB& db, TCvDB* thumbDb) {
    if (db.ReadOnly) {
        return false;
    }
    // Noted before the save, which may already have altered the flag by the time it fails.
    const bool insert = pict.NeedsInsert;
    try {
        pict.SaveToDb(db);
    } catch (const std::exception& e) {
        AddToLog("CvIndexFileBC.SavePictNow: " + ExceptionMessage(e));
        // Puts the picture back in line for a later save: a new one must again be inserted, since
        // an update would find no row.
        pict.NeedsInsert = insert;
        pict.MarkModified();
        return false;
    }
    // The thumbnail follows only after the picture row succeeded. Errors from this step are not
    // caught here and reach the caller.
    if (thumbDb && !thumbDb->ReadOnly) {
        pict.SaveThumbnailToDb(*thumbDb);
    }
    return true;
}

void TCvIndexFileBC::StampPicturesChanged(TCvDB& db) {
    CvGuard("CvIndexFileBC.StampPicturesChanged: ", [&] { StampChange(db, kPictures); });
}

// Deletes the album's row but leaves the album in memory. The statement comes from the album
// object, so this has to run before RemoveAlbum.
void TCvIndexFileBC::DeleteAlbumFromDb(TCvDB& db, TCvAlbum& album) {
    CvGuard("CvIndexFileBC.DeleteAlbumFromDb: ", [&] {
        if (!CanWriteTo(&db)) {
            return;
        }
        const QString sql = album.GetSQLDelete();
        if (sql.isEmpty()) {
            return;
        }
        // Deletion and stamp belong together, so that other computers learn of the removal exactly
        // when it takes effect.
        InTransaction(db, [&] {
            db.ExecSQL(sql);
            StampChange(db, kAlbums);
        });
    });
}

// Inserts one row and does not check whether db may be written, which is up to the caller. Texts
// are quoted by the database object, so a name containing an apostrophe does not break the
// statement.
void TCvIndexFileBC::AddDelObjToDb(const TDelObject& record, TCvDB& db) {
    CvGuard("CvIndexFileBC.AddDelObjToDb: ", [&] {
        db.ExecSQL(
            QStringLiteral("insert into deleted_objects (object_id, object_type, delete_dt, object_name) "
                           "values(") +
            db.QuotedString(GuidToString(record.FObjId)) + u',' + db.QuotedString(record.FObjType) + u',' +
            db.DateForDbSQL(record.FDeleteDate) + u',' + db.QuotedString(record.FObjName) + u')');
    });
}

// ---- Change detection -------------------------------------------------------------------------

void TCvIndexFileBC::StampChange(TCvDB& db, const QString& kind) {
    FLastMods->ChangeWasMade(&db, kind);
    // The first stamp of a kind: remember it as seen, so that only other computers' later
    // stamps count as changes.
    if (!FLastMods->LocateMod(kind)) {
        auto mod = std::make_unique<TLastMod>();
        mod->ModType = kind;
        // The time is read back from the database, so the remembered value is the stored one
        // rather than this computer's clock. A text that is not a number becomes 0.
        mod->ModTime =
            GetStrValFromSQL(&db, "select mod_dt from last_mods where mod_type = " + QuotedString(kind))
                .toDouble();
        // Equal times mark the stamp as already seen.
        mod->PrevModTime = mod->ModTime;
        mod->HostName = ComputerName;
        FLastMods->Mods.push_back(std::move(mod));
    }
}

// Returns whether pictures, albums or saved locations changed since the last check. FChangedKinds
// holds which ones, and is emptied at the start of each check.
bool TCvIndexFileBC::CheckForDBChanges(TCvDB& db) {
    return CvGuard("CvIndexFileBC.CheckForDBChanges: ", [&] {
        // The known kinds must be noted before LoadCurTimes refreshes the list, or a newly arrived
        // kind could not be told from an old one.
        QStringList known;
        for (const auto& mod : FLastMods->Mods) {
            known << mod->ModType;
        }
        FLastMods->LoadCurTimes(&db);
        FChangedKinds.clear();
        for (const QString& kind : {kAlbums, kPictures, kSavedLocs}) {
            // A kind stamped for the first time by another computer since the last check is a
            // change too, though it has no earlier stamp to differ from.
            const bool appeared = FStampsSeen && !known.contains(kind) && FLastMods->LocateMod(kind);
            // On the first check FStampsSeen is false, so stamps that already exist are not
            // reported as new. If Albums is first stamped between the first and second check, the
            // second one reports it.
            if (appeared || FLastMods->WasTypeChanged(kind)) {
                FChangedKinds << kind;
            }
        }
        // Set after the loop, so that it takes effect only from the next check on.
        FStampsSeen = true;
        return !FChangedKinds.isEmpty();
    });
}

void TCvIndexFileBC::CloseIndexFiles() {
    CvGuard("CvIndexFileBC.CloseIndexFiles: ", [&] {
        FLastMods->ResetAllMods();
        // Must be reset together with the stamps. With the list emptied and this flag still true,
        // the next check would report every existing kind as newly appeared.
        FStampsSeen = false;
        ClearAllSaveInfo();
    });
}
