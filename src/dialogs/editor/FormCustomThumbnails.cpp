/*
 * Edits the display settings of one thumbnail mode while the grid shows the effect. Controls write
 * straight into the shared ThumbnailDisplays entry, and ApplyChanges passes the result to the
 * grid. The first showEvent copies the settings into FBackup before FormShow fills the controls.
 * On closing, done keeps the edits if the dialog was accepted and otherwise puts the backup back.
 * With automatic sizing on, the height and width sliders edit the minimum and maximum size
 * instead.
 */
#include "dialogs/editor/FormCustomThumbnails.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/PictureModule.h"
#include "controls/grid/ThumbView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The slider is created without a parent; it gets one, and with it an owner, when the caller adds
// it to the dialog's layouts.
QSlider* MakeTrack(int low, int high) {
    auto* track = new QSlider(Qt::Horizontal);
    track->setRange(low, high);
    return track;
}

} // namespace

TFormCustomThumbnails::TFormCustomThumbnails(int modeIndex, TThumbView* grid, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FModeIndex(modeIndex), FGrid(grid) {
    // The range is tested before the slot is read, and an empty slot is refused too. Settings
    // relies on this, as it dereferences the slot without a test of its own.
    if (modeIndex < 0 || modeIndex >= ThumbnailDisplayCount || !ThumbnailDisplays[size_t(modeIndex)]) {
        throw ECvPlainError(QStringLiteral("No thumbnail display mode ") + QString::number(modeIndex));
    }
    setWindowTitle(QStringLiteral("Customize Thumbnails"));
    BuildForm();
}

TFormCustomThumbnails::~TFormCustomThumbnails() = default;

// Returns the shared entry itself, not a copy, so a write through it takes effect at once.
TThumbnailDisplay& TFormCustomThumbnails::Settings() const {
    return *ThumbnailDisplays[size_t(FModeIndex)];
}

// Ties a box to one bool of the settings through a member pointer. The pair is also kept in
// FChecks, so FormShow can fill every such box in one loop.
QCheckBox* TFormCustomThumbnails::AddCheck(QLayout* layout, const QString& caption,
                                           bool TThumbnailDisplay::*setting) {
    auto* box = new QCheckBox(caption);
    layout->addWidget(box);
    FChecks.push_back({box, setting});
    connect(box, &QCheckBox::toggled, this, [this, setting](bool on) {
        Settings().*setting = on;
        ApplyChanges();
    });
    return box;
}

// The first box with a matching caption wins, so captions need to be unique. ChkAutoSize is looked
// up separately because it is not in FChecks; an unknown caption gives null.
QCheckBox* TFormCustomThumbnails::CheckBox(const QString& caption) const {
    for (const TCheck& check : FChecks) {
        if (check.Box->text() == caption) {
            return check.Box;
        }
    }
    return caption == ChkAutoSize->text() ? ChkAutoSize : nullptr;
}

void TFormCustomThumbnails::BuildForm() {
    auto* top = new QVBoxLayout(this);
    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("Thumbnail settings for:")));
    LblModeName = new QLabel;
    LblModeName->setFrameShape(QFrame::Box);
    title->addWidget(LblModeName, 1);
    BtnRestoreDefault = new QPushButton(QStringLiteral("Restore To Default"));
    BtnRestoreDefault->setFlat(true);
    title->addWidget(BtnRestoreDefault);
    top->addLayout(title);

    auto* options = new QGroupBox(QStringLiteral("Thumbnail options"));
    auto* grid = new QGridLayout(options);
    LblHeightCaption = new QLabel(QStringLiteral("Height"));
    LblWidthCaption = new QLabel(QStringLiteral("Width"));
    TrackHeight = MakeTrack(40, 275);
    TrackWidth = MakeTrack(40, 275);
    TrackSpacing = MakeTrack(3, 15);
    LblHeight = new QLabel;
    LblWidth = new QLabel;
    LblSpacing = new QLabel;
    grid->addWidget(LblHeightCaption, 0, 0);
    grid->addWidget(TrackHeight, 0, 1);
    grid->addWidget(LblHeight, 0, 2);
    grid->addWidget(LblWidthCaption, 1, 0);
    grid->addWidget(TrackWidth, 1, 1);
    grid->addWidget(LblWidth, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Spacing")), 2, 0);
    grid->addWidget(TrackSpacing, 2, 1);
    grid->addWidget(LblSpacing, 2, 2);
    auto* flags = new QHBoxLayout;
    // Made without AddCheck because toggling it must also change the captions and move both
    // sliders.
    ChkAutoSize = new QCheckBox(QStringLiteral("Auto Size"));
    flags->addWidget(ChkAutoSize);
    grid->addLayout(flags, 3, 0, 1, 3);
    AddCheck(flags, QStringLiteral("Display Edge"), &TThumbnailDisplay::tDispEdge);
    AddCheck(flags, QStringLiteral("Display shadows"), &TThumbnailDisplay::tShadow);
    top->addWidget(options);

    auto* groups = new QHBoxLayout;
    auto* text = new QGroupBox(QStringLiteral("Thumbnail text"));
    auto* textLayout = new QVBoxLayout(text);
    AddCheck(textLayout, QStringLiteral("Filename"), &TThumbnailDisplay::tDispFilenames);
    AddCheck(textLayout, QStringLiteral("Show extensions"), &TThumbnailDisplay::tDispExtensions)
        ->setContentsMargins(16, 0, 0, 0);
    AddCheck(textLayout, QStringLiteral("Filesize"), &TThumbnailDisplay::tDispFilesize);
    AddCheck(textLayout, QStringLiteral("Dimensions"), &TThumbnailDisplay::tDispDimension);
    AddCheck(textLayout, QStringLiteral("Caption (filename if blank)"), &TThumbnailDisplay::tDispCaptions);
    AddCheck(textLayout, QStringLiteral("Keywords"), &TThumbnailDisplay::tDispKeywords);
    AddCheck(textLayout, QStringLiteral("Comment"), &TThumbnailDisplay::tDispComment);
    AddCheck(textLayout, QStringLiteral("Date (Picture or File)"), &TThumbnailDisplay::tDispPicDate);
    AddCheck(textLayout, QStringLiteral("Author"), &TThumbnailDisplay::tDispAuthor);
    AddCheck(textLayout, QStringLiteral("Copyright"), &TThumbnailDisplay::tDispCopyright);
    auto* icons = new QGroupBox(QStringLiteral("Icon indicators"));
    auto* iconLayout = new QVBoxLayout(icons);
    AddCheck(iconLayout, QStringLiteral("Captions exist"), &TThumbnailDisplay::tDispCaptionIndicator);
    AddCheck(iconLayout, QStringLiteral("Published"), &TThumbnailDisplay::tDispGlobes);
    AddCheck(iconLayout, QStringLiteral("Video"), &TThumbnailDisplay::tDispVideo);
    AddCheck(iconLayout, QStringLiteral("Archive Existing"), &TThumbnailDisplay::tDispArchivedExisting);
    AddCheck(iconLayout, QStringLiteral("Archive Deleted"), &TThumbnailDisplay::tDispArchivedDeleted);
    AddCheck(iconLayout, QStringLiteral("Ratings"), &TThumbnailDisplay::tDispRating);
    AddCheck(iconLayout, QStringLiteral("GPS Location"), &TThumbnailDisplay::tDispGPS);
    AddCheck(iconLayout, QStringLiteral("PDF"), &TThumbnailDisplay::tDispPdf);
    groups->addWidget(text);
    groups->addWidget(icons);
    top->addLayout(groups);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = new QPushButton(QStringLiteral("OK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    top->addLayout(buttons);
    resize(457, 378);

    // Connected only now that all controls exist. Setting a range of 40 to 275 moves a new slider
    // from 0 to 40, and an earlier connection would have written that 40 into the settings.
    connect(TrackHeight, &QSlider::valueChanged, this, [this](int v) { TrackHeightChange(v); });
    connect(TrackWidth, &QSlider::valueChanged, this, [this](int v) { TrackWidthChange(v); });
    connect(TrackSpacing, &QSlider::valueChanged, this, [this](int v) { TrackSpacingChange(v); });
    connect(ChkAutoSize, &QCheckBox::toggled, this, [this] { ChkAutoSizeClick(); });
    connect(BtnRestoreDefault, &QPushButton::clicked, this, [this] { BtnRestoreDefaultClick(); });
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormCustomThumbnails::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first showing takes the backup. Taking it again on a later show event would store
    // edited settings as the state to return to.
    if (!FShown) {
        FShown = true;
        LblModeName->setText(Settings().tName);
        FBackup.Assign(Settings());
        FBackup.ExtraTextLine = Settings().ExtraTextLine;
        FormShow();
    }
}

void TFormCustomThumbnails::FormShow() {
    // The controls are filled without running their handlers: a track bar's handler reads the
    // "Auto Size" box, which is not filled yet, and would write a bound into the height.
    const TThumbnailDisplay& s = Settings();
    FLoading = true;
    {
        const QSignalBlocker blockHeight(TrackHeight), blockWidth(TrackWidth), blockSpacing(TrackSpacing),
            blockAuto(ChkAutoSize);
        // A stored size outside the slider's range is clamped on the slider alone; with signals
        // blocked, the setting keeps its value.
        TrackHeight->setValue(s.tDispAuto ? s.tMinSize : s.tHeight);
        TrackWidth->setValue(s.tDispAuto ? s.tMaxSize : s.tWidth);
        ChkAutoSize->setChecked(s.tDispAuto);
        // Needed here because the blocked box does not run ChkAutoSizeClick, which would otherwise
        // update the captions.
        ShowAutoSizeCaptions();
        TrackSpacing->setValue(s.tSpacing);
        for (const TCheck& check : FChecks) {
            // Without the block, each box that changes state would make the grid recompute its
            // thumbnails.
            const QSignalBlocker block(check.Box);
            check.Box->setChecked(s.*check.Setting);
        }
    }
    LblHeight->setText(QString::number(s.tHeight));
    LblWidth->setText(QString::number(s.tWidth));
    LblSpacing->setText(QString::number(s.tSpacing));
    FLoading = false;
}

void TFormCustomThumbnails::ApplyChanges() {
    const TThumbnailDisplay& s = Settings();
    const bool automatic = ChkAutoSize->isChecked();
    LblHeight->setText(QString::number(automatic ? s.tMinSize : s.tHeight));
    LblWidth->setText(QString::number(automatic ? s.tMaxSize : s.tWidth));
    // The grid may be null; edits still reach the settings and only the live redraw is left out.
    if (FGrid) {
        FGrid->SetThumbnailDisplay(s);
        FGrid->RecomputeThumbnails();
        FGrid->RefreshDisplayedPics();
    }
}

// The slider serves two settings, and the state of the box decides which one is written. The other
// keeps its value for when the box is switched back.
void TFormCustomThumbnails::TrackHeightChange(int value) {
    (ChkAutoSize->isChecked() ? Settings().tMinSize : Settings().tHeight) = value;
    ApplyChanges();
}

void TFormCustomThumbnails::TrackWidthChange(int value) {
    (ChkAutoSize->isChecked() ? Settings().tMaxSize : Settings().tWidth) = value;
    ApplyChanges();
}

void TFormCustomThumbnails::TrackSpacingChange(int value) {
    Settings().tSpacing = value;
    LblSpacing->setText(QString::number(value));
    ApplyChanges();
}

void TFormCustomThumbnails::ShowAutoSizeCaptions() {
    const bool automatic = ChkAutoSize->isChecked();
    LblHeightCaption->setText(automatic ? QStringLiteral("Min. size") : QStringLiteral("Height"));
    LblWidthCaption->setText(automatic ? QStringLiteral("Max. size") : QStringLiteral("Width"));
}

void TFormCustomThumbnails::ChkAutoSizeClick() {
    ShowAutoSizeCaptions();
    const bool automatic = ChkAutoSize->isChecked();
    const TThumbnailDisplay& s = Settings();
    // Both values are read before either slider moves, since moving one runs its handler and
    // writes to the settings. With a minimum of 100 and a height of 150, ticking the box moves the
    // slider to 100; the handler writes 100 back to the minimum, and the height stays 150.
    const int first = automatic ? s.tMinSize : s.tHeight;
    const int second = automatic ? s.tMaxSize : s.tWidth;
    TrackHeight->setValue(first);
    TrackWidth->setValue(second);
    // The sliders may already have refreshed the grid with the old flag, so the closing
    // ApplyChanges is what shows the new mode.
    Settings().tDispAuto = automatic;
    ApplyChanges();
}

void TFormCustomThumbnails::BtnRestoreDefaultClick() {
    Settings().RestoreToDefault(FModeIndex);
    // FormShow fills the controls with their signals blocked, so the grid changes only through the
    // ApplyChanges that follows. FBackup is untouched, and cancelling still returns to the
    // settings from before the dialog opened.
    FormShow();
    ApplyChanges();
}

void TFormCustomThumbnails::RestoreBackup() {
    // ExtraTextLine is carried across the Assign, so cancelling leaves its current value in place
    // whatever the backup holds. No check box here is bound to it.
    const bool extra = Settings().ExtraTextLine;
    Settings().Assign(FBackup);
    Settings().ExtraTextLine = extra;
    if (FGrid) {
        FGrid->SetThumbnailDisplay(Settings());
        FGrid->RecomputeThumbnails();
        FGrid->RefreshDisplayedPics();
    }
}

void TFormCustomThumbnails::done(int result) {
    // Cancel, Escape and the window's close button all undo the edits: only OK keeps them.
    if (result != QDialog::Accepted && FShown) {
        RestoreBackup();
    }
    QDialog::done(result);
}

// Runs the dialog modally and gives true only for OK. By the time exec returns, done has already
// kept or reverted the edits, so the caller has nothing to restore.
bool CustomizeThumbnails(int modeIndex, TThumbView* grid) {
    return PlainGuard("Thumbview.CustomizeThumbnails: ", [&] {
        TFormCustomThumbnails form(modeIndex, grid);
        return form.exec() == QDialog::Accepted;
    });
}
