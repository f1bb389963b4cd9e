#pragma once
// The library's SMTP accounts (table mail_servers): one program-wide list, EMailInfo(), filled
// from the open library each time one opens, and replaced by the setup dialog's OK. Passwords
// live in this computer's secret store; the table keeps a reference to them.
#include "Library/Utils/core/lists/LibGuid.h"

#include <QString>

#include <memory>
#include <vector>

class TCvDB;

class TSMTPServer {
public:
    QString Name;
    QString EMailAddress;
    QString SMTPServer;
    bool RequiresAuth = false;
    QString LoginId;
    // Plain in memory only.
    QString Password;
    // A reference loaded from the table whose secret this computer's store lacks (another
    // computer wrote it): written back unchanged while no password was given here.
    QString ForeignPasswordRef;

    // The secret store's key of this account's password in the library.
    QString SecretKey(const TGUID& libraryId) const;
    // Writes the row and gives the text its password column holds.
    QString AddToDb(TCvDB& db, int seq, const TGUID& libraryId) const;
};

class TEMailInfo {
public:
    int GetCount() const { return int(FServers.size()); }
    // nullptr outside the list.
    TSMTPServer* GetSMTPServer(int index) const;
    TSMTPServer& Add(std::unique_ptr<TSMTPServer> server);
    std::unique_ptr<TSMTPServer> Delete(int index);
    void Clear() { FServers.clear(); }
    void Assign(const TEMailInfo& other);
    // The first account with this server and address, ignoring case.
    TSMTPServer* FindServer(const QString& smtpServer, const QString& address) const;

    // Replaces the list by the library's accounts in seq order. A library without the table (or
    // any other failure) leaves what was read so far; failures are logged. Passwords still
    // stored scrambled by older releases move to the secret store when the library is writable.
    void LoadFromDb(TCvDB& db);
    // Replaces the table's rows by the list in one transaction: a failure rolls back, keeping the
    // stored accounts, and is raised.
    void SaveToDb(TCvDB& db) const;

private:
    std::vector<std::unique_ptr<TSMTPServer>> FServers;
};

// The program-wide list of the open library's accounts.
TEMailInfo& EMailInfo();
