#pragma once
// What a capture needs of its picture device and of the library it fills. The device model
// supplies the settings of its scanner or camera; the album view is the library.
#include "Library/Utils/core/lists/LibGuid.h"

#include <QString>

#include <functional>

class QWidget;
class TCvDB;
class TCvIndexFile;
class TFormAlbumView;
class TPict;
class TPictureBatch;

// The save formats in the order of the device's ImportFormat setting.
enum TCaptureFormat { cfJPEG = 0, cfBitmap = 1, cfTIFF = 2, cfWiaNative = 3 };

// A capture's error or warning, titled "Error", over parent: shown and not waited for, since a
// capture ends on its own thread's time and nothing here waits on the user.
void ShowCaptureMessage(QWidget* parent, const QString& text, bool critical);

struct TCaptureSettings {
    // The scanner's source name or the camera's device name.
    QString Name;
    // The batch's type and source ("Twain" / "Wia", the device's location).
    QString DevTypeName;
    QString DevLocation;
    // The device's import folder (with its closing separator) and file-name template.
    QString ImportFolder;
    QString ImportFilename;
    int ImportFormat = cfJPEG;
    int ImportCompression = 90;
    int TwainDpi = 0;
    bool TwainAlternateMode = false;
    bool TwainMultiPageTransfers = false;
    bool ImportAutoRotate = true;
    // The batch of an earlier run this one continues; none makes a new batch.
    TGUID ContinueBatch{};
};

class TCaptureLibrary {
public:
    virtual ~TCaptureLibrary() = default;
    virtual TCvIndexFile& Index() = 0;
    virtual TCvDB* Db() = 0;
    virtual int ThumbSize() const = 0;
    // The batch this capture's pictures join, made with its first picture.
    virtual TPictureBatch* Batch(const QString& name, const QString& source) = 0;
    // A captured picture is in the library with its file and thumbnail.
    virtual void PictureAdded(TPict& pict) = 0;
    // The library went away during the capture: the pictures still coming are dropped.
    virtual bool Gone() const { return false; }
};

// The album view as the library: one new import batch per capture; each picture is marked
// changed (the view's periodic save writes it) and shown once the capture ends.
class TAlbumViewCaptureLibrary : public TCaptureLibrary {
public:
    explicit TAlbumViewCaptureLibrary(TFormAlbumView& view) : FView(view) {}
    ~TAlbumViewCaptureLibrary() override;
    TCvIndexFile& Index() override;
    TCvDB* Db() override;
    int ThumbSize() const override;
    TPictureBatch* Batch(const QString& name, const QString& source) override;
    void PictureAdded(TPict& pict) override;
    // Besides the batch, the device view's own note of each picture (its OnImageAcquired).
    std::function<void(TPict&)> OnImageAcquired;
    // An earlier batch to join instead of making one (ignored when it is gone).
    TGUID JoinBatch{};
    int Added() const { return FAdded; }
    // The view is going: nothing more is filed in it or redrawn at the end.
    void Forget() {
        FAdded = 0;
        FGone = true;
    }
    bool Gone() const override { return FGone; }

private:
    TFormAlbumView& FView;
    TPictureBatch* FBatch = nullptr;
    int FAdded = 0;
    bool FGone = false;
};
