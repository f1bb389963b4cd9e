#pragma once
// Branding: captions carry tags such as <TAG=PRODUCT> that are replaced at run time by the
// texts of the branding record, so that one build serves several brandings.
#include <QObject>
#include <QString>

struct TBrandingRecord {
    QString ProductName;             // tag PRODUCT
    QString CompanyName;             // tag COMPANY
    QString WebSite;                 // tag WEBSITE
    QString SubscriptionDescription; // tag SUBDESC
    QString ServerHost;              // tag SERVERHOST
    QString PrintEnhanceName;        // tag PRINTENHANCE
    // The online service's hosts ("host" or "host:port"), reached over https.
    QString SyncServerHost; // tag SYNCHOST
    QString ShopServerHost; // tag SHOPHOST
};

// The program-wide record, filled by LoadBrandingRecord at start-up before any window exists.
TBrandingRecord& BrandingRecord();

// The built-in texts, each replaced by the value of the same name (Product, Company, WebSite,
// SubDesc, ServerHost, PrintEnhance, SyncHost, ShopHost) under the machine key "Software\Corvane\Ambrelis
// 7\Branding" when a packager sets one.
void LoadBrandingRecord();
QString GetBrandingRegistryKey();

// Replaces each "<TAG=name>" (any case) by its branding text; DISCAVO gives GetDiscFeatureName.
// Works from the first remaining tag each time, so an unknown tag stays and stops the tags
// after it; at most 50 rounds. Failure: plain exception "FixBrandingTags: " + message.
QString FixBrandingTags(const QString& text);

// Passes the text of a label, radio button, check box or plain-text editor through
// FixBrandingTags; any other control (buttons among them) is left alone.
// Failure: plain exception "FixBranding: " + message.
void FixBranding(QObject* control);
