/*
 * Runs the wizard that turns a set of pictures into a video: it collects options page by page,
 * builds a show, plays it as a preview and writes it to a file. BtnGoClick and BtnBackClick choose
 * the next page by the name of the current one and halt playback before they move. Going forward
 * to the preview passes through BuildAndPreview, which rebuilds when FSettingsChanged is set.
 * GenerateShow fills FGenerator from the controls and loads it into FSlideshow, and SaveShow later
 * writes that loaded show. The host's callbacks are optional and are tested before use.
 */
#include "export/photoshow/CreatePhotoShow.h"

#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "admin/AmPrefs.h"
#include "controls/wizard/WizardFrame.h"
#include "dialogs/DialogServices.h"
#include "export/slideshow/TransitionTable.h"
#include "imaging/PictThumbnailBuild.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>

#include <cmath>

namespace {

// Durations feed the timeline's arithmetic, so "inf" and "nan" count as unreadable.
std::optional<double> ReadNumber(const QString& text) {
    const auto value = ReadShowNumber(text);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// Where videos go unless the user says otherwise: the import folder, else the pictures folder
// (never a name relative to wherever the program runs).
QString ImportFolder() {
    const QString folder = AmPrefs ? AmPrefs->ImportFixedPart : QString();
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) : folder;
}

// The order must match the sizes in PhotoShowFrameSize, because the index of the chosen name is
// what selects the frame size. The index is also stored in a group's settings, so reordering the
// names would change the meaning of stored values.
const char* const SizeNames[] = {"160x120     (tiny)",  "320x240     (small)",  "640x480     (medium)",
                                 "800x600     (large)", "1024x768   (x-large)", "1280x720   (720p)",
                                 "1920x1080 (1080p)"};

} // namespace

// An index outside 0..6 yields 320 x 240, which also covers the -1 that a combo box reports when
// nothing is selected.
QSize PhotoShowFrameSize(int index) {
    static const QSize sizes[] = {{160, 120},  {320, 240},  {640, 480},  {800, 600},
                                  {1024, 768}, {1280, 720}, {1920, 1080}};
    return index >= 0 && index < 7 ? sizes[index] : QSize(320, 240);
}

// The pages are built first because PanelPlayer, made by BuildPages, becomes the player's canvas.
// When the requirements are not met, FSlideshow and FGenerator stay null; FormShow then leads to
// the upgrade page, where Next and Back are off, so the steps that build and save a show are not
// reached.
TFormCreatePhotoShow::TFormCreatePhotoShow(TPhotoShowWizardHost host, QWidget* parent)
    : QDialog(parent), FHost(std::move(host)) {
    setWindowTitle("Create LumoShow");
    BuildPages();
    FRequirements = FHost.Requirements ? FHost.Requirements() : CheckPhotoShowRequirements();
    if (FRequirements.MeetsRequirements()) {
        FSlideshow = std::make_unique<TDxSlideshow>();
        FSlideshow->DisplayCanvas = PanelPlayer;
        FSlideshow->OnProgress = [this](double percent) { OnProgress(percent); };
        FGenerator =
            std::make_unique<TDxSlideshowXMLGenerator>([this](double percent) { OnProgress(percent); });
        FGenerator->ImageFormat = 2;
    }
    FWarnLimit = AmPrefs ? AmPrefs->WarnVideoLimit : true;
    resize(640, 500);
}

// Playback is stopped before the prepared files are deleted, so that they are not removed under a
// running preview.
TFormCreatePhotoShow::~TFormCreatePhotoShow() {
    HaltSlideShow();
    if (FGenerator) {
        FGenerator->DeletePreparedFiles();
    }
}

QWidget* TFormCreatePhotoShow::AddPage(const QString& name, QWidget* page) {
    return Frame->AddPage(name, page);
}

// Creates the pages and their controls once. The names given to AddPage are the strings that
// SetPage, BtnGoClick and BtnBackClick use, so renaming a page means changing them there too. The
// signals are connected at the end, after the controls have their initial values, so that setting
// these does not call handlers that touch widgets not made yet.
void TFormCreatePhotoShow::BuildPages() {
    // The third callback sets the cancel flag and halts playback but leaves the dialog open,
    // whereas the last one, BtnCancelClick, also closes it.
    Frame = BuildShowWizardFrame(*this, {[this] { BtnGoClick(); }, [this] { BtnBackClick(); },
                                         [this] {
                                             FCancelled = true;
                                             HaltSlideShow();
                                         },
                                         [this] { BtnCancelClick(); }});
    nbCreateShow = Frame->Pages;
    BtnBack = Frame->BtnBack;
    BtnGo = Frame->BtnNext;
    BtnCancel = Frame->BtnCancel;

    auto* ask = AddPage("nbAskSelection", new QWidget);
    auto* askLayout = new QVBoxLayout(ask);
    askLayout->addWidget(ShowWizardHeading("Welcome to the LumoShow Wizard", ask));
    askLayout->addWidget(
        ShowWizardText("This wizard makes a video of your pictures, with transitions between them, "
                       "captions and music if you wish. You can watch it before you save it.",
                       ask));
    const TShowSelectionChoice choice = AddShowSelectionChoice(ask, askLayout);
    LblSel1 = choice.LblSel1;
    rbSelected = choice.rbSelected;
    rbAll = choice.rbAll;

    const TShowLimitPage limit = BuildShowLimitPage(AddPage("nbTooMany", new QWidget));
    LblWarning1 = limit.LblWarning1;
    LblWarning2 = limit.LblWarning2;
    cbDontWarn = limit.cbDontWarn;

    auto* video = AddPage("nbVideoOptions", new QWidget);
    auto* videoLayout = new QVBoxLayout(video);
    videoLayout->addWidget(ShowWizardHeading("Video options", video));
    auto* form = new QFormLayout;
    cbVideoSize = new QComboBox(video);
    for (const char* name : SizeNames) {
        cbVideoSize->addItem(name);
    }
    cbTransitions = new QComboBox(video);
    EditImageDuration = new QLineEdit("4", video);
    EditTransitionDuration = new QLineEdit("1", video);
    form->addRow("Video size:", cbVideoSize);
    form->addRow("Transition:", cbTransitions);
    form->addRow("Image duration (secs):", EditImageDuration);
    form->addRow("Transition duration (secs):", EditTransitionDuration);
    videoLayout->addLayout(form);
    cbTransitionToFirstSlide = new QCheckBox("Transition to first slide", video);
    cbIncludeCaptions = new QCheckBox("Include captions", video);
    cbPlayAudio = new QCheckBox("Include audio with movie", video);
    videoLayout->addWidget(cbTransitionToFirstSlide);
    videoLayout->addWidget(cbIncludeCaptions);
    videoLayout->addWidget(cbPlayAudio);
    auto* audio = new QHBoxLayout;
    EditAudioFile = new QLineEdit(video);
    BtnSelMusic = new QToolButton(video);
    BtnSelMusic->setText("...");
    audio->addWidget(new QLabel("Audio file:", video));
    audio->addWidget(EditAudioFile, 1);
    audio->addWidget(BtnSelMusic);
    videoLayout->addLayout(audio);
    auto* fade = new QHBoxLayout;
    EditFadeAudioDuration = new QLineEdit("3", video);
    EditFadeAudioDuration->setMaximumWidth(60);
    LblAutoAdjusted = new QLabel("Auto adjusted", video);
    fade->addWidget(new QLabel("Fadeout (secs)", video));
    fade->addWidget(EditFadeAudioDuration);
    fade->addSpacing(12);
    fade->addWidget(LblAutoAdjusted);
    fade->addStretch(1);
    videoLayout->addLayout(fade);
    cbAutoDurations = new QCheckBox("Auto adjust image duration to match length of audio", video);
    videoLayout->addWidget(cbAutoDurations);
    videoLayout->addStretch(1);

    auto* caption = AddPage("nbCaptionOptions", new QWidget);
    auto* captionLayout = new QVBoxLayout(caption);
    captionLayout->addWidget(ShowWizardHeading("Caption options", caption));
    auto* captionForm = new QFormLayout;
    cbCaptionLocation = new QComboBox(caption);
    // The order is the numbering that CaptionOrigin works with: 0..2 for the top row and 3..5 for
    // the bottom row, each from left to right. GenerateShow passes the index on unchanged.
    cbCaptionLocation->addItems(
        {"Top Left", "Top Center", "Top Right", "Bottom Left", "Bottom Center", "Bottom Right"});
    cbCaptionLocation->setCurrentIndex(4);
    tbOpacity = new QSlider(Qt::Horizontal, caption);
    tbOpacity->setRange(0, 255);
    tbOpacity->setValue(255);
    cbCaptionDecoration = new QComboBox(caption);
    // The indices equal the values of TCaptionDecoration, 1 being sunken and 2 raised, so these
    // items can't be reordered on their own.
    cbCaptionDecoration->addItems({"None", "Sunken Text", "Raised Text"});
    cbCaptionDecoration->setCurrentIndex(1);
    captionForm->addRow("Location:", cbCaptionLocation);
    captionForm->addRow("Opacity:", tbOpacity);
    captionForm->addRow("Decoration:", cbCaptionDecoration);
    // FCaptionFont keeps the whole set of font widgets because Fontchange hands it to
    // ShowCaptionFont. The members assigned below are further pointers to the same widgets.
    FCaptionFont = AddShowCaptionFont(caption, captionForm, captionLayout);
    cbFontFace = FCaptionFont.cbFontFace;
    cbFontFace->setCurrentFont(QFont("Arial Black"));
    cbFontSize = FCaptionFont.cbFontSize;
    BtnSelColor = FCaptionFont.BtnSelColor;
    BtnBoldFont = FCaptionFont.BtnBoldFont;
    BtnItalicFont = FCaptionFont.BtnItalicFont;
    BtnUnderlineFont = FCaptionFont.BtnUnderlineFont;
    FontPreview = FCaptionFont.FontPreview;
    FontPreview->setMinimumHeight(70);
    FontPreview->setAutoFillBackground(true);
    captionLayout->addStretch(1);

    pbCreating = BuildShowProgressPage(AddPage("nbGenerating", new QWidget), "Please wait...");

    auto* preview = AddPage("nbPreview", new QWidget);
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->addWidget(ShowWizardHeading("Preview", preview));
    PanelPlayer = new TPhotoShowPanel(preview);
    PanelPlayer->setMinimumSize(320, 240);
    previewLayout->addWidget(PanelPlayer, 1);
    auto* controls = new QHBoxLayout;
    BtnPlay = new QPushButton("Play", preview);
    BtnPause = new QPushButton("Pause", preview);
    BtnStop = new QPushButton("Stop", preview);
    pbPlaying = new QProgressBar(preview);
    pbPlaying->setRange(0, 100);
    controls->addWidget(BtnPlay);
    controls->addWidget(BtnPause);
    controls->addWidget(BtnStop);
    controls->addWidget(pbPlaying, 1);
    previewLayout->addLayout(controls);

    auto* finalize = AddPage("nbFinalize", new QWidget);
    auto* finalizeLayout = new QVBoxLayout(finalize);
    finalizeLayout->addWidget(ShowWizardHeading("Save the photo show", finalize));
    auto* dest = new QHBoxLayout;
    EditDestFile = new QLineEdit(finalize);
    BtnSelDest = new QToolButton(finalize);
    BtnSelDest->setText("...");
    dest->addWidget(new QLabel("File:", finalize));
    dest->addWidget(EditDestFile, 1);
    dest->addWidget(BtnSelDest);
    finalizeLayout->addLayout(dest);
    rbSaveWmv = new QRadioButton("Windows Media video (.wmv)", finalize);
    rbSaveAVI = new QRadioButton("Uncompressed video (.avi)", finalize);
    rbSaveWmv->setChecked(true);
    finalizeLayout->addWidget(rbSaveWmv);
    finalizeLayout->addWidget(rbSaveAVI);
    auto* albumRow = new QHBoxLayout;
    LblDestAlbum = new QLabel("Click here to select album", finalize);
    LblDestAlbum->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the click is picked up in eventFilter.
    LblDestAlbum->installEventFilter(this);
    albumRow->addWidget(new QLabel("Add the video to album:", finalize));
    albumRow->addWidget(LblDestAlbum, 1);
    finalizeLayout->addLayout(albumRow);
    const TShowDefinitionBox definition = BuildShowDefinitionBox(finalize, this);
    gbDefinition = definition.gbDefinition;
    cbSaveSettingsTo = definition.cbSaveSettingsTo;
    LblSelAlbumForGroup = definition.LblSelAlbumForGroup;
    EditNewGroupName = definition.EditNewGroupName;
    finalizeLayout->addWidget(gbDefinition);
    finalizeLayout->addStretch(1);

    pbSaveProgress = BuildShowProgressPage(AddPage("nbSaving", new QWidget), "Saving...");

    auto* ok = AddPage("nbFinalOk", new QWidget);
    auto* okLayout = new QVBoxLayout(ok);
    okLayout->addWidget(ShowWizardHeading("Your photo show has been created and saved.", ok));
    okLayout->addStretch(1);

    auto* upgrade = AddPage("nbDxUpgrade", new QWidget);
    auto* upgradeLayout = new QVBoxLayout(upgrade);
    LblUpdateHeading = ShowWizardHeading(QString(), upgrade);
    LblMissing = ShowWizardText(QString(), upgrade);
    upgradeLayout->addWidget(LblUpdateHeading);
    upgradeLayout->addWidget(LblMissing);
    upgradeLayout->addStretch(1);

    // Settings that go into the built show lead to OnChangedSettings or Fontchange, and both set
    // FSettingsChanged. A new control of that kind must be connected in the same way, or the
    // preview would go on using the earlier build. The destination, format and album controls are
    // not connected to either, since changing them needs no new build.
    const auto changed = [this] { OnChangedSettings(); };
    connect(cbVideoSize, &QComboBox::currentIndexChanged, this, changed);
    connect(cbTransitions, &QComboBox::currentIndexChanged, this, changed);
    for (QLineEdit* e : {EditImageDuration, EditTransitionDuration, EditAudioFile, EditFadeAudioDuration}) {
        connect(e, &QLineEdit::textChanged, this, changed);
    }
    for (QCheckBox* box : {cbTransitionToFirstSlide, cbIncludeCaptions, cbPlayAudio, cbAutoDurations}) {
        connect(box, &QCheckBox::toggled, this, changed);
    }
    connect(rbSelected, &QRadioButton::toggled, this, changed);
    const auto font = [this] { Fontchange(); };
    connect(cbCaptionLocation, &QComboBox::currentIndexChanged, this, font);
    connect(cbCaptionDecoration, &QComboBox::currentIndexChanged, this, font);
    connect(tbOpacity, &QSlider::valueChanged, this, font);
    connect(cbFontFace, &QFontComboBox::currentFontChanged, this, font);
    connect(cbFontSize, &QComboBox::currentTextChanged, this, font);
    for (QToolButton* b : {BtnBoldFont, BtnItalicFont, BtnUnderlineFont}) {
        connect(b, &QToolButton::toggled, this, font);
    }
    connect(BtnSelColor, &QToolButton::clicked, this, [this] {
        if (FHost.ChooseColor) {
            const QColor color = FHost.ChooseColor(FFontColor);
            // An invalid colour leaves both the current colour and the built show as they are.
            if (color.isValid()) {
                FFontColor = color;
                Fontchange();
            }
        }
    });
    connect(BtnSelMusic, &QToolButton::clicked, this, [this] {
        Handle("BtnSelMusicClick", [this] {
            if (FHost.ChooseAudioFile) {
                if (const auto file = FHost.ChooseAudioFile(EditAudioFile->text())) {
                    EditAudioFile->setText(*file);
                }
            }
        });
    });
    connect(BtnSelDest, &QToolButton::clicked, this, [this] {
        Handle("SpeedButton1Click", [this] {
            if (FHost.ChooseDestFile) {
                if (const auto file = FHost.ChooseDestFile(EditDestFile->text(), rbSaveWmv->isChecked())) {
                    EditDestFile->setText(*file);
                }
            }
        });
    });
    connect(rbSaveWmv, &QRadioButton::toggled, this, [this] { FixFilenameExt(); });
    connect(cbSaveSettingsTo, &QCheckBox::toggled, this, [this] { SetupSavingDef(); });
    connect(BtnPlay, &QPushButton::clicked, this, [this] {
        if (!FSlideshow) {
            return;
        }
        try {
            FSlideshow->Play();
        } catch (const std::exception& e) {
            Fail("Unable to play preview: \r\n" + ExceptionMessage(e));
        }
    });
    connect(BtnPause, &QPushButton::clicked, this, [this] {
        if (FSlideshow) {
            FSlideshow->Pause();
        }
    });
    connect(BtnStop, &QPushButton::clicked, this, [this] { HaltSlideShow(); });
}

// Turns the release of a mouse button over either album label into a click and consumes the event.
// The enabled test keeps LblSelAlbumForGroup inert while SetupSavingDef has it switched off.
bool TFormCreatePhotoShow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == LblDestAlbum || watched == LblSelAlbumForGroup) &&
        static_cast<QWidget*>(watched)->isEnabled()) {
        Handle("LblDestAlbumClick", [&] {
            if (!FHost.ChooseAlbumGroup) {
                return;
            }
            // The reference stands for the member that belongs to the clicked label, so the same
            // code offers the current choice to the host and stores the new one. A null result
            // keeps the earlier choice.
            TCvGroup*& target = watched == LblDestAlbum ? FDestAlbumGroup : FChosenAlbumGroup;
            if (TCvGroup* chosen = FHost.ChooseAlbumGroup(target)) {
                target = chosen;
            }
            SetupSavingDef();
        });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Runs the body of an event handler and shows a std::exception that escapes it as an error
// message, so that it doesn't travel on into Qt's event loop, which does not support exceptions
// passing through it. A return inside the body ends just the lambda, which is how the handlers
// leave early.
void TFormCreatePhotoShow::Handle(const char* routine, const std::function<void()>& body) {
    try {
        PlainGuard((std::string("TFormCreatePhotoShow.") + routine + " failed: ").c_str(), body);
    } catch (const std::exception& e) {
        Message("Error", ExceptionMessage(e));
    }
}

// Without a Prompter the text is dropped. Fail adds a log entry, so a failed build, preview or
// save leaves a trace even then.
void TFormCreatePhotoShow::Message(const QString& caption, const QString& text) {
    if (FHost.Prompter) {
        FHost.Prompter->ShowMessage(caption, text, caption == "Error", false);
    }
}

void TFormCreatePhotoShow::Fail(const QString& text) {
    Message("Error", text);
    AddToLog(text);
}

// Must be called before the dialog is first shown: FormShow reads the group, the selection flag
// and the counts once, at that moment. The result of CopyShowPictures is kept as the number of
// selected pictures, which the first page displays and the limit check uses.
void TFormCreatePhotoShow::SetPictures(const TPictList& picts, bool selection, TCvGroup* group) {
    FSelectedCount = CopyShowPictures(picts, FPicts);
    FSelectionAvailable = selection;
    FGroup = group;
}

QString TFormCreatePhotoShow::CurrentPage() const {
    return Frame->CurrentPageName();
}

void TFormCreatePhotoShow::SetPage(const QString& name) {
    Frame->ShowPage(name);
}

void TFormCreatePhotoShow::SetupNextBackBtns(bool nextOn, const QString& next, const QString& back,
                                             bool backOn) {
    Frame->SetButtons(nextOn, backOn, next, back);
}

void TFormCreatePhotoShow::ShowIntroScn() {
    SetupNextBackBtns(true, {}, {}, false);
    SetPage("nbAskSelection");
}

void TFormCreatePhotoShow::ShowDxUpgradeScn() {
    // Next and Back are both off here, so the wizard ends on this page and the button reads Close.
    BtnCancel->setText("Close");
    SetupNextBackBtns(false, {}, {}, false);
    LblUpdateHeading->setText("Your system lacks what photo shows are made with.");
    LblMissing->setText(
        "Missing: " + FRequirements.Missing.join(", ") +
        ". Install FFmpeg's libraries with these encoders and Qt Multimedia to make photo shows.");
    SetPage("nbDxUpgrade");
}

void TFormCreatePhotoShow::ShowLimitWarning(int count) {
    // Back is offered when there is a choice between selected and all pictures to return to;
    // otherwise the first page would have nothing to change.
    SetupNextBackBtns(true, {}, {}, FSelectionAvailable);
    LblWarning1->setText("You have chosen to create a photo show from " + QString::number(count) +
                         " pictures.");
    LblWarning2->setText("The recommended maximum for a single show is " +
                         QString::number(PhotoShowPictureLimit) + ".");
    SetPage("nbTooMany");
}

void TFormCreatePhotoShow::ShowVideoOptions() {
    SetupNextBackBtns(true, {}, {}, true);
    SetPage("nbVideoOptions");
    SetupOptions();
}

void TFormCreatePhotoShow::ShowCaptionOptions() {
    SetupNextBackBtns(true, {}, {}, true);
    SetPage("nbCaptionOptions");
    SetupOptions();
}

void TFormCreatePhotoShow::ShowPreview() {
    // Without a built show there is nothing to play or save.
    SetupNextBackBtns(FShowBuilt, {}, {}, true);
    BtnPlay->setEnabled(FShowBuilt);
    BtnPause->setEnabled(FShowBuilt);
    PanelPlayer->ClearFrame();
    SetPage("nbPreview");
}

void TFormCreatePhotoShow::ShowFinalizeScn() {
    SetupNextBackBtns(true, "Save", {}, true);
    SetPage("nbFinalize");
    // A new group is made from the selected pictures, so saving the settings to one is available
    // just for a show of the selection. For a show of all pictures the box is cleared before it is
    // disabled, since SaveShow looks at its tick and not at whether it is enabled.
    if (!UseSelectedOnly()) {
        cbSaveSettingsTo->setChecked(false);
    }
    cbSaveSettingsTo->setEnabled(UseSelectedOnly());
    gbDefinition->setEnabled(UseSelectedOnly());
    SetupSavingDef();
    // A name is proposed while the field is empty, so one taken from the group's settings or typed
    // by the user survives going back and forth. A group named Beach gives Beach_Video.wmv;
    // without a group the name is Movie_ and today's date. FixFilenameExt then fits the extension
    // to the chosen format.
    if (EditDestFile->text().isEmpty()) {
        const QString base =
            FGroup ? FGroup->Name + "_Video" : "Movie_" + QDate::currentDate().toString("yyyyMMdd");
        EditDestFile->setText(MakeUniqueFilename(ShowWithSlash(ImportFolder()) + base + ".wmv", "_"));
    }
    FixFilenameExt();
}

void TFormCreatePhotoShow::ShowFinalStatusOk() {
    BtnCancel->setText("Close");
    SetupNextBackBtns(false, {}, {}, false);
    SetPage("nbFinalOk");
}

// The radio buttons are hidden when there is no selection, so the flag is tested first and the
// state of rbSelected doesn't count in that case.
bool TFormCreatePhotoShow::UseSelectedOnly() const {
    return FSelectionAvailable && rbSelected->isChecked();
}

QSize TFormCreatePhotoShow::FrameSize() const {
    return PhotoShowFrameSize(cbVideoSize->currentIndex());
}

// Qt can send a show event more than once, for example after the window was minimised. FShown lets
// FormShow run at the first one alone, as a second run would overwrite what the user has set and
// go back to the first page.
void TFormCreatePhotoShow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// Puts the group's settings, or defaults, into the controls and then opens the first page. Setting
// the controls fires their change handlers, which does no harm because the show is marked as
// changed at the end anyway.
void TFormCreatePhotoShow::FormShow() {
    Handle("FormShow", [this] {
        QStringList names;
        LoadTransitionNames(names);
        // The list has to be filled before the group's settings are applied, because the stored
        // transition is checked against its count. Index 1 remains when the stored one is out of
        // range.
        cbTransitions->clear();
        cbTransitions->addItems(names);
        cbTransitions->setCurrentIndex(1);
        if (FGroup) {
            const TSlideShowSettings& s = FGroup->Show;
            cbTransitionToFirstSlide->setChecked(s.TrFirst);
            // A stored size that is not in the list falls back to index 5, which is 1280x720; the
            // same default applies without a group.
            cbVideoSize->setCurrentIndex(s.Size >= 0 && s.Size < cbVideoSize->count() ? s.Size : 5);
            if (s.Tran >= 0 && s.Tran < cbTransitions->count()) {
                cbTransitions->setCurrentIndex(s.Tran);
            }
            EditDestFile->setText(s.OutFile);
            EditImageDuration->setText(QString::number(s.ImgDur));
            EditTransitionDuration->setText(QString::number(s.TranDur));
            EditAudioFile->setText(s.Audio);
            cbAutoDurations->setChecked(s.Auto);
            cbPlayAudio->setChecked(s.IncAudio);
            EditFadeAudioDuration->setText(QString::number(s.FadeOut));
            cbIncludeCaptions->setChecked(s.DrwCap);
            if (s.CapLoc >= 0 && s.CapLoc < 6) {
                cbCaptionLocation->setCurrentIndex(s.CapLoc);
            }
            if (s.CapDec >= 0 && s.CapDec < 3) {
                cbCaptionDecoration->setCurrentIndex(s.CapDec);
            }
            tbOpacity->setValue(s.CapOpc);
        } else {
            cbVideoSize->setCurrentIndex(5);
        }
        Fontchange();
        // Nothing has been built yet, so the first step to the preview must generate the show.
        FSettingsChanged = true;
        rbSelected->setVisible(FSelectionAvailable);
        rbAll->setVisible(FSelectionAvailable);
        LblSel1->setVisible(FSelectionAvailable);
        if (FSelectionAvailable) {
            rbSelected->setChecked(true);
            rbSelected->setText("Selected images  (" + QString::number(FSelectedCount) + " images)");
            rbAll->setText("All displayed images  (" + QString::number(FPicts.Count()) + " images)");
        }
        FRequirements.MeetsRequirements() ? ShowIntroScn() : ShowDxUpgradeScn();
    });
}

// Going back and forth without touching a setting reuses the loaded show. ShowPreview is called
// even after a failed build: it then leaves Next, Play and Pause off, while Back stays on so that
// the options can be corrected.
void TFormCreatePhotoShow::BuildAndPreview() {
    if (FSettingsChanged) {
        GenerateShow();
    }
    ShowPreview();
    // A failed build leaves the flag set, so the next Next builds again.
    if (FShowBuilt) {
        FSettingsChanged = false;
    }
}

// Handles one step per press. The page name is read once, before a Show method changes it, so a
// single press can't run through two branches. The generating, saving, final and upgrade pages
// have no branch because Next is switched off on them.
void TFormCreatePhotoShow::BtnGoClick() {
    Handle("BtnGoClick", [this] {
        HaltSlideShow();
        const QString page = CurrentPage();
        if (page == "nbAskSelection") {
            // The comparison is strict, so a count equal to PhotoShowPictureLimit brings no
            // warning. The count is taken before GenerateShow filters the pictures, so it can be
            // higher than the number of images that end up in the show.
            const int n = UseSelectedOnly() ? FSelectedCount : FPicts.Count();
            n > PhotoShowPictureLimit&& FWarnLimit ? ShowLimitWarning(n) : ShowVideoOptions();
        } else if (page == "nbTooMany") {
            ShowVideoOptions();
            // FWarnLimit is a copy taken when the form was made, so it is cleared together with
            // the preference; otherwise going back and forward again would repeat the warning. The
            // next page is already open at this point, so a failing save of the preferences
            // doesn't hold the user up.
            if (cbDontWarn->isChecked() && AmPrefs && AmPrefs->WarnVideoLimit) {
                AmPrefs->WarnVideoLimit = false;
                FWarnLimit = false;
                AmPrefs->SaveIfWritable();
            }
        } else if (page == "nbVideoOptions") {
            // The file is checked while its field is still on screen. GenerateShow would not
            // complain about a missing file but build the show without sound.
            if (cbPlayAudio->isChecked() && !QFileInfo(EditAudioFile->text()).isFile()) {
                Message("Error", "Unable to find specified audio file: " + EditAudioFile->text());
                return;
            }
            cbIncludeCaptions->isChecked() ? ShowCaptionOptions() : BuildAndPreview();
        } else if (page == "nbCaptionOptions") {
            BuildAndPreview();
        } else if (page == "nbPreview") {
            ShowFinalizeScn();
        } else if (page == "nbFinalize") {
            SaveShow();
        }
    });
}

// Follows the forward route in reverse, with the caption page included just when captions are
// ticked. From the video options it returns to the first page even if the limit page came in
// between, so the warning can appear again on the way forward.
void TFormCreatePhotoShow::BtnBackClick() {
    Handle("BtnBackClick", [this] {
        HaltSlideShow();
        const QString page = CurrentPage();
        if (page == "nbTooMany" || page == "nbVideoOptions") {
            ShowIntroScn();
        } else if (page == "nbCaptionOptions") {
            ShowVideoOptions();
        } else if (page == "nbPreview") {
            cbIncludeCaptions->isChecked() ? ShowCaptionOptions() : ShowVideoOptions();
        } else if (page == "nbFinalize") {
            ShowPreview();
        }
    });
}

// The flag is set before playback is halted, so that a save in progress finds it set once Generate
// returns. The close call still goes through closeEvent, which can turn it down while a step is
// running.
void TFormCreatePhotoShow::BtnCancelClick() {
    FCancelled = true;
    HaltSlideShow();
    close();
}

void TFormCreatePhotoShow::closeEvent(QCloseEvent* event) {
    // While a step is running the event is ignored and the dialog stays up until that step has
    // returned. A cancelled save then closes the dialog itself.
    if (CancelAfterRunningStep(*Frame)) {
        event->ignore();
        return;
    }
    HaltSlideShow();
    QDialog::closeEvent(event);
}

void TFormCreatePhotoShow::reject() {
    // Escape during a running step is a Cancel: the step returns first.
    if (CancelAfterRunningStep(*Frame)) {
        return;
    }
    QDialog::reject();
}

// A failure to stop is logged and not passed on, because this is also called from the destructor,
// where an escaping exception would end the program.
void TFormCreatePhotoShow::HaltSlideShow() {
    try {
        if (FSlideshow) {
            FSlideshow->Stop();
        }
    } catch (const std::exception& e) {
        AddToLog(QString("TFormCreatePhotoShow.HaltSlideShow failed: ") + ExceptionMessage(e));
    }
}

// Builds the show anew from the controls. FShowBuilt is cleared first and set at the very end, so
// an early return or an exception leaves the preview page with nothing to play or save. The
// buttons are off during the build, and ShowPreview, which BuildAndPreview calls next, sets them
// again.
void TFormCreatePhotoShow::GenerateShow() {
    FShowBuilt = false;
    if (!FGenerator || !FSlideshow) {
        return;
    }
    try {
        ++FBuildCount;
        SetupNextBackBtns(false, {}, {}, false);
        SetPage("nbGenerating");
        FGenerator->Clear();
        FSlideshow->Timeline.Clear();
        const QSize size = FrameSize();
        FGenerator->Width = size.width();
        FGenerator->Height = size.height();
        // Text that is no finite number counts as 4 seconds per image and 1.5 seconds per
        // transition. StoreShowSettings uses the same fallbacks, so a stored group agrees with
        // what was built.
        const double d = ReadNumber(EditImageDuration->text()).value_or(4.0);
        const double t = ReadNumber(EditTransitionDuration->text()).value_or(1.5);
        int k = 0;
        const bool selectedOnly = UseSelectedOnly();
        for (const auto& pict : FPicts.Picts()) {
            // Deleted records, videos, missing files and, for a show of the selection, unselected
            // pictures are left out. Since k counts just the images that are kept, a skipped
            // picture leaves no gap in the timeline.
            if (pict->Data.deleted || IsVideoFile(pict->FileName()) || (selectedOnly && !pict->FSelected) ||
                !QFileInfo(pict->FileName()).isFile()) {
                continue;
            }
            ++k;
            TDxSlideshowVideo* v = FGenerator->AddImage();
            // Images start d seconds apart but stay t seconds beyond their slot, so the earlier
            // one is still there while the next one's transition runs. With d = 4 and t = 1 the
            // first image lasts from 0 to 5, and the second from 4 to 9 with its transition from 4
            // to 5.
            v->StartTime = (k - 1) * d;
            v->StopTime = k * d + t;
            v->FileName = pict->FileName();
            v->TransitionId = cbTransitions->currentIndex();
            v->TransitionStart = (k - 1) * d;
            v->TransitionStop = (k - 1) * d + t;
            v->Caption = pict->caption;
        }
        if (cbPlayAudio->isChecked() && QFileInfo(EditAudioFile->text()).isFile()) {
            TDxSlideshowAudio* a = FGenerator->AddAudio();
            a->AudioFile = EditAudioFile->text();
            a->StartTime = 0;
            // The audio ends together with the last image. Three images with d = 4 and t = 1 give
            // 3 * 4 + 1 = 13 seconds, and a fade of 3 seconds then starts at 10.
            a->StopTime = k * d + t;
            a->FadeStop = a->StopTime;
            const auto fade = ReadNumber(EditFadeAudioDuration->text());
            // Unlike the two durations, an unreadable fade length has no fallback here: it makes
            // the build fail, and the catch below reports it.
            if (!fade) {
                throw std::runtime_error(
                    ("'" + EditFadeAudioDuration->text() + "' is not a valid floating point value")
                        .toStdString());
            }
            a->FadeStart = a->StopTime - *fade;
        }
        FGenerator->TransitionToFirst = cbTransitionToFirstSlide->isChecked();
        FGenerator->DrawCaptions = cbIncludeCaptions->isChecked();
        if (FGenerator->DrawCaptions) {
            TCaptionFont font;
            // Fontchange has put the chosen font on the preview label, so it is read back from
            // there. A QFont carries no colour, which is why that comes separately from
            // FFontColor.
            font.Font = FontPreview->font();
            font.Color = FFontColor;
            FGenerator->SetFont(font);
            FGenerator->CaptionOpacity = tbOpacity->value();
            FGenerator->CaptionLocation = cbCaptionLocation->currentIndex();
            FGenerator->CaptionDecoration = cbCaptionDecoration->currentIndex();
        }
        // Runs after the images and the audio were added, as fitting one to the other needs both.
        // Both boxes are tested because cbAutoDurations keeps its tick when audio is turned off;
        // SetupOptions merely disables it.
        if (cbPlayAudio->isChecked() && cbAutoDurations->isChecked()) {
            FGenerator->ComputeAutoDurations(t);
        }
        FSlideshow->LoadShow(*FGenerator);
        OnProgress(0);
        // A load that ends without an exception but leaves the timeline empty counts as not built.
        FShowBuilt = !FSlideshow->Timeline.IsEmpty();
    } catch (const std::exception& e) {
        // Whatever was loaded before the failure is dropped, so the player is not left holding
        // part of a show.
        FSlideshow->Timeline.Clear();
        Fail("Unable to generate photo show: \r\n" + ExceptionMessage(e));
    }
}

// Building, saving and playing report through this one method, so all three bars are set,
// whichever page is open. The value is rounded and then clamped: 99.6 shows as 100 and -3 as 0.
void TFormCreatePhotoShow::OnProgress(double percent) {
    PlainGuard("TFormCreatePhotoShow.OnProgress failed: ", [&] {
        const int value = std::clamp(int(std::lround(percent)), 0, 100);
        pbCreating->setValue(value);
        pbSaveProgress->setValue(value);
        pbPlaying->setValue(value);
    });
}

void TFormCreatePhotoShow::FixFilenameExt() {
    QString name = EditDestFile->text();
    if (name.isEmpty()) {
        return;
    }
    const int slash = int(name.lastIndexOf('/'));
    const int dot = int(name.lastIndexOf('.'));
    // A dot counts as the start of an extension when it comes after the last slash and is not the
    // first character of the name. In "/videos.old/show" the dot belongs to the folder, so the new
    // extension is appended; "/v/.show" becomes "/v/.show.wmv" and doesn't lose its name.
    if (dot > slash + 1) {
        name.truncate(dot);
    }
    EditDestFile->setText(name + (rbSaveWmv->isChecked() ? ".wmv" : ".avi"));
}

// The checks come first, and each one that fails returns with the finalize page still open. After
// them the page changes, background tasks are stopped and the video is written. The tasks are
// restarted on the cancelled, the successful and the failed path alike, so a new way out after
// this point needs a restart as well.
void TFormCreatePhotoShow::SaveShow() {
    FixFilenameExt();
    if (!EditDestFile->text().contains('/')) {
        EditDestFile->setText(ShowWithSlash(ImportFolder()) + EditDestFile->text());
    }
    const QString target = EditDestFile->text();
    if (QFileInfo::exists(target)) {
        // Without a Prompter nobody can agree to overwriting, so an existing file is kept and
        // nothing is saved.
        if (!FHost.Prompter || !FHost.Prompter->ShowMessage(
                                   "Warning",
                                   "The output file already exists.  Are you sure you wish to overwrite the "
                                   "file ?",
                                   false, true)) {
            return;
        }
    }
    // The new group is created after the video has been written, so a missing parent album or a
    // blank name is reported now and not after a long run.
    if (cbSaveSettingsTo->isChecked() &&
        (!FChosenAlbumGroup || EditNewGroupName->text().trimmed().isEmpty())) {
        Message("Error", !FChosenAlbumGroup ? "You must choose an album to create the new group within."
                                            : "You must supply a name for the new group.");
        return;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        Message("Error", "Unable to create destination folder.");
        return;
    }
    SetupNextBackBtns(false, {}, {}, false);
    SetPage("nbSaving");
    if (FHost.StopBackgroundTasks) {
        FHost.StopBackgroundTasks();
    }
    const auto restart = [this] {
        if (FHost.RestartBackgroundTasks) {
            FHost.RestartBackgroundTasks();
        }
    };
    try {
        // The flag may still be set from a cancel during an earlier build, which would make this
        // save look cancelled.
        FCancelled = false;
        const bool completed = FSlideshow->Generate(target);
        // The flag is tested besides the result, so a cancel counts even when Generate reports
        // that it completed.
        if (FCancelled || !completed) {
            // The partial file stays where it is and never joins the library.
            restart();
            close();
            return;
        }
        AddVideoToLibrary(target);
        if (cbSaveSettingsTo->isChecked() && FChosenAlbumGroup) {
            auto group = std::make_unique<TCvGroup>(FChosenAlbumGroup->Album());
            group->SetName(EditNewGroupName->text().trimmed());
            // The pointer is taken before the move empties the unique_ptr, because the group is
            // still needed below for adding the pictures and storing the settings.
            FNewGroup = group.get();
            FChosenAlbumGroup->AddChildGroup(std::move(group), -1);
            TCvIndexFile* library = FHost.Library ? FHost.Library() : nullptr;
            for (const auto& pict : FPicts.Picts()) {
                // The group has to receive the library's own records, so each picture in the
                // wizard's list is looked up there by its id. One that isn't found is skipped, and
                // without a library the new group gets its settings but no pictures.
                TPict* own = library ? library->GetPictList().LocatePicById(pict->GetId()) : nullptr;
                if (own && pict->FSelected && FHost.AddToAlbumAndGroup) {
                    FHost.AddToAlbumAndGroup(own, FNewGroup->Album(), FNewGroup);
                }
            }
            StoreShowSettings(*FNewGroup);
        }
        // The group the wizard was opened for receives the settings too, also when a new group has
        // just been given them.
        if (FGroup) {
            StoreShowSettings(*FGroup);
        }
        ShowFinalStatusOk();
        if (FHost.RefreshDisplayedPics) {
            FHost.RefreshDisplayedPics();
        }
        restart();
    } catch (const std::exception& e) {
        restart();
        Fail("Unable to generate slideshow: \r\n" + ExceptionMessage(e));
        // The saving page has its buttons off, so returning here gives them back and lets the user
        // try another name or format.
        ShowFinalizeScn();
    }
}

// Records the finished video in the library and, if an album was chosen, adds it there. A record
// with the same absolute path is reused, so overwriting an earlier video creates no second entry,
// and its deleted mark is cleared because the file exists again. Without a library nothing is
// recorded.
void TFormCreatePhotoShow::AddVideoToLibrary(const QString& file) {
    TCvIndexFile* library = FHost.Library ? FHost.Library() : nullptr;
    if (!library) {
        return;
    }
    const QString name = QFileInfo(file).absoluteFilePath();
    TPict* pict = library->GetPictList().LocatePicByName(name);
    // The host's thumbnail size comes first, then the one from the preferences, and 180 when
    // neither is at hand.
    const int size = FHost.ThumbSize > 0 ? FHost.ThumbSize : (AmPrefs ? AmPrefs->ThumbSize : 180);
    if (pict) {
        pict->Data.deleted = 0;
        pict->SetModified(true);
    } else {
        std::unique_ptr<TPict> record = TPict::CreateWithInit(name);
        pict = library->AddNewPic(std::move(record), false);
    }
    BuildThumbnail(*pict, size, size);
    FSavedPict = pict;
    if (FDestAlbumGroup && FHost.AddToAlbumAndGroup) {
        FHost.AddToAlbumAndGroup(pict, FDestAlbumGroup->Album(), FDestAlbumGroup);
    }
}

// Copies the state of the controls into the group and marks the group as modified. Size,
// transition, caption location and decoration are stored as plain combo box indices, which is why
// FormShow checks their range before it uses them.
void TFormCreatePhotoShow::StoreShowSettings(TCvGroup& group) {
    TSlideShowSettings& s = group.Show;
    s.Size = cbVideoSize->currentIndex();
    s.Tran = cbTransitions->currentIndex();
    s.ImgDur = ReadNumber(EditImageDuration->text()).value_or(4.0);
    s.TranDur = ReadNumber(EditTransitionDuration->text()).value_or(1.5);
    s.IncAudio = cbPlayAudio->isChecked();
    s.Audio = EditAudioFile->text();
    // The fallback is needed because a show without audio is built without reading this field, so
    // unreadable text can get this far.
    s.FadeOut = ReadNumber(EditFadeAudioDuration->text()).value_or(3.0);
    s.OutFile = EditDestFile->text();
    s.Auto = cbAutoDurations->isChecked();
    s.TrFirst = cbTransitionToFirstSlide->isChecked();
    s.DrwCap = cbIncludeCaptions->isChecked();
    const QFont f = FontPreview->font();
    s.FntFace = f.family();
    s.FntSize = f.pointSize();
    // The colour is stored as a packed number with red in the lowest byte: yellow (255, 255, 0)
    // becomes 255 * 256 + 255 = 65535.
    s.FntCol = qint32(ColorToBgr(FFontColor));
    s.FntBld = f.bold();
    s.FntItl = f.italic();
    s.FntUnd = f.underline();
    s.CapLoc = cbCaptionLocation->currentIndex();
    s.CapOpc = tbOpacity->value();
    s.CapDec = cbCaptionDecoration->currentIndex();
    group.SetModified(true);
}

void TFormCreatePhotoShow::OnChangedSettings() {
    FSettingsChanged = true;
    SetupOptions();
}

void TFormCreatePhotoShow::SetupOptions() {
    PlainGuard("TFormCreatePhotoShow.SetupOptions failed: ", [&] {
        EditTransitionDuration->setEnabled(true);
        const bool audio = cbPlayAudio->isChecked();
        // The tick for automatic durations has an effect just while audio is on. The image
        // duration and fade fields are then switched off, and the label next to the fade field
        // shows that the value is adjusted.
        const bool fitted = audio && cbAutoDurations->isChecked();
        EditAudioFile->setEnabled(audio);
        BtnSelMusic->setEnabled(audio);
        cbAutoDurations->setEnabled(audio);
        EditFadeAudioDuration->setEnabled(audio && !fitted);
        LblAutoAdjusted->setEnabled(audio);
        LblAutoAdjusted->setVisible(fitted);
        EditImageDuration->setEnabled(!fitted);
    });
}

// Brings both album labels and the fields for the new group in line with the current choices. It
// runs after the box is toggled, after an album is picked and when the finalize page opens, so the
// label texts are set in one place.
void TFormCreatePhotoShow::SetupSavingDef() {
    const bool on = cbSaveSettingsTo->isChecked();
    LblSelAlbumForGroup->setEnabled(on);
    EditNewGroupName->setEnabled(on);
    LblSelAlbumForGroup->setText(FChosenAlbumGroup ? FChosenAlbumGroup->Name : "Click here to select album");
    LblDestAlbum->setText(FDestAlbumGroup ? FDestAlbumGroup->Name : "Click here to select album");
}

// The preview label is more than a sample: GenerateShow and StoreShowSettings read the font back
// from it, so a change to a font control has to pass through here to take effect. Location,
// opacity and decoration are routed here as well, for the sake of the changed flag.
void TFormCreatePhotoShow::Fontchange() {
    FontPreview->setFont(ShowCaptionFont(FCaptionFont));
    QPalette palette = FontPreview->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, FFontColor);
    FontPreview->setPalette(palette);
    FSettingsChanged = true;
}

void DisplayPhotoShowWizard(TPictList& picts, bool selection, TCvGroup* group,
                            const TPhotoShowWizardHost& host, QWidget* parent) {
    PlainGuard("DisplayPhotoShowWizard failed: ", [&] {
        TFormCreatePhotoShow form(host, parent);
        // The pictures are set before exec, because exec shows the dialog and so triggers
        // FormShow. The call blocks until the wizard is closed, and the group, which the form
        // holds as a plain pointer, must stay alive until then.
        form.SetPictures(picts, selection, group);
        form.exec();
    });
}
