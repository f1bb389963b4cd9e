#pragma once
// Face regions of an XMP packet in its two layouts: the Metadata Working Group regions
// (centre and size) and the Microsoft Photo 1.2 regions (top-left corner and size). The
// picture viewer draws them; nothing in the program creates or changes them.
#include "imaging/xmp/XMPValues.h"

struct TAppliedToDimensions {
    double w = 0;
    double h = 0;
    QString unit;
};

struct TMWGRSRegion {
    QString Description; // never read nor written
    QString Name;
    QString Type;
    double x = 0, y = 0; // centre
    double w = 0, h = 0;
    QString unit;
    double GetLeft() const { return x - w / 2; }
    double GetTop() const { return y - h / 2; }
    double GetRight() const { return x + w / 2; }
    double GetBottom() const { return y + h / 2; }
};

class TMWGRSRegions : public TXMPValue {
public:
    using TXMPValue::TXMPValue;
    // Frees the regions; AppliedToDimensions stays.
    void Clear() override;
    void Parse(TXMLNode* description) override;
    void Build(TXMLNode* description) override;
    void GetDisplayValues(TXMPDisplayValues& list) override;
    int RegionCount() const { return static_cast<int>(Regions.size()); }
    // Raises for an index outside 0 .. RegionCount - 1.
    const TMWGRSRegion& GetRegion(int index) const;
    // Appends and sets SetFlag; the namespace's changed flag is left alone.
    void AddRegion(const QString& description, const QString& name, const QString& type, double x, double y,
                   double w, double h, const QString& unit);

    TAppliedToDimensions AppliedToDimensions;
    std::vector<TMWGRSRegion> Regions;
};

struct TMPRegion {
    QString PersonDisplayName;
    double x = 0, y = 0; // top-left corner
    double w = 0, h = 0;
    double GetLeft() const { return x; }
    double GetTop() const { return y; }
    double GetRight() const { return x + w; }
    double GetBottom() const { return y + h; }
};

class TXMPMPRegionInfo : public TXMPValue {
public:
    using TXMPValue::TXMPValue;
    void Clear() override;
    void Parse(TXMLNode* description) override;
    void Build(TXMLNode* description) override;
    void GetDisplayValues(TXMPDisplayValues& list) override;
    int RegionCount() const { return static_cast<int>(Regions.size()); }
    const TMPRegion& GetRegion(int index) const;
    void AddRegion(const QString& personDisplayName, double x, double y, double w, double h);

    std::vector<TMPRegion> Regions;
};
