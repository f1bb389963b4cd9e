/*
 * Exercises the XML document TXML, its node tree, the attribute lists and the free functions that
 * escape and decode texts. Reading cuts the text into tags in TagList, pairs start and end tags,
 * and then builds nodes from them; writing walks the tree and lays it out with CRLF lines. Flags
 * on the document decide whether texts are held escaped or plain and whether output escapes them,
 * so a flag that acts on setting must be set before the text goes in. Much of the parser's
 * behaviour differs from standard XML, and the tables below pin it down.
 */
#include "Library/Utils/objects/LibXML.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Returns the exception's text, or an empty string if nothing was thrown, so a missing failure
// shows up as a failed text comparison.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    }
    return QString();
}

// Reads and rewrites a text. DecodeOnSet acts while values are stored, so it has to come before
// SetString; EscapeOnOutput matters only from GetString on.
QString Parsed(const QString& text, bool decode = false) {
    TXML xml;
    xml.DecodeOnSet = decode;
    xml.SetString(text);
    xml.EscapeOnOutput = decode;
    return xml.GetString();
}

// Depth 2 gives "<n><n>x</n></n>".
QString Nested(int depth) {
    return QStringLiteral("<n>").repeated(depth) + QStringLiteral("x") +
           QStringLiteral("</n>").repeated(depth);
}

} // namespace

// ---- writing ----------------------------------------------------------------------------

TEST(LibXML, ADocumentWithOneChildWritesThreeCrLfLines) {
    // By default each level is indented by one blank, and an element with just a value stays on a
    // single line.
    TXML xml;
    xml.Root()->SetName("a");
    xml.Root()->AddAttribute("x", "1");
    xml.Root()->AddChild("b", "v");
    EXPECT_EQ(xml.GetString(), QStringLiteral("<a x=\"1\">\r\n <b>v</b>\r\n</a>\r\n"));
}

TEST(LibXML, WriterLaysOutEmptyElementsCDataAndValuesBesideChildren) {
    TXML xml;
    TXMLNode* root = xml.Root();
    root->SetName("r");
    root->AddChild("empty");
    TXMLNode* mixed = root->AddChild("m", "text");
    mixed->AddChild("c");
    root->AddChild("d")->SetCData("raw");
    // The indent is applied while writing, so it can still be set after the tree has been built.
    xml.IndentText = "  ";
    EXPECT_EQ(xml.GetString(), QStringLiteral("<r>\r\n"
                                              "  <empty/>\r\n"
                                              "  <m>\r\n"
                                              "    text\r\n"
                                              "    <c/>\r\n"
                                              "  </m>\r\n"
                                              "  <d><![CDATA[raw]]></d>\r\n"
                                              "</r>\r\n"));
}

// A value next to children is written on an indented line of its own. Reading must strip that
// layout again, or the value would gain blanks with each load and save.
TEST(LibXML, TextsBesideChildrenReadBackWithoutTheLayout) {
    TXML xml;
    xml.Root()->SetName("r");
    xml.Root()->SetValue("text");
    xml.Root()->AddChild("c", "v");
    const QString written = xml.GetString();
    TXML again;
    again.SetString(written);
    EXPECT_EQ(again.Root()->Value(), QStringLiteral("text"));
    EXPECT_EQ(again.GetString(), written);
}

// A node holds a value or a CDATA text, never both, so the writer has no choice to make between
// them.
TEST(LibXML, SettingAValueOrCDataEmptiesTheOther) {
    TXML xml;
    TXMLNode* n = xml.Root()->AddChild("n", "v");
    n->SetCData("c");
    EXPECT_EQ(n->Value(), QString());
    n->SetValue("v2");
    EXPECT_EQ(n->CData(), QString());
}

// ---- escaping ---------------------------------------------------------------------------

TEST(LibXML, DefaultDocumentsHoldEscapedTextsAndDecodingDocumentsPlainOnes) {
    // A default document escapes a text as it is set and writes it out unchanged. The apostrophe
    // is left as it is.
    TXML plain;
    TXMLNode* a = plain.Root()->AddChild("a", "x<y & \"z\" 'q'");
    EXPECT_EQ(a->Value(), QStringLiteral("x&lt;y &amp; &quot;z&quot; 'q'"));
    EXPECT_TRUE(plain.GetString().contains(QStringLiteral("<a>x&lt;y &amp; &quot;z&quot; 'q'</a>")));

    TXML decoding;
    // A decoding document does the reverse: it stores plain text, and escapes it on writing only
    // if EscapeOnOutput is set as well.
    decoding.DecodeOnSet = true;
    TXMLNode* b = decoding.Root()->AddChild("b", "x&lt;y");
    EXPECT_EQ(b->Value(), QStringLiteral("x<y"));
    EXPECT_TRUE(decoding.GetString().contains(QStringLiteral("<b>x<y</b>")));
    // Takes effect with the next GetString, with no need to set the values again.
    decoding.EscapeOnOutput = true;
    EXPECT_TRUE(decoding.GetString().contains(QStringLiteral("<b>x&lt;y</b>")));
}

TEST(LibXML, DecodingDocumentsKeepLeadingBlanksAndTabsThroughARewrite) {
    TXML xml;
    xml.DecodeOnSet = true;
    xml.EscapeOnOutput = true;
    xml.Root()->SetName("r");
    const QString text = QStringLiteral("\r\n  two\tcolumns ");
    QString escaped = text;
    // Turns the leading line break and blanks and the tab into references. Written as plain
    // characters they would be lost, since the parser drops tabs and strips layout.
    InternalString(escaped, false);
    xml.Root()->AddChild("v")->SetValue(escaped);
    EXPECT_EQ(xml.Root()->Child(0)->Value(), text);
    const QString written = xml.GetString();
    // EscapeOnOutput makes the references anew from the plain value. The single blank at the end
    // is written as it is and still reads back.
    EXPECT_TRUE(written.contains("<v>&#13;&#10;&#32;&#32;two&#9;columns </v>"));
    TXML again;
    again.DecodeOnSet = true;
    again.SetString(written);
    EXPECT_EQ(again.Root()->Child(0)->Value(), text);
}

TEST(LibXML, HighCharactersBecomeOneReferencePerCodePoint) {
    TXML xml;
    // Must be set before AddChild, because the references are made when the text is stored.
    xml.HighCharEntities = true;
    TXMLNode* n = xml.Root()->AddChild("n", QStringLiteral("é€😀"));
    // The emoji takes two UTF-16 units in a QString, yet must become the one reference 128512 and
    // not two halves.
    EXPECT_EQ(n->Value(), QStringLiteral("&#233;&#8364;&#128512;"));
    EXPECT_EQ(DisplayString(n->Value()), QStringLiteral("é€😀"));
    EXPECT_EQ(EncodeHighChars(QStringLiteral("aé😀")), QStringLiteral("a&#233;&#128512;"));

    // With false as second argument only the markup characters are escaped and "é" stays as it is.
    QString without = QStringLiteral("é<");
    InternalString(without, false);
    EXPECT_EQ(without, QStringLiteral("é&lt;"));
    // The text ends at a zero character: what follows it is dropped, so "ab", zero, "cd" leaves
    // "ab".
    QString cut = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    InternalString(cut, false);
    EXPECT_EQ(cut, QStringLiteral("ab"));
}

TEST(LibXML, DisplayStringDecodesEntitiesWithItsOwnRules) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"no entity", "no entity"},
        {"&lt;&GT;&quot;&amp;&apos;", "<>\"&'"},
        {"a &b c", "a &b c"},         // a blank ends an entity unconverted
        {"x&unknown;y", "xy"},        // unknown names vanish
        {"&#zz;", "A"},               // a non-number gives A
        {"&#65;&#x42;&#xa;", "AB\n"}, // decimal and hexadecimal references
        {"&#;", ""},                  // "#" alone is an unknown name
        {"tail &lt", "tail &lt"},     // open at the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayString(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
    // A code above 255 but within Unicode gives that very character.
    EXPECT_EQ(DisplayString("&#256;"), QString(QChar(256)));
    // The number is 4294967296 + 66. Its low byte is 66, the code of "B".
    EXPECT_EQ(DisplayString("&#4294967362;"), QStringLiteral("B")); // beyond Unicode: the low byte
}

TEST(LibXML, AttributeDisplayStringDecodesOnlyWithBothMarksAndCollectsBlanks) {
    // Without a ";" there can be no complete entity, so the text comes back as it is.
    EXPECT_EQ(AttributeDisplayString("a & b"), QStringLiteral("a & b"));
    EXPECT_EQ(AttributeDisplayString("a;b&lt"), QStringLiteral("a;b&lt"));
    // Unlike in DisplayString, a blank does not end an entity here: "&a b;" counts as one unknown
    // name and vanishes, while "&amp;" is decoded.
    EXPECT_EQ(AttributeDisplayString("&a b;x&amp;"), QStringLiteral("x&"));
    // A lone "&" at the end is dropped, whereas the unfinished "&lt" above is kept.
    EXPECT_EQ(AttributeDisplayString("x;&"), QStringLiteral("x;"));
}

TEST(LibXML, AttributesAreFoundExactlyFirstThenWithoutCase) {
    TXML xml;
    TXMLNode* n = xml.Root();
    n->AddAttribute("id", "1");
    n->AddAttribute("Id", "2");
    n->AddAttribute("t", "a\"b&c");
    // "Id" has an exact match at 1. "ID" has none, so the search without case takes the first
    // candidate, "id" at 0.
    EXPECT_EQ(n->Attributes().IndexOf("Id"), 1);
    EXPECT_EQ(n->Attributes().IndexOf("ID"), 0);
    EXPECT_EQ(n->GetAttributeValue("missing"), QString());
    EXPECT_FALSE(n->IsAttribute("missing"));
    // GetValues returns the text as it is stored, with escapes; GetAttributeValue returns it
    // decoded.
    EXPECT_EQ(n->Attributes().GetValues("t"), QStringLiteral("a&quot;b&amp;c"));
    EXPECT_EQ(n->GetAttributeValue("T"), QStringLiteral("a\"b&c"));
    // Writing uses the same search, so this changes "id" and leaves "Id" at 2. A name without any
    // match is appended, as "new" is at index 3.
    n->SetAttributeValue("ID", "3");
    EXPECT_EQ(n->GetAttributeValue("id"), QStringLiteral("3"));
    n->SetAttributeValue("new", "4");
    EXPECT_EQ(n->GetAttributeCount(), 4);
    EXPECT_EQ(n->GetAttributeName(3), QStringLiteral("new"));
    EXPECT_EQ(n->Attributes().GetString(),
              QStringLiteral("id=\"3\" Id=\"2\" t=\"a&quot;b&amp;c\" new=\"4\""));
}

TEST(LibXML, AttributeTextsSplitAtBlanksAndLineBreaksOutsideQuotes) {
    TXMLAttributes a;
    // Covers both kinds of quotes, an unquoted value, a line break as separator and a name without
    // a value. A double quote inside single quotes is stored as "&quot;", so the text can be
    // written between double quotes later.
    a.SetString("a=\"1 2\" b='x\"y'\n  c=3 flag x");
    ASSERT_EQ(a.GetCount(), 4); // a one-character last attribute is dropped
    EXPECT_EQ(a.GetValues("a"), QStringLiteral("1 2"));
    EXPECT_EQ(a.GetValues("b"), QStringLiteral("x&quot;y"));
    EXPECT_EQ(a.GetValues("c"), QStringLiteral("3"));
    EXPECT_EQ(a.GetName(3), QStringLiteral("flag"));
    EXPECT_EQ(a.GetValues("flag"), QString());
}

TEST(LibXML, BooleanAndDateTextsUseTheirFixedForms) {
    EXPECT_EQ(BooleanToString(true), QStringLiteral("T"));
    EXPECT_TRUE(StringToBoolean("T"));
    // Only the capital "T" is true.
    EXPECT_FALSE(StringToBoolean("t"));
    // Dates are written as a day number with a decimal point, whatever the locale; the .25 is a
    // quarter of a day, 6 in the morning.
    EXPECT_EQ(DateTime2String(39448.25), QStringLiteral("39448.25"));
    EXPECT_DOUBLE_EQ(String2DateTime("39448.25"), 39448.25);
    // The Def form gives 0 for unreadable or empty text, while String2DateTime raises and names
    // the routine and the text.
    EXPECT_EQ(String2DateTimeDef("x"), 0.0);
    EXPECT_EQ(String2DateTimeDef(""), 0.0);
    EXPECT_TRUE(ErrorOf([] { String2DateTime("1,5"); }).startsWith("String2DateTime(1,5) failed: "));
}

// ---- parsing ----------------------------------------------------------------------------

TEST(LibXML, ParsingDropsTheDeclarationAndKeepsTheTree) {
    TXML xml;
    // The line breaks and the tab between the tags are layout and must show up neither as a value
    // of "a" nor as a child.
    xml.SetString("<?xml version=\"1.0\"?>\r\n<a>\r\n\t<b>t</b>\r\n</a>\r\n");
    EXPECT_EQ(xml.Root()->Name(), QStringLiteral("a"));
    ASSERT_EQ(xml.Root()->ChildCount(), 1);
    EXPECT_EQ(xml.Root()->Child(0)->Name(), QStringLiteral("b"));
    EXPECT_EQ(xml.Root()->Child(0)->Value(), QStringLiteral("t"));
    // The tag list is only a working store: it is emptied once the nodes exist.
    EXPECT_TRUE(xml.TagList.Tags.empty());
}

TEST(LibXML, ParseQuirksFollowTheirRules) {
    // Each text is read and written again, so the expected side shows the writer's layout. In the
    // first case "</c>" closes b and "</a>" closes a, which leaves b as an empty child.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        // end tags close the innermost element whatever their names
        {"<a><b></c></a>", "<a>\r\n <b/>\r\n</a>\r\n"},
        // a second top-level element is ignored
        {"<a/><b>x</b>", "<a/>\r\n"},
        // a value beginning with "/" is a value
        {"<a>/x</a>", "<a>/x</a>\r\n"},
        {"<a>/</a>", "<a>/</a>\r\n"},
        // ">" inside a quoted attribute value and "<" ">" inside CDATA are plain text
        {"<a t='x>y'><![CDATA[1<2>[3]]></a>", "<a t=\"x>y\"><![CDATA[1&lt;2&gt;[3]]></a>\r\n"},
        // a CDATA section ends at its "]]>" even with unbalanced brackets inside
        {"<a><![CDATA[x[y]]></a>", "<a><![CDATA[x[y]]></a>\r\n"},
        // the DOCTYPE is dropped with its internal subset, so entities never expand
        {"<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>", "<a>&e;</a>\r\n"},
        // tabs vanish, line breaks inside a tag end the name
        {"<a\n\tx=\"1\"\n y='2'>v\tw</a>", "<a x=\"1\" y=\"2\">vw</a>\r\n"},
        // an end tag with nothing open is ignored
        {"<a/></z>", "<a/>\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parsed(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(LibXML, ParsedValuesKeepTheirFormThroughLoadAndSave) {
    TXML built;
    built.Root()->SetName("r");
    // The typed "&amp;" is meant as literal text and is stored as "&amp;amp;". Decoding once gives
    // back what was typed.
    built.Root()->AddChild("v", "a < b & \"c\" &amp;");
    built.Root()->AddAttribute("t", "x & y");
    const QString first = built.GetString();
    TXML read;
    read.SetString(first);
    // Reading does not escape a second time; otherwise "&lt;" would become "&amp;lt;" and grow
    // with each load.
    EXPECT_EQ(read.Root()->Child(0)->Value(), built.Root()->Child(0)->Value());
    EXPECT_EQ(read.GetString(), first);
    EXPECT_EQ(DisplayString(read.Root()->Child(0)->Value()), QStringLiteral("a < b & \"c\" &amp;"));
    EXPECT_EQ(read.Root()->GetAttributeValue("t"), QStringLiteral("x & y"));
}

TEST(LibXML, DecodingDocumentsDecodeParsedValuesAndCData) {
    TXML xml;
    xml.DecodeOnSet = true;
    xml.SetString("<a><b>1 &lt; 2</b><c><![CDATA[&amp;]]></c></a>");
    EXPECT_EQ(xml.Root()->Child(0)->Value(), QStringLiteral("1 < 2"));
    // DecodeOnSet applies to CDATA as well, although XML itself knows no entities there.
    EXPECT_EQ(xml.Root()->Child(1)->CData(), QStringLiteral("&"));
    TXML raw;
    // Switching off ProcessCData keeps the section as it was read. The default would store "<" and
    // ">" escaped.
    raw.ProcessCData = false;
    raw.SetString("<c><![CDATA[<&>]]></c>");
    EXPECT_EQ(raw.Root()->CData(), QStringLiteral("<&>"));
}

TEST(LibXML, DamagedDocumentsFailWithTheChainOfRoutineNames) {
    // Each routine on the way up puts its own name in front of the message. The odd spelling
    // "TXLM" is part of the text and is compared as it stands.
    const QString chain = QStringLiteral("TXLM.ParseStringToTags failed: TXML.FindEndTags failed: ");
    // The second case shows that XML comments are not skipped: one counts as a tag that needs an
    // end, and the pairing fails.
    const struct {
        const char* in;
        QString error;
    } cases[] = {
        {"<a><b>",
         "TXML.SetString failed: TXMLNode.SetString(<a><b>) failed: " + chain + "Error finding closing tag"},
        {"<a><!-- note --></a>", chain + "Error finding closing tag"},
        {"text<a/>", chain + "Text found before the first tag"},
        {"<>", "TXLM.ParseStringToTags failed: TXMLTag.SetWholeTag(<>) failed: cant find tag name: "},
        // the pairing still runs over what was cut, and its failure is the one reported
        {"<a><></a>", chain + "Error finding closing tag"},
        {"<a'b'/>", "TXMLTag.SetWholeTag(<a'b'/>) failed: invalid tag name: a'b'"},
        {"</z><a/>", "TXMLNode.CreateNodes(/z) failed: error parsing XML at Tag</z>"},
        {"<a><b/>tail</a>", "TXMLNode.CreateNodes(a) failed: error parsing tags"},
    };
    for (const auto& c : cases) {
        TXML xml;
        const QString error = ErrorOf([&] { xml.SetString(QString::fromUtf8(c.in)); });
        // Only the end is compared, since the outer routines add the same opening each time; the
        // end names the place where parsing stopped.
        EXPECT_TRUE(error.endsWith(c.error)) << c.in << " gave " << error.toStdString();
        // A failed parse must not leave tags behind either.
        EXPECT_TRUE(xml.TagList.Tags.empty());
    }
}

TEST(LibXML, NestingIsCappedInsideTheNodeBuildingChain) {
    TXML deep;
    deep.SetString(Nested(XmlMaxDepth));
    const TXMLNode* n = deep.Root();
    // Starts at 1 because the root counts as a level. The deepest accepted document therefore has
    // exactly XmlMaxDepth nested elements.
    int levels = 1;
    while (n->ChildCount() > 0) {
        n = n->Child(0);
        ++levels;
    }
    EXPECT_EQ(levels, XmlMaxDepth);
    EXPECT_EQ(n->Value(), QStringLiteral("x"));

    TXML tooDeep;
    // Far beyond the cap, the parser has to report an error instead of running out of stack.
    const QString error = ErrorOf([&] { tooDeep.SetString(Nested(100000)); });
    EXPECT_TRUE(error.startsWith("TXML.SetString failed: TXMLNode.SetString(<n><n>")) << error.toStdString();
    EXPECT_TRUE(error.endsWith(") failed: TXMLNode.CreateNodes(n) failed: error parsing tags"));
    // The input has 700001 characters (100000 times 7, plus the "x"), so the message may quote
    // only its beginning.
    EXPECT_LT(error.size(), 400);
}

TEST(LibXML, SetStringOnANodeParsesIntoThatNode) {
    TXML xml;
    xml.Root()->SetName("r");
    TXMLNode* child = xml.Root()->AddChild("old");
    child->AddAttribute("gone", "1");
    // Replaces the name, attributes and children of this node and leaves its place under the
    // parent alone.
    child->SetString("<new k='v'><x/></new>");
    EXPECT_EQ(child->Name(), QStringLiteral("new"));
    EXPECT_EQ(child->GetAttributeValue("k"), QStringLiteral("v"));
    EXPECT_FALSE(child->IsAttribute("gone"));
    EXPECT_EQ(child->ChildCount(), 1);
    // Takes the node out of its parent; the pointer must not be used after this.
    child->Delete();
    EXPECT_EQ(xml.Root()->ChildCount(), 0);
}

// ---- finding nodes ----------------------------------------------------------------------

TEST(LibXML, FindNodeWalksDottedPathsAndReportsTheRest) {
    TXML xml;
    xml.SetString("<a><b><c/><c/></b><d>1</d></a>");
    // Paths are split at "." or ",", and the first part must be the root's name or ROOT. After the
    // first part that matches nothing, all further parts go to the rest in upper case, even those
    // that are still followed: "a.x.d" skips X, reaches d, and reports "X,D". An index in brackets
    // counts from 0, so "children[1]" is d.
    const struct {
        const char* path;
        const char* node;
        const char* rest;
    } cases[] = {
        {"ROOT.b", "b", ""},
        {"a.b", "b", ""},
        {"A.B.C", "c", ""},
        {"a.x", "a", "X"},
        {"a.x.d", "d", "X,D"},
        {"a.b.CHILDREN.COUNT", "b", "CHILDREN,COUNT"},
        {"a.ATTRIBUTES.COUNT", "a", "ATTRIBUTES,COUNT"},
        {"a.children[1]", "d", ""},
        {"a,b", "b", ""},
        {"a", "a", ""},
    };
    for (const auto& c : cases) {
        // The old content shows that the call clears the rest itself.
        QString rest = "stale";
        const TXMLNode* n = xml.FindNode(c.path, rest);
        ASSERT_NE(n, nullptr) << c.path;
        EXPECT_EQ(n->Name(), QString::fromUtf8(c.node)) << c.path;
        EXPECT_EQ(rest, QString::fromUtf8(c.rest)) << c.path;
    }
    QString rest;
    // A first part that is not the root gives null rather than the root with a rest.
    EXPECT_EQ(xml.FindNode("z.b", rest), nullptr);
    // An index past the last child gives null. The brackets may also hold a child's name, in any
    // letter case.
    EXPECT_EQ(xml.Root()->FindChild("CHILDREN[5]"), nullptr);
    EXPECT_EQ(xml.Root()->FindChild("children[D]")->Name(), QStringLiteral("d"));
}

// ---- files ------------------------------------------------------------------------------

TEST(LibXML, FilesRoundTripAndAMissingFileReadsEmpty) {
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.xml");
    TXML out;
    out.Root()->SetName("r");
    out.Root()->AddChild("n", QStringLiteral("Zoë 日本"));
    out.SaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file holds the text of GetString, which already ends in CRLF, and one more CRLF.
    EXPECT_TRUE(f.readAll().endsWith("</r>\r\n\r\n"));

    TXML in;
    in.LoadFromFile(path);
    EXPECT_EQ(in.Root()->Child(0)->Value(), QStringLiteral("Zoë 日本"));

    // This document still holds what was read before. A missing file raises nothing but must leave
    // the document empty instead of keeping the old tree.
    in.LoadFromFile(dir.filePath("missing.xml"));
    EXPECT_EQ(in.Root()->Name(), QString());
    EXPECT_EQ(in.Root()->ChildCount(), 0);
}
