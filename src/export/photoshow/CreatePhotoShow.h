#pragma once
// The photo-show wizard: turns the pictures shown in a view into a video. It asks which pictures,
// the frame size, the durations and transition, music with a fade-out or durations fitted to it,
// and the caption's font, place, look and opacity; it previews the show, renders it to a ".wmv"
// or ".avi" file and adds that file to the library, in a chosen album if the user picks one.
// Made for one modal run.
#include "Library/Utils/pict/list/PictList.h"
#include "export/photoshow/DxSlideshow.h"
#include "export/photoshow/PhotoShowRequirements.h"
#include "export/showwizard/ShowWizardKit.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class TCvAlbum;
class TCvGroup;
class TWizardFrame;
class TCvIndexFile;
class TMessagePrompter;

// What the wizard needs of the running program; the main window fills it (LinkPhotoShowCommands).
struct TPhotoShowWizardHost : TShowWizardHostBase {
    // The open library, which the saved video joins.
    std::function<TCvIndexFile*()> Library;
    std::function<std::optional<QString>(const QString& start, bool wmv)> ChooseDestFile;
    std::function<QColor(const QColor& start)> ChooseColor;
    // What this system offers for videos; by default the real check.
    std::function<TPhotoShowRequirements()> Requirements;
    // The library's thumbnail size; 0: the preferences'.
    int ThumbSize = 0;
};

class TFormCreatePhotoShow : public QDialog {
    Q_OBJECT
public:
    TFormCreatePhotoShow(TPhotoShowWizardHost host, QWidget* parent = nullptr);
    ~TFormCreatePhotoShow() override;

    void SetPictures(const TPictList& picts, bool selection, TCvGroup* group);

    QString CurrentPage() const;
    void FormShow();
    void BtnGoClick();
    void BtnBackClick();
    void BtnCancelClick();
    void GenerateShow();
    void SaveShow();
    void FixFilenameExt();
    bool UseSelectedOnly() const;
    bool SettingsChanged() const { return FSettingsChanged; }
    bool ShowBuilt() const { return FShowBuilt; }
    int BuildCount() const { return FBuildCount; }
    QSize FrameSize() const;

    TDxSlideshow* Slideshow() { return FSlideshow.get(); }
    TDxSlideshowXMLGenerator* Generator() { return FGenerator.get(); }
    TCvGroup* NewGroup() const { return FNewGroup; }
    TPict* SavedPict() const { return FSavedPict; }
    void reject() override;

    TWizardFrame* Frame = nullptr;
    QStackedWidget* nbCreateShow;
    QPushButton* BtnGo;
    QPushButton* BtnBack;
    QPushButton* BtnCancel;
    QRadioButton* rbSelected;
    QRadioButton* rbAll;
    QLabel* LblSel1;
    QLabel* LblWarning1;
    QLabel* LblWarning2;
    QCheckBox* cbDontWarn;
    QComboBox* cbVideoSize;
    QComboBox* cbTransitions;
    QLineEdit* EditImageDuration;
    QLineEdit* EditTransitionDuration;
    QCheckBox* cbTransitionToFirstSlide;
    QCheckBox* cbIncludeCaptions;
    QCheckBox* cbPlayAudio;
    QLineEdit* EditAudioFile;
    QToolButton* BtnSelMusic;
    QLineEdit* EditFadeAudioDuration;
    QCheckBox* cbAutoDurations;
    QLabel* LblAutoAdjusted;
    QComboBox* cbCaptionLocation;
    QSlider* tbOpacity;
    QComboBox* cbCaptionDecoration;
    QFontComboBox* cbFontFace;
    QComboBox* cbFontSize;
    QToolButton* BtnSelColor;
    QToolButton* BtnBoldFont;
    QToolButton* BtnItalicFont;
    QToolButton* BtnUnderlineFont;
    QLabel* FontPreview;
    QProgressBar* pbCreating;
    TPhotoShowPanel* PanelPlayer;
    QPushButton* BtnPlay;
    QPushButton* BtnPause;
    QPushButton* BtnStop;
    QProgressBar* pbPlaying;
    QLineEdit* EditDestFile;
    QToolButton* BtnSelDest;
    QRadioButton* rbSaveWmv;
    QRadioButton* rbSaveAVI;
    QLabel* LblDestAlbum;
    QWidget* gbDefinition;
    QCheckBox* cbSaveSettingsTo;
    QLabel* LblSelAlbumForGroup;
    QLineEdit* EditNewGroupName;
    QProgressBar* pbSaveProgress;
    QLabel* LblUpdateHeading;
    QLabel* LblMissing;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* AddPage(const QString& name, QWidget* page);
    void BuildPages();
    void SetPage(const QString& name);
    void SetupNextBackBtns(bool nextOn, const QString& next, const QString& back, bool backOn);
    void ShowIntroScn();
    void ShowDxUpgradeScn();
    void ShowLimitWarning(int count);
    void ShowVideoOptions();
    void ShowCaptionOptions();
    void ShowPreview();
    void ShowFinalizeScn();
    void ShowFinalStatusOk();
    void SetupOptions();
    void SetupSavingDef();
    void OnChangedSettings();
    void Fontchange();
    void OnProgress(double percent);
    void HaltSlideShow();
    void BuildAndPreview();
    void AddVideoToLibrary(const QString& file);
    void StoreShowSettings(TCvGroup& group);
    void Handle(const char* routine, const std::function<void()>& body);
    void Message(const QString& caption, const QString& text);
    void Fail(const QString& text);

    TPhotoShowWizardHost FHost;
    TPhotoShowRequirements FRequirements;
    TPictList FPicts;
    int FSelectedCount = 0;
    bool FSelectionAvailable = false;
    TCvGroup* FGroup = nullptr;
    TCvGroup* FDestAlbumGroup = nullptr;
    TCvGroup* FChosenAlbumGroup = nullptr;
    TCvGroup* FNewGroup = nullptr;
    TPict* FSavedPict = nullptr;
    std::unique_ptr<TDxSlideshow> FSlideshow;
    std::unique_ptr<TDxSlideshowXMLGenerator> FGenerator;
    bool FWarnLimit = true;
    bool FSettingsChanged = false;
    bool FShowBuilt = false;
    bool FCancelled = false;
    bool FShown = false;
    int FBuildCount = 0;
    QColor FFontColor = QColor(255, 255, 0);
    TShowCaptionFont FCaptionFont;
};

// Opens the wizard on a view's pictures; raises "DisplayPhotoShowWizard failed: " + reason.
void DisplayPhotoShowWizard(TPictList& picts, bool selection, TCvGroup* group,
                            const TPhotoShowWizardHost& host, QWidget* parent = nullptr);

constexpr int PhotoShowPictureLimit = 100;
// The frame size of an entry of the size list (320 x 240 for an unknown one).
QSize PhotoShowFrameSize(int index);
