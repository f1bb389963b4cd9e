#pragma once
// The parts of an address, as libcurl's URL parser reads them.
#include <QString>

struct HttpUrlParts {
    QString Scheme; // lower case
    QString Host;
    int Port = 0;     // from the address, else the scheme's default
    QString UserName; // decoded
    QString Password; // decoded
    QString Path;     // "/" when the address has none
    QString Query;    // without the "?"
};

// False (with the thread's last HTTP error) for an address libcurl cannot read.
bool CrackHttpUrl(const QString& url, HttpUrlParts& parts);

// The address without user name and password; the address unchanged when it cannot be read.
QString UrlWithoutCredentials(const QString& url);
