/*
 * Moves mail accounts between the table mail_servers, the list in memory and the secret store.
 * Loading turns each row into an account and resolves its password column, which holds a secret
 * reference or an older text. Saving deletes the rows and writes the list anew; each account
 * stores its own password and returns the text put in its row. The old and new texts are then
 * compared to drop the secrets that the table no longer refers to.
 */
#include "print/email/EMailInfo.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDBSchema.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/LibrarySecrets.h"
#include "Library/Utils/library/LibraryUser.h"

QString TSMTPServer::SecretKey(const TGUID& libraryId) const {
    return LibrarySecretKey(libraryId, QStringLiteral("mail_servers.login_password"),
                            SMTPServer + "/" + LoginId + "/" + EMailAddress);
}

QString TSMTPServer::AddToDb(TCvDB& db, int seq, const TGUID& libraryId) const {
    // A reference that could not be resolved is written back as it is, which keeps the link to the
    // other computer's secret. A password given here takes precedence over it.
    const QString stored =
        Password.isEmpty() && !ForeignPasswordRef.isEmpty()
            ? ForeignPasswordRef
            : StoreLibrarySecret(SecretKey(libraryId), Password, "Ambrelis mail account " + EMailAddress);
    db.ExecSQL("insert into mail_servers (name, seq, email_address, hostname, requires_auth, login_id, "
               "login_password) values (" +
               db.QuotedString(Name) + "," + QString::number(seq) + "," + db.QuotedString(EMailAddress) +
               "," + db.QuotedString(SMTPServer) + "," + (RequiresAuth ? "1" : "0") + "," +
               db.QuotedString(LoginId) + "," + db.QuotedString(stored) + ")");
    return stored;
}

TSMTPServer* TEMailInfo::GetSMTPServer(int index) const {
    return index >= 0 && index < GetCount() ? FServers[size_t(index)].get() : nullptr;
}

// Accounts are held by pointer, so the returned reference survives growth of the vector; it ends
// when the account is destroyed or the list is cleared, assigned or reloaded.
TSMTPServer& TEMailInfo::Add(std::unique_ptr<TSMTPServer> server) {
    FServers.push_back(std::move(server));
    return *FServers.back();
}

std::unique_ptr<TSMTPServer> TEMailInfo::Delete(int index) {
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    // Ownership goes to the caller; ignoring the result destroys the account.
    auto server = std::move(FServers[size_t(index)]);
    FServers.erase(FServers.begin() + index);
    return server;
}

void TEMailInfo::Assign(const TEMailInfo& other) {
    CvGuard("MailInfo.Assign: ", [&] {
        // Without this test, the clearing below would empty the source as well.
        if (&other == this) {
            return;
        }
        FServers.clear();
        for (const auto& server : other.FServers) {
            // Each account is copied, so edits in one list do not reach the other.
            FServers.push_back(std::make_unique<TSMTPServer>(*server));
        }
    });
}

TSMTPServer* TEMailInfo::FindServer(const QString& smtpServer, const QString& address) const {
    for (const auto& server : FServers) {
        if (server->SMTPServer.compare(smtpServer, Qt::CaseInsensitive) == 0 &&
            server->EMailAddress.compare(address, Qt::CaseInsensitive) == 0) {
            return server.get();
        }
    }
    return nullptr;
}

void TEMailInfo::LoadFromDb(TCvDB& db) {
    FServers.clear();
    bool legacy = false;
    try {
        TCvQuery query(&db);
        query.GetSQL() << QStringLiteral("select * from mail_servers order by seq");
        for (query.Open(); !query.Eof(); query.Next()) {
            auto server = std::make_unique<TSMTPServer>();
            server->EMailAddress = query.FieldByName(QStringLiteral("email_address"))->GetAsString();
            server->Name = query.FieldByName(QStringLiteral("name"))->GetAsString();
            server->SMTPServer = query.FieldByName(QStringLiteral("hostname"))->GetAsString();
            server->RequiresAuth = query.FieldByName(QStringLiteral("requires_auth"))->GetAsInteger() == 1;
            server->LoginId = query.FieldByName(QStringLiteral("login_id"))->GetAsString();
            const QString stored = query.FieldByName(QStringLiteral("login_password"))->GetAsString();
            server->Password = ReadLibrarySecret(stored);
            if (IsLibrarySecretReference(stored) && server->Password.isEmpty()) {
                server->ForeignPasswordRef = stored;
            }
            legacy = legacy || (!stored.isEmpty() && !IsLibrarySecretReference(stored));
            FServers.push_back(std::move(server));
        }
    } catch (const std::exception& e) {
        // A library without the table has no accounts; what was read stays usable.
        AddToLog("MailInfo.LoadFromDb: " + ExceptionMessage(e));
        // Leaves before the password move: saving replaces all rows by the list, so a partly read
        // list would delete the accounts not yet read.
        return;
    }
    if (legacy && !db.ReadOnly) {
        try {
            SaveToDb(db);
        } catch (const std::exception& e) {
            // The scrambled values stay in the table and are read again next time.
            AddToLog("MailInfo.LoadFromDb: moving passwords to the secret store: " + ExceptionMessage(e));
        }
    }
}

void TEMailInfo::SaveToDb(TCvDB& db) const {
    CvGuard("MailInfo.SaveToDb: ", [&] {
        const TGUID libraryId = LibraryDatabaseId(db);
        QStringList before;
        {
            TCvQuery query(&db);
            query.GetSQL() << QStringLiteral("select login_password from mail_servers");
            for (query.Open(); !query.Eof(); query.Next()) {
                before << query.FieldByName(QStringLiteral("login_password"))->GetAsString();
            }
        }
        QStringList after;
        RunInTransaction(&db, [&] {
            db.ExecSQL(QStringLiteral("delete from mail_servers"));
            // Numbering from 1 in list order lets LoadFromDb, which sorts by seq, restore that
            // order.
            int seq = 1;
            for (const auto& server : FServers) {
                after << server->AddToDb(db, seq++, libraryId);
            }
        });
        // Only once the new rows are committed: a failed save keeps the old rows and their passwords.
        for (const QString& stored : before) {
            // With A and B before and A and C after, only B is forgotten. A text written back
            // unchanged, such as a foreign reference, is found in the new rows and kept.
            if (!after.contains(stored)) {
                ForgetLibrarySecret(stored);
            }
        }
    });
}

TEMailInfo& EMailInfo() {
    static TEMailInfo info;
    return info;
}
