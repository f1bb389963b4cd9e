/*
 * Leads the user page by page from the choice of pictures through options, captions and a preview
 * to a saved show program. BtnGoClick and BtnBackClick pick the next page from the name of the
 * current one. Option controls set FSettingsChanged, which tells BtnGoClick to have BuildShow copy
 * the controls and pictures into FShow; the preview plays FShow and SaveFiles writes it out.
 * FCancel carries a cancel into running work through OnProgress. SetPictures has to run before the
 * dialog is shown, because FormShow reads the counts and the group.
 */
#include "export/CreateSlideShow.h"

#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/Pict.h"
#include "admin/AmPrefs.h"
#include "controls/wizard/WizardFrame.h"
#include "dialogs/DialogServices.h"
#include "export/showwidgets/ShowWidgets.h"
#include "export/showwidgets/SlideMusic.h"
#include "export/showwizard/ShowWizardKit.h"
#include "export/slideshow/SaveShowProgram.h"
#include "export/slideshow/TransitionTable.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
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
#include <QStackedWidget>
#include <QToolButton>

#include <cmath>

namespace {

QString ImportFolder() {
    // Without loaded preferences the home folder takes the place of the import folder.
    return AmPrefs ? AmPrefs->ImportFixedPart : QDir::homePath();
}

} // namespace

TFormCreateSlideShow::TFormCreateSlideShow(TSlideShowWizardHost host, QWidget* parent)
    : QDialog(parent), FHost(std::move(host)) {
    setWindowTitle("Create Slide Show");
    // Kept as a copy so that the limit warning also works, switched on, when there are no
    // preferences.
    FWarnVideoLimit = AmPrefs ? AmPrefs->WarnVideoLimit : true;
    BuildPages();
    // PaintBox1 is created by BuildPages, so the show can be wired to it only now.
    FShow.PaintBox = PaintBox1;
    FShow.MediaPlayer = std::make_unique<TSlideMediaPlayer>();
    FShow.OnProgress = [this](bool& abort, double percent) { OnProgress(abort, percent); };
    resize(620, 460);
}

TFormCreateSlideShow::~TFormCreateSlideShow() {
    // Playback has to end while the paint box still exists: FShow draws on it, and child widgets
    // are deleted later, in the base class destructor.
    HaltSlideShow();
}

QWidget* TFormCreateSlideShow::AddPage(const QString& name, QWidget* page) {
    return Frame->AddPage(name, page);
}

void TFormCreateSlideShow::BuildPages() {
    Frame = BuildShowWizardFrame(*this, {[this] { BtnGoClick(); }, [this] { BtnBackClick(); },
                                         [this] {
                                             // This callback stops the work but leaves the dialog
                                             // open; BtnCancelClick, the one after it, closes it
                                             // too.
                                             FCancel = true;
                                             HaltSlideShow();
                                         },
                                         [this] { BtnCancelClick(); }});
    nbCreateShow = Frame->Pages;
    BtnBack = Frame->BtnBack;
    BtnGo = Frame->BtnNext;
    BtnCancel = Frame->BtnCancel;

    // nbAskSelection
    auto* ask = AddPage("nbAskSelection", new QWidget);
    auto* askLayout = new QVBoxLayout(ask);
    askLayout->addWidget(ShowWizardHeading("Welcome to the Slide Show Wizard", ask));
    askLayout->addWidget(
        ShowWizardText("This wizard makes a slide show that plays by itself: one program file that shows "
                       "your pictures full screen, with music and captions if you wish.",
                       ask));
    const TShowSelectionChoice choice = AddShowSelectionChoice(ask, askLayout);
    LblSel1 = choice.LblSel1;
    rbSelected = choice.rbSelected;
    rbAll = choice.rbAll;

    // nbTooMany
    const TShowLimitPage limit = BuildShowLimitPage(AddPage("nbTooMany", new QWidget));
    LblWarning1 = limit.LblWarning1;
    LblWarning2 = limit.LblWarning2;
    cbDontWarn = limit.cbDontWarn;

    // nbVideoOptions
    auto* video = AddPage("nbVideoOptions", new QWidget);
    auto* videoLayout = new QVBoxLayout(video);
    videoLayout->addWidget(ShowWizardHeading("Slide show options", video));
    auto* form = new QFormLayout;
    cbVideoSize = new QComboBox(video);
    // The position in this list is what gets stored, in a group's Show.Size and in
    // FShow.ImageSize. Inserting or reordering entries would change the meaning of saved settings,
    // of the default 3 (1280x1024) and of the 5 (Original) in BuildShow.
    cbVideoSize->addItems({"640x480", "800x600", "1024x768", "1280x1024", "1600x1200", "Original"});
    // Stays empty until FormShow loads the transition names.
    cbTransitions = new QComboBox(video);
    EditImageDuration = new QLineEdit("4", video);
    EditTransitionDuration = new QLineEdit("1", video);
    form->addRow("Picture size:", cbVideoSize);
    form->addRow("Transition:", cbTransitions);
    form->addRow("Seconds per picture:", EditImageDuration);
    form->addRow("Transition seconds:", EditTransitionDuration);
    videoLayout->addLayout(form);
    cbTransitionToFirstSlide = new QCheckBox("Transition to first slide", video);
    cbIncludeCaptions = new QCheckBox("Include captions", video);
    cbStretchSlideshow = new QCheckBox("Stretch images to display full screen", video);
    cbPlayAudio = new QCheckBox("Include audio with slideshow", video);
    for (QCheckBox* box : {cbTransitionToFirstSlide, cbIncludeCaptions, cbStretchSlideshow, cbPlayAudio}) {
        videoLayout->addWidget(box);
    }
    auto* audio = new QHBoxLayout;
    LabelAudioFileName = new QLabel("Audio file:", video);
    EditAudioFile = new QLineEdit(video);
    BtnSelMusic = new QToolButton(video);
    BtnSelMusic->setText("...");
    audio->addWidget(LabelAudioFileName);
    audio->addWidget(EditAudioFile, 1);
    audio->addWidget(BtnSelMusic);
    videoLayout->addLayout(audio);
    videoLayout->addStretch(1);

    // nbCaptionOptions
    auto* caption = AddPage("nbCaptionOptions", new QWidget);
    auto* captionLayout = new QVBoxLayout(caption);
    captionLayout->addWidget(ShowWizardHeading("Caption options", caption));
    auto* captionForm = new QFormLayout;
    cbCaptionLocation = new QComboBox(caption);
    // BuildShow goes by the position: 0 is the bottom, anything else the top.
    cbCaptionLocation->addItems({"Bottom", "Top"});
    captionForm->addRow("Location:", cbCaptionLocation);
    // The whole set is kept because Fontchange passes it on to work out the font; the members
    // below point to the same controls.
    FCaptionFont = AddShowCaptionFont(caption, captionForm, captionLayout);
    cbFontFace = FCaptionFont.cbFontFace;
    cbFontSize = FCaptionFont.cbFontSize;
    BtnSelColor = FCaptionFont.BtnSelColor;
    BtnBoldFont = FCaptionFont.BtnBoldFont;
    BtnItalicFont = FCaptionFont.BtnItalicFont;
    BtnUnderlineFont = FCaptionFont.BtnUnderlineFont;
    FontPreview = FCaptionFont.FontPreview;
    FontPreview->setMinimumHeight(80);
    captionLayout->addStretch(1);

    // nbGenerating
    pbCreating = BuildShowProgressPage(AddPage("nbGenerating", new QWidget), "Please wait...");

    // nbPreview
    auto* preview = AddPage("nbPreview", new QWidget);
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->addWidget(ShowWizardHeading("Preview", preview));
    auto* PanelPlayer = new QWidget(preview);
    auto* playerLayout = new QVBoxLayout(PanelPlayer);
    playerLayout->setContentsMargins(0, 0, 0, 0);
    PaintBox1 = new TShowPaintBox(PanelPlayer);
    PaintBox1->setMinimumSize(320, 240);
    playerLayout->addWidget(PaintBox1);
    previewLayout->addWidget(PanelPlayer, 1);
    auto* controls = new QHBoxLayout;
    BtnPlay = new QPushButton("Play", preview);
    BtnPause = new QPushButton("Pause", preview);
    BtnStop = new QPushButton("Stop", preview);
    controls->addStretch(1);
    controls->addWidget(BtnPlay);
    controls->addWidget(BtnPause);
    controls->addWidget(BtnStop);
    controls->addStretch(1);
    previewLayout->addLayout(controls);

    // nbFinalize
    auto* finalize = AddPage("nbFinalize", new QWidget);
    auto* finalizeLayout = new QVBoxLayout(finalize);
    finalizeLayout->addWidget(ShowWizardHeading("Save the slide show", finalize));
    auto* dest = new QHBoxLayout;
    EditDestFile = new QLineEdit(finalize);
    SpeedButton1 = new QToolButton(finalize);
    SpeedButton1->setText("...");
    dest->addWidget(new QLabel("File:", finalize));
    dest->addWidget(EditDestFile, 1);
    dest->addWidget(SpeedButton1);
    finalizeLayout->addLayout(dest);
    const TShowDefinitionBox definition = BuildShowDefinitionBox(finalize, this);
    gbDefinition = definition.gbDefinition;
    cbSaveSettingsTo = definition.cbSaveSettingsTo;
    LblAlbumNewGroup = definition.LblAlbumNewGroup;
    LblSelAlbumForGroup = definition.LblSelAlbumForGroup;
    LblNewGroup = definition.LblNewGroup;
    EditNewGroupName = definition.EditNewGroupName;
    finalizeLayout->addWidget(gbDefinition);
    finalizeLayout->addStretch(1);

    // nbSaving
    pbSaveProgress = BuildShowProgressPage(AddPage("nbSaving", new QWidget), "Saving...");

    // nbFinalOk
    auto* ok = AddPage("nbFinalOk", new QWidget);
    auto* okLayout = new QVBoxLayout(ok);
    okLayout->addWidget(ShowWizardHeading("Your slideshow has been created and saved.", ok));
    // The link target is only a marker. The label does not open it; linkActivated leads to
    // Label4Click, which takes the file from EditDestFile.
    Label4 = new QLabel("<a href=\"run\">If you wish to view your slideshow, click here.</a>", ok);
    Label4->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(Label4, &QLabel::linkActivated, this, [this] { Label4Click(); });
    okLayout->addWidget(Label4);
    okLayout->addStretch(1);

    // Option changes mark the show for rebuilding.
    const auto changed = [this] { OnChangedSettings(); };
    connect(cbVideoSize, &QComboBox::currentIndexChanged, this, changed);
    connect(cbTransitions, &QComboBox::currentIndexChanged, this, changed);
    connect(EditImageDuration, &QLineEdit::textEdited, this, changed);
    connect(EditTransitionDuration, &QLineEdit::textEdited, this, changed);
    // Uses textChanged where the durations use textEdited: the file chooser fills this field
    // through setText, which textEdited does not report.
    connect(EditAudioFile, &QLineEdit::textChanged, this, changed);
    for (QCheckBox* box : {cbTransitionToFirstSlide, cbIncludeCaptions, cbStretchSlideshow, cbPlayAudio}) {
        connect(box, &QCheckBox::toggled, this, changed);
    }
    // Another choice of pictures needs a new show as much as another option does.
    connect(rbSelected, &QRadioButton::toggled, this, changed);
    // Takes no arguments, so that one handler suits signals that pass an index, a font, a text or
    // a state.
    const auto font = [this] { Fontchange(); };
    connect(cbCaptionLocation, &QComboBox::currentIndexChanged, this, font);
    connect(cbFontFace, &QFontComboBox::currentFontChanged, this, font);
    connect(cbFontSize, &QComboBox::currentTextChanged, this, font);
    for (QToolButton* b : {BtnBoldFont, BtnItalicFont, BtnUnderlineFont}) {
        connect(b, &QToolButton::toggled, this, font);
    }
    connect(BtnSelColor, &QToolButton::clicked, this, [this] {
        const QColor color = QColorDialog::getColor(FFontColor, this, "Caption colour");
        // Cancelling the colour dialog returns an invalid colour, and the former one is kept.
        if (color.isValid()) {
            FFontColor = color;
            Fontchange();
        }
    });
    connect(BtnSelMusic, &QToolButton::clicked, this, [this] {
        Handle("BtnSelMusicClick", [this] {
            // The host's callbacks may be empty, in which case the button does nothing. An empty
            // result from the chooser leaves the field as it was.
            if (FHost.ChooseAudioFile) {
                if (const auto file = FHost.ChooseAudioFile(EditAudioFile->text())) {
                    EditAudioFile->setText(*file);
                }
            }
        });
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        Handle("SpeedButton1Click", [this] {
            // Works like the music button: without a callback or a chosen file, the destination
            // stays unchanged.
            if (FHost.ChooseDestFile) {
                if (const auto file = FHost.ChooseDestFile(EditDestFile->text())) {
                    EditDestFile->setText(*file);
                }
            }
        });
    });
    connect(cbSaveSettingsTo, &QCheckBox::toggled, this, [this] { SetupSavingDef(); });
    connect(BtnPlay, &QPushButton::clicked, this,
            [this] { Handle("btnPlayClick", [this] { FShow.Start(); }); });
    connect(BtnPause, &QPushButton::clicked, this,
            [this] { Handle("btnPauseClick", [this] { FShow.Pause(); }); });
    connect(BtnStop, &QPushButton::clicked, this,
            [this] { Handle("BtnStopClick", [this] { HaltSlideShow(); }); });
}

bool TFormCreateSlideShow::eventFilter(QObject* watched, QEvent* event) {
    // A label has no click signal, so releasing a mouse button over it counts as the click. The
    // filter sees events before the widget handles them, even for a disabled label, hence the test
    // for enabled. Returning true ends the event here.
    if (watched == LblSelAlbumForGroup && event->type() == QEvent::MouseButtonRelease &&
        LblSelAlbumForGroup->isEnabled()) {
        LblSelAlbumForGroupClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Runs the body of a slot so that no exception gets out into Qt's event loop: the user sees the
// error as a message. The routine name goes into its prefix, such as
// "TFormCreateSlideShow.BtnGoClick failed: ".
void TFormCreateSlideShow::Handle(const char* routine, const std::function<void()>& body) {
    try {
        CvGuard((std::string("TFormCreateSlideShow.") + routine + " failed: ").c_str(), body);
    } catch (const std::exception& e) {
        Message("Error", ExceptionMessage(e));
    }
}

QString TFormCreateSlideShow::Message(const QString& caption, const QString& text) {
    // Without a prompter nothing is shown and the caller carries on. The caption has to be exactly
    // "Error" for the message to be flagged as one.
    if (FHost.Prompter) {
        FHost.Prompter->ShowMessage(caption, text, caption == "Error", false);
    }
    return text;
}

void TFormCreateSlideShow::SetPictures(const TPictList& picts, bool selection, TCvGroup* group) {
    // From here on the form works on its own list FPicts, not on the caller's. That is why
    // SaveFiles looks pictures up by id before it puts them into a group.
    FSelectedCount = CopyShowPictures(picts, FPicts);
    FSelectionFlag = selection;
    FGroup = group;
}

QString TFormCreateSlideShow::CurrentPage() const {
    return Frame->CurrentPageName();
}

void TFormCreateSlideShow::SetPage(const QString& name) {
    Frame->ShowPage(name);
    // Lets the new page paint before long work starts on this thread. It also delivers waiting
    // clicks, so whatever their handlers read or change has to be in order before the call.
    QApplication::processEvents();
}

void TFormCreateSlideShow::SetupNextBackBtns(bool nextOn, bool backOn, const QString& next,
                                             const QString& back) {
    Frame->SetButtons(nextOn, backOn, next, back);
}

void TFormCreateSlideShow::ShowIntroScn() {
    SetupNextBackBtns(true, false);
    SetPage("nbAskSelection");
}

void TFormCreateSlideShow::ShowLimitWarning(int count) {
    // Without a selection the first page offers no choice, so there is nothing to go back for.
    SetupNextBackBtns(true, FSelectionFlag);
    LblWarning1->setText("You have chosen to create a photo show from " + QString::number(count) +
                         " pictures.");
    LblWarning2->setText("The recommended maximum for a single show is " +
                         QString::number(SlideShowPictureLimit) + ".");
    SetPage("nbTooMany");
}

void TFormCreateSlideShow::ShowVideoOptions() {
    SetupNextBackBtns(true, true);
    SetPage("nbVideoOptions");
    SetupOptions();
}

void TFormCreateSlideShow::ShowCaptionOptions() {
    SetupNextBackBtns(true, true);
    SetPage("nbCaptionOptions");
    SetupOptions();
}

void TFormCreateSlideShow::ShowGenerating() {
    // Both buttons go off before the page change, which processes events: a second click on Next
    // would otherwise start the step again inside itself.
    SetupNextBackBtns(false, false);
    SetPage("nbGenerating");
}

void TFormCreateSlideShow::ShowPreview() {
    SetupNextBackBtns(true, true);
    SetPage("nbPreview");
}

void TFormCreateSlideShow::ShowFinalizeScn() {
    Handle("ShowDxUpgradeScn", [this] {
        SetupNextBackBtns(true, true, "Save");
        SetPage("nbFinalize");
        // A new group can be defined only for a show made from the selected pictures, so for all
        // pictures the option is cleared as well as disabled.
        if (!UseSelectedOnly()) {
            cbSaveSettingsTo->setChecked(false);
        }
        cbSaveSettingsTo->setEnabled(UseSelectedOnly());
        gbDefinition->setEnabled(UseSelectedOnly());
        SetupSavingDef();
        // A name is proposed only for an empty field, so returning here after a failed save, or
        // from the preview, keeps what the user typed. A group named Alps gives Alps_Slideshow.run
        // in the import folder, altered if that name is taken.
        if (EditDestFile->text().isEmpty()) {
            const QString name = FGroup ? FGroup->Name + "_Slideshow"
                                        : "Slideshow_" + QDate::currentDate().toString("yyyyMMdd");
            EditDestFile->setText(MakeUniqueFilename(ShowWithSlash(ImportFolder()) + name + ".run", "_"));
        }
        FixFilenameExt();
    });
}

void TFormCreateSlideShow::ShowFinalStatusOk() {
    SetPage("nbFinalOk");
    BtnCancel->setText("Close");
    // Nothing is left to go forward or back to; the former Cancel button, now "Close", ends the
    // wizard.
    SetupNextBackBtns(false, false);
}

bool TFormCreateSlideShow::UseSelectedOnly() const {
    // Both tests are needed: FormShow checks rbSelected even when there is no selection and the
    // button is hidden.
    return FSelectionFlag && rbSelected->isChecked();
}

void TFormCreateSlideShow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can receive several show events. Only the first may set up the pages, since another
    // pass would reset the user's choices and return to the first page.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFormCreateSlideShow::FormShow() {
    Handle("FormShow", [this] {
        // Nothing has been built yet, so the first way to the preview must go through BuildShow.
        FSettingsChanged = true;
        QStringList names;
        LoadTransitionNames(names);
        cbTransitions->clear();
        cbTransitions->addItems(names);
        // The second transition is the default; with a single name in the list the first one
        // stays.
        if (cbTransitions->count() > 1) {
            cbTransitions->setCurrentIndex(1);
        }
        if (FGroup) {
            const TSlideShowSettings& s = FGroup->Show;
            cbTransitionToFirstSlide->setChecked(s.TrFirst);
            // A stored size outside the list, 9 for instance, falls back to entry 3. An unusable
            // transition index below leaves the default chosen above.
            cbVideoSize->setCurrentIndex(s.Size >= 0 && s.Size < cbVideoSize->count() ? s.Size : 3);
            if (s.Tran >= 0 && s.Tran < cbTransitions->count()) {
                cbTransitions->setCurrentIndex(s.Tran);
            }
            EditDestFile->setText(s.OutFile);
            EditImageDuration->setText(QString::number(s.ImgDur));
            EditTransitionDuration->setText(QString::number(s.TranDur));
            EditAudioFile->setText(s.Audio);
            cbPlayAudio->setChecked(s.IncAudio);
            cbIncludeCaptions->setChecked(s.DrwCap);
        } else {
            cbVideoSize->setCurrentIndex(3);
        }
        // Gives the preview label its first font and colour; BuildShow later reads the caption
        // font from that label.
        Fontchange();
        rbSelected->setVisible(FSelectionFlag);
        rbAll->setVisible(FSelectionFlag);
        LblSel1->setVisible(FSelectionFlag);
        rbSelected->setChecked(true);
        rbAll->setText("All displayed images  (" + QString::number(FPicts.Count()) + " images)");
        rbSelected->setText("Selected images  (" + QString::number(FSelectedCount) + " images)");
        ShowIntroScn();
    });
}

// Does the work of the page being left and then shows the next one. A plain return keeps the user
// on the page, as after a missing audio file.
void TFormCreateSlideShow::BtnGoClick() {
    Handle("BtnGoClick", [this] {
        // The preview must not go on playing behind another page or while the show is rebuilt or
        // saved.
        HaltSlideShow();
        const QString page = CurrentPage();
        if (page == "nbAskSelection") {
            const int n = UseSelectedOnly() ? FSelectedCount : FPicts.Count();
            // The limit itself is still allowed: the warning comes from one picture more.
            n > SlideShowPictureLimit&& FWarnVideoLimit ? ShowLimitWarning(n) : ShowVideoOptions();
        } else if (page == "nbTooMany") {
            // The page changes first, so a failure to store the preference is reported but does
            // not hold the user at the warning.
            ShowVideoOptions();
            if (cbDontWarn->isChecked() && AmPrefs && AmPrefs->WarnVideoLimit) {
                AmPrefs->WarnVideoLimit = false;
                FWarnVideoLimit = false;
                AmPrefs->SaveIfWritable();
            }
        } else if (page == "nbVideoOptions") {
            // Checked here because BuildShow leaves out an audio file it cannot find without
            // saying so.
            if (cbPlayAudio->isChecked() && !QFileInfo(EditAudioFile->text()).isFile()) {
                Message("Error", "Unable to find specified audio file: " + EditAudioFile->text());
                return;
            }
            // With captions on, building waits until the caption page is left, because the font
            // and location belong to the show too.
            if (cbIncludeCaptions->isChecked()) {
                ShowCaptionOptions();
                return;
            }
            // With nothing changed since the last build, the show in FShow is previewed again as
            // it is.
            if (FSettingsChanged) {
                BuildShow();
            }
            ShowPreview();
            // Cleared only after the build and the page change: if either throws, the flag stays
            // set and the next click builds again.
            FSettingsChanged = false;
        } else if (page == "nbCaptionOptions") {
            if (FSettingsChanged) {
                BuildShow();
            }
            ShowPreview();
            FSettingsChanged = false;
        } else if (page == "nbPreview") {
            ShowFinalizeScn();
        } else if (page == "nbFinalize") {
            SaveFiles();
        }
    });
}

// Goes back along the way BtnGoClick came, but from the options it goes straight to the first
// page, passing over the limit warning.
void TFormCreateSlideShow::BtnBackClick() {
    Handle("BtnBackClick", [this] {
        HaltSlideShow();
        const QString page = CurrentPage();
        if (page == "nbTooMany" || page == "nbVideoOptions") {
            ShowIntroScn();
        } else if (page == "nbCaptionOptions") {
            ShowVideoOptions();
        } else if (page == "nbPreview") {
            // The caption page is on the way back only if it was on the way forward.
            cbIncludeCaptions->isChecked() ? ShowCaptionOptions() : ShowVideoOptions();
        } else if (page == "nbFinalize") {
            ShowPreview();
        }
    });
}

void TFormCreateSlideShow::BtnCancelClick() {
    // Set before close(), which closeEvent may refuse during a running step; that step then learns
    // of the cancel at its next OnProgress.
    FCancel = true;
    HaltSlideShow();
    close();
}

void TFormCreateSlideShow::closeEvent(QCloseEvent* event) {
    // The close is refused while a step is running, as in reject(), and left until that step has
    // returned.
    if (CancelAfterRunningStep(*Frame)) {
        event->ignore();
        return;
    }
    HaltSlideShow();
    FCancel = true;
    QDialog::closeEvent(event);
}

void TFormCreateSlideShow::reject() {
    // Escape during a running step is a Cancel: the step returns first.
    if (CancelAfterRunningStep(*Frame)) {
        return;
    }
    QDialog::reject();
}

// Swallows failures because the destructor calls it too, and an exception leaving a destructor
// would end the program.
void TFormCreateSlideShow::HaltSlideShow() {
    try {
        FShow.Stop();
    } catch (const std::exception&) {
        // Stopping switches the preview off; a failure there leaves nothing running to lose.
    }
}

// Turns the controls and the picture list into the show that the preview plays and SaveFiles
// writes. It starts from cleared lists, so building again does not add the pictures twice.
void TFormCreateSlideShow::BuildShow() {
    ShowGenerating();
    FShow.Files.clear();
    FShow.Captions.clear();
    FShow.SlideCount = 0;
    FShow.AudioFileName.clear();
    FShow.CurrentIndex = 0;
    // The preview uses the "Original" entry of the size list; SaveFiles sets the size the user
    // chose just before writing.
    FShow.ImageSize = 5;
    FShow.SlideDuration = GetImageDuration();
    const bool selectedOnly = UseSelectedOnly();
    for (const auto& pict : FPicts.Picts()) {
        // Deleted pictures and videos are left out, as are pictures whose file is missing, so a
        // show can have fewer slides than the number given on the first page.
        if (pict->Data.deleted || IsVideoFile(pict->FileName()) || (selectedOnly && !pict->FSelected)) {
            continue;
        }
        if (QFileInfo(pict->FileName()).isFile()) {
            // Files and Captions are parallel lists: each file gets one caption at the same
            // position, even an empty one.
            FShow.Files << pict->FileName();
            FShow.Captions << pict->caption;
        }
    }
    if (cbPlayAudio->isChecked() && QFileInfo(EditAudioFile->text()).isFile()) {
        FShow.AudioFileName = EditAudioFile->text();
    }
    FShow.ShowCaptions = cbIncludeCaptions->isChecked();
    if (FShow.ShowCaptions) {
        // Read from the preview label, which Fontchange keeps up to date, so the show gets the
        // font the user saw there.
        const QFont f = FontPreview->font();
        FShow.FontName = f.family();
        FShow.FontColor = FFontColor;
        FShow.FontBold = f.bold();
        FShow.FontItalic = f.italic();
        FShow.FontUnderline = f.underline();
        FShow.FontSize = f.pointSize();
        FShow.CaptionLocation = cbCaptionLocation->currentIndex() != 0 ? "top" : "bottom";
    }
    bool abort = false;
    // Puts both progress bars at zero and lets the page paint; the abort flag is passed only
    // because the call needs one.
    OnProgress(abort, 0);
}

double TFormCreateSlideShow::GetImageDuration() const {
    // Text that cannot be read as a number counts as 4 seconds, the value the field starts with.
    return ReadShowNumber(EditImageDuration->text()).value_or(4.0);
}

double TFormCreateSlideShow::GetTransitionDuration() const {
    // Unreadable text counts as 1.5 seconds.
    return ReadShowNumber(EditTransitionDuration->text()).value_or(1.5);
}

// Replaces the extension by .run, so /shows/trip.avi becomes /shows/trip.run; calling it again
// changes nothing.
void TFormCreateSlideShow::FixFilenameExt() {
    QString name = EditDestFile->text();
    const int slash = name.lastIndexOf('/');
    const int dot = name.lastIndexOf('.');
    // The dot must stand after the first character of the file name. In /my.shows/trip it belongs
    // to the folder, and in /shows/.trip it begins the name, so nothing is cut and .run is added.
    if (dot > slash + 1) {
        name.truncate(dot);
    }
    EditDestFile->setText(name + ".run");
}

bool TFormCreateSlideShow::ValidateSaveInfo() {
    // A bare file name goes into the import folder; a path with a slash is taken as typed.
    if (!EditDestFile->text().contains('/')) {
        EditDestFile->setText(ShowWithSlash(ImportFolder()) + EditDestFile->text());
    }
    if (QFileInfo::exists(EditDestFile->text())) {
        // Without a prompter nobody can agree to overwriting, so an existing file stops the save.
        if (!FHost.Prompter || !FHost.Prompter->ShowMessage(
                                   "Warning",
                                   "The output file already exists.  Are you sure you wish to overwrite the "
                                   "file ?",
                                   false, true)) {
            return false;
        }
    }
    // The album and the group name matter only when a group is to be made, and they are checked
    // now so that the save does not start without them.
    if (cbSaveSettingsTo->isChecked()) {
        if (!FChosenAlbumGroup) {
            Message("Error", "You must choose an album to create the new group within.");
            return false;
        }
        if (EditNewGroupName->text().trimmed().isEmpty()) {
            Message("Error", "You must supply a name for the new group.");
            return false;
        }
    }
    return true;
}

// Writes the show program and then, if asked, records the settings and pictures in a new album
// group. The group comes last so that a failed or cancelled save leaves none behind.
void TFormCreateSlideShow::SaveFiles() {
    // The extension is settled before the checks, so the question about overwriting concerns the
    // name that will really be written.
    FixFilenameExt();
    if (!ValidateSaveInfo()) {
        return;
    }
    const QString target = EditDestFile->text();
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        Message("Error", "Unable to create destination folder.");
        return;
    }
    // Cleared before the page change pumps events: a Cancel pressed from here on stops the save.
    FCancel = false;
    SetPage("nbSaving");
    SetupNextBackBtns(false, false);
    if (FHost.StopBackgroundTasks) {
        FHost.StopBackgroundTasks();
    }
    // Restarts the background tasks in its destructor, so they resume on each way out of the
    // function, by return or by exception.
    struct Restart {
        TSlideShowWizardHost& Host;
        ~Restart() {
            if (Host.RestartBackgroundTasks) {
                Host.RestartBackgroundTasks();
            }
        }
    } restart{FHost};
    // Replaces the preview size that BuildShow set with the position chosen in the size list.
    FShow.ImageSize = cbVideoSize->currentIndex();
    FShow.StretchImageDisplay = cbStretchSlideshow->isChecked();
    // The host may name the folder of the stub program; otherwise it is expected beside the
    // application.
    const QString folder =
        FHost.StubFolder.isEmpty() ? QCoreApplication::applicationDirPath() : FHost.StubFolder;
    const QString stub = ShowWithSlash(folder) + "slidestub";
    if (!QFileInfo(stub).isFile()) {
        Message("Error", "Cannot find stub to build slideshow from.");
        // Returning to the save page gives the user the buttons back, which were switched off for
        // the save.
        ShowFinalizeScn();
        return;
    }
    bool saved = false;
    try {
        saved = SaveShowProgram(FShow, stub, target);
    } catch (const std::exception& e) {
        // The reason goes to the log with the message; the user sees the file it concerns.
        Message("Error", "Unable to save slideshow to: " + target);
        qWarning("%s", e.what());
        ShowFinalizeScn();
        return;
    }
    // After a cancel neither the group nor the final page follows.
    if (!saved || FCancel) {
        return;
    }
    if (cbSaveSettingsTo->isChecked()) {
        SetupNewDefGrp(FChosenAlbumGroup, EditNewGroupName->text().trimmed());
        TPictList* library = FHost.LibraryPicts ? FHost.LibraryPicts() : nullptr;
        if (FNewGroup && library && FHost.AddToAlbumAndGroup) {
            for (const auto& pict : FPicts.Picts()) {
                if (UseSelectedOnly() && !pict->FSelected) {
                    continue;
                }
                // FPicts holds the wizard's own pictures, while the group needs those of the
                // library, found by id. A picture unknown to the library is passed over.
                if (TPict* own = library->LocatePicById(pict->GetId())) {
                    FHost.AddToAlbumAndGroup(own, FNewGroup->Album(), FNewGroup);
                }
            }
        }
    }
    // FormShow reads these values back when the wizard is opened for this group. Size and
    // transition are stored as list positions.
    if (FNewGroup) {
        TSlideShowSettings& s = FNewGroup->Show;
        s.Size = cbVideoSize->currentIndex();
        s.Tran = cbTransitions->currentIndex();
        s.ImgDur = GetImageDuration();
        s.TranDur = GetTransitionDuration();
        s.Audio = EditAudioFile->text();
        s.IncAudio = cbPlayAudio->isChecked();
        s.TrFirst = cbTransitionToFirstSlide->isChecked();
        s.DrwCap = cbIncludeCaptions->isChecked();
    }
    ShowFinalStatusOk();
    if (FHost.RefreshDisplayedPics) {
        FHost.RefreshDisplayedPics();
    }
}

void TFormCreateSlideShow::SetupNewDefGrp(TCvGroup* albumGroup, const QString& name) {
    if (!albumGroup) {
        return;
    }
    auto group = std::make_unique<TCvGroup>(albumGroup->Album());
    group->SetName(name);
    // The plain pointer is taken before ownership moves to the parent group; it stays valid as
    // long as the parent keeps the new group.
    FNewGroup = group.get();
    albumGroup->AddChildGroup(std::move(group), -1);
}

// Called during long work on the user-interface thread, which handles no clicks or repaints by
// itself. Both bars are set because only the one on the current page is visible; 41.6 shows as 42.
void TFormCreateSlideShow::OnProgress(bool& abort, double percent) {
    QApplication::processEvents();
    pbCreating->setValue(int(std::lround(percent)));
    pbSaveProgress->setValue(int(std::lround(percent)));
    // Read after events were processed, so a Cancel clicked since the last call takes effect now.
    // The second round of events paints the bars.
    abort = FCancel;
    QApplication::processEvents();
}

void TFormCreateSlideShow::OnChangedSettings() {
    FSettingsChanged = true;
    // The audio option is among the controls that lead here, and the audio fields follow it.
    SetupOptions();
}

void TFormCreateSlideShow::SetupOptions() {
    EditImageDuration->setEnabled(true);
    EditTransitionDuration->setEnabled(true);
    const bool audio = cbPlayAudio->isChecked();
    LabelAudioFileName->setEnabled(audio);
    EditAudioFile->setEnabled(audio);
    BtnSelMusic->setEnabled(audio);
}

void TFormCreateSlideShow::SetupSavingDef() {
    const bool on = cbSaveSettingsTo->isChecked();
    // The list needs its type spelled out, because pointers to labels and to an edit field give no
    // common type to deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{LblAlbumNewGroup, LblSelAlbumForGroup, LblNewGroup,
                                                      EditNewGroupName}) {
        w->setEnabled(on);
    }
    // The label serves as a button too: it shows the chosen album group or, before a choice, the
    // invitation to click.
    LblSelAlbumForGroup->setText(FChosenAlbumGroup ? FChosenAlbumGroup->Name : "Click here to select album");
}

void TFormCreateSlideShow::LblSelAlbumForGroupClick() {
    Handle("LblSelAlbumForGroupClick", [this] {
        if (FHost.ChooseAlbumGroup) {
            // A null result keeps the group chosen before.
            if (TCvGroup* chosen = FHost.ChooseAlbumGroup(FChosenAlbumGroup)) {
                FChosenAlbumGroup = chosen;
            }
        }
        SetupSavingDef();
    });
}

// Makes the preview label show the caption font and colour as chosen. BuildShow takes the font
// from that label, so a font control not connected to this method would have no effect on the
// show.
void TFormCreateSlideShow::Fontchange() {
    FontPreview->setFont(ShowCaptionFont(FCaptionFont));
    SetShowColors(FontPreview, Qt::black, FFontColor);
    FSettingsChanged = true;
}

void TFormCreateSlideShow::Label4Click() {
    Handle("Label4Click", [this] {
        if (FHost.RunProgram) {
            // The field still names the file just saved: it is on the save page, and the final
            // page offers no way back to it.
            FHost.RunProgram(EditDestFile->text());
        }
    });
}

void DisplaySlideShowWizard(TPictList& picts, bool selection, TCvGroup* group,
                            const TSlideShowWizardHost& host, QWidget* parent) {
    CvGuard("DisplaySlideShowWizard failed: ", [&] {
        // The form lives on the stack and exec() returns when it is closed. The group is passed as
        // a plain pointer, so it must exist until then.
        TFormCreateSlideShow form(host, parent);
        form.SetPictures(picts, selection, group);
        form.exec();
    });
}
