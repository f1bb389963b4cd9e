// Fuzz target of the service's Status replies: any reply is read without harm, and a reply read
// as failed always says why unless the account reply has no Status node at all.
#include "common/FuzzCheck.h"
#include "common/FuzzTarget.h"
#include "online/ServiceStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    if (!TServiceStatus::ParseXMLStatus(reply, QStringLiteral("Fuzz"), error, true)) {
        FuzzCheck(!error.isEmpty(), "a failed reply without a reason", data, size);
    }
    // The account replies' reader raises on a reply it cannot parse: a clear error is an answer.
    try {
        QString message;
        TServiceStatus::ParseHTMLStatus(reply, message);
        TServiceStatus::ParseHTML(reply, QStringLiteral("code"));
        TServiceStatus::ParseHTML(reply, QStringLiteral("msg"));
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    return {
        "<Status code=\"OK\" proc=\"upload\" msg=\"\"/>",
        "<?xml version=\"1.0\"?><Reply><Status code=\"ERR\" proc=\"sync\" msg=\"Disk quota "
        "exceeded\"/></Reply>",
        "<html><body><Status code=\"ok\" msg=\"fine\" usec=\"3F0A1B\"/></body></html>",
        "<Status code='OK'",
        "",
    };
}

std::vector<std::string> FuzzDictionary() {
    return {"<Status ", "code=", "msg=", "proc=", "\"OK\"",    "\"ok\"", "/>",      "<",
            ">",        "\"",    "'",    "&amp;", "<![CDATA[", "<html>", "<Reply>", "</Reply>"};
}
