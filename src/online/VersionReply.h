#pragma once
// The checkver reply's tags, read apart from the check itself so that the reader stands alone.
#include <QString>

// What a checkver reply says; tags are looked for anywhere in the text.
struct TVersionReply {
    bool Upgrade = false;
    QString Url;
    bool RunSetup = false;
    bool HasWhatsNew = false;
    QString WhatsNewUrl;
    bool Compressed = false;
    QString Message; // everything after "<MSG>"
};
TVersionReply ParseVersionReply(const QString& reply);
