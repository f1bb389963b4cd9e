#pragma once
// Saved map locations: named places with a zoom and a display range, kept per library in table
// saved_locations. One program-wide list serves the album tree, the map dialogs and the editor.
#include "Library/Utils/core/lists/LibGuid.h"

#include <QString>

#include <memory>
#include <vector>

class TCvDB;
class TCvQuery;
class TSavedLocations;

// Where a map starts when it has no position of its own.
struct TDefaultMapPosition {
    double Latitude = 38.0;
    double Longitude = -97.0;
    int Zoom = 3;
};
inline constexpr TDefaultMapPosition DefaultMapPosition{};
// The display range a new location gets, in miles.
inline constexpr double DefaultDisplayRangeMiles = 0.1;

class TSavedLoc {
public:
    explicit TSavedLoc(TSavedLocations* owner = nullptr) : FOwner(owner) {}

    void LoadFromQry(TCvQuery& query);
    void SaveToDb(TCvDB& db);

    double GetDisplayRange() const { return display_range; }
    void SetDisplayRange(double miles);
    bool IsModified() const { return FModified; }

    TGUID location_id{};
    QString location_name;
    QString description;
    double latitude = 0;
    double longitude = 0;
    int zoom = 0;

private:
    friend class TSavedLocations;
    TSavedLocations* FOwner;
    double display_range = DefaultDisplayRangeMiles;
    bool FModified = false;
};

class TSavedLocations {
public:
    void LoadFromDb(TCvDB& db);
    void ReloadFromDb(TCvDB& db) { LoadFromDb(db); }
    void Clear();
    // Every location into another library, in one transaction committed at the end in every case.
    void CopyLocationsToDb(TCvDB& db);
    // A new location with a new GUID, appended; not saved until SaveToDb.
    TSavedLoc* AddLoc(const QString& name);

    int GetCount() const { return int(FList.size()); }
    TSavedLoc* GetSavedLoc(int index) const;
    TSavedLoc* LocateById(const TGUID& id) const;
    // Compared without regard to case.
    TSavedLoc* LocateByName(const QString& name) const;
    // Takes the entry out of the list (and the row out of the database when one is given); the
    // caller owns what is returned.
    std::unique_ptr<TSavedLoc> RemoveLocation(TSavedLoc* location, TCvDB* db);
    // The locations ordered by name without regard to case (the pickers' order).
    std::vector<TSavedLoc*> SortedByName() const;

    bool Modified = false;

private:
    std::vector<std::unique_ptr<TSavedLoc>> FList;
};

// The program-wide list.
TSavedLocations& SavedLocations();
