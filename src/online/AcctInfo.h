#pragma once
// TAcctInfo: the status of the user's online account, from one AcctStatusSec request: who the
// user is, the security id to use from now on, the space and bandwidth figures, the end date,
// the web-sharing subscription, and the service's message with an optional link. Network
// failures and unreadable replies never raise: Valid stays false and ServerMsg says why.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/library/LibraryUser.h"

#include <QString>

#include <functional>
#include <memory>

class THttpRequest;

class TAcctInfo {
public:
    TAcctInfo();
    ~TAcctInfo();
    TAcctInfo(const TAcctInfo&) = delete;
    TAcctInfo& operator=(const TAcctInfo&) = delete;

    // Empties the texts, the counts, the end date and the subscription.
    void Clear();
    // Copies the texts, counts, end date, subscription, Valid and the user record.
    void Assign(const TAcctInfo& source);
    // Fills the object from the service; returns Valid.
    bool GetAccountStatus();

    // The web-sharing subscription: none, an evaluation or a paid one; current while now is
    // before EndDate.
    enum class TWebShare { None, Eval, Paid };
    bool SubscriptionCurrent(TDateTime now) const { return EndDate != 0 && now < EndDate; }

    bool Valid = false;
    TCvUser User;
    QString ServerURLCaption, ServerURL, ServerMsg;
    qint64 SpaceUsed = 0, PaidSpace = 0, TrialSpace = 0, BandwidthAvail = 0, BandwidthUsed = 0;
    TDateTime EndDate = 0;
    bool FreeAccount = false;
    TWebShare WebShare = TWebShare::None;

    // Asks the user for the password of the e-mail address; empty when cancelled. Null: the
    // password dialog.
    std::function<QString(const QString& email)> AskPassword;
    THttpRequest& Http() { return *FHttp; }

private:
    QString PromptPassword(const QString& email) const;
    // One request and its reply; false when the password was rejected and a new one typed.
    bool RequestOnce(bool& repeat);

    std::unique_ptr<THttpRequest> FHttp;
};

// The last valid account status of this run showed a paid web-sharing subscription that is
// current at now (false before any valid status).
bool LastAccountStatusSubscribed(TDateTime now);

// A decimal 64-bit count; -1 when unreadable.
qint64 ParseServiceCount(const QString& text);
// "mm/dd/yyyy" with an optional "hh:nn"; 0 when unreadable.
TDateTime ParseServiceDate(const QString& text);
