#pragma once
// The slide-show wizard: turns the pictures shown in a view into a self-running show program.
// It asks which pictures, their size, time per slide, music and caption style, previews the
// show, and saves the player program with the show appended. It can also put the show's
// pictures into a new sub-album that keeps the show's settings. Made for one modal run.
#include "Library/Utils/pict/list/PictList.h"
#include "export/showwizard/ShowWizardKit.h"
#include "export/slideshow/CvSlideshow.h"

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
class QStackedWidget;
class QToolButton;
class TCvAlbum;
class TCvGroup;
class TWizardFrame;
class TMessagePrompter;
class TShowPaintBox;

// What the wizard needs of the running program; the main window fills it (LinkSlideShowCommands).
struct TSlideShowWizardHost : TShowWizardHostBase {
    // The open library's own pictures, to find the originals of the wizard's copies.
    std::function<TPictList*()> LibraryPicts;
    std::function<std::optional<QString>(const QString& start)> ChooseDestFile;
    // Starts the saved show (no shell: the file itself with no arguments).
    std::function<void(const QString& program)> RunProgram;
    // Where the player program lies; empty: the main program's own folder.
    QString StubFolder;
};

class TFormCreateSlideShow : public QDialog {
    Q_OBJECT
public:
    TFormCreateSlideShow(TSlideShowWizardHost host, QWidget* parent = nullptr);
    ~TFormCreateSlideShow() override;

    // The caller's pictures (copied), whether the user may choose the selection, the group whose
    // show settings prefill the options.
    void SetPictures(const TPictList& picts, bool selection, TCvGroup* group);

    // ---- pages ----
    QString CurrentPage() const;
    void ShowIntroScn();
    void ShowLimitWarning(int count);
    void ShowVideoOptions();
    void ShowCaptionOptions();
    void ShowGenerating();
    void ShowPreview();
    void ShowFinalizeScn();
    void ShowFinalStatusOk();

    // ---- buttons and handlers ----
    void FormShow();
    void BtnGoClick();
    void BtnBackClick();
    void BtnCancelClick();
    void Label4Click();
    void LblSelAlbumForGroupClick();
    void BuildShow();
    bool ValidateSaveInfo();
    void SaveFiles();
    void FixFilenameExt();
    bool UseSelectedOnly() const;
    double GetImageDuration() const;
    double GetTransitionDuration() const;

    TCvSlideshow& Show() { return FShow; }
    TCvGroup* NewGroup() const { return FNewGroup; }
    int SlidesBuilt() const { return FShow.Files.size(); }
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
    QCheckBox* cbStretchSlideshow;
    QCheckBox* cbPlayAudio;
    QLabel* LabelAudioFileName;
    QLineEdit* EditAudioFile;
    QToolButton* BtnSelMusic;
    QComboBox* cbCaptionLocation;
    QFontComboBox* cbFontFace;
    QComboBox* cbFontSize;
    QToolButton* BtnSelColor;
    QToolButton* BtnBoldFont;
    QToolButton* BtnItalicFont;
    QToolButton* BtnUnderlineFont;
    QLabel* FontPreview;
    QProgressBar* pbCreating;
    TShowPaintBox* PaintBox1;
    QPushButton* BtnPlay;
    QPushButton* BtnStop;
    QPushButton* BtnPause;
    QLineEdit* EditDestFile;
    QToolButton* SpeedButton1;
    QWidget* gbDefinition;
    QCheckBox* cbSaveSettingsTo;
    QLabel* LblAlbumNewGroup;
    QLabel* LblSelAlbumForGroup;
    QLabel* LblNewGroup;
    QLineEdit* EditNewGroupName;
    QProgressBar* pbSaveProgress;
    QLabel* Label4;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* AddPage(const QString& name, QWidget* page);
    void SetPage(const QString& name);
    void SetupNextBackBtns(bool nextOn, bool backOn, const QString& next = QString(),
                           const QString& back = QString());
    void SetupOptions();
    void SetupSavingDef();
    void OnChangedSettings();
    void Fontchange();
    void OnProgress(bool& abort, double percent);
    void HaltSlideShow();
    void SetupNewDefGrp(TCvGroup* albumGroup, const QString& name);
    void BuildPages();
    QString Message(const QString& caption, const QString& text);
    // Runs a handler; a failure is shown as the routine's prefix and the message.
    void Handle(const char* routine, const std::function<void()>& body);

    TSlideShowWizardHost FHost;
    TPictList FPicts;
    int FSelectedCount = 0;
    bool FSelectionFlag = false;
    TCvGroup* FGroup = nullptr;
    TCvGroup* FChosenAlbumGroup = nullptr;
    TCvGroup* FNewGroup = nullptr;
    TCvSlideshow FShow;
    bool FSettingsChanged = false;
    bool FCancel = false;
    bool FWarnVideoLimit = true;
    bool FShown = false;
    QColor FFontColor = Qt::white;
    TShowCaptionFont FCaptionFont;
};

// Opens the wizard on a view's pictures; raises "DisplaySlideShowWizard failed: " + reason.
void DisplaySlideShowWizard(TPictList& picts, bool selection, TCvGroup* group,
                            const TSlideShowWizardHost& host, QWidget* parent = nullptr);

// The recommended largest number of pictures in one show.
constexpr int SlideShowPictureLimit = 100;
