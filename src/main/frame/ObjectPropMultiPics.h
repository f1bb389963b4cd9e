#pragma once
// TFormObjectPropMultiPics: the property pane shown beside the grid while several pictures are
// selected. It changes chosen properties of all of them at once: each property has a box whose
// caption begins with "Change", and "Apply" writes every ticked property into every picture.
// The boxes and editors keep their settings from one selection to the next until "Apply" or
// "Reset". Made once at start-up and kept by the main window's property stack; the pictures
// belong to the library, the pane only points at them.
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class TCvAlbum;
class TCvIndexFile;
class TFormAlbumView;
class TPict;
class TRatingChanger;

// A place on the map with its zoom.
struct TMapPosition {
    double Latitude = 0;
    double Longitude = 0;
    int Zoom = 0;
    bool operator==(const TMapPosition&) const = default;
};

class TFormObjectPropMultiPics : public QWidget {
    Q_OBJECT
public:
    explicit TFormObjectPropMultiPics(QWidget* parent = nullptr);

    // The pane shows these pictures of the library; becameCurrent when it was just made the
    // property stack's current page (a location chosen for an earlier selection is forgotten).
    void ShowPics(const std::vector<TPict*>& picts, TCvIndexFile* index, bool becameCurrent);
    // Called before the pictures may go away (another picture shown, a view switch, the library
    // reloaded or closed, shutdown). Nothing is written without "Apply", so the pane only lets
    // go of the pictures; its settings stay for the next selection.
    void ApplyPendingEdits();
    const std::vector<TPict*>& Pictures() const { return FPicts; }

    // ---- The pane's work, in the order the user meets it
    void SetupEnabled();
    void ResetSettings();
    void LblSelectKeywordsClick();
    void BtnCalendarClick();
    void LblSelectLocationClick();
    void BtnApplyClick();
    // The input check before "Apply"; false (after its error box) when nothing may be written.
    bool ValidateSettings();
    // Writes the ticked properties into every picture; returns those whose file's metadata
    // must be written.
    std::vector<TPict*> ApplyChanges();

    // Where the map starts for these pictures: the one place they all share (with the first
    // one's zoom), else the last map position.
    static TMapPosition MapStartFor(const std::vector<TPict*>& picts, const TMapPosition& lastMapPosition);
    // The web quality of a "Compress" choice (55, 60, ... 95).
    static int CompressQuality(int compressIndex) { return 55 + 5 * compressIndex; }

    bool LocationChosen() const { return FLocationChosen; }
    const TMapPosition& ChosenLocation() const { return FLocation; }

    // What the pane needs of the rest of the program; the defaults reach the real thing, tests
    // set them. The album view (automatic keywords, metadata queue, smart albums, save).
    std::function<TFormAlbumView*()> AlbumView;
    // The view base class's publishing rule for one picture (0 none, 1 public, 2 private).
    std::function<void(TPict& pict, int mode)> ChangePublishedValue;
    // The current view shows its pictures again.
    std::function<void()> RefreshDisplayedPics;
    // The error box (caption "Error").
    std::function<void(const QString& text)> ShowError;
    // Not read-only and a watch folder of this computer online.
    std::function<bool()> IsLibraryEditable;
    // The saved-locations module's last map position.
    std::function<TMapPosition()> LastMapPosition;
    // Windows of other parts of the program; while one is empty, the link or button that opens
    // it is disabled. The keyword selection (in: the memo's keywords checked, out: the chosen
    // ones joined by commas; true on OK), the picture date dialog on the date edit (true on OK),
    // the map dialog (in: start, out: chosen; true on OK) and the album picker for pictures
    // published while in no album (nil when cancelled).
    std::function<bool(QString& keywords)> SelectKeywords;
    std::function<bool(QLineEdit& dateEdit)> EditControlDate;
    std::function<bool(TMapPosition& position, const QString& prompt)> GetGPSLocation;
    std::function<TCvAlbum*()> GetAutoAddAlbum;

    // ---- Controls (captions as the user sees them)
    QLabel* LblHeader;
    QPushButton* BtnShowProperties;
    QScrollArea* ScrollBox;
    QCheckBox* cbChangeCaption;
    QPlainTextEdit* MemoCaption;
    QCheckBox* cbUseFilenames;
    QCheckBox* cbChangeComment;
    QPlainTextEdit* MemoComment;
    QCheckBox* cbChangeKeywords;
    QPlainTextEdit* MemoKeywords;
    QLabel* LblSelectKeywords;
    QRadioButton* rbKeywordAdd;
    QRadioButton* rbKeywordRemove;
    QRadioButton* rbKeywordReplace;
    QCheckBox* cbChangeDates;
    QRadioButton* rbDateOffset;
    QRadioButton* rbDateFile;
    QRadioButton* rbDateExact;
    QWidget* PanelOffset;
    QRadioButton* rbOffsetAdd;
    QRadioButton* rbOffsetSub;
    // Years, months, days, hours, minutes, seconds.
    QSpinBox* SpinOffsets[6];
    QWidget* PanelFileDate;
    QWidget* PanelExact;
    QLineEdit* EditDate;
    QPushButton* BtnCalendar;
    QLineEdit* EditTime;
    QCheckBox* cbChangeAuthor;
    QLineEdit* EditAuthor;
    QCheckBox* cbChangeCopyright;
    QLineEdit* EditCopyright;
    QCheckBox* cbChangeRating;
    TRatingChanger* RatingStars;
    QCheckBox* cbChangePublished;
    QRadioButton* rbNotPublished;
    QRadioButton* rbPublic;
    QRadioButton* rbPrivate;
    QCheckBox* cbChangeCompression;
    QComboBox* cbResize;
    QLabel* LblCompress;
    QComboBox* cbCompress;
    QCheckBox* cbChangeGps;
    QLabel* LblSelectLocation;
    QWidget* PanelBottom;
    QPushButton* BtnApply;
    QPushButton* BtnReset;

Q_SIGNALS:
    // "Show Picture Properties": the main window hides the property pane.
    void HidePropertiesClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    QWidget* CreateDatePanels(QWidget* parent);
    QWidget* CreateCompressionControls(QWidget* parent);
    void InitHooks();
    QList<QCheckBox*> ChangeBoxes() const;
    void FormResize();
    void ApplyDate(TPict& pict);
    void ApplyPublished(TPict& pict);
    void ApplyCompression(TPict& pict);
    bool FailValidation(QLineEdit* field, const QString& text);

    std::vector<TPict*> FPicts;
    TCvIndexFile* FIndex = nullptr;
    TMapPosition FLocation;
    bool FLocationChosen = false;
    TCvAlbum* FAutoAddAlbum = nullptr;
};
