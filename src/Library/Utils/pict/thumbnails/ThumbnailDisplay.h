#pragma once
// How thumbnails are laid out in a view: cell size, spacing, the text lines under each
// thumbnail and the indicators drawn on it. The picture module keeps six program-wide slots
// (ThumbnailDisplays); views and dialogs read them, the preferences store them by slot number.
#include <QString>

class TCvDB;
class TStaticSaver;

class TThumbnailDisplay {
public:
    TThumbnailDisplay() = default;

    // Copies every member but ExtraTextLine, which belongs to the view that set it.
    void Assign(const TThumbnailDisplay& other);
    // Reads and writes the stored members under the sub-key "Thumb" + slot.
    void LoadFromRegistry(TStaticSaver& saver, int slot);
    void SaveToStatic(TCvDB* db, TStaticSaver& saver, int slot) const;
    // The built-in modes: 0 Small, 1 Medium, 2 Large, 3 Automatic, 4 merge view; others keep
    // their name and size.
    void RestoreToDefault(int type);

    int GetTextLineCount() const;
    bool HasIndicators() const;

    QString tName = QStringLiteral("Mode ?");
    int tHeight = 100;
    int tWidth = 100;
    int tMinSize = 50;
    int tMaxSize = 170;
    int tSpacing = 3;
    int tGap = 1;
    bool tDispAuto = false;
    bool tShadow = true;
    bool tDispEdge = true;
    bool tDispFilenames = false;
    bool tDispExtensions = false;
    bool tDispCaptions = false;
    bool tDispKeywords = false;
    bool tDispFilesize = false;
    bool tDispAuthor = false;
    bool tDispCopyright = false;
    bool tDispComment = false;
    bool tDispDimension = false;
    bool tDispPicDate = false;
    bool tDispRating = false;
    bool tDispGPS = false;
    bool tDispPdf = false;
    bool tDispVideo = false;
    bool tDispGlobes = false;
    bool tDispCaptionIndicator = false;
    bool tDispArchivedExisting = false;
    bool tDispArchivedDeleted = false;
    bool ShowMergeAction = false;
    bool ShowMatches = false;
    bool ExtraTextLine = false;
};

// The smallest spacing a stored mode may have.
inline constexpr int MinThumbnailSpacing = 3;
