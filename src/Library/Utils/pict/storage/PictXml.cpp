// The picture record as the XML element PICTURE of index files, exports and uploads.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/pict/PictInternal.h"

namespace {

// Takes 64 bits so that file sizes and the narrower fields can share it.
QString XmlNum(qint64 value) {
    return QString::number(value);
}

// Numbers are written with "." whatever the locale, so the file reads the same everywhere.
QString Float(double value) {
    return USAFloatToStr(value);
}

// The counterpart of IsTrue, which accepts exactly "T".
QString TF(bool value) {
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

// Leaves the attribute out when there is no text, whereas Add writes it even when empty, as for
// the name and the keywords.
void AddIfNotEmpty(TXMLNode& node, const char* name, const QString& value) {
    if (!value.isEmpty()) {
        node.AddAttribute(QString::fromLatin1(name), value);
    }
}

void Add(TXMLNode& node, const char* name, const QString& value) {
    node.AddAttribute(QString::fromLatin1(name), value);
}

QString Attr(const TXMLNode& node, const char* name) {
    return node.GetAttributeValue(QString::fromLatin1(name));
}

// Blanks around the number are allowed. Anything else that isn't a whole number in range gives 0,
// so "12.5" reads as 0 and not as 12.
qint64 Int64Attr(const TXMLNode& node, const char* name) {
    bool ok = false;
    const qint64 value = Attr(node, name).trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// Limited to 32 bits: "3000000000" overflows and gives 0. Values that can grow past that, such as
// the file size, must use Int64Attr.
qint32 IntAttr(const TXMLNode& node, const char* name) {
    bool ok = false;
    const qint32 value = Attr(node, name).trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The comparison is exact, so "t", "true" and "1" all count as false.
bool IsTrue(const TXMLNode& node, const char* name) {
    return Attr(node, name) == QLatin1StringView("T");
}

// Files written by older releases may hold "," as the decimal separator: both are read.
bool ReadFloatAttr(const TXMLNode& node, const char* name, double& value) {
    const QString text = Attr(node, name);
    // With no text the caller's variable stays untouched. The callers rely on this: they put a
    // default in it beforehand or let the field keep its value.
    if (text.isEmpty()) {
        return false;
    }
    value = PictDetail::ReadStoredFloat(text);
    return true;
}

TXMLNode* Child(const TXMLNode& node, const char* upperName) {
    return node.ChildByName(QString::fromLatin1(upperName));
}

} // namespace

// A date of 0 means no date and is left out; GetDateAttribute turns the missing attribute back
// into 0. Writes to FXMLNode, which must already point at the element being filled.
void TPict::SetDateAttribute(const QString& name, TDateTime date) {
    if (date != 0 && FXMLNode) {
        FXMLNode->AddAttribute(name, DateTime2String(date));
    }
}

// Reads from the element in FXMLNode. With no element or no such attribute the result is 0, the
// same value that stands for an unset date.
TDateTime TPict::GetDateAttribute(const QString& name) const {
    return CvGuard("Pict.GetDateAttribute: ", [&] {
        if (!FXMLNode || !FXMLNode->IsAttribute(name)) {
            return TDateTime(0);
        }
        return String2DateTime(FXMLNode->GetAttributeValue(name));
    });
}

// Appends one PICTURE element to the parent, first the attributes and then the three lists as
// child elements. The attribute names must match those in ReadXmlAttributes and the child names
// those in ReadXmlChildren.
void TPict::CreateXMLNodes(TXMLNode& parent) {
    CvGuard("Pict.CreateXMLNodes: ", [&] {
        TXMLNode& node = *parent.AddChild(QStringLiteral("PICTURE"));
        // Has to be set before the SetDateAttribute calls below, which would otherwise write
        // nothing or write to an earlier element. It still points at this element after the method
        // ends.
        FXMLNode = &node;
        Add(node, "guid", GetIdStr());
        Add(node, "name", FFileName);
        AddIfNotEmpty(node, "caption", caption);
        AddIfNotEmpty(node, "author", author);
        AddIfNotEmpty(node, "comment", comment);
        AddIfNotEmpty(node, "copyright", copyright);
        if (precrc != 0) {
            Add(node, "precrc", XmlNum(precrc));
        }
        Add(node, "keywords", KeywordsAsString());
        Add(node, "merge", XmlNum(Data.merge));
        AddIfNotEmpty(node, "mergedescr", MergeDescr());
        AddIfNotEmpty(node, "mergedebug", MergeDebug());
        AddIfNotEmpty(node, "exists", exists);
        Add(node, "webst", XmlNum(Data.web_reduce));
        Add(node, "websc", XmlNum(Data.web_compression));
        Add(node, "parsedcrc", XmlNum(Data.parsedcrc));
        Add(node, "scrc", XmlNum(Data.scrc));
        Add(node, "imagecrc", XmlNum(image_crc));
        Add(node, "shrunk", TF(Data.shrunk != 0));
        Add(node, "onweb", XmlNum(Data.published));
        Add(node, "deleted", TF(Data.deleted != 0));
        AddIfNotEmpty(node, "origext", OrigExt());
        Add(node, "origsize", XmlNum(Data.filesize));
        Add(node, "pflags", XmlNum(Data.pflags));
        Add(node, "thumbpos", XmlNum(Data.thumbpos));
        Add(node, "height", XmlNum(Data.height));
        Add(node, "width", XmlNum(Data.width));
        // The location is written as a whole or not at all. A coordinate that is exactly 0 is
        // therefore kept here, while the stream form drops it.
        if (HasGPSLocation()) {
            Add(node, "gpszoom", XmlNum(gps_zoom));
            Add(node, "gpsalt", Float(gps_altitude));
            Add(node, "gpslat", Float(gps_latitude));
            Add(node, "gpslon", Float(gps_longitude));
        }
        AddIfNotEmpty(node, "cmake", camera_make);
        AddIfNotEmpty(node, "cmodel", camera_model);
        Add(node, "vfpos", Float(double(Data.video_frame)));
        Add(node, "bpp", XmlNum(Data.bits_per_pixel));
        Add(node, "pformat", XmlNum(Data.pic_format));
        Add(node, "wheight", XmlNum(Data.wheight));
        Add(node, "wwidth", XmlNum(Data.wwidth));
        AddIfNotEmpty(node, "origfname", FOrigFilename);
        AddIfNotEmpty(node, "locsub", Locsub());
        // Written only when set, since IsTrue needs a "T" to report true.
        if (hidden) {
            Add(node, "hidden", QStringLiteral("T"));
        }
        Add(node, "dateaccuracy", XmlNum(Data.date_accuracy));
        SetDateAttribute(QStringLiteral("parsedt"), Data.parsed_dt);
        SetDateAttribute(QStringLiteral("pictdt"), Data.pict_date);
        SetDateAttribute(QStringLiteral("moddt"), Data.mod_dt);
        SetDateAttribute(QStringLiteral("exifdt"), exif_save_dt);
        SetDateAttribute(QStringLiteral("fcreatedt"), Data.file_create_dt);
        SetDateAttribute(QStringLiteral("filedt"), Data.filedate);
        SetDateAttribute(QStringLiteral("lastv"), Data.lastv);

        // Added even when there are no groups. The empty element matters on reading:
        // ReadXmlChildren clears the group list only if it finds GROUPS.
        TXMLNode& groups = *node.AddChild(QStringLiteral("GROUPS"));
        for (const TGuidItem& item : FUserGrps) {
            groups.AddChild(QStringLiteral("Group"))
                ->AddAttribute(QStringLiteral("value"), GuidToString(item.Guid));
        }
        TXMLNode& albums = *node.AddChild(QStringLiteral("ALBUMS"));
        for (int i = 0; i < FAlbumIds.GetCount(); ++i) {
            TXMLNode& album = *albums.AddChild(QStringLiteral("Album"));
            album.AddAttribute(QStringLiteral("value"), GuidToString(FAlbumIds.GetGuid(i)));
            // The list keeps the sequence number as the bits of a float; SeqOf turns them back
            // into the number that is written.
            album.AddAttribute(QStringLiteral("seq"), Float(double(PictDetail::SeqOf(FAlbumIds, i))));
        }
        TXMLNode& archives = *node.AddChild(QStringLiteral("ARCHIVES"));
        for (const TGuidItem& item : FArchiveIds) {
            archives.AddChild(QStringLiteral("Archive"))
                ->AddAttribute(QStringLiteral("value"), GuidToString(item.Guid));
        }
    });
}

// No handler of its own: a failure reaches the caller with the fields read so far kept.
void TPict::SetXMLNode(TXMLNode& node) {
    // Comes first because GetDateAttribute takes its dates from FXMLNode and not from a parameter.
    // The pointer is kept after reading, so the record doesn't own the element but refers to it.
    FXMLNode = &node;
    // Fetched ahead of the other fields so that the value can be put back once the setters have
    // run.
    const TDateTime storedModDt = GetDateAttribute(QStringLiteral("moddt"));
    Data.mod_dt = storedModDt;
    ReadXmlAttributes(node);
    ReadXmlChildren(node);
    // The setters above stamped mod_dt with now.
    Data.mod_dt = storedModDt;
}

// Copies the attributes into the record, most of them straight into the fields. Fields read
// through IntAttr are overwritten in any case and become 0 when no number is found; those read
// through ReadFloatAttr keep their value when the text is empty.
void TPict::ReadXmlAttributes(TXMLNode& node) {
    exists = Attr(node, "exists");
    SetUniqueId(Attr(node, "guid"));
    SetFileName(Attr(node, "name"));
    caption = Attr(node, "caption");
    author = Attr(node, "author");
    copyright = Attr(node, "copyright");
    comment = Attr(node, "comment");
    // The byte fields keep the low 8 bits of the number, so 260 would become 4 and -1 would become
    // 255.
    Data.merge = quint8(IntAttr(node, "merge"));
    // Emptied first, so the keywords of the element replace the current ones.
    FKeywordList.clear();
    AddCommaTextUnique(Attr(node, "keywords"), FKeywordList);
    Data.web_reduce = quint8(IntAttr(node, "webst"));
    Data.web_compression = IntAttr(node, "websc");
    hidden = IsTrue(node, "hidden");
    Data.parsedcrc = IntAttr(node, "parsedcrc");
    Data.scrc = IntAttr(node, "scrc");
    Data.shrunk = IsTrue(node, "shrunk") ? 1 : 0;
    Data.published = quint8(IntAttr(node, "onweb"));
    Data.deleted = IsTrue(node, "deleted") ? 1 : 0;
    SetFilesize(Int64Attr(node, "origsize"));
    Data.pflags = quint8(IntAttr(node, "pflags"));
    // Tested explicitly because Int64Attr can't tell a missing attribute from a stored 0. Without
    // the attribute the current position stays.
    if (node.IsAttribute(QStringLiteral("thumbpos"))) {
        Data.thumbpos = Int64Attr(node, "thumbpos");
    }
    Data.height = IntAttr(node, "height");
    Data.width = IntAttr(node, "width");
    camera_make = Attr(node, "cmake");
    camera_model = Attr(node, "cmodel");
    gps_zoom = IntAttr(node, "gpszoom");
    // Each coordinate stands alone: one that is missing keeps the value already in the record.
    ReadFloatAttr(node, "gpslat", gps_latitude);
    ReadFloatAttr(node, "gpslon", gps_longitude);
    ReadFloatAttr(node, "gpsalt", gps_altitude);
    SetOrigExt(Attr(node, "origext"));
    // Read into a double first, because ReadFloatAttr takes a reference to a double and the field
    // is a float.
    double frame = 0;
    if (ReadFloatAttr(node, "vfpos", frame)) {
        Data.video_frame = float(frame);
    }
    Data.wheight = IntAttr(node, "wheight");
    Data.wwidth = IntAttr(node, "wwidth");
    SetBitsPerPixel(quint8(IntAttr(node, "bpp")));
    precrc = IntAttr(node, "precrc");
    Data.pic_format = quint8(IntAttr(node, "pformat"));
    SetOrigFilename(Attr(node, "origfname"));
    SetLocsub(Attr(node, "locsub"));
    Data.date_accuracy = quint8(IntAttr(node, "dateaccuracy"));
    Data.parsed_dt = GetDateAttribute(QStringLiteral("parsedt"));
    Data.pict_date = GetDateAttribute(QStringLiteral("pictdt"));
    Data.file_create_dt = GetDateAttribute(QStringLiteral("fcreatedt"));
    exif_save_dt = GetDateAttribute(QStringLiteral("exifdt"));
    Data.lastv = GetDateAttribute(QStringLiteral("lastv"));
    Data.filedate = GetDateAttribute(QStringLiteral("filedt"));
    image_crc = IntAttr(node, "imagecrc");
}

// Treats the lists differently. Groups are replaced when their element is present, while albums
// and archives are added to what the lists already hold. A missing element leaves its list alone.
void TPict::ReadXmlChildren(TXMLNode& node) {
    if (const TXMLNode* groups = Child(node, "GROUPS")) {
        FUserGrps.Clear();
        for (const auto& group : groups->Children()) {
            const TGUID id = StrToGuidDef(Attr(*group, "value"));
            // Keeps an id that the element names twice from entering the list twice.
            if (FUserGrps.IndexOf(id) < 0) {
                FUserGrps.Add(id);
            }
        }
    }
    if (const TXMLNode* albums = Child(node, "ALBUMS")) {
        for (const auto& album : albums->Children()) {
            // The -1 remains when the album has no seq, which keeps it apart from an album whose
            // sequence number is 0.
            double seq = -1;
            ReadFloatAttr(*album, "seq", seq);
            // Narrowed to float before packing, so the stored bits have the form CreateXMLNodes
            // expects when it calls SeqOf.
            FAlbumIds.AddObjectValue(StrToGuidDef(Attr(*album, "value")), PictDetail::SeqBits(float(seq)));
        }
    }
    if (const TXMLNode* archives = Child(node, "ARCHIVES")) {
        for (const auto& archive : archives->Children()) {
            FArchiveIds.AddStr(Attr(*archive, "value"));
        }
    }
}
