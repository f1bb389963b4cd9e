/*
 * Runs a packet made with exiftool through TXMP and has Exiv2 decode the rebuilt result, so an
 * independent reader judges the output. The path is SetXML, then the display values, then GetXML.
 * The parse errors and texts are printed for reading; acceptance by Exiv2 is what the test
 * asserts.
 */
#include "imaging/LibXMP.h"

#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using xmptest::Exiv2Count;
using xmptest::Exiv2Decode;
using xmptest::Exiv2Text;

namespace {

const QString kRdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

[[maybe_unused]] QString Wrap(const QString& descriptions) {
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n<rdf:RDF xmlns:rdf='" +
           kRdf + "'>\n" + descriptions + "\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";
}

// The packet's text after SetXML of the input and a rebuild.
[[maybe_unused]] QString Rebuilt(const QString& input) {
    TXMP xmp;
    xmp.SetXML(input);
    return xmp.GetXML();
}

Exiv2::XmpData AcceptedByExiv2(const QString& packet) {
    bool ok = false;
    Exiv2::XmpData data = Exiv2Decode(packet, &ok);
    // The data is returned even after a refusal, so a caller can go on; the message carries the
    // packet for diagnosis.
    EXPECT_TRUE(ok) << "Exiv2 refused:\n" << packet.toStdString();
    return data;
}

} // namespace

TEST(LibXMP, DumpForDevelopment) {
    // The tags cover a repeated list entry, characters that XML must escape, non-ASCII text, a
    // date with fraction and offset, signed coordinates and a nested region.
    const QString made = xmptest::ExiftoolPacket(
        {"-XMP-dc:Subject=Zoë", "-XMP-dc:Subject=R&D <x>", "-XMP-dc:Title=Ünïcode 日本", "-XMP-xmp:Rating=3",
         "-XMP-exif:DateTimeOriginal=2008:05:01 10:30:45.5+02:00", "-XMP-exif:GPSLatitude=47.5083333",
         "-XMP-exif:GPSLongitude=-122.2583333", "-XMP-exif:GPSAltitude=12.3",
         "-XMP-mwg-rs:RegionAppliedToDimensionsW=4000", "-XMP-mwg-rs:RegionAppliedToDimensionsH=3000",
         "-XMP-mwg-rs:RegionAppliedToDimensionsUnit=pixel", "-XMP-mwg-rs:RegionName=Ann",
         "-XMP-mwg-rs:RegionType=Face", "-XMP-mwg-rs:RegionAreaX=0.5", "-XMP-mwg-rs:RegionAreaY=0.5",
         "-XMP-mwg-rs:RegionAreaW=0.2", "-XMP-mwg-rs:RegionAreaH=0.4", "-XMP-mwg-rs:RegionAreaUnit=normalized",
         "-XMP-exif:FlashFired=True", "-XMP-iptcCore:CreatorCity=Paris", "-XMP-lr:HierarchicalSubject=a|b"});
    TXMP xmp;
    xmp.SetXML(made);
    // Printed before the rebuild, so these are the errors known after SetXML and not ones from
    // GetXML.
    printf("ERR %s\n", xmp.Errors.join("|").toUtf8().constData());
    printf("%s\n", xmp.GetDisplayValues(" = ", "\n").toUtf8().constData());
    const QString out = xmp.GetXML();
    printf("%s\n", out.toUtf8().constData());
    AcceptedByExiv2(out);
}
