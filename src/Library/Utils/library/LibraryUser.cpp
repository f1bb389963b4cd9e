/*
 * Keeps the account of a library's user and carries it between the users table, the object stream
 * and XML. In memory the password is plain and the security id scrambled, while the table gets
 * references into the secret store. A reference this computer cannot resolve is kept beside the
 * empty value and written back unchanged, so saving here does not destroy it for the computer that
 * can. Setting a new password or security id through its setter drops that reference. Stream and
 * XML carry the two secrets only when WriteSecrets is set.
 */
#include "Library/Utils/library/LibraryUser.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/LibrarySecrets.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/system/LibEncrypt.h"

namespace {

// A property that can be set by name but never read back (secrets stay out of debug dumps,
// template tags and GetValue).
TPublishedProperty WriteOnly(const char* name, std::function<void(TCvUser&, const QString&)> setter) {
    // Only Write is filled in here. The cast in it relies on the entry being registered for
    // TCvUser alone, as StaticClassInfo does.
    TPublishedProperty p = Published::Describe<QString>(name);
    p.Write = [setter = std::move(setter)](TCvPersistent& o, const QVariant& v) {
        setter(static_cast<TCvUser&>(o), v.toString());
    };
    return p;
}

} // namespace

// Gives the library id that becomes part of the secret keys. An exception from the query or the
// parsing is logged and answered with a default id, so callers do not have to handle it.
TGUID LibraryDatabaseId(TCvDB& db) {
    try {
        return ParseGuid(GetStrValFromSQL(&db, QStringLiteral("select database_id from db_info")));
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("LibraryDatabaseId: ") + ExceptionMessage(e));
        return TGUID{};
    }
}

TCvUser::TCvUser() : TRecordBase(StaticClassInfo()) {}

TCvUser::~TCvUser() = default;

const TCvClassInfo& TCvUser::StaticClassInfo() {
    using C = TCvUser;
    using namespace Published;
    // Built once, on the first call, and shared by all users. The password and the security id are
    // registered write-only in both their raw and their converted form, so neither form can be
    // read back by name.
    static const TCvClassInfo info(
        TCvClassInfo::Of<C>{}, "TCvUser", &TRecordBase::StaticClassInfo(),
        {Field<C>("New", &C::New), Field<C>("UserId", &C::UserId),
         WriteOnly("Password", [](C& o, const QString& v) { o.Password = v; }),
         Field<C>("LastName", &C::LastName), Field<C>("FirstName", &C::FirstName),
         Field<C>("RootDir", &C::RootDir), Field<C>("EMailAddress", &C::EMailAddress),
         Field<C>("OwnerCode", &C::OwnerCode),
         WriteOnly("SecurityIdEnc", [](C& o, const QString& v) { o.SecurityIdEnc = v; }),
         Field<C>("AmbrelisVersion", &C::AmbrelisVersion),
         Field<C>("GuestHasPrivAccess", &C::GuestHasPrivAccess),
         Field<C>("OldAllowVideoPublishing", &C::OldAllowVideoPublishing),
         WriteOnly("PasswordEncr", [](C& o, const QString& v) { o.SetPasswordEncr(v); }),
         WriteOnly("SecurityId", [](C& o, const QString& v) { o.SetSecurityId(v); }),
         Property<C>("SafeUserId", &C::GetSafeUserId, &C::SetSafeUserId)});
    return info;
}

// ---- Computed properties ------------------------------------------------------------------

QString TCvUser::GetPasswordEncr() const {
    return ScrambleTextWithDefaultKey(Password);
}

void TCvUser::SetPasswordEncr(const QString& value) {
    CvGuard("User.SetPasswordEncr: ", [&] {
        // A new value replaces the unresolved reference too. If it stayed, clearing the password
        // would have no effect, because StoredPassword would write the old reference again.
        FForeignPasswordRef.clear();
        QString plain;
        try {
            plain = UnscrambleTextWithDefaultKey(value);
        } catch (const std::exception&) {
            // Text that is not scrambled is taken as the password itself, below.
            plain.clear();
        }
        // Takes scrambled and plain text alike: when unscrambling fails or yields nothing, the
        // value itself is the password. An empty value thus gives an empty password.
        Password = plain.isEmpty() ? value : plain;
    });
}

QString TCvUser::GetSecurityId() const {
    // Empty stays empty in both directions; the scrambling functions are called only with real
    // text.
    return SecurityIdEnc.isEmpty() ? QString() : UnscrambleTextWithDefaultKey(SecurityIdEnc);
}

void TCvUser::SetSecurityId(const QString& value) {
    // Dropped for the same reason as in SetPasswordEncr: StoredSecurityId would prefer it to an
    // empty value.
    FForeignSecurityRef.clear();
    SecurityIdEnc = value.isEmpty() ? QString() : ScrambleTextWithDefaultKey(value);
}

QString TCvUser::GetSafeUserId() const {
    return GuidToSafeString(UserId);
}

void TCvUser::SetSafeUserId(const QString& value) {
    UserId = SafeStringToGuid(value);
}

// ---- Setters --------------------------------------------------------------------------------

void TCvUser::SetEMailAddress(const QString& value) {
    // Only a real change marks the record as modified; setting the same address again does
    // nothing. The two name setters below work alike.
    if (value != EMailAddress) {
        EMailAddress = value;
        SetModified(true);
    }
}

void TCvUser::SetLastName(const QString& value) {
    if (value != LastName) {
        LastName = value;
        SetModified(true);
    }
}

void TCvUser::SetFirstName(const QString& value) {
    if (value != FirstName) {
        FirstName = value;
        SetModified(true);
    }
}

void TCvUser::AssignAccountInfo(const TCvUser& other) {
    // Takes over name, mail address and password only; user id, owner code and security id stay.
    // The fields are written directly, so the record is not marked as modified here.
    CvGuard("User.AssignAccountInfo: ", [&] {
        LastName = other.LastName;
        FirstName = other.FirstName;
        EMailAddress = other.EMailAddress;
        Password = other.Password;
        // Has to travel with the password. An empty password without its reference would look like
        // one that was cleared, and saving would remove the secret.
        FForeignPasswordRef = other.FForeignPasswordRef;
    });
}

// ---- Database -------------------------------------------------------------------------------

QString TCvUser::StoredPassword(TCvDB& db) const {
    // Empty with a reference means "not known on this computer", and the reference goes back as it
    // was. Empty without one means "no password", and the call below then removes the stored
    // secret.
    if (Password.isEmpty() && !FForeignPasswordRef.isEmpty()) {
        return FForeignPasswordRef;
    }
    // This writes to the secret store although the method is const. The key contains UserId, so
    // the id must be set before.
    return StoreLibrarySecret(
        LibrarySecretKey(LibraryDatabaseId(db), QStringLiteral("users.password"), UserId), Password);
}

QString TCvUser::StoredSecurityId(TCvDB& db) const {
    if (SecurityIdEnc.isEmpty() && !FForeignSecurityRef.isEmpty()) {
        return FForeignSecurityRef;
    }
    // The secret store gets the unscrambled id, matching LoadFromCvQuery, which scrambles again
    // what it looks up.
    return StoreLibrarySecret(
        LibrarySecretKey(LibraryDatabaseId(db), QStringLiteral("users.security_id"), UserId),
        GetSecurityId());
}

void TCvUser::AddUpdInDb(TCvDB& db) {
    CvGuard("User.AddUpdInDb: ", [&] {
        if (db.ReadOnly) {
            return; // never a delete through a read-only connection
        }
        // All rows go, not just this user's: the table is kept to a single user, and the insert
        // that follows writes it anew.
        db.ExecSQL(QStringLiteral("delete from users"));
        const QString insert = GetSQLInsert(db);
        // GetSQLInsert gives an empty text for a user without an id; then nothing is inserted.
        if (!insert.isEmpty()) {
            db.ExecSQL(insert);
        }
        // Reached only when no statement threw, so after a failure the record still counts as
        // unsaved.
        New = false;
        SetModified(false);
    });
}

QString TCvUser::GetSQLInsert(TCvDB& db) {
    return CvGuard("User.GetSQLInsert: ", [&] {
        // More than text is produced: ModDt is set to now, and the password and security id are
        // put into the secret store on the way. Call it only for a statement that will be run.
        if (UserId.isEmpty()) {
            return QString();
        }
        ModDt = NowUtc();
        return QStringLiteral("insert into users (user_id, email_address, first_name, last_name, owner_code, "
                              "password, security_id, mod_dt) values (") +
               db.QuotedString(UserId) + u',' + db.QuotedString(EMailAddress) + u',' +
               db.QuotedString(FirstName) + u',' + db.QuotedString(LastName) + u',' +
               db.QuotedString(OwnerCode) + u',' + db.QuotedString(StoredPassword(db)) + u',' +
               db.QuotedString(StoredSecurityId(db)) + u',' + db.DateForDbSQL(ModDt) + u')';
    });
}

QString TCvUser::GetSQLUpdate(TCvDB& db) {
    return CvGuard("User.GetSQLUpdate: ", [&] {
        // Has the same side effects as GetSQLInsert, except that the security id is neither stored
        // nor written; owner_code is left as it is in the row too.
        ModDt = NowUtc();
        return QStringLiteral("update users set email_address = ") + db.QuotedString(EMailAddress) +
               QStringLiteral(", last_name = ") + db.QuotedString(LastName) +
               QStringLiteral(", first_name = ") + db.QuotedString(FirstName) +
               QStringLiteral(", password = ") + db.QuotedString(StoredPassword(db)) +
               QStringLiteral(", mod_dt = ") + db.DateForDbSQL(ModDt) + QStringLiteral(" where user_id = ") +
               db.QuotedString(UserId);
    });
}

QString TCvUser::GetSQLDelete() {
    return QStringLiteral("delete from users where user_id = ") + QuotedString(UserId);
}

void TCvUser::LoadFromCvQuery(TCvQuery& query) {
    // Each of the two secret columns may hold a reference or an older value, and the prefix
    // decides which way it is read.
    CvGuard("User.LoadFromCvQuery: ", [&] {
        UserId = query.FieldByName(QStringLiteral("user_id"))->GetAsString();
        SetEMailAddress(query.FieldByName(QStringLiteral("email_address"))->GetAsString());
        FirstName = query.FieldByName(QStringLiteral("first_name"))->GetAsString();
        LastName = query.FieldByName(QStringLiteral("last_name"))->GetAsString();
        OwnerCode = query.FieldByName(QStringLiteral("owner_code"))->GetAsString();

        const QString password = query.FieldByName(QStringLiteral("password"))->GetAsString();
        if (IsLibrarySecretReference(password)) {
            Password = ReadLibrarySecret(password);
            // An empty lookup means this computer's store lacks the secret. The reference is
            // remembered so that StoredPassword can write it back.
            FForeignPasswordRef = Password.isEmpty() ? password : QString();
        } else {
            // Older values, scrambled or plain. The setter also clears a reference left from a
            // previous load.
            SetPasswordEncr(password);
        }

        const QString security = query.FieldByName(QStringLiteral("security_id"))->GetAsString();
        if (IsLibrarySecretReference(security)) {
            const QString plain = ReadLibrarySecret(security);
            // The lookup gives plain text but the field holds the scrambled form, so it is
            // scrambled again.
            SecurityIdEnc = plain.isEmpty() ? QString() : ScrambleTextWithDefaultKey(plain);
            FForeignSecurityRef = plain.isEmpty() ? security : QString();
        } else {
            // Taken over unchanged, because an older column value is already in the form the field
            // holds.
            SecurityIdEnc = security;
            FForeignSecurityRef.clear();
        }
        ModDt = query.FieldByName(QStringLiteral("mod_dt"))->GetAsDateTime();
        // The record comes from an existing row, so it is neither new nor waiting for an insert.
        New = false;
        NeedsInsert = false;
    });
}

// ---- Object stream -------------------------------------------------------------------------

void TCvUser::SaveValues() {
    // The names written here must match those PropRead compares with, or the value is lost on
    // reading.
    CvGuard("User.SaveValues: ", [&] {
        WriteString(u"UserId", UserId);
        WriteString(u"EMail", EMailAddress);
        WriteString(u"RootDir", RootDir);
        WriteString(u"FirstName", FirstName);
        WriteString(u"LastName", LastName);
        WriteString(u"OwnerCd", OwnerCode);
        // Without the flag both names are missing from the stream, and a reader's PropRead is not
        // called for them.
        if (WriteSecrets) {
            // An empty password is written as empty text, so GetPasswordEncr is not asked to
            // scramble nothing.
            WriteString(u"Password", Password.isEmpty() ? QString() : GetPasswordEncr());
            // Written unscrambled because PropRead passes it to SetSecurityId, which scrambles.
            // Writing SecurityIdEnc here would scramble it twice.
            WriteString(u"SecurityId", GetSecurityId());
        }
        WriteDate(u"ModDt", ModDt);
    });
}

void TCvUser::PropRead(const QString& name, const QVariant& value) {
    // Takes one value per call, in whatever order the stream has them. An unknown name is ignored,
    // so streams with extra entries can still be read.
    CvGuard("User.PropRead: ", [&] {
        const QString text = value.toString();
        if (name == u"UserId") {
            UserId = text;
        } else if (name == u"EMail") {
            SetEMailAddress(text);
        } else if (name == u"RootDir") {
            RootDir = text;
        } else if (name == u"FirstName") {
            SetFirstName(text);
        } else if (name == u"OwnerCd") {
            OwnerCode = text;
        } else if (name == u"LastName") {
            SetLastName(text);
        } else if (name == u"Password") {
            // Undoes GetPasswordEncr, and also accepts a password that was written plain.
            SetPasswordEncr(text);
        } else if (name == u"SecurityId") {
            SetSecurityId(text);
        } else if (name == u"ModDt") {
            // Read as a number, unlike the XML form, where the date is text.
            ModDt = value.toDouble();
        }
    });
}

// ---- XML ------------------------------------------------------------------------------------

void TCvUser::CreateXMLNodes(TXMLNode& parent) const {
    // Adds one USER node below the parent. The attribute names must match those SetXMLNode asks
    // for.
    CvGuard("User.CreateXMLNodes: ", [&] {
        TXMLNode* node = parent.AddChild(QStringLiteral("USER"));
        node->AddAttribute(QStringLiteral("userid"), UserId);
        node->AddAttribute(QStringLiteral("rootdir"), RootDir);
        node->AddAttribute(QStringLiteral("email"), EMailAddress);
        node->AddAttribute(QStringLiteral("firstname"), FirstName);
        node->AddAttribute(QStringLiteral("ownercd"), OwnerCode);
        node->AddAttribute(QStringLiteral("lastname"), LastName);
        const bool secrets = WriteSecrets;
        // Unlike in the stream, the attribute is there even without WriteSecrets, only with an
        // empty value.
        node->AddAttribute(QStringLiteral("password"),
                           secrets && !Password.isEmpty() ? GetPasswordEncr() : QString());
        node->AddAttribute(QStringLiteral("securityid"), secrets ? GetSecurityId() : QString());
        node->AddAttribute(QStringLiteral("moddt"), DateTime2String(ModDt));
        node->AddAttribute(QStringLiteral("allowvideo"), BooleanToString(OldAllowVideoPublishing));
    });
}

void TCvUser::SetXMLNode(TXMLNode& node) {
    CvGuard("User.SetXMLNode: ", [&] {
        UserId = node.GetAttributeValue(QStringLiteral("userid"));
        SetEMailAddress(node.GetAttributeValue(QStringLiteral("email")));
        RootDir = node.GetAttributeValue(QStringLiteral("rootdir"));
        SetFirstName(node.GetAttributeValue(QStringLiteral("firstname")));
        SetLastName(node.GetAttributeValue(QStringLiteral("lastname")));
        OwnerCode = node.GetAttributeValue(QStringLiteral("ownercd"));
        SetPasswordEncr(node.GetAttributeValue(QStringLiteral("password")));
        SetSecurityId(node.GetAttributeValue(QStringLiteral("securityid")));
        const QString modDt = node.GetAttributeValue(QStringLiteral("moddt"));
        // A missing or empty date leaves ModDt as it was instead of parsing an empty text.
        if (!modDt.isEmpty()) {
            ModDt = String2DateTime(modDt);
        }
    });
}

// ---- Record ---------------------------------------------------------------------------------

const TCvClassInfo* TCvUser::GetTypeInfo() const {
    return &StaticClassInfo();
}

void TCvUser::Assign(const TStreamObject& source) {
    // Another user is copied field by field; a source of some other type is left to the base
    // class.
    if (const auto* user = dynamic_cast<const TCvUser*>(&source)) {
        Assign(*user);
    } else {
        TRecordBase::Assign(source);
    }
}

void TCvUser::Assign(const TCvUser& source) {
    CvGuard("User.Assign: ", [&] {
        // Assigning a user to itself changes nothing and ends here.
        if (&source == this) {
            return;
        }
        New = source.New;
        UserId = source.UserId;
        Password = source.Password;
        LastName = source.LastName;
        FirstName = source.FirstName;
        RootDir = source.RootDir;
        EMailAddress = source.EMailAddress;
        OwnerCode = source.OwnerCode;
        SecurityIdEnc = source.SecurityIdEnc;
        AmbrelisVersion = source.AmbrelisVersion;
        ModDt = source.ModDt;
        GuestHasPrivAccess = source.GuestHasPrivAccess;
        OldAllowVideoPublishing = source.OldAllowVideoPublishing;
        // The references belong to the empty values they explain. A copy without them would remove
        // the secrets when it is saved.
        FForeignPasswordRef = source.FForeignPasswordRef;
        FForeignSecurityRef = source.FForeignSecurityRef;
    });
}

void TCvUser::Clear() {
    CvGuard("User.Clear failed: ", [&] {
        UserId.clear();
        Password.clear();
        LastName.clear();
        FirstName.clear();
        RootDir.clear();
        EMailAddress.clear();
        OwnerCode.clear();
        SecurityIdEnc.clear();
        AmbrelisVersion.clear();
        // A leftover reference would otherwise be written for the next user loaded into or entered
        // in this object.
        FForeignPasswordRef.clear();
        FForeignSecurityRef.clear();
        // A cleared record counts as new again, the opposite of what loading a row sets.
        New = true;
        GuestHasPrivAccess = false;
    });
}

qint64 TCvUser::TotalInstanceSizeProp() const {
    qint64 size = qint64(sizeof(TCvUser));
    for (const QString* text : {&UserId, &Password, &LastName, &FirstName, &RootDir, &EMailAddress,
                                &OwnerCode, &SecurityIdEnc, &AmbrelisVersion}) {
        size += text->size();
    }
    return size;
}
