#pragma once
// The online service's guest page of the library's user, opened in the user's browser. The
// address is https only; the account's credentials go into it only when the caller asks, and
// the address is never written to a log or an error text.
#include <QString>

class TCvUser;

// The server is a host name (with an optional port); anything else gives an empty address.
QString GuestPageUrl(const QString& server, const TCvUser& user, bool withCredentials);
// The web server: the WebServer registry value, else the branding's server host.
QString GuestPageServer();

// The "View Web" command: with credentials the page opens signed in.
void ShowWebView(bool withCredentials);
