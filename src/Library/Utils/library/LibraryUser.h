#pragma once
// TCvUser: the library's account record (the owner's online-service account and a few
// switches), one row of table users. The library container owns the one record of a library
// and carries it in the legacy index file and its XML form.
//
// The password and the security id never reach the users table: the row holds references into
// this computer's secret store (scrambled values of older releases and Windows peers are still
// read). The stream and XML forms keep the scrambled password and the plain security id that
// their readers expect, unless WriteSecrets is cleared for files that leave the computer.
// Neither value is readable through the published properties, so debug dumps never show them.
#include "Library/Utils/objects/RecordBase.h"

#include <QString>

#include <functional>

class TCvDB;
class TCvQuery;
class TXMLNode;

class TCvUser : public TRecordBase {
public:
    TCvUser();
    ~TCvUser() override;

    static const TCvClassInfo& StaticClassInfo();

    bool New = true;
    QString UserId;
    QString Password; // plain, memory only
    QString LastName;
    QString FirstName;
    QString RootDir;
    QString EMailAddress;
    QString OwnerCode;
    QString SecurityIdEnc; // scrambled
    QString AmbrelisVersion;
    TDateTime ModDt = 0;
    quint8 MergeAction = 0;
    bool GuestHasPrivAccess = false;
    bool OldAllowVideoPublishing = false;
    // Cleared by writers of index files meant for export, discs or the online service: the
    // password and security id attributes and properties are then left empty.
    bool WriteSecrets = true;

    QString GetPasswordEncr() const;
    void SetPasswordEncr(const QString& value);
    QString GetSecurityId() const;
    void SetSecurityId(const QString& value);
    QString GetSafeUserId() const;
    void SetSafeUserId(const QString& value);

    void SetEMailAddress(const QString& value);
    void SetLastName(const QString& value);
    void SetFirstName(const QString& value);

    void AssignAccountInfo(const TCvUser& other);
    void AddUpdInDb(TCvDB& db);

    QString GetSQLInsert(TCvDB& db) override;
    QString GetSQLUpdate(TCvDB& db) override;
    QString GetSQLDelete() override;
    void LoadFromCvQuery(TCvQuery& query) override;
    void SaveValues() override;
    void PropRead(const QString& name, const QVariant& value) override;
    const TCvClassInfo* GetTypeInfo() const override;
    void Assign(const TStreamObject& source) override;
    void Assign(const TCvUser& source);
    void Clear() override;
    qint64 TotalInstanceSizeProp() const override;

    void CreateXMLNodes(TXMLNode& parent) const;
    void SetXMLNode(TXMLNode& node);

private:
    // The column texts for the password and the security id: references into the secret
    // store, which takes the values as a side effect.
    QString StoredPassword(TCvDB& db) const;
    QString StoredSecurityId(TCvDB& db) const;
    // References loaded from the table whose secrets this computer's store lacks (another
    // computer wrote them): written back unchanged while no new value was given, so that a
    // save here never wipes another computer's password.
    QString FForeignPasswordRef;
    QString FForeignSecurityRef;
};

// The library's identity (db_info.database_id) that names its secrets; null when unreadable.
TGUID LibraryDatabaseId(TCvDB& db);
