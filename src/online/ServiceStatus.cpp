/*
 * Reads the Status element of the service's XML replies and turns it into a success flag, an error
 * text or a single attribute. The three entry points share ParseBounded and StatusElement but
 * treat an unreadable reply differently: ParseXMLStatus describes it in its error text,
 * ParseHTMLStatus lets the exception go to CvGuard, and ParseHTML returns an empty string.
 */
#include "online/ServiceStatus.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/objects/LibXML.h"
#include "online/OnlineService.h"

namespace {

// The Status element: the document element itself or one of its direct children.
const TXMLNode* StatusElement(const TXML& xml) {
    // The returned node belongs to the document passed in, so callers keep their TXML alive while
    // they read attributes.
    const TXMLNode* root = xml.Root();
    if (!root) {
        return nullptr;
    }
    if (root->Name().compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0) {
        return root;
    }
    return root->ChildByName(QStringLiteral("STATUS"));
}

void ParseBounded(TXML& xml, const QString& reply) {
    // The size here counts UTF-16 units, not bytes. Decoding UTF-8 never yields more units than
    // bytes, so a reply fetched with GetServiceText's default limit passes.
    if (reply.size() > kMaxServiceReplyBytes) {
        throw ECvPlainError(QStringLiteral("the reply is too large"));
    }
    xml.SetString(reply);
}

} // namespace

bool TServiceStatus::ParseXMLStatus(const QString& reply, const QString& context, QString& error,
                                    bool verbose) {
    TXML xml;
    try {
        ParseBounded(xml, reply);
    } catch (const std::exception& e) {
        error = "(ParseXMLStatus): Unable to interpret response from Corvane server: " + ExceptionMessage(e);
        return false;
    }
    const TXMLNode* status = StatusElement(xml);
    if (!status) {
        error = "(" + context + ") Unable to interpret response from server: \r\n" + reply;
        return false;
    }
    if (status->GetAttributeValue(QStringLiteral("code")).toUpper() == QLatin1String("OK")) {
        return true;
    }
    const QString msg = status->GetAttributeValue(QStringLiteral("msg"));
    // With context Upload, proc p1 and msg "No room", the verbose text is "(Upload) Cv Server
    // error in (p1)", a line break and "No room"; otherwise it is just "No room".
    error = verbose ? "(" + context + ") Cv Server error in (" +
                          status->GetAttributeValue(QStringLiteral("proc")) + ") \r\n" + msg
                    : msg;
    return false;
}

bool TServiceStatus::ParseHTMLStatus(const QString& reply, QString& message) {
    return CvGuard("FormAcctWizard.ParseHTMLStatus: ", [&] {
        // Cleared first so that a caller's earlier text cannot pass for this reply's message,
        // notably when there is no Status node and nothing is assigned.
        message.clear();
        if (reply.isEmpty()) {
            message = QStringLiteral("Unable to communicate with Corvane.  Try again later.");
            return false;
        }
        TXML xml;
        ParseBounded(xml, reply);
        const TXMLNode* status = StatusElement(xml);
        if (!status) {
            return false;
        }
        if (status->GetAttributeValue(QStringLiteral("code")).toUpper() == QLatin1String("OK")) {
            return true;
        }
        message = status->GetAttributeValue(QStringLiteral("msg"));
        return false;
    });
}

QString TServiceStatus::ParseHTML(const QString& reply, const QString& attribute) {
    TXML xml;
    try {
        ParseBounded(xml, reply);
    } catch (const std::exception&) {
        // An unreadable reply has no attributes; the caller's status check reports it.
        return QString();
    }
    const TXMLNode* status = StatusElement(xml);
    return status ? status->GetAttributeValue(attribute) : QString();
}
