// The picture record as an object of the binary object stream: the 125-byte block "P1", then
// tagged properties. The reader also takes the per-field tags of the older stream form.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/PictInternal.h"

#include <QHash>

#include <cstring>

namespace {

// The order is that of the array StreamSizes() returns and of the run ptLW to ptH8 below.
// SaveValues writes sizes[2] as "XW", and PropReadTag puts "XW" back at index ptXW - ptLW, which
// is also 2.
const char* const kStreamSizeTags[6] = {"LW", "LH", "XW", "XH", "W8", "H8"};

// Tags read by exact name, current and older ones.
enum TPictTag {
    // Counted from 0 in step with the names in TagTable, which turns a position in that list into
    // an enumerator. A new tag needs its place in both lists, or the tags after it are read into
    // the wrong fields.
    ptGA,
    ptGL,
    ptGT,
    ptGZ,
    ptEX,
    ptCA,
    ptAU,
    ptCR,
    ptCO,
    ptON,
    ptLS,
    ptOE,
    ptFN,
    ptKW,
    ptOW,
    ptXD,
    // The six size tags must stay together in this order, because PropReadTag treats ptLW to ptH8
    // as one range and subtracts ptLW to get an index.
    ptLW,
    ptLH,
    ptXW,
    ptXH,
    ptW8,
    ptH8,
    ptID,
    ptWR,
    ptWC,
    ptDE,
    ptOC,
    ptIC,
    ptSC,
    ptWS,
    ptWI,
    ptHE,
    ptWW,
    ptWH,
    ptMR,
    ptBP,
    ptPF,
    ptDA,
    ptRD,
    ptPD,
    ptMD,
    ptFD,
    ptVP,
    ptOS
};

// Built on the first call and shared, unchanged, by later ones. The lookup is exact and sensitive
// to case, so "ga" doesn't match "GA".
const QHash<QString, TPictTag>& TagTable() {
    static const QHash<QString, TPictTag> table = [] {
        const char* names[] = {"GA", "GL", "GT", "GZ", "EX", "CA", "AU", "CR", "CO", "ON", "LS",
                               "OE", "FN", "KW", "OW", "XD", "LW", "LH", "XW", "XH", "W8", "H8",
                               "ID", "WR", "WC", "DE", "OC", "IC", "SC", "WS", "WI", "HE", "WW",
                               "WH", "MR", "BP", "PF", "DA", "RD", "PD", "MD", "FD", "VP", "OS"};
        QHash<QString, TPictTag> t;
        for (int i = 0; i < int(std::size(names)); ++i) {
            t.insert(QString::fromLatin1(names[i]), TPictTag(i));
        }
        return t;
    }();
    return table;
}

// 38 characters are a GUID in braces: 32 hex digits, four hyphens and two braces. Only the length
// is tested, not the characters.
bool HasGuidLength(const QString& text) {
    return text.size() == 38;
}

} // namespace

// Writes the fixed block first and the tagged properties after it. The order matters on reading:
// PropReadBlob overwrites the start of Data, so a tag that sets a field of Data, such as OW, has
// to come later to have the last word.
void TPict::SaveValues() {
    CvGuard("Pict.SaveValues: ", [&] {
        // The -2 is replaced in the record itself and not just in the written copy, so the object
        // holds 0 after saving.
        if (Data.thumbpos == -2) {
            Data.thumbpos = 0;
        }
        // The raw bytes of the struct go out, which makes the order, size and packing of the
        // fields in TPictData part of the stored format. New fields belong at the end.
        WriteRecord("P1", &Data, qint32(sizeof(TPictData)));
        WriteString("FN", FFileName);
        WriteString("CA", caption);
        // Zero is expressed by leaving the tag out. The reader doesn't reset fields whose tags are
        // missing, so they keep what the object held before reading.
        if (precrc != 0) {
            WriteInt("PC", precrc);
        }
        if (!FKeywordList.isEmpty()) {
            WriteString("KW", KeywordsAsString());
        }
        WriteString("ON", FOrigFilename);
        WriteString("LS", Locsub());
        WriteString("AU", author);
        WriteString("CO", comment);
        WriteString("CR", copyright);
        // GT carries the latitude and GL the longitude. Each value is tested alone, so a picture
        // on the equator gets GL but no GT.
        for (auto [tag, value] :
             {std::pair{"GA", gps_altitude}, std::pair{"GL", gps_longitude}, std::pair{"GT", gps_latitude}}) {
            if (value != 0) {
                WriteDouble(QLatin1StringView(tag), value);
            }
        }
        if (gps_zoom != 0) {
            WriteInt("GZ", gps_zoom);
        }
        WriteDate("XD", exif_save_dt);
        const std::array<qint32, 6> sizes = StreamSizes();
        for (int i = 0; i < 6; ++i) {
            if (sizes[std::size_t(i)] != 0) {
                WriteInt(QLatin1StringView(kStreamSizeTags[i]), sizes[std::size_t(i)]);
            }
        }
        // These three names are the ones PropReadIdList answers to. AW also stores the value kept
        // with each album id, which holds its sequence number.
        WriteIdList("AD", FArchiveIds);
        WriteIdList("GD", FUserGrps);
        WriteIdObjList("AW", FAlbumIds);
        WriteString("OE", OrigExt());
        WriteString("EX", exists);
        if (hidden) {
            WriteBoolean("HI", true);
        }
        WriteInt("OW", Data.published);
    });
}

void TPict::PropReadBlob(const QString& name, const QByteArray& bytes) {
    CvGuard("Pict.PropReadBlob: ", [&] {
        if (name != QLatin1StringView("P1")) {
            return;
        }
        // A shorter block from an older release leaves the fields behind it as they are.
        const std::size_t count = std::min<std::size_t>(std::size_t(bytes.size()), sizeof(TPictData));
        // A block longer than the struct is cut: of 130 bytes the first 125 are taken and the last
        // 5 ignored.
        std::memcpy(static_cast<void*>(&Data), bytes.constData(), count);
    });
}

// Hands out the address of the record's own list for the given name. The list still belongs to the
// record, so the receiver must neither free it nor keep it longer than the record lives.
void TPict::PropReadIdList(const QString& name, TIdList*& list) {
    CvGuard("Pict.PropReadIDList: ", [&] {
        if (name == QLatin1StringView("AD")) {
            list = &FArchiveIds;
        } else if (name == QLatin1StringView("GD")) {
            list = &FUserGrps;
        } else if (name == QLatin1StringView("AW")) {
            list = &FAlbumIds;
        } else {
            // An unknown name clears the pointer, so the caller isn't left with the list of an
            // earlier property.
            list = nullptr;
        }
    });
}

// Both readers see each property, but their names don't overlap, so at most one of them acts on
// it. A name neither knows is skipped without an error.
void TPict::PropRead(const QString& name, const QVariant& value) {
    CvGuard("Pict.PropRead: ", [&] {
        PropReadTag(name, value);
        PropReadListTags(name, value);
    });
}

void TPict::PropReadTag(const QString& name, const QVariant& value) {
    const auto found = TagTable().constFind(name);
    if (found == TagTable().constEnd()) {
        return;
    }
    const int tag = found.value();
    if (tag >= ptLW && tag <= ptH8) {
        // The sizes can only be set together, so all six are fetched, one is replaced and the set
        // is stored again. "XH" changes index 3 and keeps the other five.
        std::array<qint32, 6> sizes = StreamSizes();
        sizes[std::size_t(tag - ptLW)] = value.toInt();
        SetStreamSizes(sizes);
        return;
    }
    switch (tag) {
    case ptGA:
        gps_altitude = value.toDouble();
        break;
    case ptGL:
        gps_longitude = value.toDouble();
        break;
    case ptGT:
        gps_latitude = value.toDouble();
        break;
    case ptGZ:
        gps_zoom = value.toInt();
        break;
    case ptEX:
        exists = value.toString();
        break;
    case ptCA:
        caption = value.toString();
        break;
    case ptAU:
        author = value.toString();
        break;
    case ptCR:
        copyright = value.toString();
        break;
    case ptCO:
        comment = value.toString();
        break;
    case ptON:
        SetOrigFilename(value.toString());
        break;
    case ptLS:
        SetLocsub(value.toString());
        break;
    case ptOE:
        SetOrigExt(value.toString());
        break;
    case ptFN:
        SetFileName(value.toString());
        break;
    case ptKW:
        // Cleared first, so the stored keywords replace those in the record instead of joining
        // them.
        FKeywordList.clear();
        AddCommaTextUnique(value.toString(), FKeywordList);
        break;
    case ptOW:
        // The cast keeps the low 8 bits, so 256 would arrive as 0. Text that is no number also
        // gives 0.
        SetPublishedToWeb(quint8(value.toInt()));
        break;
    case ptXD:
        exif_save_dt = value.toDouble();
        break;
    // The tags of the older stream form, one per fixed field.
    case ptID:
        // An empty id isn't passed to SetUniqueId; AssignGuid is called instead.
        if (value.toString().isEmpty()) {
            AssignGuid();
        } else {
            SetUniqueId(value.toString());
        }
        break;
    case ptWR:
        SetWebReduce(quint8(value.toInt()));
        break;
    case ptWC:
        SetWebCompression(value.toInt());
        break;
    case ptDE:
        SetDeleted(value.toBool());
        break;
    case ptOC:
        Data.parsedcrc = value.toInt();
        break;
    case ptIC:
        image_crc = value.toInt();
        break;
    case ptSC:
        Data.scrc = value.toInt();
        break;
    case ptWS:
        Data.shrunk = value.toBool() ? 1 : 0;
        break;
    case ptWI:
        Data.width = value.toInt();
        break;
    case ptHE:
        Data.height = value.toInt();
        break;
    case ptWW:
        Data.wwidth = value.toInt();
        break;
    case ptWH:
        Data.wheight = value.toInt();
        break;
    case ptMR:
        Data.merge = quint8(value.toInt());
        break;
    case ptBP:
        SetBitsPerPixel(quint8(value.toInt()));
        break;
    case ptPF:
        Data.pic_format = quint8(value.toInt());
        break;
    case ptDA:
        SetDateAccuracy(quint8(value.toInt()));
        break;
    case ptRD:
        Data.parsed_dt = value.toDouble();
        break;
    case ptPD:
        Data.pict_date = value.toDouble();
        break;
    case ptMD:
        Data.mod_dt = value.toDouble();
        break;
    case ptFD:
        SetFileDate(value.toDouble());
        break;
    case ptVP:
        Data.video_frame = float(value.toDouble());
        break;
    case ptOS:
        // Read as 64 bits, since a file of 2 GB or more doesn't fit the 32 bits of toInt.
        SetFilesize(value.toLongLong());
        break;
    default:
        break;
    }
}

// Reads lists stored one entry per property, where the name is a prefix that may carry a number.
// PC and HI are handled here too because TagTable doesn't hold them.
void TPict::PropReadListTags(const QString& name, const QVariant& value) {
    if (name.startsWith(QLatin1StringView("GP"))) {
        const QString text = value.toString();
        if (HasGuidLength(text)) {
            FUserGrps.AddStr(text);
        }
    } else if (name.startsWith(QLatin1StringView("AL"))) {
        const QString text = value.toString();
        if (HasGuidLength(text)) {
            // The digits after "AL" are the sequence number: "AL7" adds the album with 7, and a
            // name without digits gives 0. The number is kept as the bits of a float.
            FAlbumIds.AddObjectValue(StrToGuidDef(text),
                                     PictDetail::SeqBits(float(StrToIntDef(name.mid(2), 0))));
        }
    } else if (name.startsWith(QLatin1StringView("AZR"))) {
        const int n = StrToIntDef(name.mid(3), 0);
        // Changes only the album at the end of the list, so AZR must follow its AL entry directly.
        // "AZR2" works while there are three albums and is ignored once a fourth is added. The
        // test for n >= 0 stops "AZR-1" from matching an empty list.
        if (n >= 0 && FAlbumIds.GetCount() == n + 1) {
            FAlbumIds.SetObjectValue(n, PictDetail::SeqBits(float(value.toDouble())));
        }
    } else if (name.startsWith(QLatin1StringView("AI"))) {
        FArchiveIds.AddStr(value.toString());
    } else if (name == QLatin1StringView("PC")) {
        precrc = value.toInt();
    } else if (name == QLatin1StringView("HI")) {
        hidden = value.toBool();
    }
}
