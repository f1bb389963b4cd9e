#pragma once
// One import batch: a row of the table batches. The import creates batches and the library
// container loads them; pictures name their batch by its GUID.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibGuid.h"

#include <QString>

class TCvDB;
class TCvQuery;

class TPictureBatch {
public:
    void LoadFromQuery(TCvQuery& query);
    void AddToDb(TCvDB* db) const;
    // The date in the short date and time format, then the source (or the type) in parentheses.
    QString Caption() const;
    // Batches imported from cameras, scanners, removable drives and remote devices.
    bool IsDeviceBatch() const;

    TGUID batch_id;
    QString batch_type; // "WIA", "REMDRIVE", "TWAIN", "REMOTE", ...
    TDateTime batch_dt = 0;
    QString source;
};
