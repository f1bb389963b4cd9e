/*
 * Feeds XMP packets to TXMP, inspects the model it parses, and compares the packets it builds,
 * mostly as exact text and often with Exiv2 as a second reader. A test usually calls SetXML, reads
 * or sets values through the namespace getters, calls GetXML and then parses that output again or
 * decodes it. Helpers in the anonymous namespace make loosely formatted input on one side and the
 * writer's strict layout on the other, so a match shows the model produced the text rather than
 * copying it. The tests use TXMP objects of their own; what they share is the constant text and
 * Exiv2's namespace registry, which is global to the process.
 */
#include "imaging/xmp/LibXMP.h"

#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using xmptest::Exiv2Count;
using xmptest::Exiv2Decode;
using xmptest::Exiv2Text;

namespace {

const QString kRdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

// Builds input that differs on purpose from what the writer emits: single quotes, an x prefix on
// the wrapper and bare line feeds, where Packet has double quotes, xmp and CRLF. The three escaped
// bytes are the UTF-8 byte order mark. The descriptions go in verbatim, so a caller must escape
// text itself and may also pass malformed content deliberately.
QString Wrap(const QString& descriptions) {
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n<rdf:RDF xmlns:rdf='" +
           kRdf + "'>\n" + descriptions + "\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";
}

// The writer puts this about value on descriptions whatever the input said: the inputs below carry
// an empty rdf:about or none, and the expected packets still contain this one.
const QString kAbout = QStringLiteral("rdf:about=\"uuid:faf5bdd5-ba3d-11da-ad31-d33d75182f1b\"");

// One description as the writer lays it out at level 2.
QString Description(const QString& prefix, const QString& uri, const QString& body) {
    // The body is inserted as given. It must bring its own three-space indent and a CRLF after
    // each property, because the result is compared with GetXML character by character.
    return "  <rdf:Description " + kAbout + " xmlns:" + prefix + "=\"" + uri + "\">\r\n" + body +
           "  </rdf:Description>\r\n";
}

// Header and footer are taken from TXMP, so the layout comparisons don't pin their text;
// everything between them is spelled out here. The wrapper binds the xmp prefix to the meta
// namespace, and a description for the xmp schema binds the same prefix again for its own content.
QString Packet(const QString& descriptions) {
    return TXMP::HeaderTag() + "<xmp:xmpmeta xmlns:xmp=\"adobe:ns:meta/\">\r\n <rdf:RDF xmlns:rdf=\"" + kRdf +
           "\">\r\n" + descriptions + " </rdf:RDF>\r\n</xmp:xmpmeta>\r\n" + TXMP::FooterTag();
}

// Lays out one collection property; despite the name, the container argument decides between
// rdf:Bag, rdf:Seq and rdf:Alt. Items must already be escaped. The container declares the rdf
// prefix again although the root has done so, since that is how the writer lays it out and the
// comparison is exact.
QString Bag(const QString& element, const char* container, const QStringList& items,
            const QString& lang = {}) {
    QString text = "   <" + element + ">\r\n    <" + container + " xmlns:rdf=\"" + kRdf + "\">\r\n";
    for (const QString& item : items) {
        // One language applies to all items of the call; an empty one leaves the xml:lang
        // attribute out altogether rather than writing it empty.
        text += "     <rdf:li" + (lang.isEmpty() ? QString() : " xml:lang=\"" + lang + "\"") + ">" + item +
                "</rdf:li>\r\n";
    }
    return text + "    </" + container + ">\r\n   </" + element + ">\r\n";
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so don't compile in a
// function that returns data. After a refusal the caller therefore carries on with whatever was
// decoded, and its own checks may fail as well.
Exiv2::XmpData AcceptedByExiv2(const QString& packet) {
    bool ok = false;
    Exiv2::XmpData data = Exiv2Decode(packet, &ok);
    EXPECT_TRUE(ok) << "Exiv2 refused:\n" << packet.toStdString();
    return data;
}

} // namespace

// ---- building ---------------------------------------------------------------------------

TEST(LibXMP, BuiltPacketsHaveTheFixedLayoutAndExiv2ReadsTheirValues) {
    TXMP xmp;
    // Parsing an empty string yields an empty model and no error. The namespace getters must still
    // hand out usable objects afterwards, as values are added through them straight away.
    xmp.SetXML(QString());
    TXMPDCNameSpace* dc = xmp.GetDCNameSpace();
    dc->subject->Add("a");
    // Values are held as plain text and escaped when written: the ampersand and angle brackets
    // appear as entities in the expected packet, and Exiv2 decodes them back to this string.
    dc->subject->Add("b & <c>");
    // No language is given here, so the item is written with x-default.
    dc->title->Add(QStringLiteral("Tïtle 日本"));
    xmp.GetXMPNameSpace()->Rating->SetValue(3);
    const QString expected =
        Packet(Description("dc", "http://purl.org/dc/elements/1.1/",
                           Bag("dc:subject", "rdf:Bag", {"a", "b &amp; &lt;c&gt;"}) +
                               Bag("dc:title", "rdf:Alt", {QStringLiteral("Tïtle 日本")}, "x-default")) +
               Description("xmp", "http://ns.adobe.com/xap/1.0/", "   <xmp:Rating>3</xmp:Rating>\r\n"));
    const QString packet = xmp.GetXML();
    EXPECT_EQ(packet.toStdString(), expected.toStdString());
    // Building a packet does not reset the flag; the setters above raised it and it is still up
    // after GetXML.
    EXPECT_TRUE(xmp.Changed());
    EXPECT_TRUE(xmp.Errors.isEmpty());

    const Exiv2::XmpData read = AcceptedByExiv2(packet);
    EXPECT_EQ(Exiv2Count(read, "Xmp.dc.subject"), 2);
    // The index counts from 0, so 1 is the second keyword.
    EXPECT_EQ(Exiv2Text(read, "Xmp.dc.subject", 1), QStringLiteral("b & <c>"));
    // Exiv2 renders a language alternative with its qualifier in front of the text, so the
    // expected string includes the lang part.
    EXPECT_EQ(Exiv2Text(read, "Xmp.dc.title"), QStringLiteral("lang=\"x-default\" Tïtle 日本"));
    EXPECT_EQ(Exiv2Text(read, "Xmp.xmp.Rating"), QStringLiteral("3"));
}

TEST(LibXMP, ParsingAndRebuildingSortsMergesAndRenamesTheDescriptions) {
    // Covers several rules at once. Attributes with the xap prefix land in the xmp schema, while
    // the xap:ModifyDate element is not picked up and disappears. Attributes without a prefix, and
    // rdf:ID, are dropped. Local names match in any letter case, so dc:Subject and dc:subject fill
    // one bag with k1 and k2. A single value met twice keeps the last one, so format goes from a
    // to b, and the SUBJECT attribute adds no item.
    const QString input = Wrap(
        "<rdf:Description rdf:about='' xmlns:xap='http://ns.adobe.com/xap/1.0/'"
        " xmlns:tiff='http://ns.adobe.com/tiff/1.0/' xap:CreateDate='2008-05-01T10:30:00+02:00'"
        " tiff:Orientation='6' tiff:Foo='bar' other='dropped' rdf:ID='x'>\n"
        "  <tiff:Make>Cam</tiff:Make>\n  <xap:ModifyDate>2009</xap:ModifyDate>\n"
        "</rdf:Description>\n"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
        "  <dc:Subject><rdf:Bag><rdf:li>k1</rdf:li></rdf:Bag></dc:Subject><dc:format>a</dc:format>\n"
        "</rdf:Description>\n"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:SUBJECT='ignored'>\n"
        "  <dc:subject><rdf:Bag><rdf:li>k2</rdf:li></rdf:Bag></dc:subject><dc:format>b</dc:format>\n"
        "</rdf:Description>");
    TXMP xmp;
    xmp.SetXML(input);
    // Merging and renaming during a parse don't count as a change; the flag is raised by setters.
    EXPECT_FALSE(xmp.Changed());
    EXPECT_TRUE(xmp.Errors.isEmpty()) << xmp.Errors.join("\n").toStdString();
    // Descriptions come out ordered by prefix: dc, tiff, xmp. Within tiff the input order was
    // Orientation, Foo, Make, but Foo, which the schema does not list, is written after the other
    // two.
    const QString expected =
        Packet(Description("dc", "http://purl.org/dc/elements/1.1/",
                           "   <dc:format>b</dc:format>\r\n" + Bag("dc:subject", "rdf:Bag", {"k1", "k2"})) +
               Description("tiff", "http://ns.adobe.com/tiff/1.0/",
                           "   <tiff:Make>Cam</tiff:Make>\r\n   <tiff:Orientation>6</tiff:Orientation>\r\n"
                           "   <tiff:Foo>bar</tiff:Foo>\r\n") +
               Description("xmp", "http://ns.adobe.com/xap/1.0/",
                           "   <xmp:CreateDate>2008-05-01T10:30:00+02:00</xmp:CreateDate>\r\n"));
    EXPECT_EQ(xmp.GetXML().toStdString(), expected.toStdString());
    AcceptedByExiv2(expected);
}

TEST(LibXMP, PacketsWithoutReadableDescriptionsReadNothing) {
    // Complete RDF without an xmpmeta element around it. The description inside is well formed,
    // yet nothing is read and no error is recorded.
    const QString rdfOnly = "<rdf:RDF xmlns:rdf='" + kRdf +
                            "'><rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                            "<dc:format>x</dc:format></rdf:Description></rdf:RDF>";
    const QString dcFormat = "<dc:format>x</dc:format>";
    const QString cases[] = {
        QString(),
        rdfOnly,
        // a description written in other letter case is not read
        Wrap("<rdf:description xmlns:dc='http://purl.org/dc/elements/1.1/'>" + dcFormat +
             "</rdf:description>"),
        // a namespace declared only on rdf:RDF or the wrapper reads nothing
        "<x:xmpmeta xmlns:x='adobe:ns:meta/' xmlns:dc='http://purl.org/dc/elements/1.1/'><rdf:RDF "
        "xmlns:rdf='" +
            kRdf +
            "' xmlns:tiff='http://ns.adobe.com/tiff/1.0/'><rdf:Description rdf:about='' tiff:Make='m'>" +
            dcFormat + "</rdf:Description></rdf:RDF></x:xmpmeta>",
        // an attribute-form property whose namespace is declared after it is not read
        Wrap("<rdf:Description tiff:Make='m' xmlns:tiff='http://ns.adobe.com/tiff/1.0/'/>"),
        // a namespace whose values are all unset
        Wrap("<rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/'><tiff:Model/></rdf:Description>"),
    };
    for (const QString& input : cases) {
        TXMP xmp;
        xmp.SetXML(input);
        EXPECT_TRUE(xmp.Errors.isEmpty()) << input.toStdString();
        // FindNameSpace may return null when the schema was not met, so the pointer is tested
        // before HasData. A namespace object that exists but holds no data is accepted too.
        EXPECT_FALSE(xmp.FindNameSpace("dc") && xmp.FindNameSpace("dc")->HasData()) << input.toStdString();
        const TXMPNameSpace* tiff = xmp.FindNameSpace("tiff");
        // The cast relies on the object registered under the tiff prefix being a
        // TXMPTiffNameSpace. The null test has to come first, as several cases never mention tiff.
        EXPECT_TRUE(!tiff || !static_cast<const TXMPTiffNameSpace*>(tiff)->Make->SetFlag)
            << input.toStdString();
        // The empty packet is required where tiff is absent or holds no data; with data in it,
        // GetXML would have something to write. Comparing with QString() accepts both a null and
        // an empty string.
        if (!tiff || !tiff->HasData()) {
            EXPECT_EQ(xmp.GetXML(), QString()) << input.toStdString();
        }
    }
    // The counterpart to the lower-case description above: the RDF element is found in another
    // letter case, while the Description element is not. The x and rdf prefixes aren't even
    // declared here, so these elements are recognised by their written names and not by a resolved
    // namespace.
    TXMP upperRdf;
    upperRdf.SetXML("<x:xmpmeta><RDF:rdf><rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>" +
                    dcFormat + "</rdf:Description></RDF:rdf></x:xmpmeta>");
    EXPECT_EQ(upperRdf.GetDCNameSpace()->format->Value, QStringLiteral("x"));
}

TEST(LibXMP, ChangedFollowsSettersAndSurvivesBuildsUntilTheNextParse) {
    TXMP xmp;
    xmp.SetXML(Wrap("<rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/'><tiff:Make>m</tiff:Make>"
                    "</rdf:Description>"));
    EXPECT_TRUE(xmp.HasData());
    EXPECT_FALSE(xmp.Changed());
    // The setter is called on a value two levels below TXMP, and Changed on the top object must
    // still report it.
    xmp.GetTiffNameSpace()->Orientation->SetValue(1);
    EXPECT_TRUE(xmp.Changed());
    EXPECT_FALSE(xmp.GetXML().isEmpty());
    EXPECT_TRUE(xmp.Changed());
    xmp.GetTiffNameSpace()->Make->Clear();
    xmp.GetTiffNameSpace()->Orientation->Clear();
    EXPECT_EQ(xmp.GetXML(), QString()); // every value cleared: nothing to write
    // A new parse is what lowers the flag; neither building nor clearing the values did.
    xmp.SetXML(QString());
    EXPECT_FALSE(xmp.Changed());
    EXPECT_FALSE(xmp.HasData());
}

TEST(LibXMP, TextsStayExactlyAsTheyWereThroughARewrite) {
    // The entity lookalikes are literal text. If the writer left their ampersands unescaped, the
    // eight characters of the first word would come back as the four of AT&T, and the unknown
    // entity would make the packet malformed. The other two texts cover characters outside ASCII,
    // including one that needs a surrogate pair, and both kinds of quote.
    const QStringList texts = {QStringLiteral("AT&amp;T &unknown; &#65; R&D"),
                               QStringLiteral("日本語 ÄÖÜ € 😀"),
                               QStringLiteral("\"quoted\" <tag> 'apostrophe'")};
    TXMP xmp;
    xmp.SetXML(QString());
    for (const QString& t : texts) {
        xmp.GetDCNameSpace()->subject->Add(t);
    }
    // An explicit language must be stored and read back as given, instead of falling back to
    // x-default.
    xmp.GetDCNameSpace()->description->Add(texts.at(0), "de-DE");
    const QString packet = xmp.GetXML();
    TXMP again;
    again.SetXML(packet);
    EXPECT_EQ(again.GetDCNameSpace()->subject->Items, texts);
    EXPECT_EQ(again.GetDCNameSpace()->description->GetValue(0)->Lang, QStringLiteral("de-DE"));
    EXPECT_EQ(again.GetDCNameSpace()->description->GetFirstValue(), texts.at(0));
    // Parsing a built packet and building again gives the same text, so repeated saves don't
    // drift.
    EXPECT_EQ(again.GetXML(), packet);
    const Exiv2::XmpData read = AcceptedByExiv2(packet);
    for (long i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(Exiv2Text(read, "Xmp.dc.subject", i), texts.at(i));
    }
}

TEST(LibXMP, DisplayValuesListEveryValueAndAccumulateRecords) {
    TXMP xmp;
    xmp.SetXML(Wrap("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                    "<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject>"
                    "<dc:title><rdf:Alt><rdf:li xml:lang='en'>T</rdf:li></rdf:Alt></dc:title>"
                    "<dc:date><rdf:Seq><rdf:li>2008-05</rdf:li></rdf:Seq></dc:date></rdf:Description>"
                    "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>"
                    "<exif:ISOSpeedRatings><rdf:Seq><rdf:li>200</rdf:li></rdf:Seq></exif:ISOSpeedRatings>"
                    "<exif:ColorSpace>1</exif:ColorSpace></rdf:Description>"));
    // Lines are sorted by prefix and then by name, not by position in the input. Bag and sequence
    // items carry an index from 1 and language alternatives carry their language. dc:date has no
    // index although it arrives in a sequence, whereas ISOSpeedRatings shows one even for its
    // single item.
    const QString expected = "dc:date=2008-05\r\ndc:subject[1]=a\r\ndc:subject[2]=b\r\ndc:title[en]=T\r\n"
                             "exif:ColorSpace=1\r\nexif:ISOSpeedRatings[1]=200\r\n";
    EXPECT_EQ(xmp.GetDisplayValues("=", "\r\n"), expected);
    EXPECT_EQ(xmp.GetDisplayValues("=", "\r\n"), expected);
    // A call returns just its own text but appends its records to DisplayValues: six lines per
    // call, two calls, twelve records. Clear is what empties the list again.
    EXPECT_EQ(xmp.DisplayValues.size(), 12u);
    xmp.Clear();
    EXPECT_TRUE(xmp.DisplayValues.empty());
}

// ---- namespaces -------------------------------------------------------------------------

TEST(LibXMP, AttributeAndElementFormsFollowTheNamespaceRules) {
    TXMP xmp;
    // Mixes both forms in one description. dc:Format and dc:Creator differ in case from the
    // model's names and must still match, as an attribute and as an element.
    xmp.SetXML(Wrap("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'"
                    " xmlns:tiff='http://ns.adobe.com/tiff/1.0/' dc:Format='image/jpeg' dc:rights='r'"
                    " tiff:Unknown='u' tiff:ImageWidth='x12'>"
                    "<dc:Creator><rdf:Seq><rdf:li>me</rdf:li></rdf:Seq></dc:Creator></rdf:Description>"));
    TXMPDCNameSpace* dc = xmp.GetDCNameSpace();
    EXPECT_EQ(dc->format->Value, QStringLiteral("image/jpeg"));
    EXPECT_EQ(dc->creator->GetFirstValue(), QStringLiteral("me"));
    EXPECT_TRUE(dc->rights->SetFlag); // an attribute marks a collection set but adds no item
    EXPECT_EQ(dc->rights->Count(), 0);
    TXMPTiffNameSpace* tiff = xmp.GetTiffNameSpace();
    // In attribute form a number that can't be read still marks the value set and leaves 0. The
    // element form is stricter: text that is not a whole number leaves the value unset, as the
    // ColorSpace case further down shows.
    EXPECT_TRUE(tiff->ImageWidth->SetFlag);
    EXPECT_EQ(tiff->ImageWidth->Value, 0);
    const QString packet = xmp.GetXML();
    EXPECT_TRUE(packet.contains("<tiff:Unknown>u</tiff:Unknown>"));
    // rights is set but has no items, so the writer leaves it out instead of producing an empty
    // container.
    EXPECT_FALSE(packet.contains("dc:rights"));
    AcceptedByExiv2(packet);

    // The same property that is accepted as an xap attribute is not found when written as an xap
    // element.
    TXMP elementXap;
    elementXap.SetXML(Wrap("<rdf:Description xmlns:xap='http://ns.adobe.com/xap/1.0/'>"
                           "<xap:CreateDate>2008</xap:CreateDate></rdf:Description>"));
    EXPECT_FALSE(elementXap.GetXMPNameSpace()->CreateDate->SetFlag); // looked up under "xmp" only
    // Although the value is missed, the schema itself is still registered under its usual prefix
    // with its URI intact.
    EXPECT_EQ(elementXap.GetXMPNameSpace()->Prefix, QStringLiteral("xmp"));
    EXPECT_EQ(elementXap.GetXMPNameSpace()->NameSpaceURL(), QStringLiteral("http://ns.adobe.com/xap/1.0/"));
}

TEST(LibXMP, AttributesOnSeveralLinesKeepTheirQuotesRight) {
    TXMP xmp;
    // Quote kinds are mixed within one tag and attributes are split by both CRLF and LF. A scanner
    // that assumed one quote character for the whole tag would cut Model at its inner quote, or
    // run one value into the next. The quot entities must be decoded to real quotes.
    xmp.SetXML(Wrap("<rdf:Description rdf:about=\"\"\r\n    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\r\n"
                    "    xmlns:tiff='http://ns.adobe.com/tiff/1.0/'\n    dc:format=\"say &quot;hi&quot;\"\n"
                    "    tiff:Make='Cam'\n    tiff:Model='M \"2\"'/>"));
    EXPECT_EQ(xmp.GetDCNameSpace()->format->Value, QStringLiteral("say \"hi\""));
    EXPECT_EQ(xmp.GetTiffNameSpace()->Make->Value, QStringLiteral("Cam"));
    EXPECT_EQ(xmp.GetTiffNameSpace()->Model->Value, QStringLiteral("M \"2\""));
    EXPECT_EQ(xmp.GetTiffNameSpace()->NameSpaceURL(), QStringLiteral("http://ns.adobe.com/tiff/1.0/"));
    EXPECT_EQ(xmp.GetDCNameSpace()->NameSpaceURL(), QStringLiteral("http://purl.org/dc/elements/1.1/"));
}

TEST(LibXMP, AnAttributeThatCannotBeStoredStopsTheParseAndSaysSo) {
    // Both inputs place the bad attribute between two good ones, so the checks can tell what was
    // read before the stop from what came after. February 2008 had 29 days, so the 30th has a
    // valid shape but does not exist.
    const QString cases[] = {
        // an empty local name cannot name a value
        Wrap("<rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Make='kept' tiff:='x'"
             " tiff:Model='lost'/>"),
        // an impossible date in attribute form
        Wrap("<rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Make='kept'"
             " tiff:DateTime='2008-02-30' tiff:Model='lost'/>"),
    };
    for (const QString& input : cases) {
        TXMP xmp;
        xmp.SetXML(input);
        // ASSERT, because the next check indexes the first entry. A failure here ends the whole
        // test, including the remaining case.
        ASSERT_EQ(xmp.Errors.size(), 1);
        // The message is built up as the failure passes outwards, each layer putting its own name
        // in front, so this prefix shows that the failure came from storing an attribute and
        // reached Parse.
        EXPECT_TRUE(
            xmp.Errors.at(0).startsWith("TXMP.Parse failed: TXMPNameSpace.SetParsedTagValue failed: "));
        EXPECT_TRUE(xmp.ParseStopped());
        // What was stored before the failure stays in the model. A caller that sees ParseStopped
        // therefore holds a partial model, and rewriting it would lose Model.
        EXPECT_EQ(xmp.GetTiffNameSpace()->Make->Value, QStringLiteral("kept"));
        EXPECT_FALSE(xmp.GetTiffNameSpace()->Model->SetFlag);
    }
    // An element left open stops the parse in the same way as a bad attribute.
    TXMP damaged;
    damaged.SetXML("<x:xmpmeta><rdf:RDF>");
    EXPECT_TRUE(damaged.ParseStopped());
    EXPECT_TRUE(damaged.Errors.at(0).endsWith("Error finding closing tag"));
    TXMP fine;
    fine.SetXML(Wrap("<rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Make='m'/>"));
    EXPECT_FALSE(fine.ParseStopped());
}

TEST(LibXMP, AnImpossibleDateInAnElementIsRecordedAndTheOtherPropertiesAreRead) {
    TXMP xmp;
    // In element form a bad date is local: it goes into the namespace's own error list and reading
    // continues, whereas the attribute form stops the parse. One date has a day that does not
    // exist, the other a month that is not a number.
    xmp.SetXML(Wrap("<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>"
                    "<exif:DateTimeOriginal>2008-02-30T10:00</exif:DateTimeOriginal>"
                    "<exif:DateTimeDigitized>2008-xx-01</exif:DateTimeDigitized>"
                    "<exif:ColorSpace>1</exif:ColorSpace></rdf:Description>"));
    EXPECT_FALSE(xmp.ParseStopped());
    const QStringList errors = xmp.GetExifNameSpace()->Errors;
    ASSERT_EQ(errors.size(), 2);
    // The errors follow alphabetical order here, not document order: Digitized is reported first
    // although Original stands first in the packet.
    EXPECT_TRUE(
        errors.at(0).startsWith("Error parsing tag DateTimeDigitized for namespace exif.  Message: "));
    EXPECT_TRUE(errors.at(1).contains("DateTimeOriginal"));
    // The text is split at the T before it is checked, so 2008-02-30T10:00 is reported as date
    // 2008-02-30 and time 10:00.
    EXPECT_TRUE(errors.at(1).contains("(DatePart: 2008-02-30  TimePart: 10:00) : "));
    EXPECT_EQ(xmp.GetExifNameSpace()->ColorSpace->Value, 1);
}

TEST(LibXMP, OtherSchemasSurviveARewrite) {
    TXMP xmp;
    // Covers the shapes a schema without a class of its own can take: a bag, a sequence of
    // structures, a nested description, a bag of structures, an attribute-only element and plain
    // text. The bar prefix is declared nowhere, so its element is skipped. The two foo
    // descriptions must end up in one namespace.
    xmp.SetXML(Wrap(
        "<rdf:Description xmlns:foo='http://example.com/foo/' "
        "xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'>"
        "<foo:list><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></foo:list>"
        "<foo:events><rdf:Seq><rdf:li rdf:parseType='Resource'><stEvt:action>saved</stEvt:action></rdf:li>"
        "</rdf:Seq></foo:events><foo:history><rdf:Description stEvt:when='2010'/></foo:history>"
        "<foo:structs><rdf:Bag><rdf:li rdf:parseType='Resource'><foo:v>a &lt; "
        "b</foo:v></rdf:li></rdf:Bag></foo:structs>"
        "<foo:flag foo:x='1'/><bar:skipped>no</bar:skipped></rdf:Description>"
        "<rdf:Description xmlns:foo='http://example.com/foo/'><foo:tag>three</foo:tag></rdf:Description>"
        "<rdf:Description xmlns:corvane='http://ns.corvane.com/photo/1.0/'>"
        "<corvane:Albums><rdf:Bag><rdf:li>A1</rdf:li><rdf:li>A2</rdf:li></rdf:Bag></corvane:Albums>"
        "</rdf:Description>"));
    const TXMPNameSpace* foo = xmp.FindNameSpace("foo");
    ASSERT_NE(foo, nullptr);
    // Six values: list, events, history, structs and flag from the first description, and tag from
    // the second.
    EXPECT_EQ(foo->Values.size(), 6u);
    // The container picks the class, and a wrong class would give a null pointer here. Structures
    // make a difference for bags but not for sequences: structs, a bag, is kept as a generic value
    // with its content, while events becomes a string sequence, which has no room for the fields
    // of its items.
    EXPECT_NE(dynamic_cast<TXMPStringBag*>(foo->Values[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<TXMPStringSeq*>(foo->Values[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<TXMPGenericValue*>(foo->Values[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<TXMPGenericValue*>(foo->Values[3].get()), nullptr);
    EXPECT_EQ(xmp.GetCorvaneNameSpace()->Albums->Items, (QStringList{"A1", "A2"}));

    const QString packet = xmp.GetXML();
    TXMP again;
    again.SetXML(packet);
    EXPECT_EQ(again.GetCorvaneNameSpace()->Albums->Items, (QStringList{"A1", "A2"}));
    EXPECT_EQ(again.GetCorvaneNameSpace()->NameSpaceURL(),
              QStringLiteral("http://ns.corvane.com/photo/1.0/"));
    const Exiv2::XmpData read = AcceptedByExiv2(packet);
    // Items inside an XMP path count from 1, unlike the separate index argument of Exiv2Text,
    // which counts from 0.
    EXPECT_EQ(Exiv2Text(read, "Xmp.foo.structs[1]/foo:v"), QStringLiteral("a < b"));
    EXPECT_EQ(Exiv2Text(read, "Xmp.foo.list"), QStringLiteral("x"));
    EXPECT_EQ(Exiv2Text(read, "Xmp.foo.history/stEvt:when"), QStringLiteral("2010"));
    EXPECT_EQ(Exiv2Text(read, "Xmp.foo.events[1]"),
              QString()); // structure items of a sequence come back empty
    EXPECT_EQ(Exiv2Text(read, "Xmp.corvane.Albums", 1), QStringLiteral("A2"));
    EXPECT_EQ(Exiv2Text(read, "Xmp.foo.tag"), QStringLiteral("three"));
    // The attribute-only element keeps its form; just the quotes change to the writer's double
    // ones.
    EXPECT_TRUE(packet.contains("<foo:flag foo:x=\"1\"/>"));
    EXPECT_FALSE(packet.contains("bar:skipped"));
}

TEST(LibXMP, AGenericPropertyMetTwiceIsWrittenBackTwiceEachAsRead) {
    TXMP xmp;
    // Generic properties are not merged when repeated. This differs from the listed dc ones above,
    // where bags are joined and a single value keeps the last text.
    xmp.SetXML(Wrap("<rdf:Description xmlns:foo='http://example.com/foo/'>"
                    "<foo:tag>one</foo:tag><foo:tag>two &amp; more</foo:tag>"
                    "<foo:list><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq></foo:list>"
                    "<foo:list><rdf:Seq><rdf:li>b</rdf:li><rdf:li>c</rdf:li></rdf:Seq></foo:list>"
                    "<foo:s rdf:parseType='Resource'><foo:v>1</foo:v></foo:s>"
                    "<foo:s rdf:parseType='Resource'><foo:v>2</foo:v></foo:s></rdf:Description>"
                    "<rdf:Description xmlns:foo='http://example.com/foo/'><foo:tag>three</foo:tag>"
                    "</rdf:Description>"));
    // The opening shared by both list elements; each is expected with its own sequence, one
    // holding a and the other b and c.
    const QString seq = "   <foo:list>\r\n    <rdf:Seq xmlns:rdf=\"" + kRdf + "\">\r\n";
    // Values appear in the order they were read, so the tag from the second description comes
    // last, after both structures, and not next to the other two tags.
    const QString expected = Packet(Description(
        "foo", "http://example.com/foo/",
        "   <foo:tag>one</foo:tag>\r\n   <foo:tag>two &amp; more</foo:tag>\r\n" + seq +
            "     <rdf:li>a</rdf:li>\r\n    </rdf:Seq>\r\n   </foo:list>\r\n" + seq +
            "     <rdf:li>b</rdf:li>\r\n     <rdf:li>c</rdf:li>\r\n    </rdf:Seq>\r\n   </foo:list>\r\n"
            "   <foo:s rdf:parseType=\"Resource\">\r\n    <foo:v>1</foo:v>\r\n   </foo:s>\r\n"
            "   <foo:s rdf:parseType=\"Resource\">\r\n    <foo:v>2</foo:v>\r\n   </foo:s>\r\n"
            "   <foo:tag>three</foo:tag>\r\n"));
    const QString packet = xmp.GetXML();
    EXPECT_EQ(packet, expected);
    TXMP again;
    again.SetXML(packet);
    EXPECT_EQ(again.GetXML(), expected);
}

TEST(LibXMP, WhatXMLCannotHoldNeverReachesABuiltPacket) {
    // Built from a QChar because a zero byte in an ordinary string literal would end the
    // conversion to QString at that point.
    const QString nul(QChar(0));
    const QString tiff = "xmlns:tiff='http://ns.adobe.com/tiff/1.0/'";
    // Each row pairs a description with one property that must still be readable afterwards.
    // Forbidden characters are removed wherever they occur, both as raw characters and as numeric
    // references: a, NUL, b, reference 1, c, reference 0B, d gives abcd.
    const struct {
        QString description;
        const char* key;
        QString value;
    } cases[] = {
        // A NUL before a namespace URI used to end the URI: the schema was declared empty.
        {"<rdf:Description xmlns:tiff='" + nul + "http://ns.adobe.com/tiff/1.0/' tiff:Make='m'/>",
         "Xmp.tiff.Make", "m"},
        {"<rdf:Description xmlns:tiff='&#0;http://ns.adobe.com/tiff/1.0/' tiff:Make='m'/>", "Xmp.tiff.Make",
         "m"},
        {"<rdf:Description " + tiff + "><tiff:Make>a" + nul + "b&#1;c&#x0B;d</tiff:Make></rdf:Description>",
         "Xmp.tiff.Make", "abcd"},
        // A schema bound to nothing, or a structure using a prefix declared nowhere, is left out
        // and the rest of the packet is written.
        {"<rdf:Description xmlns:foo='" + nul + "'><foo:a>1</foo:a></rdf:Description><rdf:Description " +
             tiff + " tiff:Make='m'/>",
         "Xmp.tiff.Make", "m"},
        {"<rdf:Description xmlns:foo='http://example.com/foo/'><foo:s><zz:x>1</zz:x></foo:s>"
         "<foo:t>kept</foo:t></rdf:Description>",
         "Xmp.foo.t", "kept"},
        {"<rdf:Description " + tiff +
             "><tiff:Other a&lt;b='1'>x</tiff:Other><tiff:Make>m</tiff:Make>"
             "</rdf:Description>",
         "Xmp.tiff.Make", "m"},
    };
    // Exiv2 resolves the prefix of a key through its registry, so foo must be known before a key
    // such as Xmp.foo.t is used. The registration lasts beyond this test.
    Exiv2::XmpProperties::registerNs("http://example.com/foo/", "foo");
    for (const auto& c : cases) {
        TXMP xmp;
        xmp.SetXML(Wrap(c.description));
        const QString packet = xmp.GetXML();
        ASSERT_FALSE(packet.isEmpty()) << c.description.toStdString();
        EXPECT_FALSE(packet.contains(nul));
        // The writer uses double quotes, so this pattern finds any attribute or namespace
        // declaration left empty, which is how a URI cut short at a NUL would show up.
        EXPECT_FALSE(packet.contains(QLatin1String("=\"\"")));
        EXPECT_EQ(Exiv2Text(AcceptedByExiv2(packet), c.key), c.value) << c.description.toStdString();
    }
    TXMP caption;
    caption.SetXML(QString());
    // Text set through the model is cleaned like parsed text: the vertical tab and the NUL vanish
    // without a space in their place. An empty language is written as x-default.
    caption.GetDCNameSpace()->title->Add(QStringLiteral("line\vbreak") + nul, QString());
    EXPECT_EQ(Exiv2Text(AcceptedByExiv2(caption.GetXML()), "Xmp.dc.title"),
              QStringLiteral("lang=\"x-default\" linebreak"));
}

TEST(LibXMP, PropertiesAKnownSchemaDoesNotListSurviveRewrites) {
    TXMP xmp;
    xmp.SetXML(Wrap("<rdf:Description xmlns:crs='http://ns.adobe.com/camera-raw-settings/1.0/'"
                    " xmlns:exif='http://ns.adobe.com/exif/1.0/' crs:ProcessVersion='11.0'>"
                    "<crs:Exposure2012>+0.50</crs:Exposure2012><crs:Exposure>0.5</crs:Exposure>"
                    "<crs:ToneCurvePV2012><rdf:Seq><rdf:li>0, 0</rdf:li><rdf:li>255, 255</rdf:li></rdf:Seq>"
                    "</crs:ToneCurvePV2012><exif:GPSHPositioningError>5/1</exif:GPSHPositioningError>"
                    "</rdf:Description>"));
    QString packet = xmp.GetXML();
    // Each pass parses the previous output and demands the same text again, so the Exiv2 checks
    // below run on a packet that went through the model three times.
    for (int rewrite = 0; rewrite < 2; ++rewrite) {
        TXMP again;
        again.SetXML(packet);
        EXPECT_EQ(again.GetXML(), packet);
        packet = again.GetXML();
    }
    const Exiv2::XmpData read = AcceptedByExiv2(packet);
    // Values come back as text, not as reformatted numbers: 11.0 keeps its zero, +0.50 its sign,
    // and 5/1 is not reduced.
    EXPECT_EQ(Exiv2Text(read, "Xmp.crs.ProcessVersion"), QStringLiteral("11.0"));
    EXPECT_EQ(Exiv2Text(read, "Xmp.crs.Exposure2012"), QStringLiteral("+0.50"));
    EXPECT_EQ(Exiv2Count(read, "Xmp.crs.ToneCurvePV2012"), 2);
    EXPECT_EQ(Exiv2Text(read, "Xmp.exif.GPSHPositioningError"), QStringLiteral("5/1"));
}

TEST(LibXMP, RatingStarsComeOnlyFromTheFivePercentages) {
    // The rating is text and must match one of five strings exactly. 50 gives 3 stars, while the
    // same number with a leading space gives 0, and 100 gives 0 too instead of being rounded down
    // to 99.
    const struct {
        const char* rating;
        int stars;
    } cases[] = {{"1", 1}, {"25", 2}, {"50", 3}, {"75", 4}, {"99", 5}, {"0", 0}, {"100", 0}, {" 50", 0}};
    for (const auto& c : cases) {
        TXMP xmp;
        xmp.SetXML(QString());
        TXMPMicrosoftPhoto1NameSpace* ms = xmp.GetMicrosoftNameSpace();
        // An unset rating counts as no stars.
        EXPECT_EQ(ms->GetRatingStars(), 0);
        ms->Rating->SetValue(c.rating);
        EXPECT_EQ(ms->GetRatingStars(), c.stars) << c.rating;
    }
}

TEST(LibXMP, APacketWrittenByExiftoolReadsIntoTheModel) {
    // The arguments use exiftool's own notation, with colons in the date and signed decimal
    // degrees; exiftool converts them to XMP form. The checks below thus cover a packet laid out
    // by another writer.
    const QString made = xmptest::ExiftoolPacket(
        {"-XMP-dc:Subject=Zoë", "-XMP-dc:Subject=R&D <x>", "-XMP-dc:Title=Ünïcode 日本", "-XMP-xmp:Rating=3",
         "-XMP-tiff:Make=Cam & Co", "-XMP-exif:DateTimeOriginal=2008:05:01 10:30:45.5+02:00",
         "-XMP-exif:GPSLatitude=47.5", "-XMP-exif:GPSLongitude=-122.25", "-XMP-exif:GPSAltitude=12.3",
         "-XMP-exif:FlashFired=True", "-XMP-iptcCore:CreatorCity=Paris", "-XMP-lr:HierarchicalSubject=a|b"});
    // Stops here when there is no packet, so a missing tool is reported as such and not as a
    // series of parse failures.
    ASSERT_FALSE(made.isEmpty()) << "exiftool did not run";
    TXMP xmp;
    xmp.SetXML(made);
    EXPECT_TRUE(xmp.Errors.isEmpty()) << xmp.Errors.join("\n").toStdString();
    TXMPDCNameSpace* dc = xmp.GetDCNameSpace();
    EXPECT_EQ(dc->subject->Items, (QStringList{QStringLiteral("Zoë"), "R&D <x>"}));
    EXPECT_EQ(dc->title->GetFirstValue(), QStringLiteral("Ünïcode 日本"));
    EXPECT_EQ(xmp.GetXMPNameSpace()->Rating->Value, 3);
    EXPECT_EQ(xmp.GetTiffNameSpace()->Make->Value, QStringLiteral("Cam & Co"));
    TXMPExifNameSpace* exif = xmp.GetExifNameSpace();
    // Fractions of a second are printed with three digits, so 45.5 becomes 45.500; the time zone
    // offset stays as written and the time is not shifted to UTC.
    EXPECT_EQ(exif->DateTimeOriginal->DateValue.GetValueString(),
              QStringLiteral("2008-05-01T10:30:45.500+02:00"));
    // XMP stores a coordinate as degrees and minutes with a direction letter, so -122.25 is held
    // as 122 degrees 15 minutes west. The helpers turn that back into signed degrees, and the
    // tolerance allows for the conversion.
    EXPECT_NEAR(XMPToLatitude(exif->GPSLatitude->Value), 47.5, 1e-6);
    EXPECT_NEAR(XMPToLongitude(exif->GPSLongitude->Value), -122.25, 1e-6);
    EXPECT_DOUBLE_EQ(RationalToFloat(exif->GPSAltitude->Value, 0), 12.3);
    EXPECT_TRUE(exif->Flash->SetFlag);
    EXPECT_TRUE(exif->Flash->Fired);

    const QString rewritten = xmp.GetXML();
    const Exiv2::XmpData read = AcceptedByExiv2(rewritten);
    // The city was given as a flat name but lives inside the contact structure. Exiv2 calls the
    // schema iptc in its keys, while the field inside the path keeps the packet's prefix
    // Iptc4xmpCore.
    EXPECT_EQ(Exiv2Text(read, "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrCity"), QStringLiteral("Paris"));
    EXPECT_EQ(Exiv2Text(read, "Xmp.lr.hierarchicalSubject"), QStringLiteral("a|b"));
    EXPECT_EQ(Exiv2Text(read, "Xmp.exif.Flash/exif:Fired"), QStringLiteral("True"));
    EXPECT_EQ(Exiv2Text(read, "Xmp.tiff.Make"), QStringLiteral("Cam & Co"));
    EXPECT_EQ(Exiv2Text(read, "Xmp.dc.subject", 0), QStringLiteral("Zoë"));
}

// ---- values -----------------------------------------------------------------------------

TEST(LibXMP, ValuesReadTheirElementsByTheirOwnRules) {
    TXMP xmp;
    // Puts unusual content into typed values: a structure where text is expected, a trailing space
    // in a number, text where a language alternative belongs, several spellings of true and false,
    // and a decimal comma.
    xmp.SetXML(Wrap(
        "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/' "
        "xmlns:dc='http://purl.org/dc/elements/1.1/'"
        " xmlns:xmpRights='http://ns.adobe.com/xap/1.0/rights/' "
        "xmlns:crs='http://ns.adobe.com/camera-raw-settings/1.0/'>"
        "<exif:ExposureTime rdf:parseType='Resource'><exif:x>1</exif:x></exif:ExposureTime>"
        "<exif:ColorSpace>12 </exif:ColorSpace><exif:Contrast>-2</exif:Contrast>"
        "<dc:description>plain text</dc:description>"
        "<dc:creator><rdf:Seq><rdf:li rdf:parseType='Resource'><a:b>x</a:b></rdf:li></rdf:Seq></dc:creator>"
        "<xmpRights:Marked>no</xmpRights:Marked><crs:HasCrop>0</crs:HasCrop><crs:AutoBrightness>YES</"
        "crs:AutoBrightness>"
        "<crs:CropTop>0.25</crs:CropTop><crs:CropLeft>1,5</crs:CropLeft>"
        "</rdf:Description>"));
    TXMPExifNameSpace* exif = xmp.GetExifNameSpace();
    EXPECT_TRUE(exif->ExposureTime->SetFlag); // a structure read as text is empty
    EXPECT_EQ(exif->ExposureTime->Value, QString());
    EXPECT_FALSE(exif->ColorSpace->SetFlag); // "12 " is not a whole number
    EXPECT_EQ(exif->Contrast->Value, -2);
    TXMPDCNameSpace* dc = xmp.GetDCNameSpace();
    // Bare text without an rdf:Alt becomes one item in the default language instead of being lost.
    ASSERT_EQ(dc->description->Count(), 1);
    EXPECT_EQ(dc->description->GetValue(0)->Lang, QStringLiteral("x-default"));
    // A structure in a text sequence still counts as an item with empty text, so the number of
    // creators is preserved.
    EXPECT_EQ(dc->creator->Items, QStringList{QString()});
    dc->description->Add("second", "x-default"); // appends, never replaces
    EXPECT_EQ(dc->description->Count(), 2);
    auto* rights = static_cast<TXMPXMPRightsNameSpace*>(xmp.FindNameSpace("xmpRights"));
    // Set and false are separate states: no was understood, so the value is written back as False
    // rather than left out.
    EXPECT_TRUE(rights->Marked->SetFlag);
    EXPECT_FALSE(rights->Marked->Value);
    auto* crs = static_cast<TXMPCrsNameSpace*>(xmp.FindNameSpace("crs"));
    EXPECT_FALSE(crs->HasCrop->Value);
    EXPECT_TRUE(crs->AutoBrightness->Value);
    EXPECT_DOUBLE_EQ(crs->CropTop->Value, 0.25);
    // A decimal comma is not accepted, so 1,5 leaves the value unset instead of being read as 1 or
    // 15.
    EXPECT_FALSE(crs->CropLeft->SetFlag);

    const QString packet = xmp.GetXML();
    // A value that is set but empty is written as an empty element, and so is an empty list item,
    // which keeps both present through a rewrite.
    EXPECT_TRUE(packet.contains("<exif:ExposureTime/>"));
    EXPECT_TRUE(packet.contains("<rdf:li/>"));
    EXPECT_TRUE(packet.contains("<xmpRights:Marked>False</xmpRights:Marked>"));
    AcceptedByExiv2(packet);
}

TEST(LibXMP, TheThreeFlashLayoutsReadAlikeAndAreWrittenAsAttributes) {
    // The same flash data as attributes, as a Resource structure and as a nested description. The
    // last form leaves out Function, so its false result there comes from the default.
    const QString flashForms[] = {
        "<exif:Flash exif:Fired='True' exif:Return='2' exif:Mode='1' exif:Function='False' "
        "exif:RedEyeMode='True'/>",
        "<exif:Flash rdf:parseType='Resource'><exif:Fired>True</exif:Fired><exif:Return>2</exif:Return>"
        "<exif:Mode>1</exif:Mode><exif:Function>False</exif:Function><exif:RedEyeMode>True</"
        "exif:RedEyeMode></exif:Flash>",
        "<exif:Flash><rdf:Description><exif:Fired>True</exif:Fired><exif:Return>2</exif:Return>"
        "<exif:Mode>1</exif:Mode><exif:RedEyeMode>True</exif:RedEyeMode></rdf:Description></exif:Flash>",
    };
    for (const QString& form : flashForms) {
        TXMP xmp;
        xmp.SetXML(Wrap("<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>" + form +
                        "</rdf:Description>"));
        const TXMPFlash* flash = xmp.GetExifNameSpace()->Flash;
        EXPECT_TRUE(flash->SetFlag);
        EXPECT_TRUE(flash->Fired);
        EXPECT_EQ(flash->Return, 2);
        EXPECT_EQ(flash->Mode, 1);
        EXPECT_FALSE(flash->Function);
        EXPECT_TRUE(flash->RedEyeMode);
        const QString packet = xmp.GetXML();
        // Whatever the input form, the output is a single element with the five fields in this
        // order and capitalised booleans, and the default Function is written out as well.
        EXPECT_TRUE(packet.contains("<exif:Flash exif:Fired=\"True\" exif:Return=\"2\" exif:Mode=\"1\" "
                                    "exif:Function=\"False\" exif:RedEyeMode=\"True\"/>"));
        EXPECT_EQ(Exiv2Text(AcceptedByExiv2(packet), "Xmp.exif.Flash/exif:Return"), QStringLiteral("2"));
    }
}

TEST(LibXMP, ExifTablesRoundTripAsStructures) {
    TXMP xmp;
    xmp.SetXML(
        Wrap("<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>"
             "<exif:CFAPattern><rdf:Description><exif:Columns>2</exif:Columns><exif:Rows>2</exif:Rows>"
             "<exif:Values><rdf:Seq><rdf:li>0</rdf:li><rdf:li>x</rdf:li></rdf:Seq></exif:Values>"
             "</rdf:Description></exif:CFAPattern>"
             "<exif:SpatialFrequencyResponse rdf:parseType='Resource'><exif:Columns>1</exif:Columns>"
             "<exif:Names><rdf:Seq><rdf:li>n</rdf:li></rdf:Seq></exif:Names></exif:SpatialFrequencyResponse>"
             "<exif:DeviceSettingDescription rdf:parseType='Resource'><exif:Other>1</exif:Other>"
             "</exif:DeviceSettingDescription></rdf:Description>"));
    TXMPExifNameSpace* exif = xmp.GetExifNameSpace();
    EXPECT_EQ(exif->CFAPattern->Columns, 2);
    // An entry that is not a number becomes 0 and keeps its place. Dropping it would shift the
    // later cells of a table whose meaning depends on position.
    EXPECT_EQ(exif->CFAPattern->GetValues(), (QList<int>{0, 0}));
    EXPECT_EQ(exif->SpatialFrequencyResponse->Names, QStringList{"n"});
    // The structure holds just a field the type does not know, which is not enough to mark it set.
    EXPECT_FALSE(exif->DeviceSettingDescription->SetFlag);
    const QString packet = xmp.GetXML();
    const Exiv2::XmpData read = AcceptedByExiv2(packet);
    EXPECT_EQ(Exiv2Text(read, "Xmp.exif.CFAPattern/exif:Columns"), QStringLiteral("2"));
    // Reading the built packet again shows that the tables are written in a form the parser itself
    // accepts, with the replaced 0 now stored as a real value.
    TXMP again;
    again.SetXML(packet);
    EXPECT_EQ(again.GetExifNameSpace()->CFAPattern->GetValues(), (QList<int>{0, 0}));
    EXPECT_EQ(again.GetExifNameSpace()->SpatialFrequencyResponse->Columns, 1);
}
