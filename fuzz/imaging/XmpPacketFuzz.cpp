// Fuzz target of the XMP packet model: any packet text parses without crashing, a packet we
// build is XML that an independent reader accepts, and it reads back completely and builds to
// the same text again.
#include "common/FuzzTarget.h"
#include "imaging/xmp/LibXMP.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>

namespace {

// The input here is the decoded text, not the fuzzer's raw bytes: where those were not valid
// UTF-8, it already holds replacement characters.
void Check(bool condition, const char* what, const QString& input, const QString& detail) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\ninput: %s\n%s\n", what, input.toUtf8().constData(),
                     detail.toUtf8().constData());
        // The file is written by length and so keeps the whole text, while the %s above stops at
        // the first 0 character. It is closed before the abort, which need not flush open streams.
        if (FILE* f = std::fopen("xmp-fuzz-failure.txt", "wb")) {
            const QByteArray bytes = input.toUtf8();
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
            std::fclose(f);
        }
        std::abort();
    }
}

// What an independent XML reader with namespace processing finds wrong in a built packet: a
// character XML cannot hold, an empty namespace declaration, an undeclared prefix, a bad name.
QString XmlFault(const QString& packet) {
    // The loop also ends at an error, because atEnd is true from then on. A document that breaks
    // off counts as an error as well, so an empty result means that the packet was read to its
    // end.
    QXmlStreamReader reader(packet);
    reader.setNamespaceProcessing(true);
    while (!reader.atEnd()) {
        reader.readNext();
    }
    return reader.hasError() ? reader.errorString() : QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Invalid UTF-8 becomes replacement characters, so every input reaches the parser as text.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TXMP xmp;
    xmp.SetXML(text);
    // The result is dropped: the test is that whatever was parsed can be formatted, even after a
    // broken packet.
    xmp.GetDisplayValues(QStringLiteral("="), QStringLiteral("\n"));
    const QString built = xmp.GetXML();
    // When nothing is written there is nothing to compare, and the XML reader would report an
    // empty document as a premature end.
    if (built.isEmpty()) {
        return 0;
    }
    // The independent reader comes before our own, since a round trip alone would miss a mistake
    // that our writer and parser share.
    const QString fault = XmlFault(built);
    Check(fault.isEmpty(), "a built packet is not valid XML", text, fault + "\n" + built);
    // A fresh object makes sure that what is rebuilt comes from the built text alone, with nothing
    // left from the first parse.
    TXMP again;
    again.SetXML(built);
    Check(!again.ParseStopped(), "a built packet does not read back", text,
          again.Errors.join("\n") + "\n" + built);
    // A collection set by an attribute holds no items and writes an empty description, which
    // the next read rightly drops.
    QString expected = built;
    // With (?m) the ^ matches at each line start, and the two blanks limit the match to
    // descriptions at that depth. As [^>]* cannot pass the end of a tag, only a self-closed
    // description goes, together with its line end; one with child elements ends its opening tag
    // in a plain > and stays.
    expected.remove(QRegularExpression(QStringLiteral("(?m)^  <rdf:Description [^>]*/>\r\n")));
    // With no description left, the second build is expected to write nothing at all, not an empty
    // envelope, so the expected text becomes empty too.
    if (!expected.contains(QLatin1String("<rdf:Description"))) {
        expected.clear();
    }
    const QString rebuilt = again.GetXML();
    // The comparison is with the expected text, not with the built one, and the message shows both
    // builds for a look at the difference.
    Check(rebuilt == expected, "a built packet rebuilds differently", text, built + "\n---\n" + rebuilt);
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    // The head and tail hold the envelope that the seeds share, so each seed spells out only its
    // descriptions.
    const std::string head = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                             "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
    const std::string tail = "</rdf:RDF></x:xmpmeta>";
    // The 0 character has to be joined in as a string with a length: inside a literal it would end
    // the text there, and the rest of the seed would be lost.
    const std::string nul(1, '\0');
    return {
        head +
            "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='a'>"
            "<dc:subject><rdf:Bag><rdf:li>k &amp; l</rdf:li></rdf:Bag></dc:subject>"
            "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc:title>"
            "<dc:date><rdf:Seq><rdf:li>2008-05-01T10:30:45.5+02:00</rdf:li></rdf:Seq></dc:date>"
            "</rdf:Description>" +
            tail,
        head +
            "<rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/'"
            " xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:Orientation='6'>"
            "<exif:Flash exif:Fired='True' exif:Mode='1'/><exif:GPSLatitude>47,30.5N</exif:GPSLatitude>"
            "<exif:CFAPattern rdf:parseType='Resource'><exif:Columns>2</exif:Columns><exif:Values><rdf:Seq>"
            "<rdf:li>1</rdf:li></rdf:Seq></exif:Values></exif:CFAPattern>"
            "<exif:ISOSpeedRatings><rdf:Seq><rdf:li>200</rdf:li></rdf:Seq></exif:ISOSpeedRatings>"
            "</rdf:Description>" +
            tail,
        head +
            "<rdf:Description rdf:about='' "
            "xmlns:mwg-rs='http://www.metadataworkinggroup.com/schemas/regions/'"
            " xmlns:stArea='http://ns.adobe.com/xmp/sType/Area#'><mwg-rs:Regions rdf:parseType='Resource'>"
            "<mwg-rs:RegionList><rdf:Bag><rdf:li><rdf:Description mwg-rs:Name='A'><mwg-rs:Area stArea:x='0.5'"
            " stArea:y='0.5' stArea:w='0.1' stArea:h='0.1'/></rdf:Description></rdf:li></rdf:Bag>"
            "</mwg-rs:RegionList></mwg-rs:Regions></rdf:Description>"
            "<rdf:Description xmlns:MP='http://ns.microsoft.com/photo/1.2/'><MP:RegionInfo><rdf:Description>"
            "<MPRI:Regions><rdf:Bag><rdf:li><rdf:Description><MPReg:Rectangle>0.1,0.2,0.3,0.4</"
            "MPReg:Rectangle>"
            "</rdf:Description></rdf:li></rdf:Bag></MPRI:Regions></rdf:Description></MP:RegionInfo>"
            "</rdf:Description>" +
            tail,
        // Characters XML cannot hold, raw and as references, where the writer once cut texts.
        head + "<rdf:Description xmlns:tiff='" + nul + "http://ns.adobe.com/tiff/1.0/' xmlns:foo='" + nul +
            "http://example.com/foo/' tiff:Make='a" + nul + "b&#1;'><foo:t>x&#0;y</foo:t></rdf:Description>" +
            tail,
        head +
            "<rdf:Description xmlns:foo='http://example.com/foo/'><foo:s "
            "rdf:parseType='Resource'><foo:v>1</foo:v>"
            "</foo:s><foo:t>x</foo:t></rdf:Description><rdf:Description "
            "xmlns:xap='http://ns.adobe.com/xap/1.0/'"
            " xap:Rating='3' xap:CreateDate='2008'/>" +
            tail,
    };
}

// Opening and closing tags are separate tokens, so mutations also make unbalanced packets. Others
// are broken by themselves: a day that does not exist (2008-02-30), an unfinished reference (&#),
// and characters that XML 1.0 cannot hold, both raw and as a reference (&#0;).
std::vector<std::string> FuzzDictionary() {
    return {"<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>",
            "</rdf:Description>",
            "<rdf:li>",
            "</rdf:li>",
            "<rdf:Bag>",
            "</rdf:Bag>",
            "rdf:parseType='Resource'",
            "xml:lang='en'",
            "xmlns:",
            "dc:",
            "exif:",
            "tiff:",
            "xap:",
            "foo:",
            "&amp;",
            "&#",
            "<",
            ">",
            "/>",
            "'",
            "\"",
            "=",
            ":",
            "2008-02-30",
            "T10:30:45.5+02:00",
            "Z",
            ",",
            ".",
            "-",
            "0.5",
            "\xC3\xA9",
            std::string(1, '\0'),
            "&#0;",
            "\x0B"};
}
