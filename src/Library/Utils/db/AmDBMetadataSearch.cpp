/*
 * Fills the metadata_search table with the fixed list of EXIF, IPTC and XMP fields, one row for
 * each name, 332 rows in all. The name arrays are split by metadata type and search type, and
 * kGroups ties each array to the two words stored beside its names. PopulateMetaDataSearch walks
 * kGroups from top to bottom and hands each name to AddMetaDataSearchEntry, which writes one
 * insert statement. The table must exist and hold none of these rows yet, since neither method
 * looks for existing ones. Without an open transaction PopulateMetaDataSearch opens and commits
 * one of its own.
 */
#include "Library/Utils/db/AmDB.h"

#include <span>

namespace {
// The searchable metadata fields, by metadata type and search type (the names of the filter
// enumerations the loader maps them to).
constexpr const char* kExifStrings[] = {"Aperture",
                                        "Artist",
                                        "Color Space",
                                        "Contrast",
                                        "Custom Rendered",
                                        "Exposure Bias",
                                        "Exposure Mode",
                                        "Exposure Program",
                                        "File Source",
                                        "Flash Fired",
                                        "Flash Function",
                                        "Flash Mode",
                                        "Flash Red-eye",
                                        "Gain Control",
                                        "InteropIndex",
                                        "InteropVersion",
                                        "Lens Model",
                                        "Light Source",
                                        "Make",
                                        "Max Aperture",
                                        "Metering Mode",
                                        "Model",
                                        "Orientation",
                                        "Photographer Copyright",
                                        "Resolution Units",
                                        "Saturation",
                                        "Scene Capture Type",
                                        "Scene Type",
                                        "Sensing Method",
                                        "Sensitivity Type",
                                        "Sharpness",
                                        "Shutter Speed",
                                        "Software",
                                        "Subject Distance Range",
                                        "User Comment Size",
                                        "White Balance",
                                        "YCbCr Positioning"};
// The array a name stands in decides the search_type stored for it. A field with a numeric value
// is not always here: Aperture and Shutter Speed are among the strings, F Number and Exposure Time
// are in this array. Moving a name changes its row even though the EXIF total of 81 stays the
// same.
constexpr const char* kExifNumbers[] = {"Brightness Value",
                                        "CFA Pattern Size",
                                        "Component Configuration",
                                        "Compressed Bits Per Pixel",
                                        "Digital Zoom Ratio",
                                        "EXIF Version",
                                        "Exposure Index",
                                        "Exposure Time",
                                        "F Number",
                                        "Flash Return",
                                        "Focal Length (mm)",
                                        "Focal Length 35mm",
                                        "Focal Plane Units",
                                        "Focal Plane X Resolution",
                                        "Focal Plane Y Resolution",
                                        "ISO Speed",
                                        "InteropHeight",
                                        "InteropWidth",
                                        "Lens Min Focal Length",
                                        "Lens Max Focal Length",
                                        "Lens Min F Number",
                                        "Lens Max F Number",
                                        "MakerNote Offset",
                                        "MakerNote Size",
                                        "Photographer Sensitivity",
                                        "Pixel Columns",
                                        "Pixel Rows",
                                        "Recommended Exposure Index",
                                        "Subject Distance (M)",
                                        "Subsec Time",
                                        "Subsec Time Digitized",
                                        "Subsec Time Original",
                                        "X Resolution",
                                        "Y Resolution"};
// Stored as fdgDate. The subsecond fields are not here but in kExifNumbers, as Subsec Time and its
// Digitized and Original forms.
constexpr const char* kExifDates[] = {"Date Time", "Date Time Digitized", "Date Time Original"};
constexpr const char* kExifLists[] = {"Description", "User Comment"};
// The one array stored as fdgGPSLocation. The reference fields and GPS Version share that type
// with the coordinates, so all five rows carry it. XMP has no such group: exif:GPSLatitude and
// exif:GPSLongitude are in kXmpStrings.
constexpr const char* kExifGps[] = {"GPS Latitude", "GPS Latitude Ref", "GPS Longitude", "GPS Longitude Ref",
                                    "GPS Version"};

// Some of these names also occur for EXIF: Exposure Mode and White Balance are strings in both. A
// name alone therefore does not identify a row; metadata_type has to be compared too, and an index
// on name alone can't be unique.
constexpr const char* kIptcStrings[] = {"AF Mode",      "By-Line",        "ConverterLens", "Copyright Notice",
                                        "Date Created", "Exposure Comp.", "Exposure Mode", "Flash Sync Mode",
                                        "Focal Length", "Keyword",        "Sensitivity",   "Sharpening",
                                        "Time Created", "Tone Comp",      "White Balance"};
constexpr const char* kIptcNumbers[] = {"Electric Zoom Ratio", "Saturation comp", "Urgency"};
// Date and time are separate fields, so the two pairs give four rows of type fdgDate. Date Created
// and Time Created are not among them; they are stored as simple strings through kIptcStrings.
constexpr const char* kIptcDates[] = {"Digital Creation Date", "Digital Creation Time", "Release Date",
                                      "Release Time"};
// Metering Mode is a list field here but a simple string in kExifStrings, so the search type
// depends on the metadata type as well as on the name.
constexpr const char* kIptcLists[] = {"Caption/Abstract", "Headline", "Image Size", "Metering Mode",
                                      "Noise Reduction"};

// XMP names carry their namespace prefix, which keeps fields with the same local name apart:
// crs:WhiteBalance is here, exif:WhiteBalance is in kXmpNumbers. XMP has no date array, so date
// fields such as xmp:CreateDate, exif:DateTimeOriginal and photoshop:DateCreated are stored as
// simple strings. A dot separates a structure from its member, and members of one structure can
// differ in type: exif:Flash.Fired is a string, exif:Flash.Mode a number.
constexpr const char* kXmpStrings[] = {"MicrosoftPhoto:CameraSerialNumber",
                                       "MicrosoftPhoto:DateAcquired",
                                       "MicrosoftPhoto:FlashManufacturer",
                                       "MicrosoftPhoto:FlashModel",
                                       "MicrosoftPhoto:LensManufacturer",
                                       "MicrosoftPhoto:LensModel",
                                       "dc:coverage",
                                       "dc:date",
                                       "dc:format",
                                       "dc:identifier",
                                       "dc:source",
                                       "exif:ApertureValue",
                                       "exif:BrightnessValue",
                                       "exif:CFAPattern",
                                       "exif:CompressedBitsPerPixel",
                                       "exif:DateTimeDigitized",
                                       "exif:DateTimeOriginal",
                                       "exif:DeviceSettingDescription",
                                       "exif:DigitalZoomRatio",
                                       "exif:ExifVersion",
                                       "exif:ExposureBiasValue",
                                       "exif:ExposureCompensation",
                                       "exif:ExposureIndex",
                                       "exif:ExposureProgram",
                                       "exif:ExposureTime",
                                       "exif:FNumber",
                                       "exif:Flash.Fired",
                                       "exif:Flash.Function",
                                       "exif:Flash.RedEyeMode",
                                       "exif:FlashpixVersion",
                                       "exif:FocalPlaneXResolution",
                                       "exif:FocalPlaneYResolution",
                                       "exif:GPSAreaInformation",
                                       "exif:GPSDestBearingRef",
                                       "exif:GPSDistanceRef",
                                       "exif:GPSLatitude",
                                       "exif:GPSDestLatitude",
                                       "exif:GPSDestLongitude",
                                       "exif:GPSImgDirectionRef",
                                       "exif:GPSLongitude",
                                       "exif:GPSMapDatum",
                                       "exif:GPSProcessingMethod",
                                       "exif:GPSSatellites",
                                       "exif:GPSSpeed",
                                       "exif:GPSSpeedRef",
                                       "exif:GPSStatus",
                                       "exif:GPSDateTime",
                                       "exif:GPSTrackRef",
                                       "exif:GPSTimeStamp",
                                       "exif:GPSVersionID",
                                       "exif:ImageUniqueID",
                                       "exif:LightSource",
                                       "exif:MakerNote",
                                       "exif:MaxApertureValue",
                                       "exif:NativeDigest",
                                       "exif:RelatedSoundFile",
                                       "exif:ShutterSpeedValue",
                                       "exif:SpectralSensitivity",
                                       "exif:SubjectArea",
                                       "exif:SubjectDistance",
                                       "photoshop:AuthorsPosition",
                                       "photoshop:CaptionWriter",
                                       "photoshop:Category",
                                       "photoshop:City",
                                       "photoshop:Country",
                                       "photoshop:Credit",
                                       "photoshop:DateCreated",
                                       "photoshop:Headline",
                                       "photoshop:Instructions",
                                       "photoshop:Source",
                                       "photoshop:State",
                                       "photoshop:TransmissionReference",
                                       "crs:AutoBrightness",
                                       "crs:AutoContrast",
                                       "crs:AutoExposure",
                                       "crs:AutoShadows",
                                       "crs:CameraProfile",
                                       "crs:HasCrop",
                                       "crs:HasSettings",
                                       "crs:RawFileName",
                                       "crs:ToneCurve",
                                       "crs:ToneCurveName",
                                       "crs:Version",
                                       "crs:WhiteBalance",
                                       "xmpMM:DerivedFrom",
                                       "xmpMM:DocumentID",
                                       "xmpMM:History",
                                       "xmpMM:InstanceID",
                                       "xmpMM:ManagedFrom",
                                       "xmpMM:Manager",
                                       "xmpMM:ManageTo",
                                       "xmpMM:ManageUI",
                                       "xmpMM:ManagerVariant",
                                       "xmpMM:RenditionClass",
                                       "xmpMM:RenditionParams",
                                       "xmpMM:VersionID",
                                       "xmpMM:Versions",
                                       "xmpRights:Certificate",
                                       "xmpRights:Marked",
                                       "xmpRights:UsageTerms",
                                       "xmpRights:WebStatement",
                                       "xmp:BaseURL",
                                       "xmp:CreateDate",
                                       "xmp:CreatorTool",
                                       "xmp:Label",
                                       "xmp:MetadataDate",
                                       "xmp:ModifyDate",
                                       "xmp:Nickname",
                                       "xmp:thumbnailsimage",
                                       "tiff:Artist",
                                       "tiff:DateTime",
                                       "tiff:Make",
                                       "tiff:Model",
                                       "tiff:NativeDigest",
                                       "tiff:Software",
                                       "tiff:XResolution",
                                       "tiff:YCbCrSubSampling"};
// The ratings are numbers, as xmp:Rating is.
constexpr const char* kXmpNumbers[] = {"exif:ColorSpace",
                                       "exif:ComponentsConfiguration",
                                       "exif:Contrast",
                                       "exif:CustomRendered",
                                       "exif:ExposureMode",
                                       "exif:FileSource",
                                       "exif:Flash.Mode",
                                       "exif:Flash.Return",
                                       "exif:FlashEnergy",
                                       "exif:FocalLength",
                                       "exif:FocalLengthIn35mmFilm",
                                       "exif:FocalPlaneResolutionUnit",
                                       "exif:GainControl",
                                       "exif:GPSAltitude",
                                       "exif:GPSAltitudeRef",
                                       "exif:GPSDestBearing",
                                       "exif:GPSDistance",
                                       "exif:GPSDifferential",
                                       "exif:GPSDOP",
                                       "exif:GPSImgDirection",
                                       "exif:GPSMeasureMode",
                                       "exif:GPSTrack",
                                       "exif:ISOSpeed",
                                       "exif:ISOSpeedRatings",
                                       "exif:MeteringMode",
                                       "exif:PixelXDimension",
                                       "exif:PixelYDimension",
                                       "exif:ExifImageWidth",
                                       "exif:ExifImageHeight",
                                       "exif:Saturation",
                                       "exif:SceneCaptureType",
                                       "exif:SceneType",
                                       "exif:SensingMethod",
                                       "exif:Sharpness",
                                       "exif:SpatialFrequencyResponse",
                                       "exif:SubjectDistanceRange",
                                       "exif:SubjectLocation",
                                       "exif:WhiteBalance",
                                       "photoshop:Urgency",
                                       "crs:BlueHue",
                                       "crs:BlueSaturation",
                                       "crs:Brightness",
                                       "crs:ChromaticAberrationB",
                                       "crs:ChromaticAberrationR",
                                       "crs:ColorNoiseReduction",
                                       "crs:Contrast",
                                       "crs:CropTop",
                                       "crs:CropLeft",
                                       "crs:CropBottom",
                                       "crs:CropRight",
                                       "crs:CropAngle",
                                       "crs:CropWidth",
                                       "crs:CropHeight",
                                       "crs:CropUnits",
                                       "crs:Exposure",
                                       "crs:GreenHue",
                                       "crs:GreenSaturation",
                                       "crs:LuminanceSmoothing",
                                       "crs:RedHue",
                                       "crs:RedSaturation",
                                       "crs:Saturation",
                                       "crs:Shadows",
                                       "crs:ShadowTint",
                                       "crs:Sharpness",
                                       "crs:Temperature",
                                       "crs:Tint",
                                       "crs:VignetteAmount",
                                       "crs:VignetteMidpoint",
                                       "xmp:Rating",
                                       "tiff:BitsPerSample",
                                       "tiff:Compression",
                                       "tiff:ImageWidth",
                                       "tiff:ImageLength",
                                       "tiff:Orientation",
                                       "tiff:PhotometricInterpretation",
                                       "tiff:PlanarConfiguration",
                                       "tiff:ResolutionUnit",
                                       "tiff:SamplesPerPixel",
                                       "tiff:TransferFunction",
                                       "tiff:YCbCrPositioning",
                                       "tiff:YResolution",
                                       "MicrosoftPhoto:Rating"};
// Many of these are arrays or language alternatives in XMP, such as dc:subject and dc:title, so
// one picture can hold several values for them. The thumbnail fields are split: format, height and
// width are lists here, while xmp:thumbnailsimage is a simple string. In the same way
// xmpRights:Owner is a list and the other xmpRights fields are strings.
constexpr const char* kXmpLists[] = {"MicrosoftPhoto:LastKeywordXMP",
                                     "dc:contributor",
                                     "dc:creator",
                                     "dc:description",
                                     "dc:language",
                                     "dc:publisher",
                                     "dc:relation",
                                     "dc:rights",
                                     "dc:subject",
                                     "dc:title",
                                     "dc:type",
                                     "exif:UserComment",
                                     "photoshop:SupplementalCategories",
                                     "xmpRights:Owner",
                                     "xmp:Advisory",
                                     "xmp:Identifier",
                                     "xmp:thumbnailsformat",
                                     "xmp:thumbnailsheight",
                                     "xmp:thumbnailswidth",
                                     "tiff:Copyright",
                                     "tiff:ImageDescription",
                                     "tiff:PrimaryChromaticities",
                                     "tiff:ReferenceBlackWhite",
                                     "tiff:WhitePoint",
                                     "tiff:YCbCrCoefficients"};

// One array of names with the two words that are the same for all its rows. A row of
// metadata_search is made from a group and one name in it, so these words are written once for
// each group and not beside each name.
struct TMetaGroup {
    // Goes into the metadata_type column as it stands: fdcEXIF, fdcIPTC or fdcXMP. Changing the
    // text here changes stored data, and databases seeded earlier keep the old word.
    const char* MetadataType;
    // Goes into the search_type column. EXIF uses all five words, IPTC has no GPS group, and XMP
    // has neither a GPS nor a date group.
    const char* SearchType;
    // A view of one of the arrays above with its length, not a copy. The arrays differ in length
    // and so in type, and the span lets them share one member. It needs an array with static
    // storage; over a temporary one it would be left pointing at dead storage.
    std::span<const char* const> Names;
};

// EXIF rows first, then IPTC, then XMP.
constexpr TMetaGroup kGroups[] = {
    {"fdcEXIF", "fdgSimpleString", kExifStrings},
    {"fdcEXIF", "fdgNumeric", kExifNumbers},
    {"fdcEXIF", "fdgDate", kExifDates},
    {"fdcEXIF", "fdgStringArrayList", kExifLists},
    {"fdcEXIF", "fdgGPSLocation", kExifGps},
    {"fdcIPTC", "fdgSimpleString", kIptcStrings},
    {"fdcIPTC", "fdgNumeric", kIptcNumbers},
    {"fdcIPTC", "fdgDate", kIptcDates},
    {"fdcIPTC", "fdgStringArrayList", kIptcLists},
    {"fdcXMP", "fdgSimpleString", kXmpStrings},
    {"fdcXMP", "fdgNumeric", kXmpNumbers},
    {"fdcXMP", "fdgStringArrayList", kXmpLists},
};
// The parts are 37 strings, 34 numbers, 3 dates, 2 lists and 5 GPS names. The check stops the
// build when a name is lost or added without changing the total. It does not see a name moved
// between two of these arrays, a misspelt name, or an array left out of kGroups.
static_assert(std::size(kExifStrings) + std::size(kExifNumbers) + std::size(kExifDates) +
                  std::size(kExifLists) + std::size(kExifGps) ==
              81);
// 15 strings, 3 numbers, 4 dates and 5 lists. A field added on purpose needs this total raised in
// the same change.
static_assert(std::size(kIptcStrings) + std::size(kIptcNumbers) + std::size(kIptcDates) +
                  std::size(kIptcLists) ==
              27);
// 117 strings, 82 numbers and 25 lists. With the other two totals a complete run writes 81 + 27 +
// 224 = 332 rows.
static_assert(std::size(kXmpStrings) + std::size(kXmpNumbers) + std::size(kXmpLists) == 224);
} // namespace

// Writes one row and leaves the transaction to the caller; it neither starts nor commits one.
// Nothing here checks for an equal row, and the schema's index on name is not unique, so a second
// call with the same values adds a second row.
void TAmDB::AddMetaDataSearchEntry(TCvDB* db, const QString& metadataType, const QString& name,
                                   const QString& searchType, bool tagSwitch) {
    CvGuard("AMDB.AddMetaDataSearchEntry: ", [&] {
        // The three texts pass through QuotedString because they become part of the statement
        // itself and are not bound as parameters. The columns are named, so the values stay
        // matched to them whatever their order in the table. For the first seeded row the texts
        // are fdcEXIF, Aperture and fdgSimpleString.
        db->ExecSQL("insert into metadata_search(metadata_type, name, search_type, tag_sw) values (" +
                    db->QuotedString(metadataType) + "," + db->QuotedString(name) + "," +
                    db->QuotedString(searchType) + "," + BoolToDb(tagSwitch) + ")");
    });
}

// Inserts the names of all 12 groups, inside the caller's transaction if there is one and
// otherwise in its own. It deletes nothing first, so a run on a table that is already filled
// leaves 664 rows in place of 332. TruncateAllTables does not empty metadata_search either, so a
// caller that seeds again has to remove the old rows itself.
void TAmDB::PopulateMetaDataSearch(TCvDB* db) {
    CvGuard("AMDB.PopulateMetaDataSearch: ", [&] {
        // Taken before StartTransaction and kept, because InTransaction would be true from then on
        // and no longer tell whose transaction it is. Only the side that opened it may end it: a
        // commit here inside CreateNdxSchemaSqlite would make a half-built library permanent and
        // leave RunInTransaction nothing to roll back.
        const bool own = !db->InTransaction();
        if (own) {
            db->StartTransaction();
        }
        try {
            // Rows are written in the order of kGroups and, within a group, of its array. Rows 1
            // to 37 are the EXIF strings, 38 to 71 the EXIF numbers, and IPTC begins at row 82.
            for (const TMetaGroup& group : kGroups) {
                for (const char* name : group.Names) {
                    // The last argument is the same for the whole list, so no row written by this
                    // method has its tag switch on.
                    AddMetaDataSearchEntry(db, QLatin1String(group.MetadataType), QString::fromUtf8(name),
                                           QLatin1String(group.SearchType), false);
                }
            }
        } catch (...) {
            // The rows written before the failure stay, as callers that re-seed expect.
            if (own) {
                // Here the method differs from RunInTransaction, which rolls back. If insert
                // number 100 fails, the 99 rows before it are committed: the 81 EXIF rows, the 15
                // IPTC strings and the 3 IPTC numbers, with Digital Creation Date the first one
                // lacking. In a caller's transaction this step is skipped and the caller decides
                // about those rows.
                try {
                    db->Commit();
                } catch (...) {
                    // The insert's failure is the one reported.
                }
            }
            // The inner handler has ended by now, so the bare throw passes on the exception of the
            // failed insert with its type unchanged, even when the Commit above failed too.
            // Without it the caller would take a partly filled table for a complete one.
            throw;
        }
        if (own) {
            // Stands after the try block, so a failure of this commit goes straight to the caller
            // and does not set off the handler's commit.
            db->Commit();
        }
    });
}
