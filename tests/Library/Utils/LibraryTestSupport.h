#pragma once
// Helpers of the library container tests: a generated SQLite library in a private folder,
// rows as text, and object-stream round trips.
#include "Library/Utils/AmDBTestSupport.h"
#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/core/streams/MemoryStream.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/objects/ObjectStream.h"
#include "Library/Utils/objects/StreamObject.h"

#include <QDir>

#include <memory>

namespace librarytest {

// A new library (index and thumbnails, full schema) in a temporary folder.
class TTestLibrary {
public:
    TTestLibrary() { Open(); }
    QString Folder() const { return FFolder.File("Library"); }
    TCvDB& Ndx() const { return *Db->NdxDb; }
    TCvDB& Thumbs() const { return *Db->ThumbsDb; }
    // A second connection on the same files, as another computer sharing the library has.
    std::unique_ptr<TAmDB> OpenAgain(bool readOnly = false) const {
        auto other = std::make_unique<TAmDB>(dbSQLite);
        other->ConnectToDatabases(Folder(), readOnly);
        return other;
    }
    QString File(const QString& name) const { return FFolder.File(name); }

    std::unique_ptr<TAmDB> Db;

private:
    void Open() {
        Db = std::make_unique<TAmDB>(dbSQLite);
        Db->ConnectToDatabases(Folder(), false);
    }
    dbtest::TempFolder FFolder;
};

// Rows of a query, each as its column texts joined by "|".
inline QStringList Rows(TCvDB& db, const QString& sql) {
    return amdbtest::Rows(&db, sql);
}

inline TGUID GuidFromInt(int n) {
    TGUID g{};
    g.D1 = quint32(0x10000000 + n);
    g.D4[7] = quint8(n);
    return g;
}

inline QByteArray Saved(TStreamObject& object) {
    TMemoryStream memory;
    TObjectStream stream(memory);
    stream.SaveObject(object);
    return memory.Data();
}

inline void Load(const QByteArray& bytes, TStreamObject& target) {
    TMemoryStream memory(bytes);
    TObjectStream stream(memory);
    stream.ReadClassName();
    target.LoadFromStream(stream);
}

} // namespace librarytest
