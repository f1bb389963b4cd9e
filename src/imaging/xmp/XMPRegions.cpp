/*
 * Moves two XML layouts of picture regions into plain vectors and back, and flattens them into
 * name and text rows for display. Both classes take the same path: Parse finds the property
 * through FindValueNode, walks its rdf:Bag and appends through AddRegion, which also raises
 * SetFlag. Build and GetDisplayValues write nothing until that flag is up. Parse adds to the
 * regions already held, so Clear must come first when an object is read again. The layouts differ
 * in what x and y mean, and the code here passes these numbers on without converting them.
 */
#include "imaging/xmp/XMPRegions.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/objects/LibXML.h"
#include "imaging/xmp/XMPNameSpaces.h"

#include <QLocale>

namespace {

const QString kMPRegionInfoURI = QStringLiteral("http://ns.microsoft.com/photo/1.2/t/RegionInfo#");
const QString kMPRegionURI = QStringLiteral("http://ns.microsoft.com/photo/1.2/t/Region#");

// An attribute of that name (exact, then any case) with its references decoded, else the
// text of the first child element of that name, else empty.
QString AttributeOrChild(const TXMLNode* node, const QString& name) {
    if (node->IsAttribute(name)) {
        return node->GetAttributeValue(name);
    }
    const TXMLNode* child = node->FindChild(name);
    return child ? child->Value() : QString();
}

// The result of XMPStrToFloat is dropped, so the caller isn't told about text that is no number.
// Absent fields arrive here as an empty string.
double Number(const QString& text) {
    double value = 0;
    XMPStrToFloat(text, value);
    return value;
}

// Turns the zero-based index into the one-based label shown to the user. The ending has to bring
// the closing bracket: index 0 with "].Area" gives "Region[1].Area".
QString RegionName(int index, const char* ending) {
    return QStringLiteral("Region[") + QString::number(index + 1) + QLatin1String(ending);
}

// Shared by both layouts, so the stArea labels also appear for the Microsoft regions, whose XML
// holds a single rectangle text instead. The numbers are shown as stored: x and y are the centre
// for one class and the top-left corner for the other.
void AddAreaDisplayValues(const TXMPValue& value, TXMPDisplayValues& list, int i, double x, double y,
                          double w, double h) {
    value.AddDisplayValue(list, RegionName(i, "].Area"),
                          "(" + XMPDisplayNumber(x) + "," + XMPDisplayNumber(y) + "," + XMPDisplayNumber(w) +
                              "," + XMPDisplayNumber(h) + ")");
    value.AddDisplayValue(list, RegionName(i, "].stArea:x"), XMPDisplayNumber(x));
    value.AddDisplayValue(list, RegionName(i, "].stArea:y"), XMPDisplayNumber(y));
    value.AddDisplayValue(list, RegionName(i, "].stArea:w"), XMPDisplayNumber(w));
    value.AddDisplayValue(list, RegionName(i, "].stArea:h"), XMPDisplayNumber(h));
}

// The result refers to an element inside the vector, so it is valid only until the regions are
// cleared or another one is added.
template <class R> const R& RegionAt(const std::vector<R>& regions, int index) {
    // The sign is tested before the cast to size_t, because a negative index would otherwise
    // become a huge positive one.
    if (index < 0 || index >= static_cast<int>(regions.size())) {
        throw ECvPlainError("List index out of bounds (" + QString::number(index) + ")");
    }
    return regions[static_cast<size_t>(index)];
}

} // namespace

// ---- Metadata Working Group regions -----------------------------------------------------

void TMWGRSRegions::Clear() {
    TXMPValue::Clear();
    Regions.clear();
}

void TMWGRSRegions::Parse(TXMLNode* description) {
    // The body runs as a lambda under the guard's error prefix, so each return below leaves the
    // lambda and not the method directly.
    PlainGuard("TMWGRSRegions.Parse failed: ", [&] {
        const TXMLNode* node = FindValueNode(description);
        if (!node) {
            return;
        }
        // The dimensions are optional. Without this element the earlier values stay, as nothing
        // resets them here.
        if (const TXMLNode* dims = node->FindChild(QStringLiteral("mwg-rs:AppliedToDimensions"))) {
            AppliedToDimensions.w = Number(AttributeOrChild(dims, QStringLiteral("stDim:w")));
            AppliedToDimensions.h = Number(AttributeOrChild(dims, QStringLiteral("stDim:h")));
            AppliedToDimensions.unit = AttributeOrChild(dims, QStringLiteral("stDim:unit"));
        }
        const TXMLNode* list = node->FindChild(QStringLiteral("mwg-rs:RegionList"));
        const TXMLNode* bag = list ? list->FindChild(QStringLiteral("rdf:Bag")) : nullptr;
        // With no bag there is no AddRegion call and SetFlag isn't raised, so dimensions read just
        // above are held but neither written nor displayed.
        if (!bag) {
            return;
        }
        for (const auto& item : bag->Children()) {
            QString name, type;
            const TXMLNode* area = nullptr;
            // An item comes in two forms. With an inner rdf:Description, name and type may be
            // attributes or child elements; without one, the item itself is the structure and they
            // are read from its child elements.
            if (const TXMLNode* d = item->FindChild(QStringLiteral("rdf:Description"))) {
                name = AttributeOrChild(d, QStringLiteral("mwg-rs:Name"));
                type = AttributeOrChild(d, QStringLiteral("mwg-rs:Type"));
                area = d->FindChild(QStringLiteral("mwg-rs:Area"));
            } else {
                area = item->FindChild(QStringLiteral("mwg-rs:Area"));
                const TXMLNode* t = item->FindChild(QStringLiteral("mwg-rs:Type"));
                const TXMLNode* n = item->FindChild(QStringLiteral("mwg-rs:Name"));
                type = t ? t->Value() : QString();
                name = n ? n->Value() : QString();
            }
            // A region without an area can't be placed on the picture, so the item is dropped
            // together with its name and type.
            if (!area) {
                continue;
            }
            // x and y go in as the centre. With x 0.5 and w 0.2, GetLeft gives 0.4 and GetRight
            // gives 0.6.
            AddRegion(QString(), name, type, Number(AttributeOrChild(area, QStringLiteral("stArea:x"))),
                      Number(AttributeOrChild(area, QStringLiteral("stArea:y"))),
                      Number(AttributeOrChild(area, QStringLiteral("stArea:w"))),
                      Number(AttributeOrChild(area, QStringLiteral("stArea:h"))),
                      AttributeOrChild(area, QStringLiteral("stArea:unit")));
        }
    });
}

void TMWGRSRegions::Build(TXMLNode* description) {
    PlainGuard("TMWGRSRegions.Build failed: ", [&] {
        if (!SetFlag) {
            return;
        }
        TXMLNode* regions = description->AddChild(QStringLiteral("mwg-rs:") + Name);
        // The properties sit directly in this element with no rdf:Description around them, and
        // RDF/XML needs parseType Resource to accept that.
        regions->AddAttribute(QStringLiteral("rdf:parseType"), QStringLiteral("Resource"));
        TXMLNode* dims = regions->AddChild(QStringLiteral("mwg-rs:AppliedToDimensions"));
        dims->AddAttribute(QStringLiteral("stDim:w"), XMPFloatToStr(AppliedToDimensions.w));
        dims->AddAttribute(QStringLiteral("stDim:h"), XMPFloatToStr(AppliedToDimensions.h));
        // The unit is free text, so it goes through the helper that drops characters XML can't
        // hold. The numbers beside it are formatted here and need no such filter.
        AddXMPAttribute(dims, QStringLiteral("stDim:unit"), AppliedToDimensions.unit);
        TXMLNode* bag =
            regions->AddChild(QStringLiteral("mwg-rs:RegionList"))->AddChild(QStringLiteral("rdf:Bag"));
        for (const TMWGRSRegion& r : Regions) {
            // Writes the rdf:Description form whichever form was read. Name and type become
            // attributes, which the first branch of Parse reads back.
            TXMLNode* d =
                bag->AddChild(QStringLiteral("rdf:li"))->AddChild(QStringLiteral("rdf:Description"));
            if (!r.Name.isEmpty()) {
                AddXMPAttribute(d, QStringLiteral("mwg-rs:Name"), r.Name);
            }
            if (!r.Type.isEmpty()) {
                AddXMPAttribute(d, QStringLiteral("mwg-rs:Type"), r.Type);
            }
            // The area is written even when its numbers are zero, because Parse skips an item that
            // lacks one.
            TXMLNode* area = d->AddChild(QStringLiteral("mwg-rs:Area"));
            area->AddAttribute(QStringLiteral("stArea:x"), XMPFloatToStr(r.x));
            area->AddAttribute(QStringLiteral("stArea:y"), XMPFloatToStr(r.y));
            area->AddAttribute(QStringLiteral("stArea:w"), XMPFloatToStr(r.w));
            area->AddAttribute(QStringLiteral("stArea:h"), XMPFloatToStr(r.h));
            AddXMPAttribute(area, QStringLiteral("stArea:unit"), r.unit);
        }
    });
}

void TMWGRSRegions::GetDisplayValues(TXMPDisplayValues& list) {
    if (!SetFlag) {
        return;
    }
    const TAppliedToDimensions& d = AppliedToDimensions;
    // This row appears once, ahead of the regions, even if no dimensions were read. Values 4000,
    // 3000 and "pixel" show as "(4000,3000,pixel)", untouched defaults as "(0,0,)".
    AddDisplayValue(list, QStringLiteral("AppliedToDimensions"),
                    "(" + XMPDisplayNumber(d.w) + "," + XMPDisplayNumber(d.h) + "," + d.unit + ")");
    for (int i = 0; i < RegionCount(); ++i) {
        const TMWGRSRegion& r = Regions[static_cast<size_t>(i)];
        if (!r.Description.isEmpty()) {
            AddDisplayValue(list, RegionName(i, "].Description"), r.Description);
        }
        if (!r.Name.isEmpty()) {
            AddDisplayValue(list, RegionName(i, "].Name"), r.Name);
        }
        if (!r.Type.isEmpty()) {
            AddDisplayValue(list, RegionName(i, "].Type"), r.Type);
        }
        AddAreaDisplayValues(*this, list, i, r.x, r.y, r.w, r.h);
        // Unlike the name and type rows, the unit row is added even when the unit is empty.
        AddDisplayValue(list, RegionName(i, "].stArea:unit"), r.unit);
    }
}

const TMWGRSRegion& TMWGRSRegions::GetRegion(int index) const {
    return RegionAt(Regions, index);
}

void TMWGRSRegions::AddRegion(const QString& description, const QString& name, const QString& type, double x,
                              double y, double w, double h, const QString& unit) {
    // The braces fill the struct by position, so this order must follow its field order. Four
    // neighbouring fields are doubles, and swapping two of them would still compile.
    Regions.push_back({description, name, type, x, y, w, h, unit});
    SetFlag = true;
}

// ---- Microsoft Photo regions ------------------------------------------------------------

void TXMPMPRegionInfo::Clear() {
    TXMPValue::Clear();
    Regions.clear();
}

void TXMPMPRegionInfo::Parse(TXMLNode* description) {
    PlainGuard("TXMPMPRegionInfo.Parse failed: ", [&] {
        const TXMLNode* node = FindValueNode(description);
        // Windows writes the structures as rdf:Description elements; other programs write
        // them in the resource form (rdf:parseType), which reads the same.
        auto structure = [](const TXMLNode* n) -> const TXMLNode* {
            // Null passes through, which lets the lookups below be chained and tested once, at the
            // bag.
            if (!n) {
                return nullptr;
            }
            const TXMLNode* d = n->FindChild(QStringLiteral("rdf:Description"));
            return d ? d : n;
        };
        const TXMLNode* info = structure(node);
        const TXMLNode* regions = info ? info->FindChild(QStringLiteral("MPRI:Regions")) : nullptr;
        const TXMLNode* bag = regions ? regions->FindChild(QStringLiteral("rdf:Bag")) : nullptr;
        if (!bag) {
            return;
        }
        for (const auto& item : bag->Children()) {
            if (item->Name() != QLatin1String("rdf:li")) {
                continue;
            }
            // The item is never null, so structure returns either its rdf:Description or the item
            // itself, and d needs no test.
            const TXMLNode* d = structure(item.get());
            const TXMLNode* nameNode = d->FindChild(QStringLiteral("MPReg:PersonDisplayName"));
            const TXMLNode* rect = d->FindChild(QStringLiteral("MPReg:Rectangle"));
            // The rectangle is one text of x, y, width and height. Missing parts stay 0 and parts
            // after the fourth are ignored: "0.1,0.2,0.3" gives 0.1, 0.2, 0.3 and 0.
            double v[4] = {0, 0, 0, 0};
            if (rect) {
                const QStringList items = SplitCommaText(rect->Value());
                for (int k = 0; k < 4 && k < items.size(); ++k) {
                    v[k] = Number(items.at(k));
                }
            }
            // A region without a rectangle is kept with zeros, so its name survives; the Working
            // Group parser drops such an item. Here x is the left edge: x 0.1 with width 0.3 ends
            // at 0.4.
            AddRegion(nameNode ? nameNode->Value() : QString(), v[0], v[1], v[2], v[3]);
        }
    });
}

void TXMPMPRegionInfo::Build(TXMLNode* description) {
    PlainGuard("TXMPMPRegionInfo.Build failed: ", [&] {
        if (!SetFlag) {
            return;
        }
        TXMLNode* info =
            description->AddChild(QStringLiteral("MP:") + Name)->AddChild(QStringLiteral("rdf:Description"));
        info->AddAttribute(QStringLiteral("xmlns:rdf"), XMPRdfNameSpaceURI);
        TXMLNode* regions = info->AddChild(QStringLiteral("MPRI:Regions"));
        // The prefix is declared on the very element that uses it, so it resolves whatever the
        // enclosing elements declare. The same holds for MPReg on the two children of each region
        // below.
        regions->AddAttribute(QStringLiteral("xmlns:MPRI"), kMPRegionInfoURI);
        TXMLNode* bag = regions->AddChild(QStringLiteral("rdf:Bag"));
        bag->AddAttribute(QStringLiteral("xmlns:rdf"), XMPRdfNameSpaceURI);
        for (const TMPRegion& r : Regions) {
            TXMLNode* d =
                bag->AddChild(QStringLiteral("rdf:li"))->AddChild(QStringLiteral("rdf:Description"));
            d->AddAttribute(QStringLiteral("xmlns:rdf"), XMPRdfNameSpaceURI);
            // The order x, y, width, height must match the one Parse reads. The comma is the
            // separator, so the number format used here must not produce a decimal comma.
            TXMLNode* rect = AddXMPChild(d, QStringLiteral("MPReg:Rectangle"),
                                         XMPFloatToStr(r.x) + "," + XMPFloatToStr(r.y) + "," +
                                             XMPFloatToStr(r.w) + "," + XMPFloatToStr(r.h));
            rect->AddAttribute(QStringLiteral("xmlns:MPReg"), kMPRegionURI);
            // The name element is written even when empty and is read back as an empty name, which
            // the display then leaves out.
            TXMLNode* name = AddXMPChild(d, QStringLiteral("MPReg:PersonDisplayName"), r.PersonDisplayName);
            name->AddAttribute(QStringLiteral("xmlns:MPReg"), kMPRegionURI);
        }
    });
}

void TXMPMPRegionInfo::GetDisplayValues(TXMPDisplayValues& list) {
    if (!SetFlag) {
        return;
    }
    for (int i = 0; i < RegionCount(); ++i) {
        const TMPRegion& r = Regions[static_cast<size_t>(i)];
        if (!r.PersonDisplayName.isEmpty()) {
            AddDisplayValue(list, RegionName(i, "].Name"), r.PersonDisplayName);
        }
        AddAreaDisplayValues(*this, list, i, r.x, r.y, r.w, r.h);
    }
}

const TMPRegion& TXMPMPRegionInfo::GetRegion(int index) const {
    return RegionAt(Regions, index);
}

void TXMPMPRegionInfo::AddRegion(const QString& personDisplayName, double x, double y, double w, double h) {
    // Filled by position, as in the other class: name, then x, y, width and height. SetFlag is
    // raised directly, so reading regions doesn't touch the namespace's changed flag.
    Regions.push_back({personDisplayName, x, y, w, h});
    SetFlag = true;
}
