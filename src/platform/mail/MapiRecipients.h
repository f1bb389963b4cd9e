#pragma once
// Recipients typed as text ("Ann <a@x.org>; b@y.org"): parsed into names and addresses for the
// SMTP message, and joined back into the text the fields show.
#include <QSet>
#include <QString>

#include <vector>

// 0 To, 1 CC, 2 BCC.
enum TMapiRecipientKind { mrkTo = 0, mrkCC = 1, mrkBCC = 2 };
using TMapiRecipientKinds = QSet<int>;

class TMapiRecipient {
public:
    TMapiRecipientKind Kind = mrkTo;

    const QString& Name() const { return FName; }
    const QString& Email() const { return FEmail; }
    void SetName(const QString& value) { FName = value; }
    // An "SMTP:" prefix some address books add is not part of the address.
    void SetEmail(const QString& value);
    // "Name <address>" or a bare address; both parts trimmed.
    void SetString(const QString& text);
    QString GetString() const;
    QString SMTPEmail() const { return "SMTP:" + FEmail; }

private:
    QString FName;
    QString FEmail;
};

class TMapiRecipients {
public:
    int Count() const { return int(FItems.size()); }
    TMapiRecipient* GetRecipient(int index) const;
    void Clear() { FItems.clear(); }
    void ClearType(const TMapiRecipientKinds& kinds);
    TMapiRecipient& Add(TMapiRecipientKind kind);

    void SetToString(const QString& text) { SetKindString(mrkTo, text); }
    void SetCCString(const QString& text) { SetKindString(mrkCC, text); }
    QString GetToString() const { return KindString(mrkTo); }
    QString GetCCString() const { return KindString(mrkCC); }

private:
    void SetKindString(TMapiRecipientKind kind, const QString& text);
    QString KindString(TMapiRecipientKind kind) const;

    std::vector<TMapiRecipient> FItems;
};
