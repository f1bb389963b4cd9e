/*
 * Takes one picture of a bulk run from its job to a finished file waiting beside its destination,
 * and finally to that destination. BulkTargetName settles the name first, because RunBulkPicWork
 * compares that name with the job's own file to decide between replacing and creating. The work
 * then makes the backup and either turns the file losslessly or decodes, corrects, filters,
 * resizes and encodes it in memory. Its outcome travels in a TBulkPicResult, whose Prepared member
 * holds the temporary file until CommitBulkPicResult renames it.
 */
#include "imaging/BulkImageOp.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "imaging/LibImageBox.h"
#include "imaging/PictImaging.h"
#include "imaging/PictMetadata.h"
#include "platform/files/SafeFileReplace.h"

#include <QDir>
#include <QFile>

// The index is the ConvertFormat option. BulkTargetName takes the extension and BulkTargetFormat
// the format number from the same row, so name and content agree. The three TIFF rows share ".tif"
// and differ only in the number, so the extension alone does not identify a row.
const TBulkConvertFormat kBulkConvertFormats[7] = {
    {"Jpeg  (*.jpg)", ".jpg", 4},
    {"Jpeg 2000  (*.jp2)", ".jp2", 56},
    {"Bitmap - 24 bit  (*.bmp)", ".bmp", 2},
    {"Pict - Macintosh  (*.pict)", ".pict", 33},
    {"TIFF - Jpeg compression  (*.tiff)", ".tif", 23},
    {"TIFF - Uncompressed  (*.tiff)", ".tif", 18},
    {"TIFF - LZW compression  (*.tiff)", ".tif", 24},
};

namespace {

// Goes with the ".jpg" that BulkTargetName gives a picture that is not editable, and equals the
// format number of the table's Jpeg row.
constexpr int kJpegFormat = 4;

// The separate link test is needed because QFileInfo::exists follows links and answers false for
// one whose destination is gone, though the name is still occupied.
bool EntryTaken(const QString& name, const QSet<QString>& reserved) {
    return reserved.contains(name) || QFileInfo::exists(name) || QFileInfo(name).isSymLink();
}

// A free name: the name itself, else the base, "_", a two-digit number from 01 up and the extension.
QString FreeName(const QString& name, const QSet<QString>& reserved) {
    if (!EntryTaken(name, reserved)) {
        return name;
    }
    const QString ext = ExtractFileExt(name);
    const QString base = name.left(name.size() - ext.size());
    // With a.jpg and a_01.jpg taken the result is a_02.jpg. Two digits are a minimum width, so
    // after a_99.jpg comes a_100.jpg.
    for (int n = 1;; ++n) {
        const QString candidate = base + "_" + QString::number(n).rightJustified(2, '0') + ext;
        if (!EntryTaken(candidate, reserved)) {
            return candidate;
        }
    }
}

// Zero stands for "no size given": empty, non-numeric, zero and negative texts all end there,
// while " 640 " gives 640.
int ToNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0 ? value : 0;
}

// The value matters for blur, sharpen, soften and oil paint; the other filters ignore it. An
// unknown filter number leaves the picture as it is.
void ApplyFilter(TCvImageBox& box, int filter, int value) {
    switch (filter) {
    case bfGrayScale:
        box.OpGrayScale();
        break;
    case bfSepia:
        // The colours are removed first so that the shifts of 34, 10 and -27 tint a neutral grey
        // evenly instead of adding to the picture's own colours.
        box.OpGrayScale();
        box.OpRGBAdjust(34, 10, -27);
        break;
    case bfNegative:
        box.OpNegative();
        break;
    case bfNeon:
        box.OpNeon();
        break;
    case bfEmboss:
        box.OpEmboss();
        break;
    case bfEngrave:
        box.OpEngrave();
        break;
    case bfBlur:
        box.OpBlur(qint16(value));
        break;
    case bfSharpen:
        box.OpSharpen(value);
        break;
    case bfSoften:
        box.OpSoften(value);
        break;
    case bfOilPaint:
        box.OpOilPaint(value);
        break;
    case bfEnhanceEdges:
        box.OpEnhanceEdges();
        break;
    default:
        break;
    }
}

} // namespace

// Rotate itself is not tested here, so options with nothing switched on also give true; the caller
// has to check Rotate as well.
bool TBulkImageOptions::IsRotateOnly() const {
    return !AutoLevel && !AutoContrast && !AutoSharpen && Filter == bfNone && !Resize && !Convert;
}

QString BulkTargetName(const TBulkImageOptions& o, const TBulkPicJob& job, const QSet<QString>& reserved) {
    return CvGuard("FormOperationProgress.DoPic: ", [&] {
        const QString folder = IncludeTrailingPathDelimiter(
            o.Overwrite || o.SaveInExisting ? ExtractFilePath(job.FileName) : o.SaveTo);
        const QString ext = ExtractFileExt(job.FileName);
        QString base = ExtractFileName(job.FileName);
        base.chop(ext.size());
        if (!o.Overwrite && o.SaveInExisting) {
            // With the suffix "_new", /p/a.png becomes /p/a_new.png. An empty suffix leads back to
            // the picture's own name, which exists on disk, so FreeName moves on to /p/a_01.png.
            base += o.Suffix;
        }
        QString extension = job.Editable ? ext : QStringLiteral(".jpg");
        if (o.Convert && o.ConvertFormat >= 0 && o.ConvertFormat < int(std::size(kBulkConvertFormats))) {
            extension = QString::fromLatin1(kBulkConvertFormats[o.ConvertFormat].Extension);
        }
        const QString target = folder + base + extension;
        // Only the picture's own file may be replaced.
        if (o.Overwrite && target == job.FileName) {
            return target;
        }
        // Overwriting while converting also arrives here: a.png converted to Jpeg aims at a.jpg,
        // which is not the picture's own file and so must be free.
        return FreeName(target, reserved);
    });
}

// Follows the same choices as the extension in BulkTargetName: a valid conversion entry first,
// then the loaded format or Jpeg. Change the two together, or files get a content that their
// extension does not match.
int BulkTargetFormat(const TBulkImageOptions& o, const TBulkPicJob& job, int loadedFormat) {
    if (o.Convert && o.ConvertFormat >= 0 && o.ConvertFormat < int(std::size(kBulkConvertFormats))) {
        return kBulkConvertFormats[o.ConvertFormat].Format;
    }
    return job.Editable ? loadedFormat : kJpegFormat;
}

TBulkPicResult RunBulkPicWork(const TBulkImageOptions& o, const TBulkPicJob& job, const QString& target) {
    TBulkPicResult result;
    try {
        // A failed backup fails the picture before its file can change.
        if (!job.BackupFile.isEmpty() && !SafeFileExists(job.BackupFile)) {
            // A backup that already exists is kept, so a repeated run does not put an already
            // changed picture in place of the first copy.
            QDir().mkpath(ExtractFilePath(job.BackupFile));
            CopyFileNoReplace(job.FileName, job.BackupFile);
            result.BackupMade = true;
        }
        if (o.Rotate && o.IsRotateOnly()) {
            // Lossless: the turned file waits beside the target until the caller puts it in place.
            const bool own = target == job.FileName;
            QDir().mkpath(ExtractFilePath(target));
            result.Prepared = std::make_shared<SafeFileReplace>(
                target,
                SafeReplaceOptions{.Suffix = ExtractFileExt(target),
                                   .Rule = own ? SafeTargetRule::MustExist : SafeTargetRule::MustNotExist,
                                   .SyncFolder = false});
            AutoRotateFileUsingOrientation(job.FileName, result.Prepared->TempPath());
            result.Saved = true;
            return result;
        }
        TCvImageBox box;
        ApplyPictureSettings(box);
        // Turning by the orientation happens as the picture is decoded; the saved file then says
        // it is upright.
        box.SetAutoRotateOnLoad(o.Rotate || o.AutoRotateOnLoad);
        box.Set_AutoUndoRedo(false);
        // When resizing is the only pixel operation the picture may be decoded already reduced (a
        // JPEG at a fraction of its scale), as nothing else sees the larger picture.
        const bool resizeOnly =
            o.Resize && !o.AutoLevel && !o.AutoContrast && !o.AutoSharpen && o.Filter == bfNone;
        // A number outside 0 to 7 falls back to 6, the default of the options.
        const int method = o.Algorithm >= 0 && o.Algorithm <= 7 ? o.Algorithm : 6;
        // LoadThumbnail takes 16-bit sides. A missing side becomes 32767, so width "800" with an
        // empty height asks for 800 by 32767, and 40000 is cut to 32767 instead of wrapping to a
        // negative number.
        const auto side = [](int value) { return qint16(value > 0 ? std::min(value, 32767) : 32767); };
        const bool loaded = resizeOnly ? box.LoadThumbnail(job.FileName, side(ToNumber(o.Width)),
                                                           side(ToNumber(o.Height)), method)
                                       : box.Load(job.FileName);
        // Leaving here keeps Saved false and Error empty, which is how the caller recognises a
        // picture that could not be loaded.
        if (!loaded) {
            return result;
        }
        const int format = BulkTargetFormat(o, job, box.ImageFormat());
        // Corrections, filter and resizing work one after another on the same pixels, so changing
        // their order changes the result.
        if (o.AutoLevel) {
            box.OpAutoLevel(0.001);
        }
        if (o.AutoContrast) {
            box.OpAutoContrast(0.001);
        }
        if (o.AutoSharpen) {
            box.OpSharpen(30);
        }
        ApplyFilter(box, o.Filter, o.FilterVal);
        // This also runs after LoadThumbnail, whose picture need not have the final size yet. A
        // missing side is passed as 0 here, not as the 32767 used for loading.
        if (o.Resize) {
            box.OpResizeEx(ToNumber(o.Width), ToNumber(o.Height), method, true);
        }
        box.Set_JPEG_SaveQuality(qint16(o.Quality));
        QByteArray bytes;
        if (!box.SaveToStream(bytes, format)) {
            return result;
        }
        // The new file waits, written and on disk, beside the target; the caller's rename puts it in
        // place, so the slow part of a synced write stays off the caller's thread.
        QDir().mkpath(ExtractFilePath(target));
        const bool own = target == job.FileName;
        result.Prepared = std::make_shared<SafeFileReplace>(
            target, SafeReplaceOptions{.Suffix = ExtractFileExt(target),
                                       .Rule = own ? SafeTargetRule::MustExist : SafeTargetRule::MustNotExist,
                                       .SyncFolder = false});
        result.Prepared->Write(QByteArrayView(bytes));
        result.Prepared->Sync();
        // Set only after Write and Sync have returned, so an exception in either leaves the result
        // unsaved.
        result.Saved = true;
    } catch (const std::exception& e) {
        // BackupMade and Prepared keep what they had when the work failed, so Saved is the member
        // that tells whether there is something to commit.
        result.Saved = false;
        result.Error = ExceptionMessage(e);
    }
    return result;
}

// Job and target are not needed, since Prepared was built with the target's name and its replace
// rule.
void CommitBulkPicResult(TBulkPicResult& result, const TBulkPicJob&, const QString&) {
    CvGuard("FormOperationProgress.DoPic: ", [&] {
        // Prepared is empty when the picture could not be loaded or encoded, or when the work
        // failed before the temporary file was created.
        if (!result.Prepared) {
            throw ECvPlainError(QStringLiteral("Nothing was made to save"));
        }
        result.Prepared->Commit();
    });
}
