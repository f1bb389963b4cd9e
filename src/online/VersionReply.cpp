/*
 * Reads the tags of a checkver reply by plain text search, so their order does not matter and
 * absent tags keep their defaults.
 */
#include "online/VersionReply.h"

namespace {

// The text after the tag up to the next ">", or nothing when the tag is missing.
QString TagValue(const QString& reply, const QString& tag, bool& found) {
    const int at = reply.indexOf(tag);
    found = at >= 0;
    if (!found) {
        return QString();
    }
    const int start = at + tag.size();
    const int end = reply.indexOf(QLatin1Char('>'), start);
    // In "<URL=abc>" start is 5 and end is 8, which gives "abc"; without a closing bracket the
    // rest of the reply is taken.
    return end < 0 ? reply.mid(start) : reply.mid(start, end - start);
}

} // namespace

TVersionReply ParseVersionReply(const QString& reply) {
    TVersionReply r;
    r.Upgrade = reply.contains(QLatin1String("<UPGRADE>"));
    bool found = false;
    r.Url = TagValue(reply, QStringLiteral("<URL="), found);
    r.RunSetup = reply.contains(QLatin1String("<RUNSETUP>"));
    r.WhatsNewUrl = TagValue(reply, QStringLiteral("<WHATSNEW="), r.HasWhatsNew);
    // Searched without the closing bracket, so a tag with more text after the word matches too.
    r.Compressed = reply.contains(QLatin1String("<COMPRESSED"));
    const int msg = reply.indexOf(QLatin1String("<MSG>"));
    if (msg >= 0) {
        r.Message = reply.mid(msg + 5);
    }
    return r;
}
