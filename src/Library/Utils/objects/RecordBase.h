#pragma once
// TRecordBase: the base of the library's record classes (pictures, albums, sub-albums, the
// album collection, the user, the index object). On top of the stream object it gives every
// record generic access to its published properties by name (read as text, assigned from
// name=value lines) and the helpers of HTML templates (drop-down option lists and template
// tags). Its debug and tracking data are those of TObjectBase, which the stream object derives
// from; the record differs in taking its parent's session, context and instance name always,
// and in the form of its leak detail and exception data.
//
// Published properties: one mechanism for the whole project, the static class record of
// CvPersistent.h. Each record class passes its record up through its constructors and lists
// its published properties there once; instances carry nothing beyond their fields and the
// one class pointer every persistent object has. Look-up by name halves the class record's
// property list, which is sorted without regard to case. A record class looks like this:
//
//     class TCvAlbum : public TRecordBase {
//     public:
//         TCvAlbum() : TRecordBase(StaticClassInfo()) {}
//         static const TCvClassInfo& StaticClassInfo();
//         QString Name;
//         TDateTime CreatedDT = 0;
//         bool Hidden = false;
//         qint32 AlbumPos() const;
//         void SetAlbumPos(qint32 value);
//     };
//
//     const TCvClassInfo& TCvAlbum::StaticClassInfo() {
//         using C = TCvAlbum;
//         using namespace Published;
//         static const TCvClassInfo info(TCvClassInfo::Of<C>{}, "TCvAlbum", &TRecordBase::StaticClassInfo(),
//             {Field<C>("Name", &C::Name),
//              DateField<C>("CreatedDT", &C::CreatedDT),
//              Field<C>("Hidden", &C::Hidden),
//              Property<C>("AlbumPos", &C::AlbumPos, &C::SetAlbumPos)});
//         return info;
//     }
//
// The class name given there is also the name the object stream writes for the class.
#include "Library/Utils/objects/StreamObject.h"

#include <QString>
#include <QStringList>

#include <vector>

using TPropertyList = std::vector<const TPublishedProperty*>;

class TRecordBase : public TStreamObject {
public:
    explicit TRecordBase(const TCvClassInfo& cls = StaticClassInfo());
    ~TRecordBase() override;

    static const TCvClassInfo& StaticClassInfo();

    // When set, GetValue writes date-time properties with this pattern (the notation of
    // TFormatSettings) instead of the short date and long time of the user's locale.
    QString ValueDateFormat;
    // Context values of the last EvaluateTag, kept for the overrides.
    qint32 TagContext1 = 0;
    qint32 TagContext2 = 0;

    // The published properties of the record's class in name order; returns their count.
    int GetPropertyList(TPropertyList& list) const;
    // The first property of the list whose name matches without regard to letter case.
    static const TPublishedProperty* FindProperty(const QString& name, const TPropertyList& list);

    bool HasCreationCallStack() const { return CreationCallStack() != nullptr; }
    bool IsFreed() const { return OBValidFlag() != kObValid; }

    // An HTML option list of the property's choices (FillItemList), its current value selected.
    // Values and texts are HTML-escaped.
    virtual QString GetDropDown(const QString& propertyName);
    // The published property as text; empty for an unknown name.
    virtual QString GetValue(const QString& propertyName);
    virtual const TCvClassInfo* GetTypeInfo() const;
    void Assign(const TStreamObject& source) override;
    // Sets published properties from name=value lines. Every Boolean property is first set
    // false; a line naming one sets it true whatever its value (check boxes post only when
    // checked). Read-only properties and unknown names are skipped.
    virtual void AssignFields(const QStringList& lines);
    // The property's choices as plain lines or value=text lines; empty here.
    virtual void FillItemList(const QString& propertyName, QStringList& list);
    virtual void Delete();
    virtual void Clear();
    // The text of a template tag. Parameters are name=value lines (a bare name counts as
    // present): "property" names the property; "dropdown", "checkbox" or "radio" (with
    // "value") choose the form; "nbsp" gives "&nbsp;" for an empty result. A plain value is
    // HTML-escaped unless "raw" is present (for templates that render HTML captions).
    virtual QString EvaluateTag(qint32 context1, qint32 context2, const QStringList& params);

    void SetOBParentObject(TCvPersistent* parent) override;
    QString GetExceptionData() const override;
    bool IsRecordBase() const override { return true; }

    // The record's leak report: its debug data, created-by path and creation call stack.
    QString GetLeakDetail();
};
