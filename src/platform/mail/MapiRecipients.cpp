/*
 * Keeps the recipients of a message in one list, each with its kind, and converts between that
 * list and the text of a To or CC field. SetKindString splits the text and lets TMapiRecipient
 * parse each part; KindString joins the parts of one kind again.
 */
#include "platform/mail/MapiRecipients.h"

#include <QStringList>

#include <stdexcept>

void TMapiRecipient::SetEmail(const QString& value) {
    FEmail = value.startsWith(QLatin1String("SMTP:"), Qt::CaseInsensitive) ? value.mid(5) : value;
}

void TMapiRecipient::SetString(const QString& text) {
    const qsizetype open = text.indexOf(u'<');
    if (open < 0) {
        // Clears the name left from an earlier text, as a bare address has none.
        FName.clear();
        SetEmail(text.trimmed());
        return;
    }
    FName = text.left(open).trimmed();
    QString address = text.mid(open + 1);
    const qsizetype close = address.indexOf(u'>');
    // Without a closing bracket the rest counts as the address; text after a closing bracket is
    // dropped.
    if (close >= 0) {
        address.truncate(close);
    }
    SetEmail(address.trimmed());
}

QString TMapiRecipient::GetString() const {
    return FName.isEmpty() ? FEmail : FName + " <" + FEmail + ">";
}

TMapiRecipient* TMapiRecipients::GetRecipient(int index) const {
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("TMapiRecipients.GetRecipient failed: List index out of bounds");
    }
    // Points into the vector, so it is valid only until recipients are added or removed.
    return const_cast<TMapiRecipient*>(&FItems[size_t(index)]);
}

void TMapiRecipients::ClearType(const TMapiRecipientKinds& kinds) {
    std::erase_if(FItems, [&](const TMapiRecipient& r) { return kinds.contains(r.Kind); });
}

TMapiRecipient& TMapiRecipients::Add(TMapiRecipientKind kind) {
    FItems.emplace_back();
    FItems.back().Kind = kind;
    return FItems.back();
}

void TMapiRecipients::SetKindString(TMapiRecipientKind kind, const QString& text) {
    // Replaces the recipients of this kind only; the others keep their order, and the new ones go
    // to the end.
    ClearType({kind});
    QString part;
    for (const QChar c : text) {
        if (c == u',' || c == u';') {
            // An empty part between separators still stands for a recipient, as typed.
            Add(kind).SetString(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.trimmed().isEmpty()) {
        Add(kind).SetString(part);
    }
}

QString TMapiRecipients::KindString(TMapiRecipientKind kind) const {
    QStringList parts;
    for (const TMapiRecipient& r : FItems) {
        if (r.Kind == kind) {
            parts << r.GetString();
        }
    }
    return parts.join(QStringLiteral(", "));
}
