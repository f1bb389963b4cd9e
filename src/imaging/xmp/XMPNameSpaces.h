/*
 * Holds XMP properties as typed value objects that can be reached in two ways: generically through
 * the base class's Values list, and by name through the raw pointers of each schema's subclass.
 * AddValue joins the two views, since it stores the owning pointer in the list and hands back the
 * same object for a field to keep. Input arrives by two routes, Parse for element-form properties
 * and SetParsedTagValue for attribute-form ones, and leaves through Build or GetDisplayValues.
 * NameSpaceURL and DefaultURL settle which URI a schema goes by, and DisplayPriority gives each
 * class a rank. For an unknown schema parsing must come first, because it has no values until
 * then.
 */
#pragma once
// XMP namespaces: the properties of one schema inside a packet. The base class reads them from
// an rdf:Description and writes them back into one; the fixed subclasses know their schema's
// properties (one field per property, owned in Values), and the generic one keeps the
// properties of any other schema so they survive a rewrite.
#include "imaging/xmp/XMPRegions.h"
#include "imaging/xmp/XMPValues.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TXMLNode;

// The program's own namespace: the default URI and the one its accessor creates it with.
extern const QString XMPCorvaneDefaultURI;
// Both constants are QString objects built at run time, and C++ does not fix the order of such
// initialisation between source files. A global object defined in another file must therefore not
// read them in its own initialiser.
extern const QString XMPCorvaneAccessorURI;

// Abstract, because DisplayPriority has no body here; a new schema must at least supply that and
// pass its prefixes and URI up to the constructor.
class TXMPNameSpace {
public:
    // DefaultURL cannot be used from this constructor to fill an empty URI: while the base part is
    // being built, virtual calls do not reach the subclass, so the base version would return an
    // empty string. The fallback has to happen later, when NameSpaceURL is called.
    TXMPNameSpace(const QString& prefix, const QString& alternatePrefix, const QString& uri);
    // Virtual so that deleting through a base pointer also runs the subclass destructor. Values is
    // destroyed with the base part, which frees the value objects, so subclasses must not delete
    // their typed fields.
    virtual ~TXMPNameSpace();
    // Each value receives the address of its namespace when it is created, so a copy would hold
    // values pointing at the wrong owner. Deleting the copy operations also suppresses the
    // implicit moves, so an instance keeps one address for life.
    TXMPNameSpace(const TXMPNameSpace&) = delete;
    TXMPNameSpace& operator=(const TXMPNameSpace&) = delete;

    // Reads the element-form properties of a description; a failing property is recorded in
    // Errors and the others are still read.
    virtual void Parse(TXMLNode* description);
    // Writes one rdf:Description under the rdf:RDF node when there is data.
    virtual void Build(TXMLNode* rdf);
    // No subclass here overrides this, so fixed and generic namespaces share one test.
    virtual bool HasData() const;
    // The URI given at creation, or the schema's own when that was empty.
    virtual QString NameSpaceURL() const;
    virtual void GetDisplayValues(TXMPDisplayValues& list);
    // Ranks are spaced out, from 100 to 10000, which leaves room to insert a schema between two
    // others. They are not unique: the program's own namespace and the generic one both return
    // 10000, so rank alone cannot separate those two.
    virtual int DisplayPriority() const = 0;

    // An attribute-form property of a description. Raises (and so ends the packet's parse)
    // when the property cannot be stored, such as an impossible date or an empty name.
    void SetParsedTagValue(const QString& name, const QString& text);
    // One flag covers the whole namespace, so it tells that something changed but not which
    // property did.
    bool Changed() const { return ChangedFlag; }

    // Creates a value owned by this namespace, appended to Values.
    template <class T> T* AddValue(const QString& name) {
        // T must be constructible from a name and a namespace pointer, and must derive from
        // TXMPValue for the push_back below to accept it.
        auto value = std::make_unique<T>(name, this);
        // Taken before the move, because value is null afterwards. The pointer stays valid when
        // the vector grows, since only the unique_ptr entries are relocated and not the objects
        // they own.
        T* raw = value.get();
        // Names are not checked for duplicates here: two calls with the same name append two
        // separate values.
        Values.push_back(std::move(value));
        return raw;
    }

    // Prefix and AlternatePrefix are the two spellings given at construction; the generic
    // namespace always passes an empty alternate.
    QString Prefix;
    QString AlternatePrefix;
    // May differ from the URI in effect, so callers that need the latter should ask NameSpaceURL
    // instead of reading this field.
    QString URI;
    // Sole owner of the value objects, kept in the order of the AddValue calls. Removing or
    // replacing an entry leaves any typed field that points to it dangling.
    std::vector<std::unique_ptr<TXMPValue>> Values;
    bool ChangedFlag = false;
    QStringList Errors;

protected:
    // Empty means that there is no schema URI to fall back on. The fixed subclasses override it,
    // while the generic one keeps this version.
    virtual QString DefaultURL() const { return QString(); }

private:
    // Private, so a subclass that replaces Parse, as the generic one does, cannot call it directly
    // and reaches it only through base class code.
    void KeepUnknownProperties(TXMLNode* description);
};

// As in the other fixed subclasses, the pointers have no initialiser in the class. A field added
// here holds an indeterminate address until the constructor assigns it, normally from AddValue.
class TXMPDCNameSpace : public TXMPNameSpace {
public:
    explicit TXMPDCNameSpace(const QString& uri);
    int DisplayPriority() const override { return 100; }
    TXMPStringBag* contributor;
    TXMPString* coverage;
    // A sequence, unlike the bags used for contributor and publisher, because in RDF a Seq carries
    // a meaningful order and a Bag does not.
    TXMPStringSeq* creator;
    TXMPDateBag* date;
    TXMPAlt* description;
    TXMPString* format;
    TXMPString* identifier;
    TXMPStringBag* language;
    TXMPStringBag* publisher;
    TXMPStringBag* relation;
    TXMPAlt* rights;
    TXMPString* source;
    TXMPStringBag* subject;
    TXMPAlt* title;
    TXMPStringBag* type;

protected:
    QString DefaultURL() const override;
};

class TXMPExifNameSpace : public TXMPNameSpace {
public:
    explicit TXMPExifNameSpace(const QString& uri);
    int DisplayPriority() const override { return 200; }
    TXMPString* ApertureValue;
    TXMPString* BrightnessValue;
    TXMPCFAPattern* CFAPattern;
    TXMPInteger* ColorSpace;
    TXMPIntegerBag* ComponentsConfiguration;
    TXMPString* CompressedBitsPerPixel;
    TXMPInteger* Contrast;
    TXMPInteger* CustomRendered;
    TXMPDate* DateTimeDigitized;
    TXMPDate* DateTimeOriginal;
    TXMPDeviceSettingDescription* DeviceSettingDescription;
    TXMPString* DigitalZoomRatio;
    TXMPString* ExifVersion;
    TXMPString* ExposureBiasValue;
    TXMPString* ExposureCompensation;
    TXMPString* ExposureIndex;
    TXMPInteger* ExposureMode;
    TXMPInteger* ExposureProgram;
    TXMPString* ExposureTime;
    TXMPInteger* FileSource;
    TXMPFlash* Flash;
    TXMPString* FlashEnergy;
    TXMPString* FlashpixVersion;
    // Held as text, like the other fractional Exif quantities, because XMP writes these rationals
    // as a fraction such as 28/10, which an integer value could not hold.
    TXMPString* FNumber;
    TXMPString* FocalLength;
    TXMPInteger* FocalLengthIn35mmFilm;
    TXMPInteger* FocalPlaneResolutionUnit;
    TXMPString* FocalPlaneXResolution;
    TXMPString* FocalPlaneYResolution;
    TXMPInteger* GainControl;
    TXMPString* GPSAltitude;
    TXMPInteger* GPSAltitudeRef;
    TXMPString* GPSAreaInformation;
    TXMPString* GPSDestBearing;
    TXMPString* GPSDestBearingRef;
    TXMPString* GPSDestDistance;
    TXMPString* GPSDestDistanceRef;
    TXMPString* GPSDestLatitude;
    TXMPString* GPSDestLongitude;
    TXMPInteger* GPSDifferential;
    TXMPString* GPSDOP;
    TXMPString* GPSImgDirection;
    TXMPString* GPSImgDirectionRef;
    // Text, because XMP writes a coordinate as degrees and minutes with a trailing direction
    // letter, for example 51,30.5N, and not as a plain number.
    TXMPString* GPSLatitude;
    TXMPString* GPSLongitude;
    TXMPString* GPSMapDatum;
    TXMPInteger* GPSMeasureMode;
    TXMPString* GPSProcessingMethod;
    TXMPString* GPSSatellites;
    TXMPString* GPSSpeed;
    TXMPString* GPSSpeedRef;
    TXMPString* GPSStatus;
    TXMPDate* GPSDateTime;
    TXMPString* GPSTrack;
    TXMPString* GPSTrackRef;
    TXMPDate* GPSTimeStamp;
    TXMPString* GPSVersionID;
    TXMPString* ImageUniqueID;
    // A bag, whereas ISOSpeedRatings below is a sequence; the two are separate properties with
    // different container types, so one pointer cannot stand in for the other.
    TXMPIntegerBag* ISOSpeed;
    TXMPIntegerSeq* ISOSpeedRatings;
    TXMPString* LightSource;
    TXMPString* MakerNote;
    TXMPString* MaxApertureValue;
    TXMPInteger* MeteringMode;
    TXMPString* NativeDigest;
    TXMPInteger* PixelXDimension;
    TXMPInteger* PixelYDimension;
    TXMPInteger* ExifImageWidth;
    TXMPInteger* ExifImageHeight;
    TXMPString* RelatedSoundFile;
    TXMPInteger* Saturation;
    TXMPInteger* SceneCaptureType;
    TXMPInteger* SceneType;
    TXMPInteger* SensingMethod;
    TXMPInteger* Sharpness;
    TXMPString* ShutterSpeedValue;
    TXMPSpatialFrequencyResponse* SpatialFrequencyResponse;
    TXMPString* SpectralSensitivity;
    TXMPIntegerBag* SubjectArea;
    TXMPString* SubjectDistance;
    TXMPInteger* SubjectDistanceRange;
    TXMPIntegerBag* SubjectLocation;
    TXMPAlt* UserComment;
    TXMPInteger* WhiteBalance;

protected:
    QString DefaultURL() const override;
};

class TXMPTiffNameSpace : public TXMPNameSpace {
public:
    explicit TXMPTiffNameSpace(const QString& uri);
    int DisplayPriority() const override { return 300; }
    TXMPString* Artist;
    TXMPIntegerSeq* BitsPerSample;
    TXMPInteger* Compression;
    TXMPAlt* Copyright;
    TXMPDate* DateTime;
    TXMPAlt* ImageDescription;
    TXMPInteger* ImageWidth;
    TXMPInteger* ImageLength;
    TXMPString* Make;
    TXMPString* Model;
    // The Exif class has a NativeDigest too. They are distinct values, told apart by the namespace
    // that owns them and not by name.
    TXMPString* NativeDigest;
    TXMPInteger* Orientation;
    TXMPInteger* PhotometricInterpretation;
    TXMPInteger* PlanarConfiguration;
    TXMPStringBag* PrimaryChromaticities;
    TXMPStringBag* ReferenceBlackWhite;
    TXMPInteger* ResolutionUnit;
    TXMPInteger* SamplesPerPixel;
    TXMPString* Software;
    TXMPIntegerBag* TransferFunction;
    TXMPStringBag* WhitePoint;
    TXMPString* XResolution;
    TXMPStringBag* YCbCrCoefficients;
    TXMPInteger* YCbCrPositioning;
    TXMPString* YCbCrSubSampling;
    TXMPString* YResolution;

protected:
    QString DefaultURL() const override;
};

class TXMPXMPNameSpace : public TXMPNameSpace {
public:
    explicit TXMPXMPNameSpace(const QString& uri);
    int DisplayPriority() const override { return 500; }
    TXMPStringBag* Advisory;
    TXMPString* BaseURL;
    TXMPDate* CreateDate;
    TXMPString* CreatorTool;
    TXMPStringBag* Identifier;
    TXMPString* Label;
    TXMPDate* MetadataDate;
    TXMPDate* ModifyDate;
    TXMPString* Nickname;
    // A number here, while the Rating of TXMPMicrosoftPhoto1NameSpace is text on a percentage
    // scale, so the two cannot be copied across without conversion.
    TXMPInteger* Rating;
    TXMPStringBag* thumbnailsformat;
    TXMPStringBag* thumbnailsheight;
    TXMPString* thumbnailsimage;
    TXMPStringBag* thumbnailswidth;

protected:
    QString DefaultURL() const override;
};

class TXMPXMPMMNameSpace : public TXMPNameSpace {
public:
    explicit TXMPXMPMMNameSpace(const QString& uri);
    int DisplayPriority() const override { return 600; }
    TXMPString* DerivedFrom;
    TXMPString* DocumentID;
    TXMPStringSeq* History;
    TXMPString* InstanceID;
    TXMPString* ManagedFrom;
    TXMPString* Manager;
    TXMPString* ManageTo;
    TXMPString* ManageUI;
    TXMPString* ManagerVariant;
    TXMPString* RenditionClass;
    TXMPString* RenditionParams;
    TXMPString* VersionID;
    TXMPStringSeq* Versions;

protected:
    QString DefaultURL() const override;
};

class TXMPXMPRightsNameSpace : public TXMPNameSpace {
public:
    explicit TXMPXMPRightsNameSpace(const QString& uri);
    int DisplayPriority() const override { return 700; }
    TXMPString* Certificate;
    TXMPBoolean* Marked;
    TXMPStringBag* Owner;
    TXMPAlt* UsageTerms;
    TXMPString* WebStatement;

protected:
    QString DefaultURL() const override;
};

class TXMPMicrosoftPhoto1NameSpace : public TXMPNameSpace {
public:
    explicit TXMPMicrosoftPhoto1NameSpace(const QString& uri);
    int DisplayPriority() const override { return 750; }
    // 0 to 5 stars from the percentage texts 1, 25, 50, 75 and 99; 0 otherwise.
    int GetRatingStars() const;
    TXMPString* CameraSerialNumber;
    TXMPDate* DateAcquired;
    TXMPString* FlashManufacturer;
    TXMPString* FlashModel;
    TXMPStringBag* LastKeywordIPTC;
    TXMPStringBag* LastKeywordXMP;
    TXMPString* LensManufacturer;
    TXMPString* LensModel;
    // Source text for GetRatingStars. On that method's scale 50 is the third step and so means 3
    // stars, not 50.
    TXMPString* Rating;

protected:
    QString DefaultURL() const override;
};

class TXMPPhotoShopNameSpace : public TXMPNameSpace {
public:
    explicit TXMPPhotoShopNameSpace(const QString& uri);
    int DisplayPriority() const override { return 800; }
    TXMPString* AuthorsPosition;
    TXMPString* CaptionWriter;
    TXMPString* Category;
    TXMPString* City;
    TXMPString* Country;
    TXMPString* Credit;
    TXMPDate* DateCreated;
    TXMPString* Headline;
    TXMPString* Instructions;
    TXMPString* Source;
    TXMPString* State;
    TXMPStringBag* SupplementalCategories;
    TXMPString* TransmissionReference;
    TXMPInteger* Urgency;

protected:
    QString DefaultURL() const override;
};

class TXMPCrsNameSpace : public TXMPNameSpace {
public:
    explicit TXMPCrsNameSpace(const QString& uri);
    int DisplayPriority() const override { return 900; }
    TXMPBoolean* AutoBrightness;
    TXMPBoolean* AutoContrast;
    TXMPBoolean* AutoExposure;
    TXMPBoolean* AutoShadows;
    TXMPInteger* BlueHue;
    TXMPInteger* BlueSaturation;
    TXMPInteger* Brightness;
    TXMPString* CameraProfile;
    TXMPInteger* ChromaticAberrationB;
    TXMPInteger* ChromaticAberrationR;
    TXMPInteger* ColorNoiseReduction;
    TXMPInteger* Contrast;
    TXMPReal* CropTop;
    TXMPReal* CropLeft;
    TXMPReal* CropBottom;
    TXMPReal* CropRight;
    TXMPReal* CropAngle;
    TXMPReal* CropWidth;
    TXMPReal* CropHeight;
    TXMPInteger* CropUnits;
    TXMPReal* Exposure;
    TXMPInteger* GreenHue;
    TXMPInteger* GreenSaturation;
    TXMPBoolean* HasCrop;
    TXMPBoolean* HasSettings;
    TXMPInteger* LuminanceSmoothing;
    TXMPString* RawFileName;
    TXMPInteger* RedHue;
    TXMPInteger* RedSaturation;
    TXMPInteger* Saturation;
    TXMPInteger* Shadows;
    TXMPInteger* ShadowTint;
    TXMPInteger* Sharpness;
    TXMPInteger* Temperature;
    TXMPInteger* Tint;
    // Order matters for a curve, hence a sequence and not a bag.
    TXMPStringSeq* ToneCurve;
    TXMPString* ToneCurveName;
    TXMPString* Version;
    TXMPInteger* VignetteAmount;
    TXMPInteger* VignetteMidpoint;
    // Text, although the Exif property of the same name is an integer; Contrast, Saturation and
    // Sharpness also occur in both classes, but as integers in each.
    TXMPString* WhiteBalance;

protected:
    QString DefaultURL() const override;
};

class TXMPMWGRSNameSpace : public TXMPNameSpace {
public:
    explicit TXMPMWGRSNameSpace(const QString& uri);
    int DisplayPriority() const override { return 1001; }
    // The schema's only typed field, one structured value from XMPRegions.h in place of a set of
    // flat properties.
    TMWGRSRegions* Regions;

protected:
    QString DefaultURL() const override;
};

class TXMPMicrosoftPhoto2NameSpace : public TXMPNameSpace {
public:
    explicit TXMPMicrosoftPhoto2NameSpace(const QString& uri);
    // One above TXMPMWGRSNameSpace at 1001, so the two region schemas have neighbouring but
    // distinct ranks.
    int DisplayPriority() const override { return 1002; }
    // Always the schema's own URI, whatever the packet declared.
    QString NameSpaceURL() const override { return DefaultURL(); }
    TXMPMPRegionInfo* RegionInfo;

protected:
    QString DefaultURL() const override;
};

class TXMPCorvaneNameSpace : public TXMPNameSpace {
public:
    explicit TXMPCorvaneNameSpace(const QString& uri);
    int DisplayPriority() const override { return 10000; }
    TXMPStringBag* Albums;
    TXMPString* WebPublished;
    TXMPBoolean* Hidden;

protected:
    QString DefaultURL() const override;
};

// Any schema the program does not know: its properties are created while parsing.
class TXMPGenericNameSpace : public TXMPNameSpace {
public:
    // Takes the prefix from the caller, whereas the fixed subclasses accept only a URI. Values
    // starts out empty because no AddValue call is made here.
    TXMPGenericNameSpace(const QString& prefix, const QString& uri) : TXMPNameSpace(prefix, QString(), uri) {}
    void Parse(TXMLNode* description) override;
    void Build(TXMLNode* rdf) override;
    // There is no schema default to fall back on, so an empty URI is returned as it stands.
    QString NameSpaceURL() const override { return URI; }
    int DisplayPriority() const override { return 10000; }
};
