#pragma once
// The online import's one request for an account's picture index, and the reading of its
// compressed reply into the import index. Kept apart from the wizard's pages so that the
// request's text and the reply's rules stand on their own.
#include <QByteArray>
#include <QString>

class TCvIndexFile;

// The service's paths: the connection test on the web site, the index on the sync service.
inline constexpr const char* kConnectionTestPath = "/cvweb/html/cvsmallfile.htm";
inline constexpr const char* kImportIndexPath = "/cvweb/bin/sync.dll/getimportindex";

// A compressed reply above this size is refused before it is unpacked (what it unpacks to is
// capped by the decompression itself).
inline constexpr qint64 kMaxImportReplyBytes = 256LL * 1024 * 1024;

// The invitation id of a link: the text itself when it is 15 characters long, else the 15
// characters after "INV/" (any case); empty when there are not 15.
QString InvitationIdFromLink(const QString& link);

// "?eemail=" + the scrambled e-mail (always, empty for an invitation), then "&pwde=" + the
// scrambled password when one is given, "&inv=" + the invitation id when the link holds one,
// "&amversion=" + version. Values are percent-encoded: no text typed by the user can add a key.
QString ImportIndexQuery(const QString& email, const QString& password, const QString& link,
                         const QString& version);

// The reply as text. A reply that does not unpack becomes the service's own error element, so
// it is reported like any reply the program cannot read.
QString ImportReplyText(const QByteArray& reply);

// Reads the reply into index (which the caller emptied): "<NOINDEX" leaves it empty, "<INDEX" is
// loaded, any other element is read as a status reply. False with error when the reply is not
// an index.
bool ReadImportIndexReply(const QString& text, TCvIndexFile& index, QString& error);

// Names every picture of the index by its file's base name (made safe: no separators, control
// characters, "." or "..") inside folder, its source-file name likewise; a name from the reply
// never reaches a place of the server's choosing.
void ConfineImportNames(TCvIndexFile& index, const QString& folder);
// The safe base name ConfineImportNames gives: "_" for nothing usable.
QString SafeImportBaseName(const QString& name);
