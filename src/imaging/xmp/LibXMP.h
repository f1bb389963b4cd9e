#pragma once
// TXMP: the model of one XMP packet. It parses the packet text of an image into namespaces
// and typed property values, lets callers read and change single properties, and builds the
// packet text again. It never touches files: the image object and the image-file functions
// hand it the packet text and take it back. Texts are Unicode throughout.
#include "Library/Utils/objects/LibXML.h"
#include "imaging/xmp/XMPDate.h"
#include "imaging/xmp/XMPNameSpaces.h"
#include "imaging/xmp/XMPRegions.h"
#include "imaging/xmp/XMPValues.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TXMP {
public:
    TXMP();
    ~TXMP();
    TXMP(const TXMP&) = delete;
    TXMP& operator=(const TXMP&) = delete;

    // Empties the document, the errors, the namespaces and the display values.
    void Clear();
    // Parses a packet. Never raises: a failure is appended to Errors, what was read before it
    // stays, and ParseStopped() tells the caller that a rewrite would lose the rest.
    void SetXML(const QString& text);
    // The packet text with header and trailer, or empty when no namespace has data or the
    // build failed (the failure is appended to Errors). Never raises.
    QString GetXML();

    void Parse();
    // True when at least one namespace has data.
    bool Build();
    bool HasData() const;
    bool Changed() const;
    // True when the last SetXML stopped before the end of the packet: the model then holds
    // only part of the file's packet, and writing it back would drop the rest.
    bool ParseStopped() const { return FParseStopped; }

    // By prefix or alternate prefix, case-sensitive; null when none.
    TXMPNameSpace* FindNameSpace(const QString& prefix) const;
    TXMPNameSpace* FindOrCreateNameSpace(const QString& prefix, const QString& uri, bool allowGeneric);
    // The class of the prefix's schema, or a generic namespace when allowed; null otherwise.
    TXMPNameSpace* CreateNameSpace(const QString& prefix, const QString& uri, bool allowGeneric);

    TXMPDCNameSpace* GetDCNameSpace();
    TXMPExifNameSpace* GetExifNameSpace();
    TXMPTiffNameSpace* GetTiffNameSpace();
    TXMPXMPNameSpace* GetXMPNameSpace();
    TXMPMicrosoftPhoto1NameSpace* GetMicrosoftNameSpace();
    TXMPMicrosoftPhoto2NameSpace* GetMicrosoftPhoto2NameSpace();
    TXMPMWGRSNameSpace* GetXMPMWGRSNameSpace();
    TXMPCorvaneNameSpace* GetCorvaneNameSpace();

    // One line per display value: prefix ":" name separator value lineEnd.
    QString GetDisplayValues(const QString& separator, const QString& lineEnd);
    void SortNameSpaces();
    static QString HeaderTag();
    static QString FooterTag();

    TXML Document;
    std::vector<std::unique_ptr<TXMPNameSpace>> NameSpaces;
    QStringList Errors;
    TXMPDisplayValues DisplayValues;

private:
    template <class T> T* Accessor(const char* name, const QString& prefix, const QString& uri);
    void CollectDeclarations(const TXMLNode* node);
    void DeclareUsedPrefixes(TXMLNode* description);
    void FinishDescription(TXMLNode* description);
    QString KnownURI(const QString& prefix) const;

    bool FParseStopped = false;
    // Every prefix declared anywhere in the parsed packet, for structures written back.
    QHash<QString, QString> FDeclaredURIs;
};

// Removes one trailing double quote. The reader no longer needs it: line breaks between
// attributes now separate them, so no attribute value keeps a stray closing quote, and a
// value that really ends in a quote must keep it.
void DeleteExtraQuote(QString& text);
// Splits at the first colon; without one the whole text is the prefix and the name is empty.
void splitColonName(const QString& text, QString& prefix, QString& name);
// Display priority, then prefix (ordinal): -1, 0 or 1.
int NameSpaceCompare(const TXMPNameSpace* a, const TXMPNameSpace* b);
