#pragma once
// The property values of an XMP namespace. Each value finds its own element in an
// rdf:Description, reads it, writes it back and lists it for display. Values are created and
// owned by their namespace (TXMPNameSpace::AddValue), in the order the namespace builds them.
#include "imaging/xmp/XMPDate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TXMLNode;
class TXMPNameSpace;

// One line of the metadata panel: prefix, display name and text.
struct TXMPDisplayValue {
    QString Prefix;
    QString Name;
    QString Value;
};
using TXMPDisplayValues = std::vector<TXMPDisplayValue>;

// The RDF syntax namespace, declared on the packet and on every container written.
extern const QString XMPRdfNameSpaceURI;

class TXMPValue {
public:
    // Raises "TXMPValue.Create failed: name is required" for an empty name.
    TXMPValue(const QString& name, TXMPNameSpace* nameSpace);
    virtual ~TXMPValue();
    TXMPValue(const TXMPValue&) = delete;
    TXMPValue& operator=(const TXMPValue&) = delete;

    // Empties the value, clears SetFlag and marks the namespace changed.
    virtual void Clear();
    virtual void Parse(TXMLNode* description) = 0;
    virtual void Build(TXMLNode* description) = 0;
    virtual void GetDisplayValues(TXMPDisplayValues& list) = 0;
    // The value of an attribute-form property (SetParsedTagValue); most classes take none.
    virtual void SetParsedText(const QString& text) {}

    // The first child of the description named Prefix:Name, without regard to case, or the
    // element given to ParseElement.
    TXMLNode* FindValueNode(TXMLNode* description) const;
    // Parses from the given element of the description instead of the first of its name.
    void ParseElement(TXMLNode* description, TXMLNode* element);
    void AddDisplayValue(TXMPDisplayValues& list, const QString& text) const;
    void AddDisplayValue(TXMPDisplayValues& list, const QString& name, const QString& text) const;
    // SetFlag on, namespace changed: what every setter and adder does.
    void MarkSet();
    QString ElementName() const;

    QString Name;
    bool SetFlag = false;
    TXMPNameSpace* NameSpace;

private:
    TXMLNode* FElement = nullptr; // set only during ParseElement
};

// ---- simple values ----------------------------------------------------------------------

class TXMPGenericValue : public TXMPValue {
public:
    using TXMPValue::TXMPValue;
    void Clear() override;
    void Parse(TXMLNode* description) override;
    void Build(TXMLNode* description) override;
    void GetDisplayValues(TXMPDisplayValues& list) override;
    // Keeps the XML text of a whole property element; the namespace is not marked changed.
    void SetXML(const QString& text);
    const QString& XML() const { return FXML; }

private:
    QString FXML;
    QString FText;
};

// A value held in one element's text: integer, real, boolean or text. Subclasses give the
// conversions; parsing, building and listing are shared.
template <class T> class TXMPScalar : public TXMPValue {
public:
    using TXMPValue::TXMPValue;
    void Clear() override {
        TXMPValue::Clear();
        Value = T();
    }
    void Parse(TXMLNode* description) override;
    void Build(TXMLNode* description) override;
    void GetDisplayValues(TXMPDisplayValues& list) override;
    void SetValue(const T& value) {
        Value = value;
        MarkSet();
    }
    T Value{};

protected:
    // The element text as a value; false leaves the value as it was.
    virtual bool ReadText(const QString& text, T& value) const = 0;
    virtual QString WriteText(const T& value) const = 0;
    virtual QString ShowText(const T& value) const { return WriteText(value); }
    virtual const char* ParsePrefix() const = 0;
};

class TXMPInteger : public TXMPScalar<int> {
public:
    using TXMPScalar::TXMPScalar;
    // Not a whole number: 0.
    void SetParsedText(const QString& text) override;

protected:
    bool ReadText(const QString& text, int& value) const override;
    QString WriteText(const int& value) const override { return QString::number(value); }
    const char* ParsePrefix() const override { return "TXMPInteger.Parse failed: "; }
};

class TXMPReal : public TXMPScalar<double> {
public:
    using TXMPScalar::TXMPScalar;
    void SetParsedText(const QString& text) override;

protected:
    bool ReadText(const QString& text, double& value) const override;
    QString WriteText(const double& value) const override;
    QString ShowText(const double& value) const override; // the user's locale
    const char* ParsePrefix() const override { return "TXMPReal.Parse failed: "; }
};

class TXMPBoolean : public TXMPScalar<bool> {
public:
    using TXMPScalar::TXMPScalar;
    void SetParsedText(const QString& text) override { SetValueString(text); }
    // "True", "False", or empty while not set.
    QString GetValueString() const;
    // True for "true", "1" or "yes" in any letter case; set either way.
    void SetValueString(const QString& text);

protected:
    bool ReadText(const QString& text, bool& value) const override;
    QString WriteText(const bool& value) const override;
    const char* ParsePrefix() const override { return "TXMPBoolean.Parse failed: "; }
};

class TXMPString : public TXMPScalar<QString> {
public:
    using TXMPScalar::TXMPScalar;
    void SetParsedText(const QString& text) override { Value = text; }

protected:
    bool ReadText(const QString& text, QString& value) const override {
        value = text;
        return true;
    }
    QString WriteText(const QString& value) const override { return value; }
    const char* ParsePrefix() const override { return "TXMPString.Parse failed: "; }
};

class TXMPDate : public TXMPValue {
public:
    TXMPDate(const QString& name, TXMPNameSpace* nameSpace);
    void Clear() override;
    void Parse(TXMLNode* description) override;
    void Build(TXMLNode* description) override;
    void GetDisplayValues(TXMPDisplayValues& list) override;
    void SetParsedText(const QString& text) override;
    TXMPDateValue DateValue;
};

// ---- collections ------------------------------------------------------------------------

// Base of bags, sequences and alternatives: one container element of rdf:li items.
class TXMPCollection : public TXMPValue {
public:
    TXMPCollection(const QString& name, TXMPNameSpace* nameSpace, const char* container)
        : TXMPValue(name, nameSpace), FContainer(container) {}

protected:
    // Calls item(text, li) for the element's own text (li null) or for each child of its first
    // rdf:Bag, rdf:Seq or rdf:Alt; false when the property is not in the description.
    template <class F> bool ParseItems(TXMLNode* description, F&& item);
    // The property element and its container, or null when there is nothing to write.
    TXMLNode* BuildContainer(TXMLNode* description, bool empty);
    const char* FContainer;
};

class TXMPStringList : public TXMPCollection {
public:
    using TXMPCollection::TXMPCollection;
    void Clear() override;
    void Parse(TXMLNode* description) override;
    void Build(TXMLNode* description) override;
    void GetDisplayValues(TXMPDisplayValues& list) override;
    void Add(const QString& text);
    int Count() const { return static_cast<int>(Items.size()); }
    // The item, or an empty text out of range.
    QString GetValue(int index) const;
    QString GetFirstValue() const { return GetValue(0); }
    QStringList Items;
};

class TXMPStringBag : public TXMPStringList {
public:
    TXMPStringBag(const QString& name, TXMPNameSpace* nameSpace)
        : TXMPStringList(name, nameSpace, "rdf:Bag") {}
};

class TXMPStringSeq : public TXMPStringList {
public:
    TXMPStringSeq(const QString& name, TXMPNameSpace* nameSpace)
        : TXMPStringList(name, nameSpace, "rdf:Seq") {}
};

class TXMPIntegerList : public TXMPCollection {
public:
    using TXMPCollection::TXMPCollection;
    void Clear() override;
    void Parse(TXMLNode* description) override;
    void Build(TXMLNode* description) override;
    void GetDisplayValues(TXMPDisplayValues& list) override;
    void Add(int value);
    int Count() const { return static_cast<int>(Items.size()); }
    QList<int> Items;
};

class TXMPIntegerBag : public TXMPIntegerList {
public:
    TXMPIntegerBag(const QString& name, TXMPNameSpace* nameSpace)
        : TXMPIntegerList(name, nameSpace, "rdf:Bag") {}
};

class TXMPIntegerSeq : public TXMPIntegerList {
public:
    TXMPIntegerSeq(const QString& name, TXMPNameSpace* nameSpace)
        : TXMPIntegerList(name, nameSpace, "rdf:Seq") {}
};

class TXMPDateBag : public TXMPCollection {
public:
    TXMPDateBag(const QString& name, TXMPNameSpace* nameSpace) : TXMPCollection(name, nameSpace, "rdf:Bag") {}
    void Clear() override;
    void Parse(TXMLNode* description) override;
    void Build(TXMLNode* description) override;
    void GetDisplayValues(TXMPDisplayValues& list) override;
    // A new date parsed from the text.
    void Add(const QString& text);
    // The date, or null out of range.
    TXMPDateValue* GetValue(int index) const;
    int Count() const { return static_cast<int>(Items.size()); }
    std::vector<std::unique_ptr<TXMPDateValue>> Items;
};

struct TXMPAltItem {
    QString Lang;
    QString Text;
};

class TXMPAlt : public TXMPCollection {
public:
    TXMPAlt(const QString& name, TXMPNameSpace* nameSpace) : TXMPCollection(name, nameSpace, "rdf:Alt") {}
    void Clear() override;
    void Parse(TXMLNode* description) override;
    void Build(TXMLNode* description) override;
    void GetDisplayValues(TXMPDisplayValues& list) override;
    // Appends; an empty language is "x-default". Never replaces an item.
    void Add(const QString& text, const QString& lang = QString());
    QString GetFirstValue() const;
    // The item, or null out of range.
    const TXMPAltItem* GetValue(int index) const;
    int Count() const { return static_cast<int>(Items.size()); }
    std::vector<TXMPAltItem> Items;
};

// ---- EXIF structures --------------------------------------------------------------------

class TXMPFlash : public TXMPValue {
public:
    using TXMPValue::TXMPValue;
    void Clear() override;
    void Parse(TXMLNode* description) override;
    void Build(TXMLNode* description) override;
    void GetDisplayValues(TXMPDisplayValues& list) override;
    bool Fired = false;
    int Return = 0;
    int Mode = 0;
    bool Function = false;
    bool RedEyeMode = false;
};

// Columns, Rows and one or two lists of items; CFAPattern, DeviceSettingDescription and
// SpatialFrequencyResponse differ only in their lists.
class TXMPExifTable : public TXMPValue {
public:
    using TXMPValue::TXMPValue;
    void Clear() override;
    void Parse(TXMLNode* description) override;
    void Build(TXMLNode* description) override;
    void GetDisplayValues(TXMPDisplayValues& list) override;
    int Columns = 0;
    int Rows = 0;

protected:
    struct ListField {
        const char* Name; // "Values", "Settings", "Names"
        QStringList* Items;
        bool Numbers;
    };
    virtual std::vector<ListField> Lists() = 0;
    virtual const char* ParsePrefix() const = 0;
};

class TXMPCFAPattern : public TXMPExifTable {
public:
    using TXMPExifTable::TXMPExifTable;
    const char* ParsePrefix() const override { return "TXMPCFAPattern.Parse failed: "; }
    void AddValue(int value);
    QList<int> GetValues() const;

protected:
    std::vector<ListField> Lists() override { return {{"Values", &FValues, true}}; }

private:
    QStringList FValues;
};

class TXMPDeviceSettingDescription : public TXMPExifTable {
public:
    using TXMPExifTable::TXMPExifTable;
    const char* ParsePrefix() const override { return "TXMPDeviceSettingDescription.Parse failed: "; }
    void AddValue(const QString& value);
    QStringList Settings;

protected:
    std::vector<ListField> Lists() override { return {{"Settings", &Settings, false}}; }
};

class TXMPSpatialFrequencyResponse : public TXMPExifTable {
public:
    using TXMPExifTable::TXMPExifTable;
    const char* ParsePrefix() const override { return "TXMPSpatialFrequencyResponse.Parse failed: "; }
    void AddName(const QString& name);
    void AddValue(const QString& value);
    QStringList Names;
    QStringList Values;

protected:
    std::vector<ListField> Lists() override { return {{"Names", &Names, false}, {"Values", &Values, false}}; }
};

// Helpers of the unit for values and namespaces.
// The text without the characters XML cannot hold (NUL, control characters other than tab and
// line breaks, U+FFFE, U+FFFF, unpaired surrogates). Damaged packets and pasted captions carry
// them; written into a packet they make every other reader refuse it, and the XML writer ends
// a text at its first NUL.
QString XMLCharsOnly(const QString& text);
// Sets a node's text so that the decoding document keeps it exactly (no entity is read twice).
void SetXMPNodeText(TXMLNode* node, const QString& text);
TXMLNode* AddXMPChild(TXMLNode* parent, const QString& name, const QString& text);
// An attribute whose value comes from a packet or a caller (a text, a URI, a language).
void AddXMPAttribute(TXMLNode* node, const QString& name, const QString& value);
// A number as the metadata panel shows it: the user's locale, no group separators.
QString XMPDisplayNumber(double value);
