#pragma once
// The files a print preview prints: local pictures and web addresses fetched before the preview
// opens. Each picture learns its pixel size on first use; decoded bitmaps are kept for at most
// three pictures at a time. The list owns its pictures; a picture owns its bitmap.
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TPrintPictureList;
class THttpRequest;

class TPrintPicture {
public:
    TPrintPicture(TPrintPictureList& list, QString fileName);

    const QString& FileName() const { return FFileName; }
    bool Downloaded() const { return FDownloaded; }
    int Width();
    int Height();
    bool Loaded() const { return FLoaded; }
    void Load();
    // The decoded picture, at least as large as cover on both sides (the whole picture when cover
    // is empty or the picture is smaller). Its size may be below the picture's pixel size.
    const QImage& GetBitmap(QSize cover = {});
    bool HasBitmap() const { return !FBitmap.isNull(); }
    void FreeBitmap();
    // How many times the file was decoded.
    int DecodeCount() const { return FDecodes; }

private:
    friend class TPrintPictureList;
    TPrintPictureList& FList;
    QString FFileName;
    bool FDownloaded = false;
    bool FLoaded = false;
    int FWidth = 0;
    int FHeight = 0;
    QImage FBitmap;
    int FDecodes = 0;
};

class TPrintPictureList {
public:
    TPrintPictureList();
    ~TPrintPictureList();

    void Add(const QString& fileName);
    int Count() const { return static_cast<int>(FPictures.size()); }
    QString GetFileName(int index) const;
    TPrintPicture& Picture(int index) const;
    // The picture for a layout element; elements past the list cycle through it.
    TPrintPicture& GetPrintPicture(int index);
    // Fetches the web pictures into this user's private temporary folder and drops pictures
    // whose file is missing, telling the user about each.
    void Preload(THttpRequest& http);
    bool AllLocal() const;
    void AddToBitmapCache(TPrintPicture* picture);
    int CachedBitmaps() const { return static_cast<int>(FCache.size()); }

    // The preload's conversation with its window: progress text, percentage, a warning box, and
    // a turn of the event loop between steps.
    std::function<void(const QString& text)> OnProgressText;
    std::function<void(const QString& caption, const QString& text)> OnWarning;
    std::function<void()> OnProcessMessages;

    // The extension a downloaded picture is saved under, from the reply's content type: only
    // known image types, so the server never chooses a file name.
    static QString ExtensionForContentType(const QString& contentType);

private:
    void Download(THttpRequest& http, TPrintPicture& picture, int n);
    std::vector<std::unique_ptr<TPrintPicture>> FPictures;
    std::vector<TPrintPicture*> FCache;
    int FCursor = 0;
};
