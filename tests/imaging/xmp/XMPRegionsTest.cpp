/*
 * Tests how picture regions are read from XMP packets, written back and listed, in the two layouts
 * mwg-rs and MP. Helpers wrap an XML fragment in its outer elements; a test hands the packet to
 * SetXML and then reads the regions through the namespace objects of TXMP. The layouts differ in
 * what x and y mean: mwg-rs gives the centre of the area, MP its top left corner. A written packet
 * is read back both by Exiv2 and by a fresh TXMP, so that a mistake shared by this library's
 * writer and reader still shows.
 */
#include "imaging/xmp/LibXMP.h"

#include "XmpTestSupport.h"

#include <gtest/gtest.h>

namespace {

QString RegionsPacket(const QString& descriptions) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
           descriptions + "</rdf:RDF></x:xmpmeta>";
}

// Declares the prefixes mwg-rs, stDim and stArea, so a fragment can use them without declaring
// them. With parseType='Resource' the properties stand directly inside Regions, with no inner
// rdf:Description.
QString Mwg(const QString& regions) {
    return RegionsPacket(
        "<rdf:Description rdf:about='' xmlns:mwg-rs='http://www.metadataworkinggroup.com/schemas/regions/'"
        " xmlns:stDim='http://ns.adobe.com/xap/1.0/sType/Dimensions#'"
        " xmlns:stArea='http://ns.adobe.com/xmp/sType/Area#'><mwg-rs:Regions rdf:parseType='Resource'>" +
        regions + "</mwg-rs:Regions></rdf:Description>");
}

// The items go straight into the Bag, so each has to bring its own rdf:li. MP and MPRI are
// declared here, but MPReg is not.
QString Mp(const QString& items) {
    return RegionsPacket("<rdf:Description rdf:about='' xmlns:MP='http://ns.microsoft.com/photo/1.2/'>"
                         "<MP:RegionInfo><rdf:Description><MPRI:Regions "
                         "xmlns:MPRI='http://ns.microsoft.com/photo/1.2/t/RegionInfo#'>"
                         "<rdf:Bag>" +
                         items +
                         "</rdf:Bag></MPRI:Regions></rdf:Description></MP:RegionInfo></rdf:Description>");
}

const QString kDims =
    QStringLiteral("<mwg-rs:AppliedToDimensions stDim:w='4000' stDim:h='3000' stDim:unit='pixel'/>");

} // namespace

TEST(XMPRegions, BothMwgRegionFormsReadToTheSameRegion) {
    // This form holds the name, type and area values as attributes, the second one as child
    // elements. RDF gives both the same meaning, so one set of expectations serves for both.
    const QString descriptionForm =
        "<mwg-rs:RegionList><rdf:Bag><rdf:li><rdf:Description mwg-rs:Name='Ann' mwg-rs:Type='Face'>"
        "<mwg-rs:Area stArea:x='0.5' stArea:y='0.5' stArea:w='0.2' stArea:h='0.4' stArea:unit='normalized'/>"
        "</rdf:Description></rdf:li>"
        "<rdf:li><rdf:Description mwg-rs:Name='no area'/></rdf:li></rdf:Bag></mwg-rs:RegionList>";
    const QString resourceForm =
        "<mwg-rs:RegionList><rdf:Bag><rdf:li rdf:parseType='Resource'><mwg-rs:Name>Ann</mwg-rs:Name>"
        "<mwg-rs:Type>Face</mwg-rs:Type><mwg-rs:Area rdf:parseType='Resource'><stArea:x>0.5</stArea:x>"
        "<stArea:y>0.5</stArea:y><stArea:w>0.2</stArea:w><stArea:h>0.4</stArea:h>"
        "<stArea:unit>normalized</stArea:unit></mwg-rs:Area></rdf:li></rdf:Bag></mwg-rs:RegionList>";
    for (const QString& form : {descriptionForm, resourceForm}) {
        TXMP xmp;
        xmp.SetXML(Mwg(kDims + form));
        const TMWGRSRegions* regions = xmp.GetXMPMWGRSNameSpace()->Regions;
        // Stops the test on a wrong count, before GetRegion(0) is called on a list that may be
        // empty.
        ASSERT_EQ(regions->RegionCount(), 1); // the item without an area is skipped
        const TMWGRSRegion& r = regions->GetRegion(0);
        EXPECT_EQ(r.Name, QStringLiteral("Ann"));
        EXPECT_EQ(r.Type, QStringLiteral("Face"));
        EXPECT_EQ(r.unit, QStringLiteral("normalized"));
        // The edges lie half the size away from the centre: left 0.5 - 0.2 / 2 = 0.4, top 0.5 -
        // 0.4 / 2 = 0.3, and right and bottom on the other side at 0.6 and 0.7.
        EXPECT_DOUBLE_EQ(r.GetLeft(), 0.4);
        EXPECT_DOUBLE_EQ(r.GetTop(), 0.3);
        EXPECT_DOUBLE_EQ(r.GetRight(), 0.6);
        EXPECT_DOUBLE_EQ(r.GetBottom(), 0.7);
        EXPECT_DOUBLE_EQ(regions->AppliedToDimensions.w, 4000);
        EXPECT_EQ(regions->AppliedToDimensions.unit, QStringLiteral("pixel"));
        EXPECT_FALSE(xmp.Changed()); // regions never make a packet changed
        // With one region, index 1 is just past the end and has to throw.
        EXPECT_THROW(regions->GetRegion(1), std::exception);
    }
}

TEST(XMPRegions, DimensionsWithoutRegionsAreDroppedOnARewrite) {
    TXMP xmp;
    xmp.SetXML(Mwg(kDims + "<mwg-rs:RegionList><rdf:Bag/></mwg-rs:RegionList>"));
    // The dimensions are present in the packet, but an empty Bag leaves the regions unset. Nothing
    // else is in the packet, so GetXML has nothing to write and returns an empty string.
    EXPECT_FALSE(xmp.GetXMPMWGRSNameSpace()->Regions->SetFlag);
    EXPECT_EQ(xmp.GetXML(), QString());
}

TEST(XMPRegions, MicrosoftRegionsReadTheirRectangles) {
    TXMP xmp;
    // Five items give four regions: element names are case-sensitive, so rdf:Li is passed over.
    // The first item declares MPReg for itself alone and the later ones use it undeclared, so
    // reading must not depend on that declaration. The rectangle is accepted with or without
    // blanks after its commas.
    xmp.SetXML(Mp("<rdf:li><rdf:Description xmlns:MPReg='http://ns.microsoft.com/photo/1.2/t/Region#'>"
                  "<MPReg:Rectangle>0.25, 0.3, 0.1, 0.2</MPReg:Rectangle>"
                  "<MPReg:PersonDisplayName>Bob</MPReg:PersonDisplayName></rdf:Description></rdf:li>"
                  "<rdf:li><rdf:Description><MPReg:Rectangle>0.25,0.3,0.1,0.2</MPReg:Rectangle></"
                  "rdf:Description></rdf:li>"
                  "<rdf:li><rdf:Description><MPReg:PersonDisplayName>No box</MPReg:PersonDisplayName>"
                  "</rdf:Description></rdf:li>"
                  "<rdf:Li><rdf:Description><MPReg:PersonDisplayName>skipped</MPReg:PersonDisplayName>"
                  "</rdf:Description></rdf:Li>"
                  "<rdf:li rdf:parseType='Resource'><MPReg:Rectangle>0.5,0.5,0.1,0.1</MPReg:Rectangle>"
                  "<MPReg:PersonDisplayName>Resource form</MPReg:PersonDisplayName></rdf:li>"));
    const TXMPMPRegionInfo* info = xmp.GetMicrosoftPhoto2NameSpace()->RegionInfo;
    ASSERT_EQ(info->RegionCount(), 4);
    // Here x and y are the corner itself, so right is 0.25 + 0.1 = 0.35 and bottom 0.3 + 0.2 =
    // 0.5.
    for (int i : {0, 1}) {
        const TMPRegion& r = info->GetRegion(i);
        EXPECT_DOUBLE_EQ(r.GetLeft(), 0.25);
        EXPECT_DOUBLE_EQ(r.GetTop(), 0.3);
        EXPECT_DOUBLE_EQ(r.GetRight(), 0.35);
        EXPECT_DOUBLE_EQ(r.GetBottom(), 0.5);
    }
    EXPECT_EQ(info->GetRegion(0).PersonDisplayName, QStringLiteral("Bob"));
    EXPECT_EQ(info->GetRegion(2).PersonDisplayName, QStringLiteral("No box"));
    // An MP item without a rectangle is kept with a zero size, whereas an mwg-rs item without an
    // area is skipped.
    EXPECT_EQ(info->GetRegion(2).w, 0.0);
    EXPECT_EQ(info->GetRegion(3).PersonDisplayName, QStringLiteral("Resource form"));
}

TEST(XMPRegions, BothLayoutsAreWrittenBackAndOtherReadersAgree) {
    TXMP xmp;
    xmp.SetXML(
        Mwg(kDims +
            "<mwg-rs:RegionList><rdf:Bag><rdf:li><rdf:Description mwg-rs:Name='Tom &amp; &quot;Jerry&quot;'>"
            "<mwg-rs:Area stArea:x='0.5' stArea:y='0.25' stArea:w='0.125' stArea:h='0.5' "
            "stArea:unit='normalized'/>"
            "</rdf:Description></rdf:li></rdf:Bag></mwg-rs:RegionList>"));
    // The name mixes a non-ASCII letter with characters that XML must escape, to test both on the
    // way out and back.
    xmp.GetMicrosoftPhoto2NameSpace()->RegionInfo->AddRegion(QStringLiteral("Zoë <&>"), 0.1, 0.2, 0.3, 0.4);
    // A region with no name and no size still counts: it is written, and is one of the two found
    // on rereading.
    xmp.GetMicrosoftPhoto2NameSpace()->RegionInfo->AddRegion(QString(), 0, 0, 0, 0);
    xmp.GetDCNameSpace()->format->SetValue("image/jpeg"); // another change makes the owner write the packet
    const QString packet = xmp.GetXML();
    // The name is written as an attribute in double quotes, so a quote inside it has to become
    // &quot; or it would end the value early.
    EXPECT_TRUE(packet.contains("mwg-rs:Name=\"Tom &amp; &quot;Jerry&quot;\""));
    EXPECT_TRUE(
        packet.contains("<MPReg:Rectangle xmlns:MPReg=\"http://ns.microsoft.com/photo/1.2/t/Region#\">"
                        "0.1,0.2,0.3,0.4</MPReg:Rectangle>"));
    // An empty name is written as an empty element instead of being left out.
    EXPECT_TRUE(packet.contains(
        "<MPReg:PersonDisplayName xmlns:MPReg=\"http://ns.microsoft.com/photo/1.2/t/Region#\"/>"));

    bool ok = false;
    const Exiv2::XmpData read = xmptest::Exiv2Decode(packet, &ok);
    ASSERT_TRUE(ok) << packet.toStdString();
    // These paths count items from 1, while GetRegion counts from 0, so [1] here is GetRegion(0)
    // below.
    EXPECT_EQ(xmptest::Exiv2Text(read, "Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]/mwg-rs:Name"),
              QStringLiteral("Tom & \"Jerry\""));
    EXPECT_EQ(xmptest::Exiv2Text(read, "Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]/mwg-rs:Area/stArea:w"),
              QStringLiteral("0.125"));
    EXPECT_EQ(xmptest::Exiv2Text(read, "Xmp.mwg-rs.Regions/mwg-rs:AppliedToDimensions/stDim:w"),
              QStringLiteral("4000"));
    EXPECT_EQ(xmptest::Exiv2Text(read, "Xmp.MP.RegionInfo/MPRI:Regions[1]/MPReg:PersonDisplayName"),
              QStringLiteral("Zoë <&>"));

    TXMP again;
    again.SetXML(packet);
    const TMWGRSRegion& r = again.GetXMPMWGRSNameSpace()->Regions->GetRegion(0);
    EXPECT_EQ(r.Name, QStringLiteral("Tom & \"Jerry\""));
    EXPECT_DOUBLE_EQ(r.w, 0.125);
    // Guards the GetRegion calls that follow, and shows that the unnamed region came back too.
    ASSERT_EQ(again.GetMicrosoftPhoto2NameSpace()->RegionInfo->RegionCount(), 2);
    EXPECT_EQ(again.GetMicrosoftPhoto2NameSpace()->RegionInfo->GetRegion(0).PersonDisplayName,
              QStringLiteral("Zoë <&>"));
    EXPECT_DOUBLE_EQ(again.GetMicrosoftPhoto2NameSpace()->RegionInfo->GetRegion(0).h, 0.4);
}

TEST(XMPRegions, DisplayValuesNameEachRegionField) {
    TXMP xmp;
    xmp.SetXML(Mwg(
        kDims +
        "<mwg-rs:RegionList><rdf:Bag><rdf:li><rdf:Description mwg-rs:Name='Ann'>"
        "<mwg-rs:Area stArea:x='0.5' stArea:y='0.5' stArea:w='0.2' stArea:h='0.4' stArea:unit='normalized'/>"
        "</rdf:Description></rdf:li></rdf:Bag></mwg-rs:RegionList>"));
    xmp.GetMicrosoftPhoto2NameSpace()->RegionInfo->AddRegion("Bob", 0.25, 0.5, 0.125, 0.25);
    // The first argument goes between name and value, the second after each entry, the last one
    // included. Region numbers start at 1 and start again for MP. Area repeats the stored x, y, w
    // and h in that order, not the computed edges, so its first two numbers are a centre for
    // mwg-rs and a corner for MP. MP regions have no unit entry.
    EXPECT_EQ(xmp.GetDisplayValues("=", "\n"),
              QStringLiteral("mwg-rs:AppliedToDimensions=(4000,3000,pixel)\n"
                             "mwg-rs:Region[1].Name=Ann\n"
                             "mwg-rs:Region[1].Area=(0.5,0.5,0.2,0.4)\n"
                             "mwg-rs:Region[1].stArea:x=0.5\nmwg-rs:Region[1].stArea:y=0.5\n"
                             "mwg-rs:Region[1].stArea:w=0.2\nmwg-rs:Region[1].stArea:h=0.4\n"
                             "mwg-rs:Region[1].stArea:unit=normalized\n"
                             "MP:Region[1].Name=Bob\nMP:Region[1].Area=(0.25,0.5,0.125,0.25)\n"
                             "MP:Region[1].stArea:x=0.25\nMP:Region[1].stArea:y=0.5\n"
                             "MP:Region[1].stArea:w=0.125\nMP:Region[1].stArea:h=0.25\n"));
}
