/*
 * Keeps the named map places of a library in memory and moves them to and from table
 * saved_locations. The list owns its entries and hands out plain pointers, which stay good until
 * the entry is removed, the list is cleared or LoadFromDb runs again. Each entry points back to
 * its list, so a changed display range marks both as modified. Adding or removing an entry marks
 * just the list, and a save clears just the mark of the entry.
 */
#include "Library/Utils/library/SavedLocations.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"

#include <algorithm>

namespace {

// Decimal point whatever the locale; enough digits to read the same double back.
QString SqlNumber(double value) {
    // 17 significant digits bring any double back unchanged: 0.1 is written as
    // 0.10000000000000001. Fewer digits could shift a coordinate a little at each save and load.
    return QString::number(value, 'g', 17);
}

} // namespace

// The other values are public fields, and writing them directly sets neither mark. The owner is
// null for an entry that was taken out of its list or made without one.
void TSavedLoc::SetDisplayRange(double miles) {
    display_range = miles;
    FModified = true;
    if (FOwner) {
        FOwner->Modified = true;
    }
}

void TSavedLoc::LoadFromQry(TCvQuery& query) {
    CvGuard("SavedLoc.LoadFromQry: ", [&] {
        ParseGuid(query.FieldByName(QStringLiteral("location_id"))->GetAsString(), true, location_id);
        location_name = query.FieldByName(QStringLiteral("location_name"))->GetAsString();
        description = query.FieldByName(QStringLiteral("description"))->GetAsString();
        latitude = query.FieldByName(QStringLiteral("latitude"))->GetAsFloat();
        longitude = query.FieldByName(QStringLiteral("longitude"))->GetAsFloat();
        zoom = query.FieldByName(QStringLiteral("zoom"))->GetAsInteger();
        display_range = query.FieldByName(QStringLiteral("display_range"))->GetAsFloat();
        // Freshly read values equal the row, so the entry starts unmodified even when the object
        // held changes before.
        FModified = false;
    });
}

// Tries an update first and inserts when no row has this id, so the caller needn't know whether
// the location was saved before.
void TSavedLoc::SaveToDb(TCvDB& db) {
    CvGuard("SavedLoc.SaveToDb: ", [&] {
        const QString id = db.QuotedString(GuidToString(location_id));
        db.ExecSQL(QStringLiteral("update saved_locations set location_name = ") +
                   db.QuotedString(location_name) + QStringLiteral(", latitude=") + SqlNumber(latitude) +
                   QStringLiteral(", longitude=") + SqlNumber(longitude) + QStringLiteral(", description=") +
                   db.QuotedString(description) + QStringLiteral(", zoom=") + QString::number(zoom) +
                   QStringLiteral(", display_range=") + SqlNumber(display_range) +
                   QStringLiteral(" where location_id = ") + id);
        // The change count belongs to the statement run last on this connection, so nothing may be
        // executed between the update and this test.
        if (db.LastNumChanges() == 0) {
            db.ExecSQL(QStringLiteral("insert into saved_locations (location_id, location_name, description, "
                                      "latitude, longitude, zoom, display_range ) values (") +
                       QStringList{id, db.QuotedString(location_name), db.QuotedString(description),
                                   SqlNumber(latitude), SqlNumber(longitude), QString::number(zoom),
                                   SqlNumber(display_range)}
                           .join(u',') +
                       u')');
        }
        FModified = false;
    });
}

void TSavedLocations::LoadFromDb(TCvDB& db) {
    CvGuard("SavedLocations.LoadFromDb: ", [&] {
        // Pointers handed out earlier die here, on a reload too; callers have to look their
        // locations up again, by id for instance.
        Clear();
        TCvQuery query(&db);
        query.GetSQL() << QStringLiteral("select * from saved_locations");
        for (query.Open(); !query.Eof(); query.Next()) {
            // The entry joins the list after its row was read completely, so a row that fails to
            // load leaves no half-filled entry behind.
            auto location = std::make_unique<TSavedLoc>(this);
            location->LoadFromQry(query);
            FList.push_back(std::move(location));
        }
        Modified = false;
    });
}

void TSavedLocations::Clear() {
    FList.clear();
}

void TSavedLocations::CopyLocationsToDb(TCvDB& db) {
    CvGuard("CvIndexFileBC.CopyLocationsToDb: ", [&] {
        db.StartTransaction();
        // Committed in every case: the locations written so far are kept in the new library.
        try {
            for (const auto& location : FList) {
                location->SaveToDb(db);
            }
        } catch (...) {
            // The commit comes before the rethrow: the transaction is closed, the caller still
            // learns of the error, and the locations after the failing one are not written.
            db.Commit();
            throw;
        }
        db.Commit();
    });
}

// Names are not checked for duplicates; LocateByName then finds the earlier entry. The returned
// pointer is borrowed, the list keeps the ownership.
TSavedLoc* TSavedLocations::AddLoc(const QString& name) {
    return CvGuard("SavedLocactions.AddLoc: ", [&] {
        auto location = std::make_unique<TSavedLoc>(this);
        NewGuid(location->location_id);
        location->location_name = name;
        FList.push_back(std::move(location));
        Modified = true;
        return FList.back().get();
    });
}

TSavedLoc* TSavedLocations::GetSavedLoc(int index) const {
    return index >= 0 && index < GetCount() ? FList[std::size_t(index)].get() : nullptr;
}

TSavedLoc* TSavedLocations::LocateById(const TGUID& id) const {
    for (const auto& location : FList) {
        if (location->location_id == id) {
            return location.get();
        }
    }
    return nullptr;
}

TSavedLoc* TSavedLocations::LocateByName(const QString& name) const {
    for (const auto& location : FList) {
        if (location->location_name.compare(name, Qt::CaseInsensitive) == 0) {
            return location.get();
        }
    }
    return nullptr;
}

std::unique_ptr<TSavedLoc> TSavedLocations::RemoveLocation(TSavedLoc* location, TCvDB* db) {
    return CvGuard("SavedLocations.RemoveLocation: ", [&] {
        auto it =
            std::find_if(FList.begin(), FList.end(), [&](const auto& p) { return p.get() == location; });
        if (it == FList.end()) {
            // A location that is not in this list gives null, and neither the database nor the
            // Modified mark is touched.
            return std::unique_ptr<TSavedLoc>();
        }
        // The row goes first: if the delete throws, the entry is still in the list and list and
        // table agree.
        if (db) {
            db->ExecSQL(QStringLiteral("delete from saved_locations where location_id = ") +
                        db->QuotedString(GuidToString(location->location_id)));
        }
        std::unique_ptr<TSavedLoc> taken = std::move(*it);
        FList.erase(it);
        // Cuts the link back, so that a later SetDisplayRange on the removed location doesn't
        // mark, or reach into, a list it no longer belongs to.
        taken->FOwner = nullptr;
        Modified = true;
        return taken;
    });
}

std::vector<TSavedLoc*> TSavedLocations::SortedByName() const {
    std::vector<TSavedLoc*> sorted;
    for (const auto& location : FList) {
        sorted.push_back(location.get());
    }
    // Stable sorting keeps names that differ only in case, such as "Home" and "home", in list
    // order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TSavedLoc* a, const TSavedLoc* b) {
        return a->location_name.compare(b->location_name, Qt::CaseInsensitive) < 0;
    });
    return sorted;
}

TSavedLocations& SavedLocations() {
    static TSavedLocations list;
    return list;
}
