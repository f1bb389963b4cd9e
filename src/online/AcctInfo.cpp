/*
 * Asks the online service for the status of an account and turns the XML reply into the fields of
 * TAcctInfo. GetAccountStatus empties the old figures, makes sure there is an identity and a
 * credential, and then repeats single requests for as long as the service rejects the credential
 * and the user types another password. Valid becomes true only after an accepted reply that names
 * both e-mail and user id. A valid result is also noted in a record shared by the whole process,
 * from which LastAccountStatusSubscribed answers without a request.
 */
#include "online/AcctInfo.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "online/AccountDialogs.h"
#include "online/OnlineService.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

const TXMLNode* StatusNode(const TXML& xml) {
    const TXMLNode* root = xml.Root();
    if (!root) {
        return nullptr;
    }
    // Accepts the status element as the root itself, in upper or lower case, or as a child of some
    // other root.
    return root->Name().compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0
               ? root
               : root->ChildByName(QStringLiteral("STATUS"));
}

void ReadCount(const TXMLNode& status, const char* name, qint64& target) {
    // A missing attribute leaves the 0 set by Clear, while one that is present but unreadable
    // stores -1.
    if (status.IsAttribute(QString::fromLatin1(name))) {
        target = ParseServiceCount(status.GetAttributeValue(QString::fromLatin1(name)));
    }
}

} // namespace

qint64 ParseServiceCount(const QString& text) {
    bool ok = false;
    // " 1024 " gives 1024; an empty text, "12 MB" or a number beyond 64 bits gives -1.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : -1;
}

TDateTime ParseServiceDate(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2}))?\s*$)"));
    // The pattern checks only the shape and the encoders check the values. "12/31/2024 18:30" is
    // captured as month 12, day 31, year 2024, hour 18 and minute 30; "2/30/2024" fits the pattern
    // but is no date and gives 0.
    const auto m = form.match(text);
    if (!m.hasMatch()) {
        return 0;
    }
    TDateTime date = 0;
    if (!TryEncodeDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt(), date)) {
        return 0;
    }
    TDateTime time = 0;
    // Without a time group the time stays 0 and the result is the bare date. A time out of range
    // makes the whole text unreadable, not just its time.
    if (m.capturedLength(4) > 0 && !TryEncodeTime(m.captured(4).toInt(), m.captured(5).toInt(), 0, 0, time)) {
        return 0;
    }
    return date + time;
}

TAcctInfo::TAcctInfo() : FHttp(NewServiceRequest()) {}
// Defined here because the header only declares THttpRequest, and unique_ptr needs the complete
// type to delete it.
TAcctInfo::~TAcctInfo() = default;

// Leaves Valid, FreeAccount and User as they are. GetAccountStatus depends on that for User, whose
// identity and credentials it reads right after this call.
void TAcctInfo::Clear() {
    CvGuard("AcctInfo.Clear: ", [&] {
        ServerURLCaption.clear();
        ServerURL.clear();
        ServerMsg.clear();
        SpaceUsed = PaidSpace = TrialSpace = BandwidthAvail = BandwidthUsed = 0;
        EndDate = 0;
        WebShare = TWebShare::None;
    });
}

void TAcctInfo::Assign(const TAcctInfo& source) {
    // The target keeps its own request object and its own AskPassword; neither is copied.
    CvGuard("AcctInfo.Assign: ", [&] {
        ServerURLCaption = source.ServerURLCaption;
        ServerURL = source.ServerURL;
        ServerMsg = source.ServerMsg;
        SpaceUsed = source.SpaceUsed;
        PaidSpace = source.PaidSpace;
        TrialSpace = source.TrialSpace;
        BandwidthAvail = source.BandwidthAvail;
        BandwidthUsed = source.BandwidthUsed;
        EndDate = source.EndDate;
        WebShare = source.WebShare;
        FreeAccount = source.FreeAccount;
        Valid = source.Valid;
        User.Assign(source.User);
    });
}

QString TAcctInfo::PromptPassword(const QString& email) const {
    return AskPassword ? AskPassword(email) : ShowPasswordMismatch(email);
}

namespace {

struct TLastValidStatus {
    bool Known = false;
    bool Paid = false;
    TDateTime EndDate = 0;
};

TLastValidStatus& LastValidStatus() {
    static TLastValidStatus status;
    return status;
}

} // namespace

bool LastAccountStatusSubscribed(TDateTime now) {
    // An evaluation does not count, nor does a paid subscription without an end date. The end
    // itself is excluded: when now equals EndDate the answer is false.
    const TLastValidStatus& last = LastValidStatus();
    return last.Known && last.Paid && last.EndDate != 0 && now < last.EndDate;
}

bool TAcctInfo::GetAccountStatus() {
    return CvGuard("Error with GetAccountStatus: ", [&] {
        Valid = false;
        Clear();
        if (User.UserId.isEmpty() && User.EMailAddress.isEmpty()) {
            ServerMsg = QStringLiteral("Either a UserID or Email must be supplied for account status.");
            return false;
        }
        if (User.SecurityIdEnc.isEmpty() && User.Password.isEmpty()) {
            const QString password = PromptPassword(User.EMailAddress);
            if (password.isEmpty()) {
                ServerMsg = QStringLiteral("Not enough security credentials to authenticate account");
                return false;
            }
            User.Password = password;
            // RequestOnce prefers a security id to the password, so the id is reset whenever a new
            // password is taken.
            User.SetSecurityId(QString());
        }
        bool repeat = true;
        while (repeat) {
            // Reset before each request, so the loop goes on only if RequestOnce asks for it.
            // There is no limit on the tries; cancelling the prompt ends them.
            repeat = false;
            RequestOnce(repeat);
        }
        // A failed request does not touch the record, so the last valid answer stays in force.
        if (Valid) {
            LastValidStatus() = {true, WebShare == TWebShare::Paid, EndDate};
        }
        return Valid;
    });
}

bool TAcctInfo::RequestOnce(bool& repeat) {
    TQueryPairs query;
    // The user id goes before the e-mail and the security id before the password; one of each pair
    // is sent, never both.
    if (!User.UserId.isEmpty()) {
        query.emplace_back(QStringLiteral("userid"), User.UserId);
    } else {
        query.emplace_back(QStringLiteral("email"), User.EMailAddress);
    }
    if (!User.SecurityIdEnc.isEmpty()) {
        query.emplace_back(QStringLiteral("usec"), User.SecurityIdEnc);
    } else {
        query.emplace_back(QStringLiteral("password"), User.GetPasswordEncr());
    }
    QString reply;
    try {
        const QString url = SyncUrl(QStringLiteral("AcctStatusSec"), query);
        RunHttpRequest(*FHttp, [&] { reply = GetServiceText(*FHttp, url); });
    } catch (const std::exception&) {
        // The message says what the user needs; the transfer's detail would name the request.
        ServerMsg = "Unable to connect to " + BrandingRecord().WebSite + ".";
        return false;
    }
    if (reply.isEmpty()) {
        return false;
    }
    TXML xml;
    try {
        xml.SetString(reply);
    } catch (const std::exception&) {
        // An unreadable reply leaves Valid false; the status window says it could not connect.
        return false;
    }
    const TXMLNode* status = StatusNode(xml);
    if (!status) {
        return false;
    }
    const auto attr = [status](const char* name) {
        return status->GetAttributeValue(QString::fromLatin1(name));
    };
    // Read before the reply is judged, so that a refusal also brings its text and link to the
    // error page.
    ServerMsg = attr("ServerMsg");
    ServerURL = attr("ServerURL");
    ServerURLCaption = attr("ServerURLCaption");
    User.OwnerCode = attr("OwnerCd");
    // Only a lower-case "y" marks a free account; a missing attribute or another value does not.
    FreeAccount = attr("ServerFreeAccount") == QLatin1String("y");
    if (ServerMsg.toUpper() != QLatin1String("OK")) {
        const QString code = attr("ErrorCode").toUpper();
        if (code == QLatin1String("BAD_PASSWORD") || code == QLatin1String("BAD_SECURITY_ID")) {
            const QString password = PromptPassword(User.EMailAddress);
            if (!password.isEmpty()) {
                User.Password = password;
                User.SetSecurityId(QString());
                repeat = true;
            }
        } else if (code == QLatin1String("USER_NOT_FOUND")) {
            // The service does not know this user, so identity and credentials are dropped
            // together. Unless the record is filled again, the next GetAccountStatus stops at its
            // first check without a request.
            User.SetSecurityId(QString());
            User.UserId.clear();
            User.Password.clear();
            User.EMailAddress.clear();
        }
        return false;
    }
    const QString email = attr("Email");
    const QString userId = attr("userid");
    if (email.isEmpty() || userId.isEmpty()) {
        ServerMsg = QStringLiteral("Returned UserID or Email is blank !");
        return false;
    }
    Valid = true;
    User.EMailAddress = email;
    // A user id already held is kept even if the reply names another, whereas the e-mail address
    // is always replaced by the service's.
    if (User.UserId.isEmpty()) {
        User.UserId = userId;
    }
    User.LastName = attr("lname");
    User.FirstName = attr("fname");
    const QString usec = attr("usec");
    try {
        // The id arrives scrambled and SetSecurityId is given the plain one. Valid is already true
        // here, so a bad id costs only the id and not the status.
        User.SetSecurityId(usec.isEmpty() ? QString() : UnscrambleTextWithDefaultKey(usec));
    } catch (const std::exception&) {
        // A security id that does not unscramble is no credential: the password stays in use.
        User.SetSecurityId(QString());
    }
    ReadCount(*status, "ServerTrialSpace", TrialSpace);
    ReadCount(*status, "ServerPaidSpace", PaidSpace);
    ReadCount(*status, "ServerSpaceUsed", SpaceUsed);
    ReadCount(*status, "ServerBwidthUsed", BandwidthUsed);
    ReadCount(*status, "ServerBwidthAvail", BandwidthAvail);
    EndDate =
        status->IsAttribute(QStringLiteral("ServerEndDate")) ? ParseServiceDate(attr("ServerEndDate")) : 0;
    const QString share = attr("WebShare").toLower();
    // A missing or unknown value counts as no subscription.
    WebShare = share == QLatin1String("paid")   ? TWebShare::Paid
               : share == QLatin1String("eval") ? TWebShare::Eval
                                                : TWebShare::None;
    return true;
}
