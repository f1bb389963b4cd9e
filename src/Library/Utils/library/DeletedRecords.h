#pragma once
// The small records of the library container: TDelObject (an album or picture was deleted, so
// that other copies of the library learn of it when they merge), TArchiveObject (one archive
// disc: id, volume name, date, description) and TDupObject (one set of matching pictures found
// by the duplicate search, which chooses the set's master). The container owns the lists of
// the first two; duplicate sets live for one search.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/objects/StreamObject.h"

#include <QString>

#include <vector>

class TCvDB;
class TCvQuery;
class TPict;
class TXMLNode;

class TDelObject : public TStreamObject {
public:
    TDelObject();
    static const TCvClassInfo& StaticClassInfo();

    void Assign(const TStreamObject& source) override;
    void SaveValues() override;
    void PropRead(const QString& name, const QVariant& value) override;

    TGUID FObjId{};
    QString FObjType;          // "A" album, "P" picture
    TDateTime FDeleteDate = 0; // UTC
    QString FObjName;
};

class TArchiveObject : public TStreamObject {
public:
    TArchiveObject();
    static const TCvClassInfo& StaticClassInfo();

    void Assign(const TStreamObject& source) override;
    void SaveValues() override;
    void PropRead(const QString& name, const QVariant& value) override;
    void LoadFromCvQuery(TCvQuery& query) override;
    QString GetSQLInsert(TCvDB& db) override;
    QString GetSQLUpdate(TCvDB& db) override;
    QString GetSQLDelete() override;
    // Updates the row, or inserts it when there was none.
    void AddUpdInDb(TCvDB& db);
    void RemoveFromDb(TCvDB& db);
    void CreateXMLNodes(TXMLNode& parent) const;
    void SetXMLNode(TXMLNode& node);

    QString FArchiveId;
    QString FVolumeName;
    TDateTime FCreateDate = 0;
    QString FDescr;
};

// How the pictures of a duplicate set match.
enum TDupMatchMode : quint8 {
    dmExactCrc = 0,
    dmImageCrc = 1,
    dmFileSize = 2,
    dmFileName = 3,
    dmPictDate = 4,
};

class TDupObject {
public:
    explicit TDupObject(quint8 matchMode);

    // The picture that stays when the others are merged into it: the most memberships, then a
    // published one, then the latest mod_dt, then the latest file_create_dt. Its duplicate
    // flag is set. Nil for an empty set.
    TPict* ChooseMaster();

    quint8 FMatchMode;
    qint32 FCrcKey = 0;
    qint32 FImageCrcKey = 0;
    qint64 FSizeKey = 0; // 64-bit: videos of 2 GiB and more form sets too
    QString FNameKey;
    TDateTime FDateKey = 0;
    std::vector<TPict*> FPictures; // not owned
};
