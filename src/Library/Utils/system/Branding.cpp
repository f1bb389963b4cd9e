/*
 * Keeps the branding texts and puts them in place of tags inside captions. One table ties tag
 * names and registry value names to record members, so the registry load and the tag lookup use
 * the same fields. LoadBrandingRecord has to run before captions are fixed, or their tags resolve
 * to the built-in texts. FixBranding finds a control's text property by class and sends the text
 * through FixBrandingTags.
 */
#include "Library/Utils/system/Branding.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/system/LibRegistry.h"

#include <QVariant>

#include <array>

namespace {

struct BrandingField {
    const char* Tag;
    const char* RegistryName;
    QString TBrandingRecord::*Field;
};

// Tags must be written in upper case, since TagValue compares them with a name that is already
// upper-cased.
constexpr std::array<BrandingField, 8> kFields = {{
    {"PRODUCT", "Product", &TBrandingRecord::ProductName},
    {"COMPANY", "Company", &TBrandingRecord::CompanyName},
    {"WEBSITE", "WebSite", &TBrandingRecord::WebSite},
    {"SUBDESC", "SubDesc", &TBrandingRecord::SubscriptionDescription},
    {"SERVERHOST", "ServerHost", &TBrandingRecord::ServerHost},
    {"PRINTENHANCE", "PrintEnhance", &TBrandingRecord::PrintEnhanceName},
    {"SYNCHOST", "SyncHost", &TBrandingRecord::SyncServerHost},
    {"SHOPHOST", "ShopHost", &TBrandingRecord::ShopServerHost},
}};

TBrandingRecord BuiltInBranding() {
    // Filled by position, so the strings must follow the member order of TBrandingRecord; as all
    // are QString, a swap would still compile.
    return TBrandingRecord{QStringLiteral("Ambrelis"),           QStringLiteral("Corvane"),
                           QStringLiteral("www.corvane.com"),    QStringLiteral("Ambrelis Online"),
                           QStringLiteral("online.corvane.com"), QStringLiteral("Corvane Print Enhance"),
                           QStringLiteral("sync.corvane.com"),   QStringLiteral("shop.corvane.com")};
}

// Upper case that keeps every position: QString::toUpper turns "ß" into "SS".
QString UpperSameLength(const QString& text) {
    QString upper = text;
    for (QChar& c : upper) {
        c = c.toUpper();
    }
    return upper;
}

// The branding text of an upper-cased tag name; no value for an unknown name.
std::optional<QString> TagValue(const QString& name) {
    if (name == QLatin1String("DISCAVO")) {
        return GetDiscFeatureName();
    }
    for (const BrandingField& f : kFields) {
        if (name == QLatin1String(f.Tag)) {
            return BrandingRecord().*f.Field;
        }
    }
    return std::nullopt;
}

// Controls whose text FixBranding rewrites, by class, with the property that holds the text.
struct BrandedControl {
    const char* ClassName;
    const char* Property;
};
constexpr std::array<BrandedControl, 5> kBrandedControls = {{
    {"QLabel", "text"},
    {"QRadioButton", "text"},
    {"QCheckBox", "text"},
    {"QPlainTextEdit", "plainText"},
    {"QTextEdit", "plainText"},
}};

} // namespace

TBrandingRecord& BrandingRecord() {
    static TBrandingRecord record = BuiltInBranding();
    return record;
}

QString GetBrandingRegistryKey() {
    return QStringLiteral("Software\\Corvane\\Ambrelis 7\\Branding");
}

void LoadBrandingRecord() {
    // Starts from the built-in texts, not the current record, so a second call drops values that
    // have since left the registry.
    TBrandingRecord record = BuiltInBranding();
    for (const BrandingField& f : kFields) {
        const QString value =
            ReadRegistryString(HKEY_LOCAL_MACHINE, GetBrandingRegistryKey(), f.RegistryName);
        // An empty value counts as not set, so a text cannot be blanked through the registry.
        if (!value.isEmpty()) {
            record.*f.Field = value;
        }
    }
    BrandingRecord() = record;
}

QString FixBrandingTags(const QString& text) {
    return PlainGuard("FixBrandingTags: ", [&] {
        static const QString open = QStringLiteral("<TAG=");
        QString result = text;
        QString upper = UpperSameLength(result);
        qsizetype p = upper.indexOf(open);
        // The limit guarantees an end: an unknown tag is found again at the same place each round,
        // and a branding text could itself contain a tag.
        for (int made = 0; p >= 0 && made < 50; ++made) {
            const qsizetype close = upper.indexOf(QLatin1Char('>'), p);
            if (close < 0) {
                break; // an open tag to the end: nothing more to replace
            }
            // For "<TAG=PRODUCT> 7", p is 0 and close is 12, so 7 characters from position 5 give
            // PRODUCT, and the text resumes at position 13.
            const QString name = upper.mid(p + open.size(), close - p - open.size());
            if (const auto value = TagValue(name); value && !name.isEmpty()) {
                result = result.left(p) + *value + result.mid(close + 1);
            }
            // A replacement shifts all later positions, so the upper-case copy is rebuilt to match
            // the result before the next search.
            upper = UpperSameLength(result);
            p = upper.indexOf(open);
        }
        return result;
    });
}

void FixBranding(QObject* control) {
    PlainGuard("FixBranding: ", [&] {
        if (!control) {
            return;
        }
        for (const BrandedControl& kind : kBrandedControls) {
            // Also matches subclasses, and the first match ends the search. Writing plainText to a
            // QTextEdit drops its rich formatting.
            if (control->inherits(kind.ClassName)) {
                const QString text = control->property(kind.Property).toString();
                control->setProperty(kind.Property, FixBrandingTags(text));
                return;
            }
        }
    });
}
