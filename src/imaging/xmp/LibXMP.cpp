/*
 * Reads an XMP packet into a list of namespace objects and writes that list back as a packet.
 * SetXML parses the text into Document, and Parse hands each rdf:Description to the namespaces it
 * declares; after that the values live in NameSpaces. GetXML rebuilds Document from them, and each
 * description is tried with a strict XML reader before it stays. FDeclaredURIs carries the
 * prefixes seen while reading over to the writing. SetXML and GetXML note failures in Errors
 * instead of throwing, while the typed accessors throw, and create a missing namespace on demand.
 */
#include "imaging/xmp/LibXMP.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/LazyGuard.h"

#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>

namespace {

const QString kDCURI = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString kExifURI = QStringLiteral("http://ns.adobe.com/exif/1.0/");
const QString kTiffURI = QStringLiteral("http://ns.adobe.com/tiff/1.0/");
const QString kXMPURI = QStringLiteral("http://ns.adobe.com/xap/1.0/");
const QString kMicrosoftPhotoURI = QStringLiteral("http://ns.microsoft.com/photo/1.0");
const QString kMicrosoftPhoto2URI = QStringLiteral("http://ns.microsoft.com/photo/1.2/");
const QString kMWGRegionsURI = QStringLiteral("http://www.metadataworkinggroup.com/schemas/regions/");
const QString kMetaURI = QStringLiteral("adobe:ns:meta/");

using Factory = std::function<std::unique_ptr<TXMPNameSpace>(const QString& uri)>;

// Wraps one constructor so that the table can make a class from a prefix; the URI is the one the
// packet or the accessor supplies, not a fixed one.
template <class T> Factory Make() {
    return [](const QString& uri) { return std::make_unique<T>(uri); };
}

// Two spellings, such as xap and xmp, lead to the same class, whichever one a packet uses. The
// table is built once, on the first call.
const QHash<QString, Factory>& KnownNameSpaces() {
    static const QHash<QString, Factory> table = {
        {QStringLiteral("dc"), Make<TXMPDCNameSpace>()},
        {QStringLiteral("exif"), Make<TXMPExifNameSpace>()},
        {QStringLiteral("tiff"), Make<TXMPTiffNameSpace>()},
        {QStringLiteral("xmp"), Make<TXMPXMPNameSpace>()},
        {QStringLiteral("xap"), Make<TXMPXMPNameSpace>()},
        {QStringLiteral("xmpMM"), Make<TXMPXMPMMNameSpace>()},
        {QStringLiteral("xapMM"), Make<TXMPXMPMMNameSpace>()},
        {QStringLiteral("xmpRights"), Make<TXMPXMPRightsNameSpace>()},
        {QStringLiteral("xapRights"), Make<TXMPXMPRightsNameSpace>()},
        {QStringLiteral("MicrosoftPhoto"), Make<TXMPMicrosoftPhoto1NameSpace>()},
        {QStringLiteral("photoshop"), Make<TXMPPhotoShopNameSpace>()},
        {QStringLiteral("crs"), Make<TXMPCrsNameSpace>()},
        {QStringLiteral("mwg-rs"), Make<TXMPMWGRSNameSpace>()},
        {QStringLiteral("MP"), Make<TXMPMicrosoftPhoto2NameSpace>()},
        {QStringLiteral("corvane"), Make<TXMPCorvaneNameSpace>()},
    };
    return table;
}

// Structure types that values of other schemas use inside their elements.
const QHash<QString, QString>& WellKnownURIs() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("stDim"), QStringLiteral("http://ns.adobe.com/xap/1.0/sType/Dimensions#")},
        {QStringLiteral("stArea"), QStringLiteral("http://ns.adobe.com/xmp/sType/Area#")},
        {QStringLiteral("stEvt"), QStringLiteral("http://ns.adobe.com/xap/1.0/sType/ResourceEvent#")},
        {QStringLiteral("stRef"), QStringLiteral("http://ns.adobe.com/xap/1.0/sType/ResourceRef#")},
        {QStringLiteral("stVer"), QStringLiteral("http://ns.adobe.com/xap/1.0/sType/Version#")},
        {QStringLiteral("stJob"), QStringLiteral("http://ns.adobe.com/xap/1.0/sType/Job#")},
        {QStringLiteral("stFnt"), QStringLiteral("http://ns.adobe.com/xap/1.0/sType/Font#")},
        {QStringLiteral("xmpG"), QStringLiteral("http://ns.adobe.com/xap/1.0/g/")},
        {QStringLiteral("xmpGImg"), QStringLiteral("http://ns.adobe.com/xap/1.0/g/img/")},
        {QStringLiteral("xmpTPg"), QStringLiteral("http://ns.adobe.com/xap/1.0/t/pg/")},
        {QStringLiteral("dc"), kDCURI},
        {QStringLiteral("exif"), kExifURI},
        {QStringLiteral("tiff"), kTiffURI},
        {QStringLiteral("xmp"), kXMPURI},
        {QStringLiteral("xmpMM"), QStringLiteral("http://ns.adobe.com/xap/1.0/mm/")},
        {QStringLiteral("photoshop"), QStringLiteral("http://ns.adobe.com/photoshop/1.0/")},
        {QStringLiteral("mwg-rs"), kMWGRegionsURI},
    };
    return table;
}

// A colon at the start, or none at all, gives an empty prefix: "tiff:Make" gives "tiff", while
// "about" and ":x" give nothing.
QString Prefix(const QString& qualifiedName) {
    const qsizetype colon = qualifiedName.indexOf(QLatin1Char(':'));
    return colon > 0 ? qualifiedName.left(colon) : QString();
}

} // namespace

void DeleteExtraQuote(QString& text) {
    if (text.endsWith(QLatin1Char('"'))) {
        text.chop(1);
    }
}

// Unlike Prefix, text without a colon lands in prefix and leaves name empty: "about" gives "about"
// and "", while "a:b:c" splits at the first colon into "a" and "b:c".
void splitColonName(const QString& text, QString& prefix, QString& name) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        prefix = text;
        name.clear();
    } else {
        prefix = text.left(colon);
        name = text.mid(colon + 1);
    }
}

// Lower priority numbers come first and equal ones go by prefix, case-sensitively, so "MP" sorts
// before "crs" if their priorities match.
int NameSpaceCompare(const TXMPNameSpace* a, const TXMPNameSpace* b) {
    const int pa = a->DisplayPriority();
    const int pb = b->DisplayPriority();
    if (pa != pb) {
        return pa > pb ? 1 : -1;
    }
    const int c = QString::compare(a->Prefix, b->Prefix, Qt::CaseSensitive);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// ---- the packet -------------------------------------------------------------------------

// The packet's nodes hold texts decoded, whether read from a file or built here: the writers
// escape once on output (GetXML), so a node of a packet built from nothing must not keep the
// escaped form it is handed.
TXMP::TXMP() {
    Document.DecodeOnSet = true;
}

TXMP::~TXMP() {
    try {
        Clear();
    } catch (...) {
        // Clearing frees only memory: nothing is lost.
    }
}

// The namespace objects are destroyed here, so pointers got from the accessors or FindNameSpace
// end with each Clear and each SetXML.
void TXMP::Clear() {
    PlainGuard("TXMP.Clear failed: ", [&] {
        Document.Clear();
        Errors.clear();
        NameSpaces.clear();
        DisplayValues.clear();
        FDeclaredURIs.clear();
        FParseStopped = false;
    });
}

void TXMP::SetXML(const QString& text) {
    try {
        Clear();
        Document.DecodeOnSet = true;
        Document.SetString(XMLCharsOnly(text));
        Parse();
    } catch (const std::exception& e) {
        Errors << ExceptionMessage(e);
        // What was read before the error stays in NameSpaces; this flag is how ImageBoxXmp knows
        // that the model is only partial.
        FParseStopped = true;
    }
}

QString TXMP::GetXML() {
    try {
        // A packet without data and a failed build both give an empty string rather than an empty
        // wrapper; a new entry in Errors marks the failure.
        if (!Build()) {
            return QString();
        }
        Document.EscapeOnOutput = true;
        return HeaderTag() + Document.GetString() + FooterTag();
    } catch (const std::exception& e) {
        Errors << ExceptionMessage(e);
        return QString();
    }
}

void TXMP::CollectDeclarations(const TXMLNode* node) {
    for (int i = 0; i < node->GetAttributeCount(); ++i) {
        const QString name = node->GetAttributeName(i);
        if (name.startsWith(QLatin1String("xmlns:"))) {
            const QString uri = XMLCharsOnly(AttributeDisplayString(node->Attributes().Item(i)->Value));
            // The first declaration of a prefix met in document order wins. "xmlns:stDim" is
            // stored under "stDim", since the first six characters are dropped.
            if (!uri.isEmpty() && !FDeclaredURIs.contains(name.mid(6))) {
                FDeclaredURIs.insert(name.mid(6), uri);
            }
        }
    }
    for (const auto& child : node->Children()) {
        CollectDeclarations(child.get());
    }
}

void TXMP::Parse() {
    PlainGuard("TXMP.Parse failed: ", [&] {
        TXMLNode* root = Document.Root();
        // Runs over the whole tree before anything is interpreted, so prefixes declared outside
        // rdf:RDF or deep inside a structure are known when writing.
        CollectDeclarations(root);
        TXMLNode* rdf = root->FindChild(QStringLiteral("rdf:RDF"));
        if (!rdf) {
            return;
        }
        for (const auto& childPtr : rdf->Children()) {
            TXMLNode* description = childPtr.get();
            if (description->Name() != QLatin1String("rdf:Description")) {
                continue;
            }
            // Attribute order matters: with xmlns:tiff followed by tiff:Make="X", the first
            // attribute creates the tiff namespace and the second then sets Make to X in it.
            for (int i = 0; i < description->GetAttributeCount(); ++i) {
                QString p, n;
                splitColonName(description->GetAttributeName(i), p, n);
                const QString value = AttributeDisplayString(description->Attributes().Item(i)->Value);
                if (p == QLatin1String("xmlns")) {
                    // A character reference may still bring in what XML cannot hold.
                    if (TXMPNameSpace* ns = FindOrCreateNameSpace(n, XMLCharsOnly(value), true)) {
                        ns->Parse(description);
                    }
                } else if (p != QLatin1String("rdf") && !p.isEmpty()) {
                    // Only namespaces declared before on a description take attribute-form values.
                    if (TXMPNameSpace* ns = FindNameSpace(p)) {
                        ns->SetParsedTagValue(n, value);
                    }
                }
            }
        }
        SortNameSpaces();
    });
}

bool TXMP::Build() {
    return PlainGuard("TXMP.Build failed: ", [&] {
        SortNameSpaces();
        // The values are held by the namespaces, so the tree of the last parse or build can go.
        // With no data it stays empty.
        Document.Clear();
        if (!HasData()) {
            return false;
        }
        TXMLNode* root = Document.Root();
        root->SetName(QStringLiteral("xmp:xmpmeta"));
        root->AddAttribute(QStringLiteral("xmlns:xmp"), kMetaURI);
        TXMLNode* rdf = root->AddChild(QStringLiteral("rdf:RDF"));
        rdf->AddAttribute(QStringLiteral("xmlns:rdf"), XMPRdfNameSpaceURI);
        // FinishDescription tests descriptions as text while they are being built, so escaping
        // must already match the final output; the second function below puts the old setting
        // back.
        const bool escape = Document.EscapeOnOutput;
        Document.EscapeOnOutput = true; // as GetXML writes it
        RunFinally(
            [&] {
                for (const auto& ns : NameSpaces) {
                    if (ns->HasData()) {
                        // A namespace may add nothing even though it has data, so the count
                        // decides whether there is a new last child to finish.
                        const int before = rdf->ChildCount();
                        ns->Build(rdf);
                        if (rdf->ChildCount() > before) {
                            TXMLNode* description = rdf->Child(rdf->ChildCount() - 1);
                            FinishDescription(description);
                        }
                    }
                }
            },
            [&] { Document.EscapeOnOutput = escape; });
        return true;
    });
}

namespace {

// Prefixes used in the node's subtree that neither the given set nor the subtree declares.
void CollectUndeclared(const TXMLNode* node, QSet<QString> declared, QStringList& missing) {
    // The declared set is a copy for each node, so a prefix declared in one child does not count
    // for its sibling, while missing is shared and lists each prefix once. A node's declarations
    // are gathered before its names are checked, because an element may use a prefix that its own
    // later attribute declares.
    for (int i = 0; i < node->GetAttributeCount(); ++i) {
        const QString name = node->GetAttributeName(i);
        if (name.startsWith(QLatin1String("xmlns:"))) {
            declared.insert(name.mid(6));
        }
    }
    auto check = [&](const QString& qualified) {
        const QString p = Prefix(qualified);
        if (!p.isEmpty() && p != QLatin1String("xmlns") && p != QLatin1String("xml") &&
            !declared.contains(p) && !missing.contains(p)) {
            missing << p;
        }
    };
    check(node->Name());
    for (int i = 0; i < node->GetAttributeCount(); ++i) {
        check(node->GetAttributeName(i));
    }
    for (const auto& child : node->Children()) {
        CollectUndeclared(child.get(), declared, missing);
    }
}

// The rdf prefix counts as declared because Build puts it on the rdf:RDF element around each
// description.
QSet<QString> DescriptionDeclares(const TXMLNode* description) {
    QSet<QString> declared{QStringLiteral("rdf")};
    for (int i = 0; i < description->GetAttributeCount(); ++i) {
        const QString name = description->GetAttributeName(i);
        if (name.startsWith(QLatin1String("xmlns:"))) {
            declared.insert(name.mid(6));
        }
    }
    return declared;
}

// What an independent reader with namespace processing makes of one description's text.
bool ReadsAsXML(const QString& description) {
    // The wrapper stands for the packet's rdf:RDF, so the rdf prefix resolves; other prefixes must
    // be declared in the description itself. An undeclared prefix is an error only with namespace
    // processing on.
    QXmlStreamReader reader(QStringLiteral("<rdf:RDF xmlns:rdf=\"") + XMPRdfNameSpaceURI +
                            QStringLiteral("\">") + description + QStringLiteral("</rdf:RDF>"));
    reader.setNamespaceProcessing(true);
    // atEnd also turns true on an error, so the loop ends on broken text.
    while (!reader.atEnd()) {
        reader.readNext();
    }
    return !reader.hasError();
}

} // namespace

// The packet's own declaration goes before the built-in table; the result is empty when neither
// knows the prefix.
QString TXMP::KnownURI(const QString& prefix) const {
    return FDeclaredURIs.value(prefix, WellKnownURIs().value(prefix));
}

// Structures kept from other programs may use prefixes that their own description does not
// declare (stDim inside a region, stEvt inside a history); a packet with an undeclared prefix
// is not XML that other programs accept, so each one used is declared on the description.
void TXMP::DeclareUsedPrefixes(TXMLNode* description) {
    QStringList missing;
    const QSet<QString> declared = DescriptionDeclares(description);
    for (const auto& child : description->Children()) {
        CollectUndeclared(child.get(), declared, missing);
    }
    for (const QString& p : missing) {
        const QString uri = KnownURI(p);
        if (!uri.isEmpty()) {
            AddXMPAttribute(description, QStringLiteral("xmlns:") + p, uri);
        }
    }
}

// Our reader is lenient, so values kept from a damaged packet may hold what no other reader
// accepts: a name with a stray character, a prefix declared nowhere, a reference to a control
// character. One such value would make other programs drop the whole packet, so each is
// dropped instead, with a note in Errors; the values that do read are written.
void TXMP::FinishDescription(TXMLNode* description) {
    const QSet<QString> declared = DescriptionDeclares(description);
    const QString start = "<rdf:Description " + description->Attributes().GetString();
    // The description's text as it will be written, for the given children.
    const auto text = [&](const std::vector<TXMLNode*>& children) {
        // Adds the declarations that DeclareUsedPrefixes adds later, so the test sees the finished
        // start tag. The missing list starts empty on each call: testing a child alone declares
        // just the prefixes that child uses.
        QStringList missing;
        QString body;
        for (TXMLNode* child : children) {
            CollectUndeclared(child, declared, missing);
            body += child->GetString();
        }
        QString declarations;
        for (const QString& p : missing) {
            QString uri = XMLCharsOnly(KnownURI(p));
            if (!uri.isEmpty()) {
                InternalString(uri, false);
                declarations += " xmlns:" + p + "=\"" + uri + "\"";
            }
        }
        return start + declarations + ">" + body + "</rdf:Description>";
    };
    // Plain pointers are copied out because RemoveChild below changes the list that is being
    // walked.
    std::vector<TXMLNode*> children;
    for (const auto& child : description->Children()) {
        children.push_back(child.get());
    }
    // The whole description is read first, and children are tried singly just when that fails. Of
    // three children where the second has a broken name, the first and third stay and the second
    // is removed and noted.
    if (!ReadsAsXML(text(children))) {
        std::vector<TXMLNode*> readable;
        for (TXMLNode* child : children) {
            if (ReadsAsXML(text({child}))) {
                readable.push_back(child);
            } else {
                Errors << "Not written, not readable as XML: " + child->Name();
                description->RemoveChild(child);
            }
        }
        // With the unreadable children gone, a failure here lies in the start tag itself or in how
        // the rest combine, so the whole description goes. The return matters: there is no element
        // left to declare prefixes on.
        if (!ReadsAsXML(text(readable))) {
            Errors << "Not written, not readable as XML: " + start + ">";
            description->Delete();
            return;
        }
    }
    DeclareUsedPrefixes(description);
}

bool TXMP::HasData() const {
    return std::any_of(NameSpaces.begin(), NameSpaces.end(), [](const auto& ns) { return ns->HasData(); });
}

bool TXMP::Changed() const {
    return std::any_of(NameSpaces.begin(), NameSpaces.end(), [](const auto& ns) { return ns->Changed(); });
}

TXMPNameSpace* TXMP::FindNameSpace(const QString& prefix) const {
    for (const auto& ns : NameSpaces) {
        // An empty AlternatePrefix means there is none; without that test an empty prefix would
        // match such a namespace.
        if (ns->Prefix == prefix || (!ns->AlternatePrefix.isEmpty() && ns->AlternatePrefix == prefix)) {
            return ns.get();
        }
    }
    return nullptr;
}

TXMPNameSpace* TXMP::FindOrCreateNameSpace(const QString& prefix, const QString& uri, bool allowGeneric) {
    return PlainGuard("TXMP.FindOrCreateNameSpace failed: ", [&] {
        // An existing namespace is returned as it is and the given URI is ignored, so a later
        // declaration with another URI changes nothing here.
        TXMPNameSpace* ns = FindNameSpace(prefix);
        return ns ? ns : CreateNameSpace(prefix, uri, allowGeneric);
    });
}

TXMPNameSpace* TXMP::CreateNameSpace(const QString& prefix, const QString& uri, bool allowGeneric) {
    return PlainGuard("TXMP.CreateNameSpace failed: ", [&]() -> TXMPNameSpace* {
        std::unique_ptr<TXMPNameSpace> ns;
        const auto& known = KnownNameSpaces();
        if (const auto it = known.constFind(prefix); it != known.constEnd()) {
            // The factory gets the URI but not the prefix, so a known class settles its own
            // Prefix; the generic one is told both.
            ns = it.value()(uri);
        } else if (allowGeneric) {
            ns = std::make_unique<TXMPGenericNameSpace>(prefix, uri);
        } else {
            return nullptr;
        }
        // Appended at the end, out of order until the next SortNameSpaces. The returned pointer is
        // borrowed: NameSpaces owns the object.
        NameSpaces.push_back(std::move(ns));
        return NameSpaces.back().get();
    });
}

template <class T> T* TXMP::Accessor(const char* name, const QString& prefix, const QString& uri) {
    try {
        TXMPNameSpace* ns = FindNameSpace(prefix);
        if (!ns) {
            ns = CreateNameSpace(prefix, uri, false);
        }
        // The cast also yields null when CreateNameSpace returned null, so one test covers both a
        // prefix without a known class and a namespace of another class.
        T* typed = dynamic_cast<T*>(ns);
        if (!typed) {
            throw ECvPlainError("namespace " + prefix + " has an unexpected class");
        }
        return typed;
    } catch (const std::exception& e) {
        throw ECvPlainError(QStringLiteral("TXMP.") + QLatin1String(name) +
                            " failed: " + ExceptionMessage(e));
    }
}

// Like the other accessors, this adds the namespace when the packet lacks it, so even a look can
// change NameSpaces; Build later skips namespaces without data.
TXMPDCNameSpace* TXMP::GetDCNameSpace() {
    return Accessor<TXMPDCNameSpace>("GetDCNameSpace", QStringLiteral("dc"), kDCURI);
}

TXMPExifNameSpace* TXMP::GetExifNameSpace() {
    return Accessor<TXMPExifNameSpace>("GetExifNameSpace", QStringLiteral("exif"), kExifURI);
}

TXMPTiffNameSpace* TXMP::GetTiffNameSpace() {
    return Accessor<TXMPTiffNameSpace>("GetTiffNameSpace", QStringLiteral("tiff"), kTiffURI);
}

TXMPXMPNameSpace* TXMP::GetXMPNameSpace() {
    return Accessor<TXMPXMPNameSpace>("GetXMPNameSpace", QStringLiteral("xmp"), kXMPURI);
}

TXMPMicrosoftPhoto1NameSpace* TXMP::GetMicrosoftNameSpace() {
    return Accessor<TXMPMicrosoftPhoto1NameSpace>("GetMicrosoftNameSpace", QStringLiteral("MicrosoftPhoto"),
                                                  kMicrosoftPhotoURI);
}

TXMPMicrosoftPhoto2NameSpace* TXMP::GetMicrosoftPhoto2NameSpace() {
    return Accessor<TXMPMicrosoftPhoto2NameSpace>("GetMicrosoftPhoto2NameSpace", QStringLiteral("MP"),
                                                  kMicrosoftPhoto2URI);
}

TXMPMWGRSNameSpace* TXMP::GetXMPMWGRSNameSpace() {
    return Accessor<TXMPMWGRSNameSpace>("GetXMPMWGRSNameSpace", QStringLiteral("mwg-rs"), kMWGRegionsURI);
}

TXMPCorvaneNameSpace* TXMP::GetCorvaneNameSpace() {
    return Accessor<TXMPCorvaneNameSpace>("GetCorvaneNameSpace", QStringLiteral("corvane"),
                                          XMPCorvaneAccessorURI);
}

QString TXMP::GetDisplayValues(const QString& separator, const QString& lineEnd) {
    return PlainGuard("TXMP.GetDisplayValues failed: ", [&] {
        // DisplayValues keeps the rows of earlier calls until Clear, so the text starts at the
        // first row added by this call. With ": " as separator a row reads "tiff:Make: X".
        const size_t start = DisplayValues.size();
        for (const auto& ns : NameSpaces) {
            ns->GetDisplayValues(DisplayValues);
        }
        QString text;
        for (size_t i = start; i < DisplayValues.size(); ++i) {
            const TXMPDisplayValue& v = DisplayValues[i];
            text += v.Prefix + QLatin1Char(':') + v.Name + separator + v.Value + lineEnd;
        }
        return text;
    });
}

void TXMP::SortNameSpaces() {
    // Only the owning pointers move, so namespace pointers handed out earlier stay valid.
    std::stable_sort(NameSpaces.begin(), NameSpaces.end(),
                     [](const auto& a, const auto& b) { return NameSpaceCompare(a.get(), b.get()) < 0; });
}

QString TXMP::HeaderTag() {
    // The begin value is the character U+FEFF, by which a reader of the raw bytes can tell the
    // packet's encoding.
    return QStringLiteral("<?xpacket begin='") + QChar(0xFEFF) +
           QStringLiteral("' id='W5M0MpCehiHzreSzNTczkc9d'?>\r\n");
}

QString TXMP::FooterTag() {
    // The w marks the packet as one that other programs may rewrite in place.
    return QStringLiteral("<?xpacket end='w'?>\r\n");
}
