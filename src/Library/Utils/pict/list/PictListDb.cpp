// The picture list and the library database: loading every row, saving the changed records,
// and moving rows to new GUIDs.
#include "Library/Utils/pict/list/PictList.h"

#include "Library/Utils/db/LibDB.h"

#include <QHash>

// What one LoadAllFromDb keeps between rows.
struct TPictList::TLoadState {
    struct TSetAside {
        std::unique_ptr<TPict> Pict;
        bool DeleteRow;
    };
    // FDupsFoundDuringLoad: rows not loaded; those marked are deleted from the database.
    std::vector<TSetAside> FDupsFoundDuringLoad;
    // Watch-folder paths by id: a library has a handful, asked for once each.
    QHash<QString, QString> Folders;
};

namespace {

// A count for reserving the lists; 0 when the database cannot give it cheaply.
qint64 RowCount(TCvDB& db, const QString& clause) {
    if (db.DbType != dbSQLite) {
        return 0;
    }
    try {
        TCvQuery query(&db);
        query.GetSQL() << QStringLiteral("select count(*) from pictures ") + clause;
        query.Open();
        const qint64 count = query.Eof() ? 0 : query.GetCvField(0)->GetAsInt64();
        query.Close();
        return count;
    } catch (const std::exception&) {
        // Only a hint for reserving: the load itself reports a database that fails.
        return 0;
    }
}

} // namespace

void TPictList::SetupFilenameDuringLoad(TPict& pict) {
    CvGuard("PictList.SetupFilenameDuringLoad: ",
            [&] { pict.SetFileName(GetPicDirPath(pict.picdir_id) + pict.FileName()); });
}

void TPictList::LoadAllFromDb(TCvDB& db, const QString& clause) {
    CvGuard("PictList.LoadAllFromDb: ", [&] {
        TLoadState state;
        FRowsSetAside = 0;
        // SQLite leaves the metadata blobs in the file until a record asks for its own.
        const bool defer = db.DbType == dbSQLite;
        if (defer) {
            FMetadataDb = &db;
        }
        const qint64 expected = RowCount(db, clause);
        if (expected > 0) {
            ReserveIndexes(qint64(FPicts.size()) + expected);
        }
        TCvQuery query(&db);
        query.GetSQL() << (defer ? TPictColumns::DeferredSelect(clause)
                                 : QStringLiteral("select * from pictures ") + clause);
        query.Open();
        if (!query.Eof()) {
            const TPictColumns columns = TPictColumns::Lookup(query, defer);
            while (!query.Eof()) {
                auto pict = std::make_unique<TPict>();
                pict->LoadFromCvQuery(query, columns);
                AddLoadedRow(std::move(pict), state);
                query.Next();
            }
        }
        query.Close();
        DeleteSetAsideRows(db, state);
    });
}

void TPictList::AddLoadedRow(std::unique_ptr<TPict> pict, TLoadState& state) {
    const QString stored = pict->FileName();
    if (stored.isEmpty()) {
        state.FDupsFoundDuringLoad.push_back({std::move(pict), true});
        return;
    }
    const auto cached = state.Folders.constFind(pict->picdir_id);
    const QString folder = cached != state.Folders.constEnd()
                               ? cached.value()
                               : *state.Folders.insert(pict->picdir_id, GetPicDirPath(pict->picdir_id));
    pict->SetFileName(folder + stored);
    if (LocatePicByName(pict->FileName())) {
        // Only a name whose folder is known here is a true duplicate; without the folder two
        // rows of different watch folders can share their relative names.
        const bool resolved = !folder.isEmpty();
        state.FDupsFoundDuringLoad.push_back({std::move(pict), resolved});
        return;
    }
    FListModified = true;
    TPict* p = pict.get();
    FPicts.push_back(std::move(pict));
    IndexPict(p);
    FPicsByDate.push_back(p);
    p->SetOwner(this);
    FMustResortDates = true;
    FMustResortAll = true;
}

void TPictList::DeleteSetAsideRows(TCvDB& db, TLoadState& state) {
    auto& dups = state.FDupsFoundDuringLoad;
    if (dups.empty()) {
        return;
    }
    // A read-only library keeps every row: nothing is deleted through its connection.
    const bool canDelete = !db.ReadOnly;
    for (const auto& dup : dups) {
        if (!dup.DeleteRow || !canDelete) {
            ++FRowsSetAside;
        }
    }
    if (!canDelete || FRowsSetAside == int(dups.size())) {
        dups.clear();
        return;
    }
    db.StartTransaction();
    try {
        for (const auto& dup : dups) {
            if (dup.DeleteRow) {
                dup.Pict->DeleteFromDb(db);
            }
        }
    } catch (...) {
        db.Commit();
        dups.clear();
        throw;
    }
    db.Commit();
    dups.clear();
}

void TPictList::AfterLoadCleanup() {
    CvGuard("PicList.AfterLoadCleanup: ", [&] {
        FListModified = false;
        CvGuard("Setting dirty to false failed: ", [&] {
            for (const auto& p : FPicts) {
                p->SetModified(false);
            }
        });
        CvGuard("IsWaitingToBuild part failed: ", [&] {
            for (const auto& p : FPicts) {
                if (p->IsWaitingToBuild()) {
                    p->Data.parsed_dt = 0;
                }
            }
        });
    });
}

bool TPictList::SaveChangesToDb(TCvDB& db, const TPictRowWrite& write) {
    return CvGuard("PictList.SaveChangesToDb: ", [&] {
        QString errors;
        int count = 0;
        for (const auto& p : FPicts) {
            const bool isNew = p->NeedsInsert;
            if ((!isNew && !p->GetModified()) || p->Browsed) {
                continue;
            }
            if (db.DebugLevel > 1) {
                db.AddToSaveLog(
                    (isNew ? QStringLiteral("Adding new picture: ") : QStringLiteral("Updating picture: ")) +
                    p->FileName());
            }
            try {
                // Runs the statement with the metadata bound, then frees the metadata stream
                // and clears the flags, also after a failure.
                if (p->SaveToDb(db, write)) {
                    ++count;
                }
            } catch (const std::exception& e) {
                ++count;
                if (!errors.isEmpty()) {
                    errors += QStringLiteral("\r\n\r\n");
                }
                errors += "Unable to save: " + p->FileName() + "\r\n" + " Err: " + ExceptionMessage(e);
            }
        }
        if (!errors.isEmpty()) {
            throw ECvException("Error(s) occurred while saving picture changes !\r\n" + errors);
        }
        FListModified = false;
        return count > 0;
    });
}

bool TPictList::ReplacePicId(const TGUID& newId, const TGUID& oldId, TCvDB* db, TCvDB* thumbsDb) {
    const auto moveRows = [&](TCvDB* target, const char* table) {
        if (!target || target->ReadOnly) {
            return false;
        }
        target->ExecSQL(QStringLiteral("update %1 set picture_id = ").arg(QLatin1StringView(table)) +
                        QuotedString(GuidToNullString(newId)) + QStringLiteral(" where picture_id = ") +
                        QuotedString(GuidToNullString(oldId)));
        return true;
    };
    const bool moved = moveRows(db, "pictures");
    moveRows(thumbsDb, "thumbnails");
    if (moved) {
        // Later updates of the record must find the row under its new GUID.
        if (TPict* p = LocatePicById(newId)) {
            p->SetStoredIdToCurrent();
        }
    }
    return moved;
}

void TPictList::ResetPicIds(TCvDB* db, TCvDB* thumbsDb) {
    CvGuard("TPictList.ResetPicIds: ", [&] {
        if (db) {
            db->StartTransaction();
        }
        if (thumbsDb) {
            thumbsDb->StartTransaction();
        }
        const auto commit = [&] {
            if (db) {
                db->Commit();
            }
            if (thumbsDb) {
                thumbsDb->Commit();
            }
        };
        try {
            FListModified = true;
            for (const auto& p : FPicts) {
                const TGUID old = p->Data.picture_id;
                p->AssignGuid();
                if (db || thumbsDb) {
                    ReplacePicId(p->Data.picture_id, old, db, thumbsDb);
                }
                p->MarkModified();
            }
        } catch (...) {
            commit();
            throw;
        }
        commit();
    });
}
