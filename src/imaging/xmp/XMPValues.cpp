/*
 * Holds the typed values of XMP properties: each object reads its element from a description node,
 * keeps it in typed form, writes it back and lists it as display rows. Parse gets the element from
 * FindValueNode and stores through setters that mostly end in MarkSet, which raises the value's
 * SetFlag and the namespace's ChangedFlag. Build and GetDisplayValues depend on SetFlag and add
 * nothing for an unset value. The list classes share ParseItems and BuildContainer, and the EXIF
 * tables share one class driven by Lists(). Text on its way into the packet passes through
 * XMLCharsOnly, so damaged characters aren't written out again.
 */
#include "imaging/xmp/XMPValues.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/LazyGuard.h"
#include "Library/Utils/objects/LibXML.h"
#include "imaging/xmp/LibXMP.h"
#include "imaging/xmp/XMPNameSpaces.h"

#include <algorithm>
#include <functional>

#include <QLocale>

const QString XMPRdfNameSpaceURI = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

namespace {

// An element's own text; an element that holds a structure has none.
QString ElementText(const TXMLNode* node) {
    return node->ChildCount() > 0 ? QString() : node->Value();
}

// The capitals matter: TXMPFlash::Parse compares with exactly "True", so another spelling here
// would break its round trip.
QString BoolText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Labels count from one: the name "subject" with index 0 gives "subject[1]".
QString Numbered(const QString& name, int index) {
    return name + QLatin1Char('[') + QString::number(index + 1) + QLatin1Char(']');
}

} // namespace

QString XMPDisplayNumber(double value) {
    // The user's locale, without group separators (4000, not 4,000).
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Fifteen significant digits hide binary rounding noise, so the sum of 0.1 and 0.2 shows as
    // 0.3. The decimal sign follows the locale, which makes this text fit for display and not for
    // the packet.
    return locale.toString(value, 'g', 15);
}

QString XMLCharsOnly(const QString& text) {
    // Matches control characters other than tab, line feed and carriage return, the two
    // noncharacters, and either half of a surrogate pair. Single units can't show whether a
    // surrogate is paired, so the loop below decides that.
    const auto bad = [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE || u == 0xFFFF ||
               c.isSurrogate();
    };
    // Ordinary text is returned unchanged without building a copy. A valid pair also fails this
    // test, but the loop then keeps it.
    if (std::none_of(text.cbegin(), text.cend(), bad)) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high surrogate followed by a low one is a real character: both units are copied and
        // the index skips the second. A lone half falls to the next test and is dropped. The
        // length test comes first so that a high surrogate at the very end doesn't read past the
        // text.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (!bad(c)) {
            out += c;
        }
    }
    return out;
}

void AddXMPAttribute(TXMLNode* node, const QString& name, const QString& value) {
    node->AddAttribute(name, XMLCharsOnly(value));
}

void SetXMPNodeText(TXMLNode* node, const QString& text) {
    // The packet's document decodes what it stores; escaping first stores the text unchanged.
    QString escaped = XMLCharsOnly(text);
    InternalString(escaped, false);
    node->SetValue(escaped);
}

// Returns the new child so that the caller can still put attributes on it, as TXMPAlt::Build does
// with xml:lang.
TXMLNode* AddXMPChild(TXMLNode* parent, const QString& name, const QString& text) {
    TXMLNode* child = parent->AddChild(name);
    SetXMPNodeText(child, text);
    return child;
}

// ---- base -------------------------------------------------------------------------------

namespace {
// The name becomes an element name when the value is written: markup characters, blanks or
// control characters in it (damaged packets) would make the packet unreadable.
bool IsXmlName(const QString& name) {
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           u == '_' || u == '-' || u == '.';
        // Only ASCII is checked; letters beyond it pass. A colon is refused too, since ElementName
        // puts the prefix and its colon in front. An empty name would pass, which is why the
        // constructor tests for that separately.
        if (u < 128 && !plain) {
            return false;
        }
    }
    return true;
}
} // namespace

// The namespace pointer is stored without a check, while Clear, MarkSet and ElementName
// dereference it. It must therefore be non-null and outlive the value.
TXMPValue::TXMPValue(const QString& name, TXMPNameSpace* nameSpace) : Name(name), NameSpace(nameSpace) {
    if (name.isEmpty()) {
        throw ECvPlainError(QStringLiteral("TXMPValue.Create failed: name is required"));
    }
    if (!IsXmlName(name)) {
        throw ECvPlainError("TXMPValue.Create failed: not a valid property name: " + name);
    }
}

TXMPValue::~TXMPValue() = default;

// The namespace is marked as changed even if the value was already unset. Derived classes call
// this first and then empty their own data.
void TXMPValue::Clear() {
    SetFlag = false;
    NameSpace->ChangedFlag = true;
}

// Setters used while parsing come through here as well, so reading a property raises ChangedFlag
// just as an edit does.
void TXMPValue::MarkSet() {
    SetFlag = true;
    NameSpace->ChangedFlag = true;
}

QString TXMPValue::ElementName() const {
    return NameSpace->Prefix + QLatin1Char(':') + Name;
}

TXMLNode* TXMPValue::FindValueNode(TXMLNode* description) const {
    // An element handed over by ParseElement takes precedence over the search by name. Without one
    // the result may be null, and callers must test for it.
    return FElement ? FElement : description->FindChild(ElementName());
}

void TXMPValue::ParseElement(TXMLNode* description, TXMLNode* element) {
    FElement = element;
    // The element is held only while Parse runs. It is reset even if Parse throws, otherwise a
    // later Parse would use a stale node instead of searching its own description.
    RunFinally([&] { Parse(description); }, [&] { FElement = nullptr; });
}

void TXMPValue::AddDisplayValue(TXMPDisplayValues& list, const QString& text) const {
    AddDisplayValue(list, Name, text);
}

void TXMPValue::AddDisplayValue(TXMPDisplayValues& list, const QString& name, const QString& text) const {
    // The row carries the bare prefix and the label separately. The label need not be the property
    // name; lists and structures pass names with an index or a field.
    list.push_back({NameSpace->Prefix, name, text});
}

// ---- generic ----------------------------------------------------------------------------

void TXMPGenericValue::Clear() {
    TXMPValue::Clear();
    FXML.clear();
    FText.clear();
}

void TXMPGenericValue::Parse(TXMLNode* description) {
    PlainGuard("TXMPGenericValue.Parse failed: ", [&] {
        TXMLNode* node = FindValueNode(description);
        if (!node) {
            return;
        }
        // Kept with its texts escaped, so that parsing it back for the rewrite restores them.
        TXML* doc = node->Owner();
        // The output mode belongs to the whole document, so its present state is remembered and
        // put back afterwards. A node without an owner skips both steps.
        const bool escape = doc && doc->EscapeOnOutput;
        if (doc) {
            doc->EscapeOnOutput = true;
        }
        node->Level = 0;
        // The restore step runs even if GetString throws, so a failure here can't leave the
        // document in escaping mode.
        RunFinally([&] { FXML = node->GetString(); },
                   [&] {
                       if (doc) {
                           doc->EscapeOnOutput = escape;
                       }
                   });
        // The markup is what gets written back; this text is for display. A structure has none and
        // so yields no row, yet Build still writes it.
        FText = ElementText(node);
        MarkSet();
    });
}

void TXMPGenericValue::Build(TXMLNode* description) {
    PlainGuard("TXMPGenericValue.Build failed: ", [&] {
        if (SetFlag && !FXML.isEmpty()) {
            // The stored markup includes the element itself, so it is read into a fresh unnamed
            // child instead of being added below a named one.
            description->AddChild()->SetString(FXML);
        }
    });
}

void TXMPGenericValue::GetDisplayValues(TXMPDisplayValues& list) {
    if (SetFlag && !FText.isEmpty()) {
        AddDisplayValue(list, FText);
    }
}

void TXMPGenericValue::SetXML(const QString& text) {
    FXML = text;
    // The flag is raised without MarkSet, so this call leaves the namespace's ChangedFlag alone.
    // FText also keeps its value.
    SetFlag = true;
}

// ---- scalars and dates ------------------------------------------------------------------

template <class T> void TXMPScalar<T>::Parse(TXMLNode* description) {
    PlainGuard(ParsePrefix(), [&] {
        T value{};
        // Text that ReadText refuses leaves both the value and SetFlag as they were. An element
        // with children arrives as empty text, and the type's own ReadText decides what that
        // means.
        if (TXMLNode* node = FindValueNode(description); node && ReadText(ElementText(node), value)) {
            SetValue(value);
        }
    });
}

template <class T> void TXMPScalar<T>::Build(TXMLNode* description) {
    if (SetFlag) {
        // WriteText gives the packet form, while GetDisplayValues uses ShowText. For reals the two
        // differ, as the display follows the user's locale.
        AddXMPChild(description, ElementName(), WriteText(Value));
    }
}

template <class T> void TXMPScalar<T>::GetDisplayValues(TXMPDisplayValues& list) {
    if (SetFlag) {
        AddDisplayValue(list, ShowText(Value));
    }
}

// The template bodies live in this source file, so each type used elsewhere has to be instantiated
// here. A new scalar type without such a line would fail at link time.
template class TXMPScalar<int>;
template class TXMPScalar<double>;
template class TXMPScalar<bool>;
template class TXMPScalar<QString>;

void TXMPInteger::SetParsedText(const QString& text) {
    // Unreadable text becomes 0 here, whereas Parse leaves the value untouched in that case.
    // SetFlag isn't changed by this method.
    Value = XMPStrToIntDef(text, 0);
}

bool TXMPInteger::ReadText(const QString& text, int& value) const {
    return XMPStrToInt(text, value);
}

void TXMPReal::SetParsedText(const QString& text) {
    // Zeroed first, so that unreadable text can't leave the previous number in place.
    Value = 0;
    XMPStrToFloat(text, Value);
}

bool TXMPReal::ReadText(const QString& text, double& value) const {
    return XMPStrToFloat(text, value);
}

QString TXMPReal::WriteText(const double& value) const {
    return XMPFloatToStr(value);
}

QString TXMPReal::ShowText(const double& value) const {
    return XMPDisplayNumber(value);
}

QString TXMPBoolean::GetValueString() const {
    // An empty result means unset, which keeps that state apart from a stored False.
    return SetFlag ? BoolText(Value) : QString();
}

void TXMPBoolean::SetValueString(const QString& text) {
    bool value = false;
    ReadText(text, value);
    // Set whatever the text was, because ReadText accepts everything: an empty string stores
    // False, not an unset value.
    SetValue(value);
}

bool TXMPBoolean::ReadText(const QString& text, bool& value) const {
    const QString lower = text.toLower();
    // The comparison ignores case: "YES" and "1" give true, while "on" and an empty text give
    // false. As the method never reports failure, an element that is present always sets the
    // value.
    value = lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("yes");
    return true;
}

QString TXMPBoolean::WriteText(const bool& value) const {
    return BoolText(value);
}

TXMPDate::TXMPDate(const QString& name, TXMPNameSpace* nameSpace)
    : TXMPValue(name, nameSpace), DateValue(this) {}

void TXMPDate::Clear() {
    TXMPValue::Clear();
    DateValue.Clear();
}

void TXMPDate::Parse(TXMLNode* description) {
    PlainGuard("TXMPDate.Parse failed: ", [&] {
        if (TXMLNode* node = FindValueNode(description)) {
            // SetFlag isn't raised here, although Build and GetDisplayValues need it; this method
            // only hands the text to DateValue.
            DateValue.SetValueString(ElementText(node));
        }
    });
}

void TXMPDate::Build(TXMLNode* description) {
    if (SetFlag) {
        AddXMPChild(description, ElementName(), DateValue.GetValueString());
    }
}

void TXMPDate::GetDisplayValues(TXMPDisplayValues& list) {
    if (SetFlag) {
        AddDisplayValue(list, DateValue.GetValueString());
    }
}

void TXMPDate::SetParsedText(const QString& text) {
    DateValue.SetValueString(text);
}

// ---- collections ------------------------------------------------------------------------

template <class F> bool TXMPCollection::ParseItems(TXMLNode* description, F&& item) {
    TXMLNode* node = FindValueNode(description);
    if (!node) {
        return false;
    }
    // A property written as plain text instead of a list counts as a single entry.
    if (!node->Value().isEmpty()) {
        item(node->Value(), static_cast<TXMLNode*>(nullptr));
        return true;
    }
    for (const auto& child : node->Children()) {
        // The container is matched in any letter case and in any of its three kinds, so a Seq is
        // also read into a value that will be written as a Bag.
        const QString upper = child->Name().toUpper();
        if (upper == QLatin1String("RDF:BAG") || upper == QLatin1String("RDF:SEQ") ||
            upper == QLatin1String("RDF:ALT")) {
            for (const auto& li : child->Children()) {
                // An item that holds a structure is passed on with empty text instead of being
                // skipped, so later items keep their positions.
                item(ElementText(li.get()), li.get());
            }
            // Only the first container is read; any further one in the same element is ignored.
            break;
        }
    }
    return true;
}

TXMLNode* TXMPCollection::BuildContainer(TXMLNode* description, bool empty) {
    // Null tells the caller to write nothing, which keeps empty containers out of the packet even
    // when the value is set.
    if (!SetFlag || empty) {
        return nullptr;
    }
    TXMLNode* container = description->AddChild(ElementName())->AddChild(QString::fromLatin1(FContainer));
    container->AddAttribute(QStringLiteral("xmlns:rdf"), XMPRdfNameSpaceURI);
    return container;
}

void TXMPStringList::Clear() {
    TXMPValue::Clear();
    Items.clear();
}

void TXMPStringList::Parse(TXMLNode* description) {
    // The character at index 4 of "rdf:Bag" is the B, which is how one class picks the error
    // prefix for both of its kinds.
    PlainGuard(FContainer[4] == 'B' ? "TXMPStringBag.Parse failed: " : "TXMPStringSeq.Parse failed: ",
               [&] { ParseItems(description, [&](const QString& text, TXMLNode*) { Add(text); }); });
}

void TXMPStringList::Build(TXMLNode* description) {
    if (TXMLNode* container = BuildContainer(description, Items.isEmpty())) {
        for (const QString& item : Items) {
            AddXMPChild(container, QStringLiteral("rdf:li"), item);
        }
    }
}

void TXMPStringList::GetDisplayValues(TXMPDisplayValues& list) {
    if (SetFlag) {
        for (int i = 0; i < Items.size(); ++i) {
            AddDisplayValue(list, Numbered(Name, i), Items.at(i));
        }
    }
}

void TXMPStringList::Add(const QString& text) {
    // Entries are appended in order and duplicates are kept. Parse adds through here too, so
    // without a Clear it extends the existing list.
    Items << text;
    MarkSet();
}

QString TXMPStringList::GetValue(int index) const {
    // An index out of range gives an empty string, which looks the same as an entry that is empty.
    return index >= 0 && index < Items.size() ? Items.at(index) : QString();
}

void TXMPIntegerList::Clear() {
    TXMPValue::Clear();
    Items.clear();
}

void TXMPIntegerList::Parse(TXMLNode* description) {
    PlainGuard(FContainer[4] == 'B' ? "TXMPIntegerBag.Parse failed: " : "TXMPIntegerSeq.Parse failed: ", [&] {
        // An unreadable number is stored as 0 instead of being dropped: the entries 1, x, 3 become
        // 1, 0, 3.
        ParseItems(description, [&](const QString& text, TXMLNode*) { Add(XMPStrToIntDef(text, 0)); });
    });
}

void TXMPIntegerList::Build(TXMLNode* description) {
    if (TXMLNode* container = BuildContainer(description, Items.isEmpty())) {
        for (const int item : Items) {
            AddXMPChild(container, QStringLiteral("rdf:li"), QString::number(item));
        }
    }
}

void TXMPIntegerList::GetDisplayValues(TXMPDisplayValues& list) {
    if (SetFlag) {
        for (int i = 0; i < Items.size(); ++i) {
            AddDisplayValue(list, Numbered(Name, i), QString::number(Items.at(i)));
        }
    }
}

void TXMPIntegerList::Add(int value) {
    Items << value;
    MarkSet();
}

void TXMPDateBag::Clear() {
    TXMPValue::Clear();
    Items.clear();
}

void TXMPDateBag::Parse(TXMLNode* description) {
    PlainGuard("TXMPDateBag.Parse failed: ",
               [&] { ParseItems(description, [&](const QString& text, TXMLNode*) { Add(text); }); });
}

void TXMPDateBag::Build(TXMLNode* description) {
    if (TXMLNode* container = BuildContainer(description, Items.empty())) {
        for (const auto& item : Items) {
            AddXMPChild(container, QStringLiteral("rdf:li"), item->GetValueString());
        }
    }
}

void TXMPDateBag::GetDisplayValues(TXMPDisplayValues& list) {
    if (SetFlag) {
        for (const auto& item : Items) {
            // The rows of all dates carry the same bare property name, unlike the numbered rows of
            // the string and integer lists.
            AddDisplayValue(list, item->GetValueString());
        }
    }
}

void TXMPDateBag::Add(const QString& text) {
    PlainGuard("TXMPDateBag.Add failed: ", [&] {
        // The date is parsed before it joins the list. If that throws, the unique_ptr frees it and
        // the list stays as it was.
        auto date = std::make_unique<TXMPDateValue>(this);
        date->ParseDateString(text);
        Items.push_back(std::move(date));
        MarkSet();
    });
}

TXMPDateValue* TXMPDateBag::GetValue(int index) const {
    // The list owns the date. Each one is allocated separately, so the pointer survives later
    // additions, but not Clear.
    return index >= 0 && index < Count() ? Items[static_cast<size_t>(index)].get() : nullptr;
}

void TXMPAlt::Clear() {
    TXMPValue::Clear();
    Items.clear();
}

void TXMPAlt::Parse(TXMLNode* description) {
    PlainGuard("TXMPAlt.Parse failed: ", [&] {
        ParseItems(description, [&](const QString& text, TXMLNode* li) {
            // Plain text has no list item and hence no language. Add turns the empty language into
            // "x-default".
            Add(text, li ? li->GetAttributeValue(QStringLiteral("xml:lang")) : QString());
        });
    });
}

void TXMPAlt::Build(TXMLNode* description) {
    if (TXMLNode* container = BuildContainer(description, Items.empty())) {
        for (const TXMPAltItem& item : Items) {
            AddXMPAttribute(AddXMPChild(container, QStringLiteral("rdf:li"), item.Text),
                            QStringLiteral("xml:lang"), item.Lang);
        }
    }
}

void TXMPAlt::GetDisplayValues(TXMPDisplayValues& list) {
    if (SetFlag) {
        for (const TXMPAltItem& item : Items) {
            // The label holds the language instead of a number, such as "title[x-default]". Two
            // entries in one language get equal labels.
            AddDisplayValue(list, Name + QLatin1Char('[') + item.Lang + QLatin1Char(']'), item.Text);
        }
    }
}

void TXMPAlt::Add(const QString& text, const QString& lang) {
    // The item takes the language first and the text second, the reverse of the parameters. Both
    // are strings, so a mix-up would compile. An entry in a language already present is added
    // beside the old one and doesn't replace it.
    Items.push_back({lang.isEmpty() ? QStringLiteral("x-default") : lang, text});
    MarkSet();
}

QString TXMPAlt::GetFirstValue() const {
    // This is the first entry in list order, whatever its language; "x-default" isn't searched
    // for.
    return Items.empty() ? QString() : Items.front().Text;
}

const TXMPAltItem* TXMPAlt::GetValue(int index) const {
    // The pointer leads into the vector itself, so adding an entry or clearing the list can
    // invalidate it.
    return index >= 0 && index < Count() ? &Items[static_cast<size_t>(index)] : nullptr;
}

// ---- exif:Flash -------------------------------------------------------------------------

void TXMPFlash::Clear() {
    TXMPValue::Clear();
    Fired = Function = RedEyeMode = false;
    Return = Mode = 0;
}

void TXMPFlash::Parse(TXMLNode* description) {
    PlainGuard("TXMPFlash.Parse failed: ", [&] {
        TXMLNode* node = FindValueNode(description);
        if (!node) {
            // A start tag whose name was followed directly by a line break keeps it in its name.
            node = description->FindChild(QStringLiteral("exif:Flash\n"));
        }
        if (!node) {
            return;
        }
        // Cleared only once an element is found, so a description without one leaves the current
        // values alone. MarkSet has to follow, because Clear drops SetFlag.
        Clear();
        MarkSet();
        std::function<QString(const char*)> field;
        // The fields come either as child elements, possibly inside an rdf:Description, or as
        // attributes of the element. The lambda hides the difference from the assignments below.
        // It holds a plain node pointer and is valid only during this call.
        if (node->ChildCount() > 0) {
            TXMLNode* source = node->FindChild(QStringLiteral("rdf:Description"));
            source = source ? source : node;
            field = [source](const char* name) {
                const TXMLNode* child = source->FindChild(QStringLiteral("exif:") + QLatin1String(name));
                return child ? ElementText(child) : QString();
            };
        } else {
            field = [node](const char* name) {
                return node->GetAttributeValue(QStringLiteral("exif:") + QLatin1String(name));
            };
        }
        // Only the exact text "True" counts, so a missing field reads as false. The two numbers
        // fall back to 0 in the same way.
        Fired = field("Fired") == QLatin1String("True");
        Return = XMPStrToIntDef(field("Return"), 0);
        Mode = XMPStrToIntDef(field("Mode"), 0);
        Function = field("Function") == QLatin1String("True");
        RedEyeMode = field("RedEyeMode") == QLatin1String("True");
    });
}

void TXMPFlash::Build(TXMLNode* description) {
    if (!SetFlag) {
        return;
    }
    TXMLNode* node = description->AddChild(QStringLiteral("exif:Flash"));
    // Writes the attribute form whichever form was read. The element then has no children, so
    // Parse takes its attribute branch when it reads this back.
    node->AddAttribute(QStringLiteral("exif:Fired"), BoolText(Fired));
    node->AddAttribute(QStringLiteral("exif:Return"), QString::number(Return));
    node->AddAttribute(QStringLiteral("exif:Mode"), QString::number(Mode));
    node->AddAttribute(QStringLiteral("exif:Function"), BoolText(Function));
    node->AddAttribute(QStringLiteral("exif:RedEyeMode"), BoolText(RedEyeMode));
}

void TXMPFlash::GetDisplayValues(TXMPDisplayValues& list) {
    if (!SetFlag) {
        return;
    }
    AddDisplayValue(list, Name + QStringLiteral(".Fired"), BoolText(Fired));
    AddDisplayValue(list, Name + QStringLiteral(".Return"), QString::number(Return));
    AddDisplayValue(list, Name + QStringLiteral(".Mode"), QString::number(Mode));
    AddDisplayValue(list, Name + QStringLiteral(".Function"), BoolText(Function));
    AddDisplayValue(list, Name + QStringLiteral(".RedEyeMode"), BoolText(RedEyeMode));
}

// ---- the other EXIF structures ----------------------------------------------------------

void TXMPExifTable::Clear() {
    TXMPValue::Clear();
    Columns = Rows = 0;
    // Lists() supplies a name, a target list and a number flag for each list field. Working
    // through it lets one class serve all the tables, and clearing here empties the lists of the
    // derived object.
    for (const ListField& l : Lists()) {
        l.Items->clear();
    }
}

void TXMPExifTable::Parse(TXMLNode* description) {
    PlainGuard(ParsePrefix(), [&] {
        TXMLNode* node = FindValueNode(description);
        if (!node) {
            return;
        }
        // Old contents go before reading. SetFlag returns only when a column count, a row count or
        // a list item turns up, so an element with none of them ends as unset.
        Clear();
        TXMLNode* source = node->FindChild(QStringLiteral("rdf:Description"));
        source = source ? source : node;
        if (const TXMLNode* c = source->FindChild(QStringLiteral("exif:Columns"))) {
            Columns = XMPStrToIntDef(ElementText(c), 0);
            MarkSet();
        }
        if (const TXMLNode* r = source->FindChild(QStringLiteral("exif:Rows"))) {
            Rows = XMPStrToIntDef(ElementText(r), 0);
            MarkSet();
        }
        for (const ListField& l : Lists()) {
            const TXMLNode* list = source->FindChild(QStringLiteral("exif:") + QLatin1String(l.Name));
            const TXMLNode* seq = list ? list->FindChild(QStringLiteral("rdf:Seq")) : nullptr;
            if (!seq) {
                continue;
            }
            for (const auto& item : seq->Children()) {
                // Fields flagged as numbers are normalised on the way in, so unreadable text is
                // kept as "0"; other fields keep their text as it is.
                const QString text = ElementText(item.get());
                *l.Items << (l.Numbers ? QString::number(XMPStrToIntDef(text, 0)) : text);
                MarkSet();
            }
        }
    });
}

void TXMPExifTable::Build(TXMLNode* description) {
    if (!SetFlag) {
        return;
    }
    // A structure of property elements must say so (parseType Resource), or RDF readers
    // refuse the whole packet.
    TXMLNode* node = description->AddChild(QStringLiteral("exif:") + Name);
    node->AddAttribute(QStringLiteral("rdf:parseType"), QStringLiteral("Resource"));
    // Both counts are written even when they are 0 or were absent on reading. They are stored
    // numbers and aren't derived from the list lengths.
    AddXMPChild(node, QStringLiteral("exif:Columns"), QString::number(Columns));
    AddXMPChild(node, QStringLiteral("exif:Rows"), QString::number(Rows));
    for (const ListField& l : Lists()) {
        // An empty list gets no element at all, and Parse accepts the gap by skipping that field.
        if (l.Items->isEmpty()) {
            continue;
        }
        TXMLNode* seq = node->AddChild(QStringLiteral("exif:") + QLatin1String(l.Name))
                            ->AddChild(QStringLiteral("rdf:Seq"));
        seq->AddAttribute(QStringLiteral("xmlns:rdf"), XMPRdfNameSpaceURI);
        for (const QString& item : *l.Items) {
            AddXMPChild(seq, QStringLiteral("rdf:li"), item);
        }
    }
}

void TXMPExifTable::GetDisplayValues(TXMPDisplayValues& list) {
    if (!SetFlag) {
        return;
    }
    AddDisplayValue(list, Name + QStringLiteral(".Columns"), QString::number(Columns));
    AddDisplayValue(list, Name + QStringLiteral(".Rows"), QString::number(Rows));
    for (const ListField& l : Lists()) {
        for (int i = 0; i < l.Items->size(); ++i) {
            // The label joins property, field and one-based position with a dot and brackets, as
            // in "Name.Field[1]".
            AddDisplayValue(list, Numbered(Name + QLatin1Char('.') + QLatin1String(l.Name), i),
                            l.Items->at(i));
        }
    }
}

void TXMPCFAPattern::AddValue(int value) {
    // Kept as text because the shared table code reads and writes its lists as strings; GetValues
    // converts back.
    FValues << QString::number(value);
    MarkSet();
}

QList<int> TXMPCFAPattern::GetValues() const {
    QList<int> values;
    for (const QString& v : FValues) {
        // toInt gives 0 for text that is no number, so the result has as many entries as the
        // stored list. It is a new list, and changing it doesn't affect the property.
        values << v.toInt();
    }
    return values;
}

void TXMPDeviceSettingDescription::AddValue(const QString& value) {
    Settings << value;
    MarkSet();
}

void TXMPSpatialFrequencyResponse::AddName(const QString& name) {
    // Names and values are separate lists, and adding to either leaves Columns and Rows unchanged.
    // The caller has to keep the counts in step with the entries.
    Names << name;
    MarkSet();
}

void TXMPSpatialFrequencyResponse::AddValue(const QString& value) {
    Values << value;
    MarkSet();
}
