#pragma once
// File-name templates: literal text with tags in angle brackets ("<Date fmt=(yyyy)>\<Orig>")
// expanded for one picture. Used for import names, device copies, renames and merges, and for
// the previews of the destination dialogs. Templates separate folders with "\" as stored; the
// names built here are file-system paths ("/").
#include <QString>

#include <memory>
#include <vector>

class TPict;
class TCvGroup;

// One tag as the users see it in the template editors.
class TPictureTag {
public:
    TPictureTag(const QString& name, const QString& description, const QString& formatHelp)
        : FTagName(name), FDescription(description), FFormatHelp(formatHelp) {}
    QString FTagName;
    QString FDescription;
    QString FFormatHelp;
};

// The twelve tags offered to users, in display order.
const std::vector<std::unique_ptr<TPictureTag>>& PictureTags();
void RegisterPictureTag(const QString& name, const QString& description, const QString& formatHelp);
// The format help of the two date tags (lines joined by CR LF).
const QString& DateFormatHelp();

// The value of one tag ("<DATE FMT=(YYYY)>") for a picture placed into group (may be null).
// Values that end up in a path are cleaned: they add no folder level, no "..", no tag.
QString ComputeTagValue(const QString& tag, const TPict& pict, const TCvGroup* group,
                        const QString& baseFolder, int sequence, bool skipOptional);
// The template expanded for the picture, followed by the picture's extension.
QString ComputeDynamicPortion(const QString& tmpl, const TPict& pict, const QString& baseFolder,
                              const TCvGroup* group, int sequence, bool skipOptional);
// The full destination name: folder template, then file template, then the extension. Raises
// when the expanded name would leave the folder the template starts with.
QString ComputeNewDeviceFilename(const TPict& pict, const QString& baseFolder, const TCvGroup* group,
                                 const QString& folderTemplate, const QString& fileTemplate, int sequence,
                                 bool skipOptional);

// Helpers of the expansion, public for the previews and tests.
// A date by a template date format (yyyy, mm, mmm, dd, hh, nn, ss, zzz, am/pm ...; any case).
QString FormatTemplateDate(const QString& format, double dateTime);
QString PadNumber(int width, double number);
// A tag value made safe as one part of a path.
QString CleanTagValue(const QString& value);
