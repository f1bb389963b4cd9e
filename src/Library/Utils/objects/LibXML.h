#pragma once
// A small XML document model of our own: a document (TXML) owns a tree of element nodes
// (TXMLNode) with names, a text or CDATA value, attributes and children. It reads a subset
// of XML (no DOCTYPE or entity expansion, processing instructions dropped), writes indented
// text with CR LF line ends, and finds nodes by dotted paths. Device settings, sync logs,
// web replies, index files and XMP packets all pass through it, so the reader is bounded:
// it never reads past its input and refuses nesting deeper than XmlMaxDepth.
#include "Library/Utils/core/errors/CvException.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TXML;
class TXMLNode;
class TString;

// Deepest element nesting the parser accepts; deeper input fails inside "error parsing tags".
inline constexpr int XmlMaxDepth = 256;

// ---- text conversions -------------------------------------------------------------------

// Escapes in place: < > " & as entity references, characters from 128 up as "&#N;" (N the
// Unicode code point) when highChars is set; a zero character ends the text.
void InternalString(QString& text, bool highChars);
// Decodes &lt; &gt; &quot; &amp; &apos; and numeric references; other names vanish.
QString DisplayString(const QString& text);
// Decoding for attribute values: only when the text holds both "&" and ";".
QString AttributeDisplayString(const QString& text);
// Every character from 128 up as "&#N;" by code point.
QString EncodeHighChars(const QString& text);
QString BooleanToString(bool value);
bool StringToBoolean(const QString& text);
QString DateTime2String(double dateTime);
double String2DateTimeDef(const QString& text);
double String2DateTime(const QString& text);

// ---- attributes -------------------------------------------------------------------------

class TXMLAttribute {
public:
    TXMLAttribute(QString name, QString value) : Name(std::move(name)), Value(std::move(value)) {}
    // Drops one pair of enclosing double quotes.
    void SetValue(const QString& text);
    const QString& GetUpperCaseName() const;

    QString Name;
    QString Value; // held escaped

private:
    mutable QString FUpperName;
    mutable bool FUpperDone = false;
};

// Ordered attributes of one element; names may repeat. Owns its items; a pointer from Item()
// stays valid until the list changes.
class TXMLAttributes {
public:
    void Clear();
    int GetCount() const { return static_cast<int>(FItems.size()); }
    void AddAttribute(const QString& name, const QString& value);
    // One "name=value" text; eqPos is the position of "=" or -1 to look for it.
    void AddString(const QString& text, qsizetype eqPos = -1);
    void AddString(QStringView text, qsizetype eqPos = -1);
    // Exact name first, then without regard to case; -1 when absent.
    int IndexOf(const QString& name) const;
    QString GetString() const;
    void SetString(const QString& attributeText);
    QString GetValues(const QString& name) const;
    QString GetValues(int index) const;
    void SetValues(const QString& name, const QString& value);
    void SetValues(int index, const QString& value);
    QString GetName(int index) const;
    TXMLAttribute* Item(int index) const;

private:
    friend class TXMLNode;
    void WriteTo(TString& out) const;
    // By value: documents of 100,000 elements hold a million attributes.
    std::vector<TXMLAttribute> FItems;
};

// ---- the parser's tag entries -----------------------------------------------------------

// One entry of the tag list: a tag, a text or a CDATA section as the tokenizer cut it.
// Texts are views into the tag list's byte arena.
struct TXMLTag {
    qsizetype Start = 0; // into the arena
    qsizetype Len = 0;
    int Index = 0;
    bool IsText = false;
    bool IsCData = false;
    bool IsEmpty = false;
    bool IsEnd = false;
    qsizetype InnerStart = 0, InnerLen = 0; // relative to Start
    qsizetype NameStart = 0, NameLen = 0;
    qsizetype AttrStart = 0, AttrLen = 0;
    qsizetype CDataStart = 0, CDataLen = 0;
    int Closing = -1;
    bool HasValue = false;
    bool HasCData = false;
    bool HasChildren = false;
};

class TXMLTagList {
public:
    QByteArrayView Text(const TXMLTag& t) const { return View(t, 0, t.Len); }
    QByteArrayView Inner(const TXMLTag& t) const { return View(t, t.InnerStart, t.InnerLen); }
    QByteArrayView Name(const TXMLTag& t) const { return View(t, t.NameStart, t.NameLen); }
    QByteArrayView AttrText(const TXMLTag& t) const { return View(t, t.AttrStart, t.AttrLen); }
    QByteArrayView CDataText(const TXMLTag& t) const { return View(t, t.CDataStart, t.CDataLen); }
    int Count() const { return static_cast<int>(Tags.size()); }
    void Clear();

    QByteArray Arena;
    std::vector<TXMLTag> Tags;

private:
    QByteArrayView View(const TXMLTag& t, qsizetype from, qsizetype len) const {
        return QByteArrayView(Arena.constData() + t.Start + from, len);
    }
};

// Raised for a start tag without closing tag while nodes are built.
class TXMLException : public ECvPlainError {
public:
    using ECvPlainError::ECvPlainError;
};

// ---- nodes ------------------------------------------------------------------------------

// One element. Owns its attributes and children; knows its document and parent (not owned).
class TXMLNode {
public:
    explicit TXMLNode(TXMLNode* parent, TXML* owner = nullptr);
    ~TXMLNode();
    TXMLNode(const TXMLNode&) = delete;
    TXMLNode& operator=(const TXMLNode&) = delete;

    TXML* Owner() const { return FOwner; }
    TXMLNode* Parent() const { return FParent; }
    const QString& Name() const { return FName; }
    const QString& Value() const { return FValue; }
    const QString& CData() const { return FCData; }
    TXMLAttributes& Attributes() { return FAttributes; }
    const TXMLAttributes& Attributes() const { return FAttributes; }
    int ChildCount() const { return static_cast<int>(FChildren.size()); }
    TXMLNode* Child(int index) const;
    const std::vector<std::unique_ptr<TXMLNode>>& Children() const { return FChildren; }

    // Frees attributes and children; name, value and CDATA stay.
    void Clear();
    // Removes this node from its parent and frees it.
    void Delete();
    // Takes the child out of the list and frees it.
    void RemoveChild(TXMLNode* child);

    TXMLNode* AddChild();
    TXMLNode* AddChild(const QString& name);
    TXMLNode* AddChild(const QString& name, const QString& value);

    void SetName(const QString& text);
    void SetValue(const QString& text);
    void SetCData(const QString& text);

    void AddAttribute(const QString& name, const QString& value);
    void SetAttributeValue(const QString& name, const QString& value);
    QString GetAttributeValue(const QString& name) const;
    bool IsAttribute(const QString& name) const;
    int GetAttributeCount() const;
    QString GetAttributeName(int index) const;

    // First child whose upper-cased name equals the (upper-case) text.
    TXMLNode* ChildByName(const QString& upperName) const;
    // By name without regard to case, or "CHILDREN[n]" for the n-th child.
    TXMLNode* FindChild(const QString& name) const;
    static int GetIndex(const QString& text, QString* inner = nullptr);

    QString GetString();
    void SetString(const QString& text);
    QString Pad(int n) const;

    int Level = 0;

private:
    friend class TXML;
    void SetBytes(QByteArrayView utf8);
    void WriteTo(TString& out);
    static QString EscapedForOutput(const QString& text, bool highChars);
    int CreateNodes(const TXMLTagList& tags, int index, int depth);
    void BuildFromTag(const TXMLTagList& tags, const TXMLTag& tag, int depth);
    bool DecodeOnSet() const;
    bool HighChars() const;
    const QString& UpperName() const;

    TXML* FOwner;
    TXMLNode* FParent;
    QString FName;
    QString FValue;
    QString FCData;
    TXMLAttributes FAttributes;
    std::vector<std::unique_ptr<TXMLNode>> FChildren;
    mutable QString FUpperName;
    mutable bool FUpperDone = false;
};

// ---- the document -----------------------------------------------------------------------

class TXML {
public:
    TXML();
    ~TXML();
    TXML(const TXML&) = delete;
    TXML& operator=(const TXML&) = delete;

    TXMLNode* Root() const { return FRoot.get(); }
    // Replaces the root by a new, unnamed, empty one.
    void Clear();
    QString GetString();
    void SetString(const QString& text);
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);
    // Dotted (or comma) path from the root; see the notes in the implementation.
    TXMLNode* FindNode(const QString& path, QString& rest) const;

    // The tokenizer and the pairing step of a parse; TagList holds their result.
    void ParseStringToTags(QByteArrayView utf8);
    void FindEndTags();
    TXMLTagList TagList;

    bool DecodeOnSet = false;
    bool HighCharEntities = false;
    QString IndentText = QStringLiteral(" ");
    bool ProcessCData = true;
    bool EscapeOnOutput = false;

private:
    void SetBytes(QByteArrayView utf8);
    void CutIntoTags(QByteArrayView utf8);
    std::unique_ptr<TXMLNode> FRoot;
};
