// The Display pages of the preferences dialog: General, Thumbnails, Slideshow, Full Screen,
// Videos and Captions.
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/FormPrefs.h"
#include "admin/FormPrefsParts.h"
#include "dialogs/DialogServices.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include <cmath>

using namespace prefsparts;

namespace {
// Builds six pages of check boxes, combos, spin boxes and a memory slider, then moves values
// between these controls and the preference objects AmPrefs and PicSettings. The Build methods
// create the controls and keep them in members, so they have to run before ShowDisplayPages fills
// those controls or ApplyDisplayPages reads them back. Show and Apply mirror one another, and
// several stored values are plain combo indexes, so reordering such a list changes what saved
// numbers mean. The background colour and the caption fonts wait in BackgroundColor and Captions
// until Apply copies them out.
const int kThumbSizes[] = {75, 100, 125, 150, 160, 180, 200, 225, 250};
// Positions 0 and 1 are special: ShowDisplayPages and ApplyDisplayPages map them to the stored
// values 0 and -1. The other entries must stay a whole number followed by %, because a stored size
// is found by building that text and read back by stripping the sign.
const char* const kInitialSizes[] = {"Fit to screen", "Last viewed", "800%", "400%", "200%", "150%",
                                     "100%",          "75%",         "50%",  "25%",  "10%"};

// A number rounded to the nearest multiple of ten, halves of the tenth to even.
int RoundToTen(double value) {
    // In the default rounding mode 45 becomes 4.5, then 4, so the result is 40, while 55 becomes
    // 5.5, then 6, which gives 60.
    return int(std::nearbyint(value / 10.0)) * 10;
}

// Size is taken as points. A QFont has no place for the colour and character set of a TPrefsFont,
// so those two are lost in this direction.
QFont ToQFont(const TPrefsFont& font) {
    QFont result(font.Name, font.Size);
    result.setBold(font.Bold);
    result.setItalic(font.Italic);
    result.setUnderline(font.Underline);
    result.setStrikeOut(font.StrikeOut);
    return result;
}

// The colour and character set stay; the rest comes from the font dialog.
void FromQFont(const QFont& font, TPrefsFont& target) {
    target.Name = font.family();
    // pointSize() is -1 for a font whose size was given in pixels; the old size is kept then, so
    // no negative size gets stored.
    target.Size = font.pointSize() > 0 ? font.pointSize() : target.Size;
    target.Bold = font.bold();
    target.Italic = font.italic();
    target.Underline = font.underline();
    target.StrikeOut = font.strikeOut();
}

// The lowest byte is red, the next green and the third blue; higher bits are dropped. For example
// 0xFF8000 gives red 0, green 128, blue 255. The colour button in BuildFullScreen packs its result
// in the same order, so the two have to change together.
QColor ToQColor(TColor color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}
} // namespace

// The page is made without a parent, so the caller has to place it in the dialog or own it. The
// same holds for the other Build methods.
QWidget* TFormPrefs::BuildGeneral() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QVBoxLayout* look = Group(layout, QStringLiteral("Overall Appearance"));
    // The position in this list is the number handed to ApplyScheme and stored in DisplayScheme,
    // so new schemes belong at the end.
    CbScheme = Combo({"Default (Grey)", "Vista XP", "MSN", "Luna (Blue)", "Luna (Green)", "Luna (Silver)",
                      "Mac OSX", "Office 2003", "Modern Purple", "Modern Blue"});
    Row(look, QStringLiteral("Display Scheme"), CbScheme);
    ChkStartFullScn = Check(look, QStringLiteral("Start full-screen"));
    ChkShowStatusBar = Check(look, QStringLiteral("Show Status Bar"));
    ChkShowDateBar = Check(look, QStringLiteral("Show Photo Timeline"));
    ChkAddAtTop = Check(layout, QStringLiteral("Add New Albums to Top"));
    ChkShowAlbumDescr = Check(layout, QStringLiteral("Show Album Description Above Thumbnails"));
    ChkShowPDF = Check(layout, QStringLiteral("Display and View PDF files "));
    ChkIntlKeyboards = Check(layout, QStringLiteral("Enable International Keyboard Input"));
    layout->addStretch();
    // The scheme is tried out at once; Cancel puts the one shown on opening back.
    connect(CbScheme, &QComboBox::activated, this, [](int index) {
        // The activated signal comes from a user's choice and not from setCurrentIndex, so filling
        // the page in ShowDisplayPages applies no scheme. ApplyScheme may be unset; the choice
        // then takes effect no earlier than ApplyDisplayPages.
        if (PrefsHost().ApplyScheme) {
            PrefsHost().ApplyScheme(index);
        }
    });
    return page;
}

QWidget* TFormPrefs::BuildThumbnails() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QVBoxLayout* thumbs = Group(layout, QStringLiteral("Thumbnails"));
    ChkOnlySelected = Check(thumbs, QStringLiteral("Display only in selected album/sub-album"));
    ChkThumbSubs = Check(thumbs, QStringLiteral("Display sub-albums above thumbnails"));
    ChkArchivedDeleted = Check(thumbs, QStringLiteral("Display removed archived files"));
    ChkUseAutoRotate = Check(thumbs, QStringLiteral("Display using EXIF orientation flag"));
    QVBoxLayout* tips = Group(layout, QStringLiteral("Display with Tooltips"));
    auto* grid = new QGridLayout;
    tips->addLayout(grid);
    // Holds the addresses of the members, so that the loop below can store the new check boxes in
    // them. Entry i belongs to caption i, and the arrays in ShowDisplayPages and ApplyDisplayPages
    // repeat this order.
    QCheckBox** boxes[] = {&ChkToolCaption,   &ChkToolFilename, &ChkToolFilesize, &ChkToolDimensions,
                           &ChkToolPicDate,   &ChkToolFiledate, &ChkToolKeywords, &ChkToolAuthor,
                           &ChkToolCopyright, &ChkToolComment,  &ChkToolExt};
    const char* const captions[] = {"Caption",      "Filename", "Filesize",       "Dimensions",
                                    "Picture date", "Filedate", "Keywords",       "Author",
                                    "Copyright",    "Comment",  "Show extensions"};
    for (int i = 0; i < 11; ++i) {
        *boxes[i] = new QCheckBox(QString::fromLatin1(captions[i]));
        // Fills the grid column by column with six rows: box 5 lands in row 5 of column 0, box 6
        // in row 0 of column 1, and box 10 in row 4 of column 1.
        grid->addWidget(*boxes[i], i % 6, i / 6);
    }
    QVBoxLayout* creation = Group(layout, QStringLiteral("Thumbnail Creation"));
    CbThumbSize = new QComboBox;
    for (int size : kThumbSizes) {
        // The size goes in twice, as text and as item data. Show and Apply work with the data, so
        // this list can be reordered without harm to stored sizes.
        CbThumbSize->addItem(QString::number(size), size);
    }
    Row(creation, QStringLiteral("Creation size"), CbThumbSize);
    ChkSmooth = Check(creation, QStringLiteral("Build thumbnails using Lanczos"));
    ChkRebuildThumbs = Check(creation, QStringLiteral("Rebuild all thumbnails now"));
    // No range is set here, because it depends on the machine's memory; SetupMemorySlider sets it
    // whenever the pages are filled.
    SliderMemory = new QSlider(Qt::Horizontal);
    LblMemMin = new QLabel;
    LblMemMax = new QLabel;
    LblMemPos = new QLabel;
    auto* slider = new QHBoxLayout;
    slider->addWidget(new QLabel(QStringLiteral("Max. thumbnail memory")));
    slider->addWidget(LblMemMin);
    slider->addWidget(SliderMemory, 1);
    slider->addWidget(LblMemMax);
    slider->addWidget(LblMemPos);
    creation->addLayout(slider);
    layout->addStretch();
    // Follows later moves of the slider. SetupMemorySlider writes the first figure itself, since
    // valueChanged stays silent when the value does not change.
    connect(SliderMemory, &QSlider::valueChanged, this,
            [this](int value) { LblMemPos->setText(QString::number(value) + " MB"); });
    // Turning the orientation flag on asks first: other programs may then show pictures turned.
    connect(ChkUseAutoRotate, &QCheckBox::clicked, this, [this](bool checked) {
        // The clicked signal is not sent by setChecked, so loading a stored flag in
        // ShowDisplayPages does not bring up this question. Turning the option off skips it too,
        // as checked is tested first.
        if (checked && !DialogPrompter().ShowMessage(QStringLiteral("Warning"),
                                                     "Are you sure you want to turn on the auto orientation "
                                                     "feature ?\nUsing this option can cause display "
                                                     "problems with other programs.\n\nYou should consider "
                                                     "using the Filter option to locate all images\n"
                                                     "that require rotation and then rotating them using the "
                                                     "Image Operations\nfeature (which performs a "
                                                     "lossless rotatation).  \n\n",
                                                     false, true)) {
            // The box is already ticked when clicked arrives, so a refusal has to untick it. This
            // sends no second clicked signal and so cannot ask again.
            ChkUseAutoRotate->setChecked(false);
        }
    });
    return page;
}

QWidget* TFormPrefs::BuildSlideshow() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    SpinSSDelay = Spin(0, 100);
    Row(layout, QStringLiteral("Slideshow delay (secs)"), SpinSSDelay);
    ChkCycle = Check(layout, QStringLiteral("Cycle slideshow"));
    ChkSSRandom = Check(layout, QStringLiteral("Random order"));
    ChkSSUseCap = Check(layout, QStringLiteral("Display captions in slideshow"));
    ChkSSUseFname = Check(layout, QStringLiteral("Display filenames in slideshow"));
    ChkSSUseFilter = Check(layout, QStringLiteral("Apply filter in slideshow"));
    // The chosen position is stored as SSResizeMethod. The full-screen filter combo is filled from
    // the same ResizeFilters() list and stored separately as FSResizeMethod.
    CbSSFilter = Combo(ResizeFilters());
    layout->addWidget(CbSSFilter);
    QVBoxLayout* trans = Group(layout, QStringLiteral("Transitions"));
    ChkSSUseTrans = Check(trans, QStringLiteral("Use transitions in slideshow"));
    CbSSEffect = Combo(TransitionEffects());
    LblSSEffect = Row(trans, QStringLiteral("Effect"), CbSSEffect);
    SpinSSTransDelay = Spin(0, 100);
    LblSSTransDelay = Row(trans, QStringLiteral("Delay"), SpinSSTransDelay);
    trans->addWidget(new QLabel(QStringLiteral("(0 = fastest)")));
    layout->addStretch();
    return page;
}

QWidget* TFormPrefs::BuildFullScreen() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QVBoxLayout* size = Group(layout, QStringLiteral("Size and color"));
    SpinMaxScaling = Spin(100, 500);
    Row(size, QStringLiteral("Max. scaling %"), SpinMaxScaling);
    BtnBackground = new QPushButton(QStringLiteral("Background Color"));
    size->addWidget(BtnBackground);
    CbInitialSize = new QComboBox;
    for (const char* text : kInitialSizes) {
        CbInitialSize->addItem(QString::fromLatin1(text));
    }
    Row(size, QStringLiteral("Initial Size"), CbInitialSize);
    QVBoxLayout* look = Group(layout, QStringLiteral("Appearance options"));
    CbFSFilter = Combo(ResizeFilters());
    LblFSFilter = Row(look, QStringLiteral("Filter"), CbFSFilter);
    ChkFSFilter = Check(look, QStringLiteral("Apply filter on full screen"));
    ChkUseICC = Check(look, QStringLiteral("Use the display's colour profile"));
    QVBoxLayout* nav = Group(layout, QStringLiteral("Navigation options"));
    // Stored by position as FSMouseWheel: 0 scrolls and 1 zooms.
    CbMouseWheel = Combo({"Scrolls pictures", "Zooms in/out"});
    Row(nav, QStringLiteral("Mouse wheel"), CbMouseWheel);
    QVBoxLayout* show = Group(layout, QStringLiteral("Display Options"));
    ChkFSThumbnails = Check(show, QStringLiteral("Display thumbnails"));
    ChkFSObject = Check(show, QStringLiteral("Display picture properties"));
    ChkFSStatus = Check(show, QStringLiteral("Display status bar"));
    ChkFSToolbar = Check(show, QStringLiteral("Display tool bar"));
    ChkCaptionBar = Check(show, QStringLiteral("Display caption"));
    ChkFilenameBar = Check(show, QStringLiteral("Display filename"));
    layout->addStretch();
    connect(BtnBackground, &QPushButton::clicked, this, [this] {
        // The dialog starts from the colour pending in this form, which may differ from the stored
        // one if the user has already picked another.
        const QColor chosen = QColorDialog::getColor(ToQColor(BackgroundColor), this);
        // A cancelled colour dialog returns an invalid colour, and the pending colour then stays.
        if (chosen.isValid()) {
            // Packs red into the lowest byte, the reverse of ToQColor: red 255, green 128, blue 0
            // becomes 0x0080FF.
            SetBackgroundColor(TColor(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16)));
        }
    });
    return page;
}

QWidget* TFormPrefs::BuildVideos() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    ChkUseMediaPlayer = Check(layout, QStringLiteral("Display videos using default viewer"));
    ChkAutoStartVideo = Check(layout, QStringLiteral("Auto start videos in preview"));
    ChkFSStartVideos = Check(layout, QStringLiteral("Auto start videos on full screen viewer"));
    CbVideoSize = Combo({"100%", "Fit to screen"});
    Row(layout, QStringLiteral("Startup Video Size"), CbVideoSize);
    // This box and SpinVideoSecs share one stored number, MaxVideoThumbSecs, where a value below 1
    // means that the box is off.
    ChkExternalThumbs = Check(
        layout, QStringLiteral("Build video thumbnails using external process (slower but more reliable)"));
    SpinVideoSecs = Spin(5, 600);
    Row(layout, QStringLiteral("Max. time to allow (secs)"), SpinVideoSecs);
    // No codec download link: FFmpeg is built in.
    layout->addStretch();
    return page;
}

// Builds two tabs with the same controls. Index 0 stands for picture captions and 1 for album
// descriptions, here and in the paired arrays of ShowDisplayPages and ApplyDisplayPages.
QWidget* TFormPrefs::BuildCaptions() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* tabs = new QTabWidget;
    layout->addWidget(tabs);
    const char* const titles[] = {"Picture Captions", "Album Descriptions"};
    const char* const previews[] = {"Caption Text Preview", "Album Description Preview"};
    for (int which = 0; which < 2; ++which) {
        // A reference, so the controls made in this pass are stored in the form's Captions array
        // and remain reachable after the loop.
        TCaptionControls& c = Captions[which];
        auto* tab = new QWidget;
        auto* tabLayout = new QVBoxLayout(tab);
        QVBoxLayout* height = Group(tabLayout, QStringLiteral("Caption Height"));
        // Radio buttons exclude one another among those with the same parent widget. Each pass has
        // its own tab, so a choice for captions leaves the one for album descriptions alone.
        c.RbAuto = new QRadioButton(QStringLiteral("Auto-Size"));
        c.RbFixed = new QRadioButton(QStringLiteral("Fixed Size"));
        c.RbMax = new QRadioButton(QStringLiteral("Auto-Size/Max height"));
        c.SpinFixed = Spin(0, 500, 5);
        c.SpinMax = Spin(0, 500, 5);
        for (QWidget* control :
             std::initializer_list<QWidget*>{c.RbAuto, c.RbFixed, c.SpinFixed, c.RbMax, c.SpinMax}) {
            height->addWidget(control);
        }
        QVBoxLayout* font = Group(tabLayout, QStringLiteral("Caption Font"));
        c.LblPreview = new QLabel(QString::fromLatin1(previews[which]));
        c.BtnFont = new QPushButton(QStringLiteral("Select Font"));
        font->addWidget(c.LblPreview);
        font->addWidget(c.BtnFont);
        tabLayout->addStretch();
        tabs->addTab(tab, QString::fromLatin1(titles[which]));
        // Captures the index by value and looks the entry up again on a click, because the loop
        // variables are gone by then.
        connect(c.BtnFont, &QPushButton::clicked, this, [this, which] {
            bool ok = false;
            // The preview label carries the current font, so the dialog opens with what the user
            // sees. On Cancel ok is false and nothing changes.
            const QFont chosen = QFontDialog::getFont(&ok, Captions[which].LblPreview->font(), this);
            if (ok) {
                // Changes just the form's copy of the font; the preferences get it in
                // ApplyDisplayPages. The preview has to be refreshed afterwards, as it does not
                // follow Font by itself.
                FromQFont(chosen, Captions[which].Font);
                ShowCaptionFont(which);
            }
        });
    }
    return page;
}

// Keeps the pending colour and the button's look in step, so changes should go through here rather
// than to BackgroundColor directly. The stored preference is not touched.
void TFormPrefs::SetBackgroundColor(TColor color) {
    BackgroundColor = color;
    // name() gives the #rrggbb form that a style sheet expects; the TColor 0x0080FF, with red
    // lowest, becomes #ff8000.
    BtnBackground->setStyleSheet("background-color: " + ToQColor(color).name() + ";");
}

// Call this after each change of Captions[which].Font. The label's font is also the starting point
// of the font dialog, so a stale preview would make the dialog open with the wrong font.
void TFormPrefs::ShowCaptionFont(int which) {
    TCaptionControls& c = Captions[which];
    c.LblPreview->setFont(ToQFont(c.Font));
}

// Offers roughly a tenth to a half of physical memory, in MB. With 8192 MB the maximum is 4096
// rounded to 4100, and the minimum is 64, since a tenth, 820, is above that cap.
void TFormPrefs::SetupMemorySlider() {
    // A PhysicalMemoryMB callback in the preferences, when set, takes the place of asking the
    // system.
    const int memory = AmPrefs->PhysicalMemoryMB ? AmPrefs->PhysicalMemoryMB() : GetPhysicalMemoryMB();
    const int maximum = RoundToTen(memory * 0.5);
    // The cap of 64 matters on all but small machines: with 512 MB a tenth is 51.2, rounded to 50,
    // and 50 is used.
    const int minimum = std::min(RoundToTen(memory * 0.1), 64);
    // The range comes before the value, because setValue clamps to the current range. A stored
    // limit outside it is shown as the nearest end, and ApplyDisplayPages writes that end back.
    SliderMemory->setRange(minimum, maximum);
    SliderMemory->setValue(AmPrefs->ThumbnailMaxMB);
    LblMemMin->setText(QString::number(minimum) + " MB");
    LblMemMax->setText(QString::number(maximum) + " MB");
    // Reads the slider and not the preference, so the label shows the figure after clamping.
    LblMemPos->setText(QString::number(SliderMemory->value()) + " MB");
}

// Copies the stored preferences into the controls and changes no preference itself. It overwrites
// whatever the user has entered but not yet applied.
void TFormPrefs::ShowDisplayPages() {
    const TAmPrefs& p = *AmPrefs;
    // A scheme number outside the list falls back to entry 0. ApplyDisplayPages writes the index
    // without a check, so such a number is replaced by 0 on the next apply.
    CbScheme->setCurrentIndex(p.DisplayScheme >= 0 && p.DisplayScheme < CbScheme->count() ? p.DisplayScheme
                                                                                          : 0);
    ChkStartFullScn->setChecked(p.StartFullScn);
    ChkShowStatusBar->setChecked(p.ShowStatusBar);
    ChkShowDateBar->setChecked(p.ShowDateBar);
    ChkAddAtTop->setChecked(p.AddAtTop);
    ChkShowAlbumDescr->setChecked(p.ShowAlbumDescr);
    ChkShowPDF->setChecked(p.ShowPDF);
    ChkIntlKeyboards->setChecked(p.EnableInternationalKeyboards);

    // The box has the opposite sense of the stored flag: RecursiveMode true leaves it unticked.
    // ApplyDisplayPages inverts it again.
    ChkOnlySelected->setChecked(!p.RecursiveMode);
    ChkThumbSubs->setChecked(p.ShowThumbSubs);
    ChkArchivedDeleted->setChecked(p.DisplayArchivedDeleted);
    // This flag and psUseICC live in PicSettings, not in AmPrefs like the rest of these pages.
    ChkUseAutoRotate->setChecked(PicSettings->UseAutoRotate);
    // Paired by position with boxes below. A new tooltip option needs an entry at the same place
    // in both arrays, here and in ApplyDisplayPages and BuildThumbnails, and a higher count in the
    // three loops.
    const bool tips[] = {p.ToolCaptions,  p.ToolFilename, p.ToolFilesize,   p.ToolDimensions,
                         p.ToolPicDate,   p.ToolFiledate, p.ToolKeywords,   p.ToolAuthor,
                         p.ToolCopyright, p.ToolComment,  p.ToolFilenameExt};
    QCheckBox* boxes[] = {ChkToolCaption,   ChkToolFilename, ChkToolFilesize, ChkToolDimensions,
                          ChkToolPicDate,   ChkToolFiledate, ChkToolKeywords, ChkToolAuthor,
                          ChkToolCopyright, ChkToolComment,  ChkToolExt};
    for (int i = 0; i < 11; ++i) {
        boxes[i]->setChecked(tips[i]);
    }
    CbThumbSize->setCurrentIndex(IndexOfData(*CbThumbSize, p.ThumbSize));
    ChkSmooth->setChecked(p.SmoothThumbnails);
    // A request for one rebuild and not a stored setting, so it starts unticked each time;
    // ApplyDisplayPages does not read it.
    ChkRebuildThumbs->setChecked(false);
    SetupMemorySlider();

    SpinSSDelay->setValue(p.SSDelay);
    ChkCycle->setChecked(p.CycleSlideShow);
    ChkSSRandom->setChecked(p.SSRandom);
    ChkSSUseCap->setChecked(p.SSUseCap);
    ChkSSUseFname->setChecked(p.SSUseFname);
    ChkSSUseFilter->setChecked(p.SSUseFilter);
    SetIndexInRange(*CbSSFilter, p.SSResizeMethod);
    ChkSSUseTrans->setChecked(p.SSUseTrans);
    // Like the scheme, an effect number outside the list shows entry 0 and is stored as 0 on the
    // next apply.
    CbSSEffect->setCurrentIndex(
        p.SSTransEffect >= 0 && p.SSTransEffect < CbSSEffect->count() ? p.SSTransEffect : 0);
    SpinSSTransDelay->setValue(p.SSTransDelay);

    SpinMaxScaling->setValue(p.MaxScaling);
    // Goes through the setter so that the member read by ApplyDisplayPages and the button's colour
    // both start from the stored value.
    SetBackgroundColor(p.FSBackgroundColor);
    // Starts at entry 0, Fit to screen, which also covers a stored 0. A negative value selects
    // entry 1, Last viewed.
    int initial = 0;
    if (p.FSStartupSize < 0) {
        initial = 1;
    } else if (p.FSStartupSize > 0) {
        // A stored 150 looks for "150%" and selects entry 5. A size not offered, such as 130,
        // gives -1 from findText and is raised to 0, so it shows as Fit to screen and is stored as
        // 0 on the next apply.
        initial = std::max(0, CbInitialSize->findText(QString::number(p.FSStartupSize) + "%"));
    }
    CbInitialSize->setCurrentIndex(initial);
    SetIndexInRange(*CbFSFilter, p.FSResizeMethod);
    ChkFSFilter->setChecked(p.FSFilter);
    ChkUseICC->setChecked(PicSettings->psUseICC);
    SetIndexInRange(*CbMouseWheel, p.FSMouseWheel);
    ChkFSThumbnails->setChecked(p.FSShowThumbnails);
    ChkFSObject->setChecked(p.ShowFSObject);
    ChkFSStatus->setChecked(p.ShowFSStatus);
    ChkFSToolbar->setChecked(p.ShowFSToolbar);
    ChkCaptionBar->setChecked(p.DispCaptionBar);
    ChkFilenameBar->setChecked(p.DispFilenameBar);

    ChkUseMediaPlayer->setChecked(p.UseMediaPlayer);
    ChkAutoStartVideo->setChecked(p.AutoStartVideo);
    ChkFSStartVideos->setChecked(p.FSStartVideos);
    SetIndexInRange(*CbVideoSize, p.FSVideoSize);
    ChkExternalThumbs->setChecked(p.MaxVideoThumbSecs >= 1);
    // With the option off there is no stored time, so 15 is shown as a starting value. A stored 30
    // ticks the box and shows 30; a stored 0 leaves it unticked and shows 15.
    SpinVideoSecs->setValue(p.MaxVideoThumbSecs >= 1 ? p.MaxVideoThumbSecs : 15);

    // These arrays put the picture caption value first and the album description value second,
    // matching the index into Captions.
    const bool autoSize[] = {p.CaptionAutoSize, p.AlbumDescAutoSize};
    const bool fixedSize[] = {p.CaptionFixedSize, p.AlbumDescFixedSize};
    const bool maxSize[] = {p.CaptionMaxSize, p.AlbumDescMaxSize};
    const int fixedHt[] = {p.CaptionFixedHt, p.AlbumDescFixedHt};
    const int maxHt[] = {p.CaptionMaxHt, p.AlbumDescMaxHt};
    // Fonts are copied, so picking a font in the dialog leaves the preferences unchanged until
    // they are applied.
    const TPrefsFont fonts[] = {p.SSFont, p.ADFont};
    for (int which = 0; which < 2; ++which) {
        TCaptionControls& c = Captions[which];
        // In an exclusive group setChecked(false) does not clear the marked button; the true flag
        // moves the mark. Should several flags be true, the last one set here wins, and if none
        // is, the mark stays where it was.
        c.RbAuto->setChecked(autoSize[which]);
        c.RbFixed->setChecked(fixedSize[which]);
        c.RbMax->setChecked(maxSize[which]);
        c.SpinFixed->setValue(fixedHt[which]);
        c.SpinMax->setValue(maxHt[which]);
        c.Font = fonts[which];
        ShowCaptionFont(which);
    }
}

// Writes the controls back to the preferences in memory. ShowDisplayPages has to have run first,
// or the initial states of the controls would replace the stored settings.
void TFormPrefs::ApplyDisplayPages() {
    TAmPrefs& p = *AmPrefs;
    p.DisplayScheme = CbScheme->currentIndex();
    p.StartFullScn = ChkStartFullScn->isChecked();
    p.ShowStatusBar = ChkShowStatusBar->isChecked();
    p.ShowDateBar = ChkShowDateBar->isChecked();
    p.AddAtTop = ChkAddAtTop->isChecked();
    p.ShowAlbumDescr = ChkShowAlbumDescr->isChecked();
    p.ShowPDF = ChkShowPDF->isChecked();
    p.EnableInternationalKeyboards = ChkIntlKeyboards->isChecked();

    p.RecursiveMode = !ChkOnlySelected->isChecked();
    p.ShowThumbSubs = ChkThumbSubs->isChecked();
    p.DisplayArchivedDeleted = ChkArchivedDeleted->isChecked();
    PicSettings->UseAutoRotate = ChkUseAutoRotate->isChecked();
    // Addresses of the flags, so the loop can write through them. The order must be that of boxes.
    bool* tips[] = {&p.ToolCaptions,  &p.ToolFilename, &p.ToolFilesize,   &p.ToolDimensions,
                    &p.ToolPicDate,   &p.ToolFiledate, &p.ToolKeywords,   &p.ToolAuthor,
                    &p.ToolCopyright, &p.ToolComment,  &p.ToolFilenameExt};
    QCheckBox* boxes[] = {ChkToolCaption,   ChkToolFilename, ChkToolFilesize, ChkToolDimensions,
                          ChkToolPicDate,   ChkToolFiledate, ChkToolKeywords, ChkToolAuthor,
                          ChkToolCopyright, ChkToolComment,  ChkToolExt};
    for (int i = 0; i < 11; ++i) {
        *tips[i] = boxes[i]->isChecked();
    }
    // A stored size the list lacks shows no entry and is kept.
    if (CbThumbSize->currentIndex() >= 0) {
        p.ThumbSize = CbThumbSize->currentData().toInt();
    }
    // Set after ThumbSize is settled, so the build size also matches when no entry was selected
    // and the old size was kept.
    ThumbnailBuildSize = p.ThumbSize;
    p.SmoothThumbnails = ChkSmooth->isChecked();
    p.ThumbnailMaxMB = SliderMemory->value();

    p.SSDelay = SpinSSDelay->value();
    p.CycleSlideShow = ChkCycle->isChecked();
    p.SSRandom = ChkSSRandom->isChecked();
    p.SSUseCap = ChkSSUseCap->isChecked();
    p.SSUseFname = ChkSSUseFname->isChecked();
    p.SSUseFilter = ChkSSUseFilter->isChecked();
    // With no entry selected the index is -1; the old method is kept then, as -1 must not be
    // stored. The other guarded combos below follow the same rule.
    if (CbSSFilter->currentIndex() >= 0) {
        p.SSResizeMethod = CbSSFilter->currentIndex();
    }
    p.SSUseTrans = ChkSSUseTrans->isChecked();
    p.SSTransEffect = CbSSEffect->currentIndex();
    p.SSTransDelay = SpinSSTransDelay->value();

    p.MaxScaling = SpinMaxScaling->value();
    // Taken from the member, since the button shows the colour just as a style sheet.
    p.FSBackgroundColor = BackgroundColor;
    const int initial = CbInitialSize->currentIndex();
    // The reverse of the mapping in ShowDisplayPages: entry 0 gives 0, entry 1 gives -1, and "75%"
    // loses its sign and gives 75. currentText() returns a copy, so the combo's own text is
    // unaffected.
    p.FSStartupSize = initial == 0   ? 0
                      : initial == 1 ? -1
                                     : CbInitialSize->currentText().remove(u'%').toInt();
    if (CbFSFilter->currentIndex() >= 0) {
        p.FSResizeMethod = CbFSFilter->currentIndex();
    }
    p.FSFilter = ChkFSFilter->isChecked();
    PicSettings->psUseICC = ChkUseICC->isChecked();
    if (CbMouseWheel->currentIndex() >= 0) {
        p.FSMouseWheel = CbMouseWheel->currentIndex();
    }
    p.FSShowThumbnails = ChkFSThumbnails->isChecked();
    p.ShowFSObject = ChkFSObject->isChecked();
    p.ShowFSStatus = ChkFSStatus->isChecked();
    p.ShowFSToolbar = ChkFSToolbar->isChecked();
    p.DispCaptionBar = ChkCaptionBar->isChecked();
    p.DispFilenameBar = ChkFilenameBar->isChecked();

    p.UseMediaPlayer = ChkUseMediaPlayer->isChecked();
    p.AutoStartVideo = ChkAutoStartVideo->isChecked();
    p.FSStartVideos = ChkFSStartVideos->isChecked();
    if (CbVideoSize->currentIndex() >= 0) {
        p.FSVideoSize = CbVideoSize->currentIndex();
    }
    // Unticking stores 0, so the time in the spin box is forgotten and the next showing offers 15
    // again.
    p.MaxVideoThumbSecs = ChkExternalThumbs->isChecked() ? SpinVideoSecs->value() : 0;

    // Pointers in the same order as the value arrays in ShowDisplayPages; index 0 must stay the
    // picture captions.
    bool* autoSize[] = {&p.CaptionAutoSize, &p.AlbumDescAutoSize};
    bool* fixedSize[] = {&p.CaptionFixedSize, &p.AlbumDescFixedSize};
    bool* maxSize[] = {&p.CaptionMaxSize, &p.AlbumDescMaxSize};
    int* fixedHt[] = {&p.CaptionFixedHt, &p.AlbumDescFixedHt};
    int* maxHt[] = {&p.CaptionMaxHt, &p.AlbumDescMaxHt};
    TPrefsFont* fonts[] = {&p.SSFont, &p.ADFont};
    for (int which = 0; which < 2; ++which) {
        // The three mode flags are read from exclusive buttons, so at most one is stored as true.
        // The whole font is assigned, including the colour and character set that came in with
        // ShowDisplayPages and that FromQFont leaves alone.
        const TCaptionControls& c = Captions[which];
        *autoSize[which] = c.RbAuto->isChecked();
        *fixedSize[which] = c.RbFixed->isChecked();
        *maxSize[which] = c.RbMax->isChecked();
        *fixedHt[which] = c.SpinFixed->value();
        *maxHt[which] = c.SpinMax->value();
        *fonts[which] = c.Font;
    }
}
