/*
 * Builds the query for an online picture index and turns the reply into a filled index.
 * ImportReplyText unpacks the bytes, ReadImportIndexReply judges the text by its first element and
 * loads it, and ConfineImportNames then rewrites the file names so that they lie in the import
 * folder. A failed unpacking travels as an error element through the same path as an error from
 * the service.
 */
#include "devices/import/ImportWebIndex.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/streams/Compression.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibEncrypt.h"

#include <QBuffer>
#include <QUrl>

namespace {

QString Encoded(const QString& value) {
    // Percent-encoded text is plain ASCII, so Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString InvitationIdFromLink(const QString& link) {
    return ExtractInvoiceId(link);
}

QString ImportIndexQuery(const QString& email, const QString& password, const QString& link,
                         const QString& version) {
    QString query = QStringLiteral("?eemail=") + Encoded(ScrambleTextWithDefaultKey(email));
    if (!password.isEmpty()) {
        query += QStringLiteral("&pwde=") + Encoded(ScrambleTextWithDefaultKey(password));
    }
    if (const QString id = InvitationIdFromLink(link); !id.isEmpty()) {
        query += QStringLiteral("&inv=") + Encoded(id);
    }
    return query + QStringLiteral("&amversion=") + Encoded(version);
}

QString ImportReplyText(const QByteArray& reply) {
    // QBuffer wants a pointer to a byte array it may change, hence the copy of the const reply.
    QByteArray bytes = reply;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        return DecompressStreamToString(buffer);
    } catch (const std::exception&) {
        // The reason is the reply itself, which the error text that follows shows.
        return QStringLiteral("<error msg=\"Unable to decompress response from server.\"/>");
    }
}

bool ReadImportIndexReply(const QString& text, TCvIndexFile& index, QString& error) {
    error.clear();
    if (!text.startsWith(u'<')) {
        error = QStringLiteral("Returned Index data was not XML");
        return false;
    }
    // Eight characters are just enough for "<noindex", the longer of the two names; lower case
    // makes the test ignore case.
    const QString head = text.left(8).toLower();
    if (head.startsWith(QLatin1String("<noindex"))) {
        return true;
    }
    if (head.startsWith(QLatin1String("<index"))) {
        try {
            // Two pictures of one name (from two folders of the other computer) are both read.
            index.GetPictList().AllowDupNames = true;
            index.SetXML(text);
        } catch (const std::exception& e) {
            // Whatever was read is dropped: a half index must not reach the merge.
            index.Clear();
            error = ExceptionMessage(e);
            return false;
        }
        return true;
    }
    // An element that is not an index fails whatever its status says; the call is here for the
    // error text.
    ParseXMLStatus(text, QStringLiteral("GetWebIndexFile"), false, error);
    return false;
}

QString SafeImportBaseName(const QString& name) {
    QString base = name;
    // With one kind of separator left, the last section is the base name: "C:\Pics\a.jpg" gives
    // "a.jpg", and "Pics\" gives an empty text that ends as "_".
    base.replace(u'\\', u'/');
    base = base.section(u'/', -1);
    QString out;
    out.reserve(base.size());
    for (const QChar c : base) {
        out += c.unicode() < 0x20 || c.unicode() == 0x7f ? QChar(u'_') : c;
    }
    // Trimming comes before the tests, so " .. " is caught as "..".
    out = out.trimmed();
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) {
        return QStringLiteral("_");
    }
    return out;
}

void ConfineImportNames(TCvIndexFile& index, const QString& folder) {
    const QString root = IncludeTrailingPathDelimiter(folder);
    // Two pictures of one base name are both kept; the merge gives each its own file.
    index.GetPictList().AllowDupNames = true;
    for (const auto& pict : index.GetPictList().Picts()) {
        pict->SetFileName(root + SafeImportBaseName(pict->FileName()));
        // An empty source name stays empty; SafeImportBaseName would turn it into "_".
        if (!pict->GetOrigFilename().isEmpty()) {
            pict->SetOrigFilename(root + SafeImportBaseName(pict->GetOrigFilename()));
        }
    }
}
