#pragma once
// The work of one picture of a bulk image operation: where its result goes, and the load,
// corrections, filter, resizing, conversion and encoding, or the lossless turn by its EXIF
// orientation. The pixel work runs on worker threads and never touches the library; the file is
// put in place afterwards, on the caller's thread in list order, by one rename over the target.
#include <QSet>
#include <QString>

#include <memory>

class SafeFileReplace;

// A format the pictures can be converted to: caption, extension written, imaging format number.
struct TBulkConvertFormat {
    const char* Caption;
    const char* Extension;
    int Format;
};
extern const TBulkConvertFormat kBulkConvertFormats[7];

// The filters of the list, by entry (0 none).
enum TBulkFilter {
    bfNone,
    bfGrayScale,
    bfSepia,
    bfNegative,
    bfNeon,
    bfEmboss,
    bfEngrave,
    bfBlur,
    bfSharpen,
    bfSoften,
    bfOilPaint,
    bfEnhanceEdges
};

struct TBulkImageOptions {
    bool AutoLevel = false;
    bool AutoContrast = false;
    bool AutoSharpen = false;
    int Filter = bfNone;
    int FilterVal = 0;
    bool Resize = false;
    QString Width;
    QString Height;
    int Algorithm = 6;
    bool Convert = false;
    int ConvertFormat = 0; // entry of kBulkConvertFormats
    // "Rotate using EXIF orientation" checked and enabled.
    bool Rotate = false;
    bool Overwrite = false;
    bool SaveInExisting = true;
    QString SaveTo;
    QString Suffix;
    int Quality = 55;
    // The picture settings' automatic rotation on load (also without Rotate).
    bool AutoRotateOnLoad = false;

    // Rotation is the only operation: the turn is made losslessly.
    bool IsRotateOnly() const;
};

// The picture of one job.
struct TBulkPicJob {
    QString FileName;
    bool Editable = true;
    // Overwrite mode: where the unchanged file is copied first, unless a copy is there already.
    QString BackupFile;
};

// What a worker made: the new file waiting in a temporary file beside the target (the encoded
// picture or the lossless turn). Saved false with an empty error: the picture could not be loaded or saved;
// an error text: the work failed with it.
struct TBulkPicResult {
    bool Saved = false;
    QString Error;
    // This job copied the unchanged file to its backup name.
    bool BackupMade = false;
    std::shared_ptr<SafeFileReplace> Prepared;
};

// Where the picture's result goes. Outside overwrite mode, and in overwrite mode when the target
// is not the picture's own file, a taken name (on disk or reserved by an earlier job of the run)
// becomes a free one: only the picture's own file is ever replaced.
QString BulkTargetName(const TBulkImageOptions& options, const TBulkPicJob& job,
                       const QSet<QString>& reserved);
// The imaging format number the result is written in; the loaded format when it is kept.
int BulkTargetFormat(const TBulkImageOptions& options, const TBulkPicJob& job, int loadedFormat);

// The worker's part (any thread): never raises; a failure is in Error.
TBulkPicResult RunBulkPicWork(const TBulkImageOptions& options, const TBulkPicJob& job,
                              const QString& target);
// Puts the result in place (the caller's thread): the target's folder is made, the file replaced
// by one rename (a target that is not the picture's own file is never replaced). Raises. The
// folder is left unsynced: the caller syncs each folder once after the run (SyncFolderOf).
void CommitBulkPicResult(TBulkPicResult& result, const TBulkPicJob& job, const QString& target);
