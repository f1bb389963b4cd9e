#pragma once
// The outgoing-mail accounts the user set up in Thunderbird, read from each profile's prefs.js
// (profiles found through profiles.ini): one account per identity with an address and an SMTP
// server. No password is read.
#include <QString>

#include <vector>

struct TImportedMailAccount {
    QString Name;
    QString EMailAddress;
    // "host", "host:port" or "smtps://host[:port]".
    QString SMTPServer;
    QString LoginId;
};

// The folder Thunderbird keeps its profiles in: ~/.thunderbird.
QString ThunderbirdFolder();
// The prefs.js files of the profiles listed in folder/profiles.ini that exist.
QStringList ThunderbirdPrefsFiles(const QString& folder);
// The identities of one prefs.js, in the order the file names them.
std::vector<TImportedMailAccount> ReadThunderbirdAccounts(const QString& prefsFile);
