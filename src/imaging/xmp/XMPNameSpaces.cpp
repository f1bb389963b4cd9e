/*
 * Maps the properties of each XMP schema to typed value objects and moves them between those
 * objects and rdf:Description elements. The constructor of a fixed schema registers its properties
 * with AddValue; Parse then lets each registered value read itself from the description, and
 * elements of the schema that match no registered name are added as generic values. Build does the
 * reverse and writes one description for a namespace that has a set value. The generic namespace
 * starts without a list and picks a value class from the shape of each element. A failing value is
 * noted in Errors while the others go on, and reading ends by clearing ChangedFlag, so that only
 * later edits count as changes.
 */
#include "imaging/xmp/XMPNameSpaces.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/objects/LibXML.h"
#include "imaging/xmp/LibXMP.h"

#include <algorithm>

// The fallback of the schema's DefaultURL further down. The accessor URI after it is a different
// text, and XML compares namespace URIs character by character, so the two are not
// interchangeable.
const QString XMPCorvaneDefaultURI = QStringLiteral("http://ns.corvane.com/corvane/1.0/");
const QString XMPCorvaneAccessorURI = QStringLiteral("http://ns.corvane.com/photo/1.0/");

namespace {
// Build writes this same subject on each description. In RDF equal rdf:about values name one
// resource, so the separate blocks of the packet all describe one image.
const QString kAboutUuid = QStringLiteral("uuid:faf5bdd5-ba3d-11da-ad31-d33d75182f1b");
}

// ---- base -------------------------------------------------------------------------------

TXMPNameSpace::TXMPNameSpace(const QString& prefix, const QString& alternatePrefix, const QString& uri)
    : Prefix(prefix), AlternatePrefix(alternatePrefix), URI(uri) {}

// The typed members, such as Rating or creator, only point at objects kept in Values. They must
// not be deleted on their own, and they are dead once Values is gone.
TXMPNameSpace::~TXMPNameSpace() = default;

void TXMPNameSpace::Parse(TXMLNode* description) {
    PlainGuard("TXMPNameSpace.Parse failed: ", [&] {
        // Errors describes the latest Parse or Build only.
        Errors.clear();
        // By index: a value may add values while parsing.
        for (size_t i = 0; i < Values.size(); ++i) {
            // The object's address is taken before parsing: if Values grows meanwhile, the vector
            // moves its elements but the value itself stays where it is.
            TXMPValue* value = Values[i].get();
            try {
                value->Parse(description);
            } catch (const std::exception& e) {
                // The loop goes on after this, so one malformed property does not cost the others.
                Errors << "Error parsing tag " + value->Name + " for namespace " + Prefix +
                              ".  Message: " + ExceptionMessage(e);
            }
        }
        // Must come after the loop. The values it adds go into Values as well, and the loop would
        // otherwise parse them a second time.
        KeepUnknownProperties(description);
        // Filling the values from a packet is no edit. This stands last because the steps before
        // it set values.
        ChangedFlag = false;
    });
}

// Properties of this schema that the class does not list (newer camera-raw settings, later
// EXIF tags) are kept as read, so that writing a caption never drops another program's data.
void TXMPNameSpace::KeepUnknownProperties(TXMLNode* description) {
    // Works on child elements only; the attributes of the description are not looked at here.
    for (const auto& child : description->Children()) {
        QString prefix, local;
        splitColonName(child->Name(), prefix, local);
        // The prefix must match exactly, case included. A name without a colon has an empty local
        // part and is skipped too.
        if (prefix != Prefix || local.isEmpty()) {
            continue;
        }
        // Local names are compared without case, so an element "rating" counts as known when
        // "Rating" is registered, and no second value is made for it.
        const QString upper = local.toUpper();
        const bool known = std::any_of(Values.begin(), Values.end(),
                                       [&](const auto& v) { return v->Name.toUpper() == upper; });
        if (known) {
            continue;
        }
        try {
            // The value is registered before it is parsed, so it stays in Values even when parsing
            // raises.
            AddValue<TXMPGenericValue>(local)->Parse(description);
        } catch (const std::exception& e) {
            Errors << "Error parsing tag " + local + " for namespace " + Prefix +
                          ".  Message: " + ExceptionMessage(e);
        }
    }
}

void TXMPNameSpace::Build(TXMLNode* rdf) {
    PlainGuard("TXMPNameSpace.Build failed: ", [&] {
        Errors.clear();
        // A schema with nothing set leaves no trace in the packet, not even an empty description.
        if (!HasData()) {
            return;
        }
        // A prefix bound to no URI is not XML any reader accepts (a schema declared empty, or
        // with nothing but NULs, in a damaged packet): its values cannot be written.
        const QString uri = XMLCharsOnly(NameSpaceURL());
        if (uri.isEmpty()) {
            Errors << "Namespace " + Prefix + " has no URI: its values are not written";
            return;
        }
        // One description for each namespace, created only after the URI test, so a refused
        // namespace leaves no half-built element behind.
        TXMLNode* description = rdf->AddChild(QStringLiteral("rdf:Description"));
        description->AddAttribute(QStringLiteral("rdf:about"), kAboutUuid);
        // The declaration uses Prefix and not AlternatePrefix, so a schema known under two
        // prefixes is declared under its main one.
        description->AddAttribute(QStringLiteral("xmlns:") + Prefix, uri);
        // Values that share a name (a schema met twice) are all written, each as it was read.
        for (const auto& value : Values) {
            try {
                value->Build(description);
            } catch (const std::exception& e) {
                // The remaining values are still written; the caller learns of the lost one
                // through Errors only.
                Errors << "Error building tag " + value->Name + " for namespace " + Prefix +
                              ".  Message: " + ExceptionMessage(e);
            }
        }
    });
}

// What counts is the flag and not the content: a value set to an empty text is data and makes
// Build write a description.
bool TXMPNameSpace::HasData() const {
    for (const auto& value : Values) {
        if (value->SetFlag) {
            return true;
        }
    }
    return false;
}

QString TXMPNameSpace::NameSpaceURL() const {
    // The URI given to the constructor wins, so a packet that declares another URI for the prefix
    // can be written back with its own. The schema's default fills in when none was given.
    return URI.isEmpty() ? DefaultURL() : URI;
}

void TXMPNameSpace::GetDisplayValues(TXMPDisplayValues& list) {
    // Lines come out in the order of Values, which follows registration and not the order in the
    // packet.
    for (const auto& value : Values) {
        value->GetDisplayValues(list);
    }
}

// Stores a text that was read outside the element-by-element Parse. A listed property interprets
// the text by its own class through SetParsedText; an unlisted name becomes a plain string.
void TXMPNameSpace::SetParsedTagValue(const QString& name, const QString& text) {
    PlainGuard("TXMPNameSpace.SetParsedTagValue failed: ", [&] {
        const QString& value = text;
        bool matched = false;
        const QString upper = name.toUpper();
        for (const auto& v : Values) {
            // There is no break: when several values share the name, each of them gets the text.
            if (v->Name.toUpper() == upper) {
                v->SetParsedText(value);
                v->SetFlag = true;
                // The text was read and not edited. This also wipes the mark of an earlier edit,
                // so the method belongs to the reading phase, before callers change anything.
                ChangedFlag = false;
                matched = true;
            }
        }
        if (!matched) {
            // Case plays no part in the search above, so a name that differs from a registered one
            // only in case does not end up here.
            TXMPString* created = AddValue<TXMPString>(name);
            created->Value = value;
            created->SetFlag = true;
            ChangedFlag = false;
        }
    });
}

// ---- generic ----------------------------------------------------------------------------

namespace {

// Detects structures whose fields are attributes of the element. Such an element can have no
// children at all, and without this test it would be read as an empty string.
bool HasPrefixedAttribute(const TXMLNode* node, const QString& prefix) {
    const QString marker = prefix.toLower() + QLatin1Char(':');
    for (int i = 0; i < node->GetAttributeCount(); ++i) {
        if (node->GetAttributeName(i).toLower().contains(marker)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Replaces the base method completely: there are no registered values to ask, so each element with
// this prefix creates its own. A second call would add them all again. One try surrounds the loop,
// so an exception ends the reading of this namespace and keeps what was added before it.
void TXMPGenericNameSpace::Parse(TXMLNode* description) {
    try {
        for (const auto& childPtr : description->Children()) {
            TXMLNode* child = childPtr.get();
            QString prefix, local;
            splitColonName(child->Name(), prefix, local);
            if (prefix != Prefix) {
                continue;
            }
            TXMPValue* value = nullptr;
            // Children or prefixed attributes mean a list or a structure; anything else is plain
            // text.
            if (child->ChildCount() > 0 || HasPrefixedAttribute(child, Prefix)) {
                // An element that got here by its attributes alone has no first child, which is
                // why the next two lines test for null.
                const TXMLNode* first = child->Child(0);
                const QString kind = first ? first->Name().toLower() : QString();
                const TXMLNode* li = first ? first->FindChild(QStringLiteral("rdf:li")) : nullptr;
                // A bag becomes a string bag only when its first item has text. Items that hold
                // nested elements instead would lose them in a list of strings, so such a bag goes
                // to the generic value below.
                if (kind == QLatin1String("rdf:bag") && li && !li->Value().isEmpty()) {
                    value = AddValue<TXMPStringBag>(local);
                } else if (kind == QLatin1String("rdf:seq")) {
                    value = AddValue<TXMPStringSeq>(local);
                } else if (kind == QLatin1String("rdf:alt")) {
                    value = AddValue<TXMPAlt>(local);
                } else {
                    // Takes what fits none of the list forms, such as a structure with named
                    // fields.
                    value = AddValue<TXMPGenericValue>(local);
                }
                // This element, not the first of its name: a property met twice is kept twice.
                value->ParseElement(description, child);
            } else {
                // The leaf case: "<x:Note>sea</x:Note>" becomes a string value "Note" holding
                // "sea".
                AddValue<TXMPString>(local)->SetValue(child->Value());
            }
        }
        // Creating and setting the values above was reading, so the namespace starts out
        // unchanged.
        ChangedFlag = false;
    } catch (const std::exception& e) {
        Errors << "Error parsing GenericNameSpace " + Prefix + ".  Message: " + ExceptionMessage(e);
    }
}

void TXMPGenericNameSpace::Build(TXMLNode* rdf) {
    try {
        // The base method does the writing. What escapes it is added to Errors here, so one
        // generic namespace cannot stop the build of the others.
        TXMPNameSpace::Build(rdf);
    } catch (const std::exception& e) {
        Errors << "Error building GenericNameSpace " + Prefix + ".  Message: " + ExceptionMessage(e);
    }
}

// ---- MicrosoftPhoto ---------------------------------------------------------------------

int TXMPMicrosoftPhoto1NameSpace::GetRatingStars() const {
    if (!Rating->SetFlag) {
        return 0;
    }
    // The position gives the stars: "75" is at index 3 and means 4. The comparison is with the
    // exact text, so "60" or "075" matches nothing and gives 0, the same as no rating.
    static const char* const percentages[] = {"1", "25", "50", "75", "99"};
    for (int stars = 1; stars <= 5; ++stars) {
        if (Rating->Value == QLatin1String(percentages[stars - 1])) {
            return stars;
        }
    }
    return 0;
}

// ---- the fixed namespaces ---------------------------------------------------------------

TXMPDCNameSpace::TXMPDCNameSpace(const QString& uri) : TXMPNameSpace(QStringLiteral("dc"), QString(), uri) {
    // The class chosen for each property fixes the form it is read and written in: a bag is a list
    // without order, a sequence keeps its order, and an alternative holds variants of one text.
    // Changing a class here changes the packet's form, not just the C++ type.
    contributor = AddValue<TXMPStringBag>(QStringLiteral("contributor"));
    coverage = AddValue<TXMPString>(QStringLiteral("coverage"));
    // A sequence, because the order of the names carries meaning; a bag would not promise to keep
    // it.
    creator = AddValue<TXMPStringSeq>(QStringLiteral("creator"));
    // A bag of dates: this property can hold several, unlike the single TXMPDate values of the
    // other schemas.
    date = AddValue<TXMPDateBag>(QStringLiteral("date"));
    // Alternatives of one text, such as one for each language, so this is no plain string and
    // callers have to go through TXMPAlt.
    description = AddValue<TXMPAlt>(QStringLiteral("description"));
    format = AddValue<TXMPString>(QStringLiteral("format"));
    identifier = AddValue<TXMPString>(QStringLiteral("identifier"));
    language = AddValue<TXMPStringBag>(QStringLiteral("language"));
    publisher = AddValue<TXMPStringBag>(QStringLiteral("publisher"));
    relation = AddValue<TXMPStringBag>(QStringLiteral("relation"));
    rights = AddValue<TXMPAlt>(QStringLiteral("rights"));
    source = AddValue<TXMPString>(QStringLiteral("source"));
    subject = AddValue<TXMPStringBag>(QStringLiteral("subject"));
    title = AddValue<TXMPAlt>(QStringLiteral("title"));
    type = AddValue<TXMPStringBag>(QStringLiteral("type"));
}

QString TXMPDCNameSpace::DefaultURL() const {
    // The trailing slash belongs to the URI. Readers match the whole text, so a packet without it
    // would name another schema.
    return QStringLiteral("http://purl.org/dc/elements/1.1/");
}

TXMPExifNameSpace::TXMPExifNameSpace(const QString& uri)
    : TXMPNameSpace(QStringLiteral("exif"), QString(), uri) {
    // Most of the measured quantities are kept as strings because they are rationals: "28/10" is
    // stored as written, and RationalToFloat gives 2.8 only when a caller asks. A real number here
    // would lose the original fraction.
    ApertureValue = AddValue<TXMPString>(QStringLiteral("ApertureValue"));
    BrightnessValue = AddValue<TXMPString>(QStringLiteral("BrightnessValue"));
    // A structure with a class of its own, as are DeviceSettingDescription, Flash and
    // SpatialFrequencyResponse. Their fields are read and written by that class and not by this
    // schema.
    CFAPattern = AddValue<TXMPCFAPattern>(QStringLiteral("CFAPattern"));
    ColorSpace = AddValue<TXMPInteger>(QStringLiteral("ColorSpace"));
    ComponentsConfiguration = AddValue<TXMPIntegerBag>(QStringLiteral("ComponentsConfiguration"));
    CompressedBitsPerPixel = AddValue<TXMPString>(QStringLiteral("CompressedBitsPerPixel"));
    Contrast = AddValue<TXMPInteger>(QStringLiteral("Contrast"));
    CustomRendered = AddValue<TXMPInteger>(QStringLiteral("CustomRendered"));
    // Dates keep their precision and zone offset, so a text with only a year is not written back
    // as a full date.
    DateTimeDigitized = AddValue<TXMPDate>(QStringLiteral("DateTimeDigitized"));
    DateTimeOriginal = AddValue<TXMPDate>(QStringLiteral("DateTimeOriginal"));
    DeviceSettingDescription =
        AddValue<TXMPDeviceSettingDescription>(QStringLiteral("DeviceSettingDescription"));
    DigitalZoomRatio = AddValue<TXMPString>(QStringLiteral("DigitalZoomRatio"));
    ExifVersion = AddValue<TXMPString>(QStringLiteral("ExifVersion"));
    ExposureBiasValue = AddValue<TXMPString>(QStringLiteral("ExposureBiasValue"));
    ExposureCompensation = AddValue<TXMPString>(QStringLiteral("ExposureCompensation"));
    ExposureIndex = AddValue<TXMPString>(QStringLiteral("ExposureIndex"));
    ExposureMode = AddValue<TXMPInteger>(QStringLiteral("ExposureMode"));
    ExposureProgram = AddValue<TXMPInteger>(QStringLiteral("ExposureProgram"));
    ExposureTime = AddValue<TXMPString>(QStringLiteral("ExposureTime"));
    FileSource = AddValue<TXMPInteger>(QStringLiteral("FileSource"));
    Flash = AddValue<TXMPFlash>(QStringLiteral("Flash"));
    FlashEnergy = AddValue<TXMPString>(QStringLiteral("FlashEnergy"));
    FlashpixVersion = AddValue<TXMPString>(QStringLiteral("FlashpixVersion"));
    FNumber = AddValue<TXMPString>(QStringLiteral("FNumber"));
    FocalLength = AddValue<TXMPString>(QStringLiteral("FocalLength"));
    FocalLengthIn35mmFilm = AddValue<TXMPInteger>(QStringLiteral("FocalLengthIn35mmFilm"));
    FocalPlaneResolutionUnit = AddValue<TXMPInteger>(QStringLiteral("FocalPlaneResolutionUnit"));
    FocalPlaneXResolution = AddValue<TXMPString>(QStringLiteral("FocalPlaneXResolution"));
    FocalPlaneYResolution = AddValue<TXMPString>(QStringLiteral("FocalPlaneYResolution"));
    GainControl = AddValue<TXMPInteger>(QStringLiteral("GainControl"));
    // The altitude is an unsigned rational and the next property tells the side of sea level: 1
    // means below. RationalToFloat and FloatToRational carry that sign as their reference flag, so
    // the two properties have to be changed together.
    GPSAltitude = AddValue<TXMPString>(QStringLiteral("GPSAltitude"));
    GPSAltitudeRef = AddValue<TXMPInteger>(QStringLiteral("GPSAltitudeRef"));
    GPSAreaInformation = AddValue<TXMPString>(QStringLiteral("GPSAreaInformation"));
    GPSDestBearing = AddValue<TXMPString>(QStringLiteral("GPSDestBearing"));
    GPSDestBearingRef = AddValue<TXMPString>(QStringLiteral("GPSDestBearingRef"));
    GPSDestDistance = AddValue<TXMPString>(QStringLiteral("GPSDestDistance"));
    GPSDestDistanceRef = AddValue<TXMPString>(QStringLiteral("GPSDestDistanceRef"));
    GPSDestLatitude = AddValue<TXMPString>(QStringLiteral("GPSDestLatitude"));
    GPSDestLongitude = AddValue<TXMPString>(QStringLiteral("GPSDestLongitude"));
    GPSDifferential = AddValue<TXMPInteger>(QStringLiteral("GPSDifferential"));
    GPSDOP = AddValue<TXMPString>(QStringLiteral("GPSDOP"));
    GPSImgDirection = AddValue<TXMPString>(QStringLiteral("GPSImgDirection"));
    GPSImgDirectionRef = AddValue<TXMPString>(QStringLiteral("GPSImgDirectionRef"));
    // Holds one text such as "047,30N", made by LatitudeToXMP. The direction letter is part of it,
    // which is why latitude and longitude have no reference property beside them, unlike the
    // altitude.
    GPSLatitude = AddValue<TXMPString>(QStringLiteral("GPSLatitude"));
    GPSLongitude = AddValue<TXMPString>(QStringLiteral("GPSLongitude"));
    GPSMapDatum = AddValue<TXMPString>(QStringLiteral("GPSMapDatum"));
    GPSMeasureMode = AddValue<TXMPInteger>(QStringLiteral("GPSMeasureMode"));
    GPSProcessingMethod = AddValue<TXMPString>(QStringLiteral("GPSProcessingMethod"));
    GPSSatellites = AddValue<TXMPString>(QStringLiteral("GPSSatellites"));
    GPSSpeed = AddValue<TXMPString>(QStringLiteral("GPSSpeed"));
    GPSSpeedRef = AddValue<TXMPString>(QStringLiteral("GPSSpeedRef"));
    GPSStatus = AddValue<TXMPString>(QStringLiteral("GPSStatus"));
    GPSDateTime = AddValue<TXMPDate>(QStringLiteral("GPSDateTime"));
    GPSTrack = AddValue<TXMPString>(QStringLiteral("GPSTrack"));
    GPSTrackRef = AddValue<TXMPString>(QStringLiteral("GPSTrackRef"));
    GPSTimeStamp = AddValue<TXMPDate>(QStringLiteral("GPSTimeStamp"));
    GPSVersionID = AddValue<TXMPString>(QStringLiteral("GPSVersionID"));
    ImageUniqueID = AddValue<TXMPString>(QStringLiteral("ImageUniqueID"));
    ISOSpeed = AddValue<TXMPIntegerBag>(QStringLiteral("ISOSpeed"));
    // A sequence, while ISOSpeed above is a bag; they are separate properties, and setting one
    // leaves the other alone.
    ISOSpeedRatings = AddValue<TXMPIntegerSeq>(QStringLiteral("ISOSpeedRatings"));
    LightSource = AddValue<TXMPString>(QStringLiteral("LightSource"));
    MakerNote = AddValue<TXMPString>(QStringLiteral("MakerNote"));
    MaxApertureValue = AddValue<TXMPString>(QStringLiteral("MaxApertureValue"));
    MeteringMode = AddValue<TXMPInteger>(QStringLiteral("MeteringMode"));
    NativeDigest = AddValue<TXMPString>(QStringLiteral("NativeDigest"));
    PixelXDimension = AddValue<TXMPInteger>(QStringLiteral("PixelXDimension"));
    PixelYDimension = AddValue<TXMPInteger>(QStringLiteral("PixelYDimension"));
    // A second pair of image sizes beside PixelXDimension and PixelYDimension. Nothing here keeps
    // the pairs in step, so a caller that resizes an image must handle both.
    ExifImageWidth = AddValue<TXMPInteger>(QStringLiteral("ExifImageWidth"));
    ExifImageHeight = AddValue<TXMPInteger>(QStringLiteral("ExifImageHeight"));
    RelatedSoundFile = AddValue<TXMPString>(QStringLiteral("RelatedSoundFile"));
    Saturation = AddValue<TXMPInteger>(QStringLiteral("Saturation"));
    SceneCaptureType = AddValue<TXMPInteger>(QStringLiteral("SceneCaptureType"));
    SceneType = AddValue<TXMPInteger>(QStringLiteral("SceneType"));
    SensingMethod = AddValue<TXMPInteger>(QStringLiteral("SensingMethod"));
    Sharpness = AddValue<TXMPInteger>(QStringLiteral("Sharpness"));
    ShutterSpeedValue = AddValue<TXMPString>(QStringLiteral("ShutterSpeedValue"));
    SpatialFrequencyResponse =
        AddValue<TXMPSpatialFrequencyResponse>(QStringLiteral("SpatialFrequencyResponse"));
    SpectralSensitivity = AddValue<TXMPString>(QStringLiteral("SpectralSensitivity"));
    SubjectArea = AddValue<TXMPIntegerBag>(QStringLiteral("SubjectArea"));
    SubjectDistance = AddValue<TXMPString>(QStringLiteral("SubjectDistance"));
    SubjectDistanceRange = AddValue<TXMPInteger>(QStringLiteral("SubjectDistanceRange"));
    SubjectLocation = AddValue<TXMPIntegerBag>(QStringLiteral("SubjectLocation"));
    // Text alternatives and not a string, as for the title and description of the dc schema.
    UserComment = AddValue<TXMPAlt>(QStringLiteral("UserComment"));
    WhiteBalance = AddValue<TXMPInteger>(QStringLiteral("WhiteBalance"));
}

QString TXMPExifNameSpace::DefaultURL() const {
    return QStringLiteral("http://ns.adobe.com/exif/1.0/");
}

TXMPTiffNameSpace::TXMPTiffNameSpace(const QString& uri)
    : TXMPNameSpace(QStringLiteral("tiff"), QString(), uri) {
    // A plain string here, whereas the dc schema keeps its creators as a sequence. Nothing in this
    // class copies one to the other.
    Artist = AddValue<TXMPString>(QStringLiteral("Artist"));
    // One number for each colour component, in component order, so this has to be a sequence.
    BitsPerSample = AddValue<TXMPIntegerSeq>(QStringLiteral("BitsPerSample"));
    Compression = AddValue<TXMPInteger>(QStringLiteral("Compression"));
    Copyright = AddValue<TXMPAlt>(QStringLiteral("Copyright"));
    DateTime = AddValue<TXMPDate>(QStringLiteral("DateTime"));
    ImageDescription = AddValue<TXMPAlt>(QStringLiteral("ImageDescription"));
    ImageWidth = AddValue<TXMPInteger>(QStringLiteral("ImageWidth"));
    ImageLength = AddValue<TXMPInteger>(QStringLiteral("ImageLength"));
    Make = AddValue<TXMPString>(QStringLiteral("Make"));
    Model = AddValue<TXMPString>(QStringLiteral("Model"));
    NativeDigest = AddValue<TXMPString>(QStringLiteral("NativeDigest"));
    Orientation = AddValue<TXMPInteger>(QStringLiteral("Orientation"));
    PhotometricInterpretation = AddValue<TXMPInteger>(QStringLiteral("PhotometricInterpretation"));
    PlanarConfiguration = AddValue<TXMPInteger>(QStringLiteral("PlanarConfiguration"));
    // The items are rationals such as "64/100" and therefore stay strings; an integer list could
    // not hold them.
    PrimaryChromaticities = AddValue<TXMPStringBag>(QStringLiteral("PrimaryChromaticities"));
    ReferenceBlackWhite = AddValue<TXMPStringBag>(QStringLiteral("ReferenceBlackWhite"));
    ResolutionUnit = AddValue<TXMPInteger>(QStringLiteral("ResolutionUnit"));
    SamplesPerPixel = AddValue<TXMPInteger>(QStringLiteral("SamplesPerPixel"));
    Software = AddValue<TXMPString>(QStringLiteral("Software"));
    TransferFunction = AddValue<TXMPIntegerBag>(QStringLiteral("TransferFunction"));
    WhitePoint = AddValue<TXMPStringBag>(QStringLiteral("WhitePoint"));
    // A rational text like YResolution. Neither means anything without ResolutionUnit, which is a
    // separate value.
    XResolution = AddValue<TXMPString>(QStringLiteral("XResolution"));
    YCbCrCoefficients = AddValue<TXMPStringBag>(QStringLiteral("YCbCrCoefficients"));
    YCbCrPositioning = AddValue<TXMPInteger>(QStringLiteral("YCbCrPositioning"));
    YCbCrSubSampling = AddValue<TXMPString>(QStringLiteral("YCbCrSubSampling"));
    YResolution = AddValue<TXMPString>(QStringLiteral("YResolution"));
}

QString TXMPTiffNameSpace::DefaultURL() const {
    return QStringLiteral("http://ns.adobe.com/tiff/1.0/");
}

TXMPXMPNameSpace::TXMPXMPNameSpace(const QString& uri)
    : TXMPNameSpace(QStringLiteral("xmp"), QStringLiteral("xap"), uri) {
    // The base constructor got two prefixes: FindNameSpace answers to "xmp" and to the older "xap"
    // with this same object.
    Advisory = AddValue<TXMPStringBag>(QStringLiteral("Advisory"));
    BaseURL = AddValue<TXMPString>(QStringLiteral("BaseURL"));
    CreateDate = AddValue<TXMPDate>(QStringLiteral("CreateDate"));
    CreatorTool = AddValue<TXMPString>(QStringLiteral("CreatorTool"));
    Identifier = AddValue<TXMPStringBag>(QStringLiteral("Identifier"));
    Label = AddValue<TXMPString>(QStringLiteral("Label"));
    MetadataDate = AddValue<TXMPDate>(QStringLiteral("MetadataDate"));
    ModifyDate = AddValue<TXMPDate>(QStringLiteral("ModifyDate"));
    Nickname = AddValue<TXMPString>(QStringLiteral("Nickname"));
    // A whole number here. The schema with GetRatingStars keeps its rating as a percentage text,
    // so the two cannot be copied without conversion: 4 here corresponds to "75" there.
    Rating = AddValue<TXMPInteger>(QStringLiteral("Rating"));
    // The four thumbnail properties are registered under flat names, as separate values and not as
    // one structure; nothing here ties the items of one list to those of another.
    thumbnailsformat = AddValue<TXMPStringBag>(QStringLiteral("thumbnailsformat"));
    thumbnailsheight = AddValue<TXMPStringBag>(QStringLiteral("thumbnailsheight"));
    thumbnailsimage = AddValue<TXMPString>(QStringLiteral("thumbnailsimage"));
    thumbnailswidth = AddValue<TXMPStringBag>(QStringLiteral("thumbnailswidth"));
}

QString TXMPXMPNameSpace::DefaultURL() const {
    // The URI still says "xap" although the prefix is "xmp". That is the schema's real name, and
    // changing it to match the prefix would make other programs miss the properties.
    return QStringLiteral("http://ns.adobe.com/xap/1.0/");
}

TXMPXMPMMNameSpace::TXMPXMPMMNameSpace(const QString& uri)
    : TXMPNameSpace(QStringLiteral("xmpMM"), QStringLiteral("xapMM"), uri) {
    // Registered as a plain string, like the other single values of this schema; only History and
    // Versions are lists.
    DerivedFrom = AddValue<TXMPString>(QStringLiteral("DerivedFrom"));
    DocumentID = AddValue<TXMPString>(QStringLiteral("DocumentID"));
    // A sequence, since its entries are in order of time.
    History = AddValue<TXMPStringSeq>(QStringLiteral("History"));
    InstanceID = AddValue<TXMPString>(QStringLiteral("InstanceID"));
    ManagedFrom = AddValue<TXMPString>(QStringLiteral("ManagedFrom"));
    Manager = AddValue<TXMPString>(QStringLiteral("Manager"));
    ManageTo = AddValue<TXMPString>(QStringLiteral("ManageTo"));
    ManageUI = AddValue<TXMPString>(QStringLiteral("ManageUI"));
    ManagerVariant = AddValue<TXMPString>(QStringLiteral("ManagerVariant"));
    RenditionClass = AddValue<TXMPString>(QStringLiteral("RenditionClass"));
    RenditionParams = AddValue<TXMPString>(QStringLiteral("RenditionParams"));
    VersionID = AddValue<TXMPString>(QStringLiteral("VersionID"));
    Versions = AddValue<TXMPStringSeq>(QStringLiteral("Versions"));
}

QString TXMPXMPMMNameSpace::DefaultURL() const {
    // Like the basic schema this one keeps "xap" in its URI, and the last path part is what tells
    // the two apart.
    return QStringLiteral("http://ns.adobe.com/xap/1.0/mm/");
}

TXMPXMPRightsNameSpace::TXMPXMPRightsNameSpace(const QString& uri)
    : TXMPNameSpace(QStringLiteral("xmpRights"), QStringLiteral("xapRights"), uri) {
    Certificate = AddValue<TXMPString>(QStringLiteral("Certificate"));
    // A true or false value, so it has its own class and callers need not compare texts.
    Marked = AddValue<TXMPBoolean>(QStringLiteral("Marked"));
    Owner = AddValue<TXMPStringBag>(QStringLiteral("Owner"));
    // Usage terms can be given in several languages, hence alternatives; the web statement below
    // is a single text.
    UsageTerms = AddValue<TXMPAlt>(QStringLiteral("UsageTerms"));
    WebStatement = AddValue<TXMPString>(QStringLiteral("WebStatement"));
}

QString TXMPXMPRightsNameSpace::DefaultURL() const {
    // Shares its beginning with the two "xap" URIs above, so a comparison by beginning would
    // confuse them; only the whole text identifies the schema.
    return QStringLiteral("http://ns.adobe.com/xap/1.0/rights/");
}

TXMPMicrosoftPhoto1NameSpace::TXMPMicrosoftPhoto1NameSpace(const QString& uri)
    : TXMPNameSpace(QStringLiteral("MicrosoftPhoto"), QString(), uri) {
    CameraSerialNumber = AddValue<TXMPString>(QStringLiteral("CameraSerialNumber"));
    DateAcquired = AddValue<TXMPDate>(QStringLiteral("DateAcquired"));
    FlashManufacturer = AddValue<TXMPString>(QStringLiteral("FlashManufacturer"));
    FlashModel = AddValue<TXMPString>(QStringLiteral("FlashModel"));
    LastKeywordIPTC = AddValue<TXMPStringBag>(QStringLiteral("LastKeywordIPTC"));
    LastKeywordXMP = AddValue<TXMPStringBag>(QStringLiteral("LastKeywordXMP"));
    LensManufacturer = AddValue<TXMPString>(QStringLiteral("LensManufacturer"));
    LensModel = AddValue<TXMPString>(QStringLiteral("LensModel"));
    // Must stay a string: GetRatingStars compares its text with "1", "25", "50", "75" and "99".
    Rating = AddValue<TXMPString>(QStringLiteral("Rating"));
}

QString TXMPMicrosoftPhoto1NameSpace::DefaultURL() const {
    // No slash at the end here, unlike the other URIs in this file. It is part of the name and
    // must not be added for uniformity.
    return QStringLiteral("http://ns.microsoft.com/photo/1.0");
}

TXMPPhotoShopNameSpace::TXMPPhotoShopNameSpace(const QString& uri)
    : TXMPNameSpace(QStringLiteral("photoshop"), QString(), uri) {
    // The single-valued properties are strings, so a city or a credit is one text without language
    // variants.
    AuthorsPosition = AddValue<TXMPString>(QStringLiteral("AuthorsPosition"));
    CaptionWriter = AddValue<TXMPString>(QStringLiteral("CaptionWriter"));
    Category = AddValue<TXMPString>(QStringLiteral("Category"));
    City = AddValue<TXMPString>(QStringLiteral("City"));
    Country = AddValue<TXMPString>(QStringLiteral("Country"));
    Credit = AddValue<TXMPString>(QStringLiteral("Credit"));
    // A TXMPDate, so a creation date known only to the month keeps that precision when written
    // back.
    DateCreated = AddValue<TXMPDate>(QStringLiteral("DateCreated"));
    Headline = AddValue<TXMPString>(QStringLiteral("Headline"));
    Instructions = AddValue<TXMPString>(QStringLiteral("Instructions"));
    Source = AddValue<TXMPString>(QStringLiteral("Source"));
    State = AddValue<TXMPString>(QStringLiteral("State"));
    // The one list of this schema; Category above holds a single text.
    SupplementalCategories = AddValue<TXMPStringBag>(QStringLiteral("SupplementalCategories"));
    TransmissionReference = AddValue<TXMPString>(QStringLiteral("TransmissionReference"));
    Urgency = AddValue<TXMPInteger>(QStringLiteral("Urgency"));
}

QString TXMPPhotoShopNameSpace::DefaultURL() const {
    return QStringLiteral("http://ns.adobe.com/photoshop/1.0/");
}

TXMPCrsNameSpace::TXMPCrsNameSpace(const QString& uri)
    : TXMPNameSpace(QStringLiteral("crs"), QString(), uri) {
    // This list does not have to be complete: a setting missing from it is picked up by
    // KeepUnknownProperties and written back. Registering a name gives callers a typed member for
    // it.
    AutoBrightness = AddValue<TXMPBoolean>(QStringLiteral("AutoBrightness"));
    AutoContrast = AddValue<TXMPBoolean>(QStringLiteral("AutoContrast"));
    AutoExposure = AddValue<TXMPBoolean>(QStringLiteral("AutoExposure"));
    AutoShadows = AddValue<TXMPBoolean>(QStringLiteral("AutoShadows"));
    BlueHue = AddValue<TXMPInteger>(QStringLiteral("BlueHue"));
    BlueSaturation = AddValue<TXMPInteger>(QStringLiteral("BlueSaturation"));
    Brightness = AddValue<TXMPInteger>(QStringLiteral("Brightness"));
    CameraProfile = AddValue<TXMPString>(QStringLiteral("CameraProfile"));
    ChromaticAberrationB = AddValue<TXMPInteger>(QStringLiteral("ChromaticAberrationB"));
    ChromaticAberrationR = AddValue<TXMPInteger>(QStringLiteral("ChromaticAberrationR"));
    ColorNoiseReduction = AddValue<TXMPInteger>(QStringLiteral("ColorNoiseReduction"));
    // The exif schema has Contrast, Saturation and Sharpness too. They are different objects in
    // different namespaces, so an edit must go to the right one.
    Contrast = AddValue<TXMPInteger>(QStringLiteral("Contrast"));
    // The crop values are real numbers, because whole numbers could not express an edge that lies
    // at a fraction of the image.
    CropTop = AddValue<TXMPReal>(QStringLiteral("CropTop"));
    CropLeft = AddValue<TXMPReal>(QStringLiteral("CropLeft"));
    CropBottom = AddValue<TXMPReal>(QStringLiteral("CropBottom"));
    CropRight = AddValue<TXMPReal>(QStringLiteral("CropRight"));
    CropAngle = AddValue<TXMPReal>(QStringLiteral("CropAngle"));
    CropWidth = AddValue<TXMPReal>(QStringLiteral("CropWidth"));
    CropHeight = AddValue<TXMPReal>(QStringLiteral("CropHeight"));
    CropUnits = AddValue<TXMPInteger>(QStringLiteral("CropUnits"));
    Exposure = AddValue<TXMPReal>(QStringLiteral("Exposure"));
    GreenHue = AddValue<TXMPInteger>(QStringLiteral("GreenHue"));
    GreenSaturation = AddValue<TXMPInteger>(QStringLiteral("GreenSaturation"));
    HasCrop = AddValue<TXMPBoolean>(QStringLiteral("HasCrop"));
    HasSettings = AddValue<TXMPBoolean>(QStringLiteral("HasSettings"));
    LuminanceSmoothing = AddValue<TXMPInteger>(QStringLiteral("LuminanceSmoothing"));
    RawFileName = AddValue<TXMPString>(QStringLiteral("RawFileName"));
    RedHue = AddValue<TXMPInteger>(QStringLiteral("RedHue"));
    RedSaturation = AddValue<TXMPInteger>(QStringLiteral("RedSaturation"));
    Saturation = AddValue<TXMPInteger>(QStringLiteral("Saturation"));
    Shadows = AddValue<TXMPInteger>(QStringLiteral("Shadows"));
    ShadowTint = AddValue<TXMPInteger>(QStringLiteral("ShadowTint"));
    Sharpness = AddValue<TXMPInteger>(QStringLiteral("Sharpness"));
    Temperature = AddValue<TXMPInteger>(QStringLiteral("Temperature"));
    Tint = AddValue<TXMPInteger>(QStringLiteral("Tint"));
    // The points of a curve only make sense in their order, hence a sequence of strings.
    ToneCurve = AddValue<TXMPStringSeq>(QStringLiteral("ToneCurve"));
    ToneCurveName = AddValue<TXMPString>(QStringLiteral("ToneCurveName"));
    Version = AddValue<TXMPString>(QStringLiteral("Version"));
    VignetteAmount = AddValue<TXMPInteger>(QStringLiteral("VignetteAmount"));
    VignetteMidpoint = AddValue<TXMPInteger>(QStringLiteral("VignetteMidpoint"));
    // A text here, while the exif property of the same name is an integer; the class must follow
    // the schema and not the name.
    WhiteBalance = AddValue<TXMPString>(QStringLiteral("WhiteBalance"));
}

QString TXMPCrsNameSpace::DefaultURL() const {
    return QStringLiteral("http://ns.adobe.com/camera-raw-settings/1.0/");
}

TXMPMWGRSNameSpace::TXMPMWGRSNameSpace(const QString& uri)
    : TXMPNameSpace(QStringLiteral("mwg-rs"), QString(), uri) {
    // The whole schema is this one structure. TMWGRSRegions reads and writes everything below it,
    // so a change to the format of regions belongs in that class.
    Regions = AddValue<TMWGRSRegions>(QStringLiteral("Regions"));
}

QString TXMPMWGRSNameSpace::DefaultURL() const {
    return QStringLiteral("http://www.metadataworkinggroup.com/schemas/regions/");
}

TXMPMicrosoftPhoto2NameSpace::TXMPMicrosoftPhoto2NameSpace(const QString& uri)
    : TXMPNameSpace(QStringLiteral("MP"), QString(), uri) {
    // Again one structure for all regions, but of a different class than in the schema above: the
    // two formats are kept apart, and nothing here carries regions from one to the other.
    RegionInfo = AddValue<TXMPMPRegionInfo>(QStringLiteral("RegionInfo"));
}

QString TXMPMicrosoftPhoto2NameSpace::DefaultURL() const {
    // This URI ends in a slash, while the 1.0 one of the related schema does not. Both must stay
    // exactly as they are.
    return QStringLiteral("http://ns.microsoft.com/photo/1.2/");
}

TXMPCorvaneNameSpace::TXMPCorvaneNameSpace(const QString& uri)
    : TXMPNameSpace(QStringLiteral("corvane"), QString(), uri) {
    // Albums is a bag, so an image can be in several albums and their order means nothing.
    Albums = AddValue<TXMPStringBag>(QStringLiteral("Albums"));
    WebPublished = AddValue<TXMPString>(QStringLiteral("WebPublished"));
    Hidden = AddValue<TXMPBoolean>(QStringLiteral("Hidden"));
}

QString TXMPCorvaneNameSpace::DefaultURL() const {
    // Used only when the constructor got an empty URI; a packet that declared another one for this
    // prefix keeps its own.
    return XMPCorvaneDefaultURI;
}
