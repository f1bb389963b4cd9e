/*
 * Holds an XML document as a tree of nodes, converts between plain and escaped text, and writes
 * the tree out with indentation. Names and attribute values are escaped when a node takes them in
 * and written as they stand. Node texts are either escaped on entry too or, with DecodeOnSet, held
 * decoded; EscapeOnOutput then escapes them while writing. The document owns the root and each
 * node owns its children, while the settings are read through the owner pointer that AddChild
 * hands down. Writing runs from the parent to its children, each child getting its indentation
 * level just before its turn.
 */
#include "Library/Utils/objects/LibXML.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/LazyGuard.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/core/lists/DynString.h"

#include <algorithm>
#include <cmath>

// ---- text conversions -------------------------------------------------------------------

namespace {

// Lets InternalString leave most plain texts untouched without building a copy. Characters from
// 128 up count even when they will not be converted; the copy then simply repeats them. A zero
// character counts because the text has to be cut there.
bool NeedsEscaping(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0 || u == '"' || u == '&' || u == '<' || u == '>' || u >= 128) {
            return true;
        }
    }
    return false;
}

void AppendCodePointEntity(QString& out, char32_t codePoint) {
    out += QLatin1String("&#");
    out += QString::number(static_cast<quint32>(codePoint));
    out += QLatin1Char(';');
}

// Walks the text by code point, so a character outside the BMP is one reference, not two.
template <class F> void ForEachCodePoint(const QString& text, F&& visit) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // U+1F600 is stored as the two units D83D and DE00 and is visited once with both. A
        // surrogate without its partner falls to the other branch and is visited with its own
        // value. The visitor ends the walk by returning false.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            if (!visit(QChar::surrogateToUcs4(c, text.at(i + 1)), text.mid(i, 2))) {
                return;
            }
            ++i;
        } else if (!visit(char32_t(c.unicode()), QString(c))) {
            return;
        }
    }
}

// "#65", "#x41": the character; a non-number gives "A", a number beyond Unicode its low byte.
QString NumericEntity(const QString& digits) {
    bool ok = false;
    qulonglong n = 0;
    // A lone "x" is too short for this branch; it goes to the decimal one, fails the digit test
    // there and gives "A".
    if (digits.size() > 1 && (digits.at(0) == 'x' || digits.at(0) == 'X')) {
        const QString hex = digits.mid(1);
        bool allHex = !hex.isEmpty();
        // Each digit is tested here because toULongLong alone would also accept a sign,
        // surrounding blanks or a further "0x".
        for (const QChar c : hex) {
            const char16_t u = c.unicode();
            allHex = allHex && ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'));
        }
        if (allHex) {
            n = hex.toULongLong(&ok, 16);
        }
    } else {
        bool allDigits = !digits.isEmpty();
        for (const QChar c : digits) {
            allDigits = allDigits && c >= '0' && c <= '9';
        }
        if (allDigits) {
            n = digits.toULongLong(&ok, 10);
        }
    }
    // Digits that overflow 64 bits end here as well, so such a number gives "A" and not its low
    // byte.
    if (!ok) {
        return QStringLiteral("A");
    }
    if (n > 0x10FFFF) {
        // For example 1114178 is hex 110042, beyond the last code point 10FFFF; its low byte 42
        // gives "B".
        return QString(QChar(char16_t(n & 0xFF)));
    }
    // Surrogate values are halves of a pair and no characters by themselves, so U+FFFD takes their
    // place.
    if (n >= 0xD800 && n <= 0xDFFF) {
        return QString(QChar(QChar::ReplacementCharacter));
    }
    const char32_t cp = static_cast<char32_t>(n);
    return QString::fromUcs4(&cp, 1);
}

QString DecodeEntity(const QString& name) {
    // Names match without regard to case, so "&LT;" is read like "&lt;".
    const QString lower = name.toLower();
    if (lower == QLatin1String("lt")) {
        return QStringLiteral("<");
    }
    if (lower == QLatin1String("gt")) {
        return QStringLiteral(">");
    }
    if (lower == QLatin1String("quot")) {
        return QStringLiteral("\"");
    }
    if (lower == QLatin1String("amp")) {
        return QStringLiteral("&");
    }
    // The fifth predefined XML entity; other programs write it in attribute values.
    if (lower == QLatin1String("apos")) {
        return QStringLiteral("'");
    }
    if (name.size() >= 2 && name.at(0) == '#') {
        return NumericEntity(name.mid(1));
    }
    // An unknown name gives an empty text, and the reference disappears from the result:
    // "a&nbsp;b" is decoded to "ab".
    return QString();
}

// blankEnds: a blank ends an open entity unconverted (element texts); attribute texts collect it.
QString DecodeEntities(const QString& text, bool blankEnds) {
    QString out;
    out.reserve(text.size());
    QString name;
    bool inEntity = false;
    for (const QChar c : text) {
        if (!inEntity) {
            if (c == '&') {
                inEntity = true;
                name.clear();
            } else {
                out += c;
            }
        } else if (c == ';') {
            out += DecodeEntity(name);
            inEntity = false;
        } else if (c == ' ' && blankEnds) {
            // With blankEnds, a bare ampersand survives: in "Tom & Jerry" the blank closes the
            // entity at once with an empty name, and "& " is put back.
            out += QLatin1Char('&') + name + QLatin1Char(' ');
            inEntity = false;
        } else {
            name += c;
        }
    }
    // The text ended inside an entity, so what was collected is put back. A single "&" at the very
    // end is kept in element texts and dropped in attribute texts.
    if (inEntity && (blankEnds || !name.isEmpty())) {
        out += QLatin1Char('&') + name;
    }
    return out;
}

} // namespace

// Escapes the text in place. With highChars, "a<é" becomes "a&lt;&#233;"; without it, the é stays
// a character. An apostrophe is left alone, which suits attribute values because they are written
// in double quotes. The "&" of an existing reference is escaped again, so the text passed in must
// not be escaped already.
void InternalString(QString& text, bool highChars) {
    LazyCvGuard([&] { return "InternalString(" + ShortArgText(text) + ") failed: "; },
                [&] {
                    if (!NeedsEscaping(text)) {
                        return;
                    }
                    QString out;
                    out.reserve(text.size() + 16);
                    ForEachCodePoint(text, [&](char32_t cp, const QString& chars) {
                        switch (cp) {
                        case 0:
                            // A zero character ends the walk: it and everything after it are left
                            // out of the result.
                            return false;
                        case '<':
                            out += QLatin1String("&lt;");
                            break;
                        case '>':
                            out += QLatin1String("&gt;");
                            break;
                        case '"':
                            out += QLatin1String("&quot;");
                            break;
                        case '&':
                            out += QLatin1String("&amp;");
                            break;
                        default:
                            if (cp >= 128 && highChars) {
                                AppendCodePointEntity(out, cp);
                            } else {
                                out += chars;
                            }
                        }
                        return true;
                    });
                    // The text is replaced only after the whole result is built, so an exception
                    // on the way leaves the caller's text unchanged.
                    text = out;
                });
}

QString DisplayString(const QString& text) {
    if (!text.contains(QLatin1Char('&'))) {
        return text;
    }
    return LazyCvGuard([&] { return "DisplayString(" + ShortArgText(text) + ") failed: "; },
                       [&] { return DecodeEntities(text, true); });
}

QString AttributeDisplayString(const QString& text) {
    // Without a ";" no reference can be complete, so a value such as "a&b" is returned as it is.
    if (!text.contains(QLatin1Char('&')) || !text.contains(QLatin1Char(';'))) {
        return text;
    }
    return LazyCvGuard([&] { return "AttributeDisplayString(" + ShortArgText(text) + ") failed: "; },
                       [&] { return DecodeEntities(text, false); });
}

// Leaves the markup characters and "&" alone, unlike InternalString, so it can be applied to text
// that already holds tags or references.
QString EncodeHighChars(const QString& text) {
    QString out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t cp, const QString& chars) {
        if (cp >= 128) {
            AppendCodePointEntity(out, cp);
        } else {
            out += chars;
        }
        return true;
    });
    return out;
}

QString BooleanToString(bool value) {
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

bool StringToBoolean(const QString& text) {
    // Only the exact text "T" is true; "t", "true" and an empty text are false.
    return text == QLatin1String("T");
}

QString DateTime2String(double dateTime) {
    return SafeFloatToStr(dateTime);
}

// Gives 0 for a text that is no number, where String2DateTime raises.
double String2DateTimeDef(const QString& text) {
    return USAStrToFloatDef(text, 0.0);
}

double String2DateTime(const QString& text) {
    return LazyCvGuard([&] { return "String2DateTime(" + ShortArgText(text) + ") failed: "; },
                       [&] {
                           double v = 0;
                           if (!TryStrToFloat(text, v, UsaFormatSettings)) {
                               throw ECvException("'" + text + "' is not a valid floating point value");
                           }
                           return v;
                       });
}

// ---- attributes -------------------------------------------------------------------------

void TXMLAttribute::SetValue(const QString& text) {
    // Takes off one pair of surrounding quotes. The length test keeps a text that is a single
    // quote from counting as both ends of a pair.
    if (text.size() > 1 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        Value = text.mid(1, text.size() - 2);
    } else {
        Value = text;
    }
}

const QString& TXMLAttribute::GetUpperCaseName() const {
    // The upper-case name is made on first use and kept, so Name must not be changed once a
    // look-up has asked for it.
    if (!FUpperDone) {
        FUpperName = Name.toUpper();
        FUpperDone = true;
    }
    return FUpperName;
}

void TXMLAttributes::Clear() {
    FItems.clear();
}

void TXMLAttributes::AddAttribute(const QString& name, const QString& value) {
    // Nothing checks for an attribute of the same name: a second one is appended, and IndexOf goes
    // on finding the first. The value passes through SetValue and loses surrounding quotes.
    FItems.emplace_back(name, QString());
    FItems.back().SetValue(value);
}

void TXMLAttributes::AddString(const QString& text, qsizetype eqPos) {
    AddString(QStringView(text), eqPos);
}

void TXMLAttributes::AddString(QStringView text, qsizetype eqPos) {
    // The position counts from the start of this piece of text; a negative one means unknown and
    // is searched for.
    const qsizetype eq = eqPos >= 0 ? eqPos : text.indexOf(QLatin1Char('='));
    // Quotes, angle and square brackets inside a name (only in damaged input) would open a
    // quoted or bracketed run or end the tag when the name is written and read again.
    auto cleanName = [](QString name) {
        static const QString marks = QStringLiteral("\"'<>[]");
        if (std::none_of(name.cbegin(), name.cend(), [](QChar c) { return marks.contains(c); })) {
            return name;
        }
        // "&" is not among the replaced marks, so references already in the name stay as they are.
        return name.replace(QLatin1Char('"'), QLatin1String("&quot;"))
            .replace(QLatin1Char('\''), QLatin1String("&apos;"))
            .replace(QLatin1Char('<'), QLatin1String("&lt;"))
            .replace(QLatin1Char('>'), QLatin1String("&gt;"))
            .replace(QLatin1Char('['), QLatin1String("&#91;"))
            .replace(QLatin1Char(']'), QLatin1String("&#93;"));
    };
    // A name without "=" is kept with an empty value and is written back as name="".
    if (eq < 0) {
        FItems.emplace_back(cleanName(text.toString()), QString());
        return;
    }
    QString value;
    const qsizetype after = eq + 1;
    // In a="x" the "=" is at 1, so after is 2 and the length 5: one character from position 3 is
    // taken, the x. When only a lone quote follows the "=", the value is empty.
    if (after < text.size() && (text.at(after) == '"' || text.at(after) == '\'')) {
        // Drops the opening quote and the last character (normally the closing quote).
        value =
            text.size() - after >= 2 ? text.mid(after + 1, text.size() - after - 2).toString() : QString();
    } else {
        value = text.mid(after).toString();
    }
    // Values are held escaped and written in double quotes: a double quote left raw (from an
    // apostrophe-quoted or unquoted value) must become a reference, or the output breaks.
    if (value.contains(QLatin1Char('"'))) {
        value.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    }
    FItems.emplace_back(cleanName(text.left(eq).toString()), std::move(value));
}

// An exact match anywhere in the list wins over one that differs in case, so with "ID" before
// "id", asking for "id" finds the second. Only when no name matches exactly does the second pass
// compare upper-case forms.
int TXMLAttributes::IndexOf(const QString& name) const {
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].Name == name) {
            return static_cast<int>(i);
        }
    }
    const QString upper = name.toUpper();
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].GetUpperCaseName() == upper) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QString TXMLAttributes::GetString() const {
    TString out(256);
    WriteTo(out);
    return QString::fromUtf8(out.View());
}

void TXMLAttributes::WriteTo(TString& out) const {
    bool first = true;
    for (const auto& a : FItems) {
        if (!first) {
            out.AddChar(' ');
        }
        first = false;
        out.Add(a.Name);
        out.Add("=\"");
        // The value goes out unchanged and so must already be escaped; the methods that fill the
        // list see to the double quotes or rely on the caller for it.
        out.Add(a.Value);
        out.AddChar('"');
    }
}

void TXMLAttributes::SetString(const QString& attributeText) {
    LazyCvGuard([] { return QStringLiteral("XMLAttributes.SetString Failed: "); },
                [&] {
                    Clear();
                    // Only an estimate to save reallocations: an "=" inside a value makes it too
                    // high, a name without "=" too low.
                    FItems.reserve(static_cast<size_t>(attributeText.count(QLatin1Char('='))));
                    const QStringView view(attributeText);
                    const qsizetype n = attributeText.size();
                    qsizetype start = -1; // of the attribute being read
                    qsizetype eq = -1;    // its first "=" outside quotes, relative to start
                    QChar quote;
                    for (qsizetype i = 0; i < n; ++i) {
                        const QChar c = attributeText.at(i);
                        // Inside quotes only the same quote character has a meaning, so blanks,
                        // "=" and the other kind of quote stay part of the value, as in a="x
                        // y='1'".
                        if (!quote.isNull()) {
                            if (c == quote) {
                                quote = QChar();
                            }
                            continue;
                        }
                        // Line breaks separate like blanks: writers put one attribute per line.
                        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
                            if (start >= 0) {
                                AddString(view.mid(start, i - start), eq);
                                start = eq = -1;
                            }
                            continue;
                        }
                        if (start < 0) {
                            start = i;
                        }
                        if (c == '"' || c == '\'') {
                            quote = c;
                        } else if (c == '=' && eq < 0) {
                            // Only the first "=" splits: a=b=c gives the name a and the value b=c.
                            // With start at 1 and the "=" at 3, eq is 2, the position inside the
                            // piece handed to AddString.
                            eq = i - start;
                        }
                    }
                    // The last attribute has no separator after it and is added here, also when
                    // its quote was never closed. A single leftover character, such as a "/", is
                    // dropped.
                    if (start >= 0 && n - start > 1) {
                        AddString(view.mid(start), eq);
                    }
                });
}

// Returns the value as held, still escaped; TXMLNode::GetAttributeValue is the one that decodes.
// An absent attribute and an empty value look the same here, and IndexOf tells them apart.
QString TXMLAttributes::GetValues(const QString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? QString() : FItems[static_cast<size_t>(i)].Value;
}

QString TXMLAttributes::GetValues(int index) const {
    const TXMLAttribute* a = Item(index);
    return a ? a->Value : QString();
}

void TXMLAttributes::SetValues(const QString& name, const QString& value) {
    const int i = IndexOf(name);
    // An attribute that exists keeps its place and the spelling of its name, even when it was
    // found with a different case.
    if (i >= 0) {
        FItems[static_cast<size_t>(i)].SetValue(value);
    } else {
        AddAttribute(name, value);
    }
}

void TXMLAttributes::SetValues(int index, const QString& value) {
    // An index out of range changes nothing and raises no error.
    if (TXMLAttribute* a = Item(index)) {
        a->SetValue(value);
    }
}

QString TXMLAttributes::GetName(int index) const {
    const TXMLAttribute* a = Item(index);
    return a ? a->Name : QString();
}

TXMLAttribute* TXMLAttributes::Item(int index) const {
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return const_cast<TXMLAttribute*>(&FItems[static_cast<size_t>(index)]);
}

// ---- nodes ------------------------------------------------------------------------------

TXMLNode::TXMLNode(TXMLNode* parent, TXML* owner)
    : FOwner(owner ? owner : (parent ? parent->FOwner : nullptr)), FParent(parent) {}

TXMLNode::~TXMLNode() = default;

TXMLNode* TXMLNode::Child(int index) const {
    if (index < 0 || index >= ChildCount()) {
        return nullptr;
    }
    return FChildren[static_cast<size_t>(index)].get();
}

// Takes away attributes and children only; the name, the value and the CDATA text stay. Pointers
// to nodes below this one become invalid.
void TXMLNode::Clear() {
    FAttributes.Clear();
    FChildren.clear();
}

void TXMLNode::RemoveChild(TXMLNode* child) {
    for (auto it = FChildren.begin(); it != FChildren.end(); ++it) {
        if (it->get() == child) {
            FChildren.erase(it);
            return;
        }
    }
}

void TXMLNode::Delete() {
    LazyCvGuard([] { return QStringLiteral("TXMLNode.Delete failed: "); },
                [&] {
                    if (!FParent) {
                        // The root belongs to the document and has no parent whose child list
                        // could release it; TXML::Clear replaces it instead.
                        throw ECvException(QStringLiteral("the root node cannot be deleted"));
                    }
                    FParent->RemoveChild(this); // frees this
                });
}

TXMLNode* TXMLNode::AddChild() {
    // The child gets the same owner and with it the document's settings. Nodes are allocated
    // singly, so a returned pointer stays valid while siblings are added and until the node or one
    // above it is removed.
    FChildren.push_back(std::make_unique<TXMLNode>(this, FOwner));
    TXMLNode* child = FChildren.back().get();
    child->FName = QStringLiteral("NewNode");
    return child;
}

TXMLNode* TXMLNode::AddChild(const QString& name) {
    TXMLNode* child = AddChild();
    child->SetName(name);
    return child;
}

TXMLNode* TXMLNode::AddChild(const QString& name, const QString& value) {
    TXMLNode* child = AddChild(name);
    child->SetValue(value);
    return child;
}

// A node without a document counts both settings as off: its texts are escaped on entry and high
// characters are kept as they are.
bool TXMLNode::DecodeOnSet() const {
    return FOwner && FOwner->DecodeOnSet;
}

bool TXMLNode::HighChars() const {
    return FOwner && FOwner->HighCharEntities;
}

const QString& TXMLNode::UpperName() const {
    if (!FUpperDone) {
        FUpperName = FName.toUpper();
        FUpperDone = true;
    }
    return FUpperName;
}

void TXMLNode::SetName(const QString& text) {
    // Names are escaped whatever DecodeOnSet says; that setting concerns the node texts only.
    FName = text;
    InternalString(FName, HighChars());
    // Without this, look-ups would go on comparing with the upper-case form of the former name.
    FUpperDone = false;
}

void TXMLNode::SetValue(const QString& text) {
    // A node set through these methods holds either a value or a CDATA text: each of the two
    // setters clears the other one's field.
    FCData.clear();
    if (DecodeOnSet()) {
        FValue = DisplayString(text);
    } else {
        FValue = text;
        InternalString(FValue, HighChars());
    }
}

void TXMLNode::SetCData(const QString& text) {
    FValue.clear();
    FCData = text;
    // With ProcessCData off, the text is kept exactly as given. A node without a document does not
    // stop here and has its text escaped.
    if (FOwner && !FOwner->ProcessCData) {
        return;
    }
    if (DecodeOnSet()) {
        FCData = DisplayString(text);
    } else {
        InternalString(FCData, HighChars());
    }
}

void TXMLNode::AddAttribute(const QString& name, const QString& value) {
    LazyCvGuard([&] { return "TXMLNode.AddAttribute(" + name + "," + ShortArgText(value) + ") failed: "; },
                [&] {
                    QString v = value;
                    // Escaping comes first, so quotes that belong to the value survive: "x" with
                    // its quotes becomes &quot;x&quot;, and the later removal of surrounding
                    // quotes finds none to take off.
                    InternalString(v, HighChars());
                    FAttributes.AddAttribute(name, v);
                });
}

void TXMLNode::SetAttributeValue(const QString& name, const QString& value) {
    LazyCvGuard(
        [&] { return "TXMLNode.SetAttributeValue(" + name + "," + ShortArgText(value) + ") failed: "; },
        [&] {
            QString v = value;
            InternalString(v, HighChars());
            FAttributes.SetValues(name, v);
        });
}

QString TXMLNode::GetAttributeValue(const QString& name) const {
    const int i = FAttributes.IndexOf(name);
    // The index comes straight from IndexOf, so Item cannot return nullptr here.
    return i < 0 ? QString() : AttributeDisplayString(FAttributes.Item(i)->Value);
}

bool TXMLNode::IsAttribute(const QString& name) const {
    return FAttributes.IndexOf(name) >= 0;
}

int TXMLNode::GetAttributeCount() const {
    return FAttributes.GetCount();
}

QString TXMLNode::GetAttributeName(int index) const {
    return LazyCvGuard([&] { return "TXMLNode.GetAttributeName(" + QString::number(index) + ") failed: "; },
                       [&] {
                           // Raises for a bad index, where TXMLAttributes::GetName would return an
                           // empty name that looks like a real answer.
                           if (!FAttributes.Item(index)) {
                               throw ECvException("List index out of bounds (" + QString::number(index) +
                                                  ")");
                           }
                           return FAttributes.GetName(index);
                       });
}

// The caller passes the name already in upper case, since it is compared with upper-case forms.
// Among children of the same name the first one is returned.
TXMLNode* TXMLNode::ChildByName(const QString& upperName) const {
    for (const auto& child : FChildren) {
        if (child->UpperName() == upperName) {
            return child.get();
        }
    }
    return nullptr;
}

TXMLNode* TXMLNode::FindChild(const QString& name) const {
    const QString upper = name.toUpper();
    // "CHILDREN[2]" is the third child, counted from 0, and "CHILDREN[ITEM]" the first child named
    // ITEM. A number past the last child gives nullptr and is not tried as a name.
    if (upper.startsWith(QLatin1String("CHILDREN["))) {
        QString inner;
        const int index = GetIndex(upper, &inner);
        if (index >= 0) {
            return Child(index);
        }
        return ChildByName(inner);
    }
    return ChildByName(upper);
}

int TXMLNode::GetIndex(const QString& text, QString* inner) {
    const qsizetype open = text.indexOf(QLatin1Char('['));
    // The search starts behind the opening bracket; without a closing one the text between stays
    // empty and the result is -1.
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open + 1);
    const QString between = close < 0 ? QString() : text.mid(open + 1, close - open - 1);
    if (inner) {
        *inner = between;
    }
    // The digit test turns away signs and blanks, which toInt might accept, so a negative index
    // cannot come out of the brackets.
    if (between.isEmpty() || !between.at(0).isDigit()) {
        return -1;
    }
    bool ok = false;
    const int value = between.toInt(&ok);
    // "2A" starts with a digit but is no number and gives -1, as does a number too large for int;
    // FindChild then looks the text up as a name.
    return ok ? value : -1;
}

QString TXMLNode::Pad(int n) const {
    const QString unit = FOwner ? FOwner->IndentText : QStringLiteral(" ");
    return n > 0 ? unit.repeated(n) : QString();
}

QString TXMLNode::GetString() {
    return LazyCvGuard([&] { return "TXMLNode.GetString(" + FName + ") failed: "; },
                       [&] {
                           TString out(10000);
                           out.GrowStep = 100000;
                           WriteTo(out);
                           return QString::fromUtf8(out.View());
                       });
}

void TXMLNode::WriteTo(TString& out) {
    // The steps grow with the text (never below 100,000 bytes), so a document of many
    // megabytes is copied a few times while it grows, not once per step.
    if (out.GrowStep < out.Capacity()) {
        out.GrowStep = out.Capacity();
    }
    // Level is set by the parent, or by TXML::GetString for the root. GetString called on an inner
    // node therefore indents with the level it last had.
    const QByteArray pad = Pad(Level).toUtf8();
    const bool hasChildren = !FChildren.empty();
    out.Add(pad);
    out.AddChar('<');
    out.Add(FName);
    if (FAttributes.GetCount() > 0) {
        out.AddChar(' ');
        FAttributes.WriteTo(out);
    }
    // Attributes alone do not need a closing tag: such a node is written in the short form, as in
    // <a x="1"/>.
    if (FValue.isEmpty() && FCData.isEmpty() && !hasChildren) {
        out.Add("/>\r\n");
        return;
    }
    out.AddChar('>');
    const QByteArray innerPad = hasChildren ? Pad(Level + 1).toUtf8() : QByteArray();
    const bool escape = FOwner && FOwner->EscapeOnOutput;
    auto writeText = [&](const QString& text, const char* open, const char* close) {
        // A text beside children gets an indented line of its own. Without children it stays
        // directly between the tags, so that no layout blanks are added to it.
        if (hasChildren) {
            out.Add("\r\n");
            out.Add(innerPad);
        }
        out.AddPChar(open);
        if (escape) {
            // Meant for texts held decoded: one that was escaped on entry would have its "&"
            // escaped a second time.
            out.Add(EscapedForOutput(text, HighChars()));
        } else {
            out.Add(text);
        }
        out.AddPChar(close);
        if (hasChildren) {
            out.Add("\r\n");
        }
    };
    if (!FValue.isEmpty()) {
        writeText(FValue, "", "");
    }
    if (!FCData.isEmpty()) {
        writeText(FCData, "<![CDATA[", "]]>");
    }
    if (hasChildren) {
        // A text written above has already ended its line, and a second break would leave an empty
        // one.
        if (!out.EndsWith('\n')) {
            out.Add("\r\n");
        }
        for (const auto& child : FChildren) {
            // Set anew at each writing, so the indentation is right however the tree was changed
            // since the last time.
            child->Level = Level + 1;
            child->WriteTo(out);
        }
        out.Add(pad);
    }
    out.Add("</");
    out.Add(FName);
    out.Add(">\r\n");
}

// Escapes a text written by a decoding document (XMP): besides the markup characters, tabs and
// leading blanks and line breaks become references, because the reader drops them as layout.
QString TXMLNode::EscapedForOutput(const QString& text, bool highChars) {
    QString escaped = text;
    InternalString(escaped, highChars);
    // Counting on the escaped text is sound, because InternalString leaves blanks and line breaks
    // as they are. Two leading blanks, a, a tab and b give "&#32;&#32;a&#9;b".
    qsizetype lead = 0;
    while (lead < escaped.size() &&
           (escaped[lead] == ' ' || escaped[lead] == '\r' || escaped[lead] == '\n')) {
        ++lead;
    }
    // Nothing needs a reference beyond the usual escaping, so the second copy is saved.
    if (lead == 0 && !escaped.contains(QLatin1Char('\t'))) {
        return escaped;
    }
    QString out;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped[i];
        if (c == '\t' || i < lead) {
            out += QLatin1String("&#") + QString::number(c.unicode()) + QLatin1Char(';');
        } else {
            out += c;
        }
    }
    return out;
}

// ---- the document -----------------------------------------------------------------------

TXML::TXML() : FRoot(std::make_unique<TXMLNode>(nullptr, this)) {
    // Done in the constructor's body because SetName reads the document's settings through the
    // owner, and these are initialised by then.
    FRoot->SetName(QStringLiteral("Root"));
}

TXML::~TXML() = default;

void TXML::Clear() {
    // A fresh root takes the place of the old tree, so node pointers obtained earlier become
    // invalid. The settings belong to the document and stay.
    LazyCvGuard([] { return QStringLiteral("TXML.Clear failed: "); },
                [&] { FRoot = std::make_unique<TXMLNode>(nullptr, this); });
}

QString TXML::GetString() {
    return LazyCvGuard([] { return QStringLiteral("TXML.GetString failed: "); },
                       [&] {
                           // The root may carry another level from earlier; 0 puts it at the left
                           // margin.
                           FRoot->Level = 0;
                           return FRoot->GetString();
                       });
}

void TXML::SetString(const QString& text) {
    // TagList serves a single parse and is emptied as the closing step, so that no entry reaches
    // the next one.
    LazyCvGuard([] { return QStringLiteral("TXML.SetString failed: "); },
                [&] { RunFinally([&] { FRoot->SetString(text); }, [&] { TagList.Clear(); }); });
}

void TXML::SetBytes(QByteArrayView utf8) {
    LazyCvGuard([] { return QStringLiteral("TXML.SetString failed: "); },
                [&] { RunFinally([&] { FRoot->SetBytes(utf8); }, [&] { TagList.Clear(); }); });
}

void TXML::LoadFromFile(const QString& fileName) {
    LazyCvGuard([&] { return "TXML.LoadFromFile(" + fileName + ") failed: "; },
                [&] {
                    // The file is read before the tree is cleared, so an exception while reading
                    // leaves the present document as it was.
                    const QString text = LoadTextFile(fileName);
                    Clear();
                    SetBytes(text.toUtf8());
                });
}

void TXML::SaveToFile(const QString& fileName) {
    // The whole text is built before SaveTextFile is called, so a failure while writing the tree
    // does not touch the file.
    LazyCvGuard([&] { return "TXML.SaveToFile(" + fileName + ") failed: "; },
                [&] { SaveTextFile(fileName, GetString(), false); });
}

// Follows the path as far as its parts name children and returns the node reached; rest takes what
// could not be followed, in upper case. It returns nullptr only for an empty path or one whose
// first part does not fit the root.
TXMLNode* TXML::FindNode(const QString& path, QString& rest) const {
    return LazyCvGuard(
        [&] { return "TXMLNode.FindNode(" + path + ") failed: "; },
        [&]() -> TXMLNode* {
            rest.clear();
            QString p = path;
            // Dots separate only when the path has no comma, so a name that contains a dot can be
            // reached by writing the path with commas, as in "Root,a.b".
            if (!p.contains(QLatin1Char(','))) {
                p.replace(QLatin1Char('.'), QLatin1Char(','));
            }
            const QStringList parts = SplitCommaText(p);
            if (parts.isEmpty()) {
                return nullptr;
            }
            const QString first = parts.at(0).toUpper();
            // "ROOT" stands for the root node whatever it is really called; its own name works
            // too.
            if (first != QLatin1String("ROOT") && first != FRoot->UpperName()) {
                return nullptr;
            }
            TXMLNode* current = FRoot.get();
            for (qsizetype i = 1; i < parts.size(); ++i) {
                const QString part = parts.at(i).toUpper();
                if (TXMLNode* child = current->FindChild(part)) {
                    current = child;
                    continue;
                }
                const bool hasNext = i + 1 < parts.size();
                const QString next = hasNext ? parts.at(i + 1).toUpper() : QString();
                // For "Root.Item.Name" where ITEM has no child NAME, the result is the ITEM node
                // and rest is "NAME". A part that finds no child leaves the current node in place,
                // and the loop tries the next part from there.
                rest = hasNext ? part + QLatin1Char(',') + next : part;
                // "x.CHILDREN.COUNT": the caller counts the children of x itself.
                if ((part == QLatin1String("CHILDREN") || part == QLatin1String("ATTRIBUTES")) &&
                    next == QLatin1String("COUNT")) {
                    // Stopping here keeps COUNT from being looked up as a child, so rest reaches
                    // the caller as "CHILDREN,COUNT" or "ATTRIBUTES,COUNT".
                    break;
                }
            }
            return current;
        });
}
