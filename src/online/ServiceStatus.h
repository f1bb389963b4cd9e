#pragma once
// Reading the service's replies: the <Status code="OK" proc=".." msg=".."/> element the
// transfer and sync requests answer with, and the attributes of the account requests' Status
// node. Replies are parsed only up to kMaxServiceReplyBytes.
#include <QString>

class TServiceStatus {
public:
    // True for a Status element (the document element or a direct child of it) whose code is
    // "OK" in any case; else false with the error text: the server's msg (with the context and
    // proc when verbose), or that the reply could not be interpreted. error is left alone on true.
    static bool ParseXMLStatus(const QString& reply, const QString& context, QString& error, bool verbose);

    // The account requests: true when the Status node's code is OK in any case; else false with
    // its msg. An empty reply: "Unable to communicate with Corvane.  Try again later.". A reply
    // without a Status node: false and an empty message.
    static bool ParseHTMLStatus(const QString& reply, QString& message);
    // One attribute of the reply's Status node; empty when absent or unreadable.
    static QString ParseHTML(const QString& reply, const QString& attribute);
};
