/*
 * Lets the user choose operations for a set of pictures, checks the choice and starts the run.
 * ApplyBulkImageOperations fills Pictures before the form is shown, because FormShow counts them
 * and sets the controls from the stored preferences. From then on nearly every change goes through
 * SetupFields, which alone decides what is enabled or visible. Go validates, stores the
 * preferences, may shorten Pictures, and hands them with the values from Options to the progress
 * window or to the RunOperations hook. The controls themselves hold the state; there is no
 * separate copy of the choices.
 */
#include "dialogs/editor/BulkImageOps.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/PictureModule.h"
#include "dialogs/DialogServices.h"
#include "dialogs/files/OperationProgress.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>

namespace {

// The position in this list is the filter number: Options passes the combo's index on as Filter,
// SetupFields compares it with bfBlur and bfOilPaint, and cbFilterTypeChange looks up its default
// by it. A new or moved entry must be matched in all of these and in stored preferences, which
// hold the index too.
const char* const kFilters[] = {
    "No filter applied", "Gray Scale", "Sepia Tone", "Negative", "Neon",      "Emboss",
    "Engrave",           "Blur",       "Sharpen",    "Soften",   "Oil Paint", "Enhance Edges"};
// Entry 0 is the custom size, which SetupFields and BtnGoClick test by index. The others must keep
// the form width, a small x, height, because cbReduceSizeChange splits the text there.
const char* const kSizes[] = {"Custom",   "150x150",   "320x240",   "640x480",   "800x600",  "1024x768",
                              "1152x864", "1280x1024", "1600x1200", "2048x1536", "2560x1920"};
const char* const kAlgorithms[] = {"Nearest neighbor", "Favor black", "Favor white", "Bilinear",
                                   "Bicubic",          "Mitchell",    "Lanczos",     "Sinc"};
// Position of "Lanczos" in kAlgorithms, counted from 0; it has to move with the entry.
constexpr int kLanczos = 6;

} // namespace

// Null pointers, deleted entries and files that are not pictures are left out here, and the form
// relies on that: FormShow and BtnGoClick use each pointer without a null test. The form opens
// even if nothing passes the filter, and then reports 0 pictures.
void ApplyBulkImageOperations(const std::vector<TPict*>& pictures) {
    PlainGuard("ApplyBulkImageOperations: ", [&] {
        TFormBulkOps form(QApplication::activeWindow());
        for (TPict* pict : pictures) {
            if (pict && pict->Data.deleted == 0 && IsPictureFile(pict->FileName())) {
                form.Pictures.push_back(pict);
            }
        }
        form.exec();
    });
}

TFormBulkOps::TFormBulkOps(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Image operations"));
    setObjectName(QStringLiteral("FormBulkOps"));
    setWindowFlag(Qt::Tool);
    // ConnectFields uses the widgets that BuildLayout creates, so the order is fixed.
    BuildLayout();
    ConnectFields();
}

// Creates the widgets row by row. A line that passes row++ is the last one on its grid row, while
// plain row leaves the row open for the next widget, so a new widget has to go before the row++ of
// its row. Starting values set here raise no handlers, as nothing is connected yet.
void TFormBulkOps::BuildLayout() {
    auto* grid = new QGridLayout(this);
    int row = 0;
    Label1 =
        new QLabel(QStringLiteral("Select the operation(s) you wish to perform to the selected images."));
    grid->addWidget(Label1, row++, 0, 1, 4);
    LblNumPics = new QLabel;
    grid->addWidget(LblNumPics, row, 0, 1, 2);
    LblNotEditable = new QLabel;
    LblNotEditable->setCursor(Qt::PointingHandCursor);
    LblNotEditable->hide();
    grid->addWidget(LblNotEditable, row++, 2, 1, 2);

    cbAutoCorrections = new QCheckBox(QStringLiteral("Auto corrections"));
    grid->addWidget(cbAutoCorrections, row++, 0, 1, 4);
    cbAutoLevel = new QCheckBox(QStringLiteral("Auto levels"));
    cbAutoContrast = new QCheckBox(QStringLiteral("Auto contrast"));
    cbAutoSharpen = new QCheckBox(QStringLiteral("Sharpen"));
    grid->addWidget(cbAutoLevel, row, 1);
    grid->addWidget(cbAutoContrast, row, 2);
    grid->addWidget(cbAutoSharpen, row++, 3);

    cbRotate = new QCheckBox(QStringLiteral("Rotate using EXIF orientation"));
    grid->addWidget(cbRotate, row, 0, 1, 2);
    // The anchor makes the label emit linkActivated, which ConnectFields uses to show the
    // explanation; plain text would not react to a click.
    LblLossless = new QLabel(QStringLiteral("<a href=\"#\">(Lossless)</a>"));
    LblLossless->setCursor(Qt::PointingHandCursor);
    LblLossless->hide();
    grid->addWidget(LblLossless, row++, 2);

    cbApplyFilter = new QCheckBox(QStringLiteral("Apply filter"));
    grid->addWidget(cbApplyFilter, row, 0);
    cbFilterType = new QComboBox;
    for (const char* f : kFilters) {
        cbFilterType->addItem(QString::fromLatin1(f));
    }
    grid->addWidget(cbFilterType, row, 1);
    LblFilterSetting = new QLabel(QStringLiteral("Setting"));
    grid->addWidget(LblFilterSetting, row, 2);
    EditFilterVal = new QSpinBox;
    // No filter is chosen at first, so the only value is 0. SetupFields widens the range once a
    // filter with a setting is picked.
    EditFilterVal->setRange(0, 0);
    grid->addWidget(EditFilterVal, row++, 3);

    cbResize = new QCheckBox(QStringLiteral("Resize images"));
    grid->addWidget(cbResize, row, 0);
    LblNewSize = new QLabel(QStringLiteral("New size"));
    grid->addWidget(LblNewSize, row, 1);
    cbReduceSize = new QComboBox;
    for (const char* s : kSizes) {
        cbReduceSize->addItem(QString::fromLatin1(s));
    }
    grid->addWidget(cbReduceSize, row++, 2);
    LblCustom = new QLabel(QStringLiteral("Custom size"));
    grid->addWidget(LblCustom, row, 1);
    auto* custom = new QHBoxLayout;
    LblW = new QLabel(QStringLiteral("W"));
    EditCustomWidth = new QLineEdit;
    LblH = new QLabel(QStringLiteral("H"));
    EditCustomHeight = new QLineEdit;
    for (QWidget* w : {static_cast<QWidget*>(LblW), static_cast<QWidget*>(EditCustomWidth),
                       static_cast<QWidget*>(LblH), static_cast<QWidget*>(EditCustomHeight)}) {
        custom->addWidget(w);
    }
    grid->addLayout(custom, row++, 2, 1, 2);
    LblAlgorithm = new QLabel(QStringLiteral("Algorithm"));
    grid->addWidget(LblAlgorithm, row, 1);
    cbAlgorithm = new QComboBox;
    for (const char* a : kAlgorithms) {
        cbAlgorithm->addItem(QString::fromLatin1(a));
    }
    cbAlgorithm->setCurrentIndex(kLanczos);
    grid->addWidget(cbAlgorithm, row++, 2);

    cbConvert = new QCheckBox(QStringLiteral("Convert file format"));
    grid->addWidget(cbConvert, row, 0);
    LblConvert = new QLabel(QStringLiteral("New format"));
    grid->addWidget(LblConvert, row, 1);
    cbConvertFormat = new QComboBox;
    for (const TBulkConvertFormat& f : kBulkConvertFormats) {
        cbConvertFormat->addItem(QString::fromLatin1(f.Caption));
    }
    EditKeepExisting = new QLineEdit(QStringLiteral("Keep existing format"));
    EditKeepExisting->setReadOnly(true);
    // The edit stands where the list is.
    grid->addWidget(cbConvertFormat, row, 2, 1, 2);
    grid->addWidget(EditKeepExisting, row++, 2, 1, 2);

    cbOnlyRotated = new QCheckBox(QStringLiteral("Only save images requiring rotation"));
    // Kept without a count, because FormShow appends the number of pictures to rotate and would
    // otherwise add to an already extended text.
    FOnlyRotatedCaption = cbOnlyRotated->text();
    grid->addWidget(cbOnlyRotated, row++, 0, 1, 4);

    auto* files = new QGroupBox;
    auto* filesGrid = new QGridLayout(files);
    rbOverwrite = new QRadioButton(QStringLiteral("Overwrite existing files"));
    rbCreateNew = new QRadioButton(QStringLiteral("Create new files"));
    rbCreateNew->setChecked(true);
    // All four radio buttons end up with the same parent, where Qt would let only one of them be
    // checked. The two groups make overwrite or create new a separate choice from the destination
    // folder.
    auto* mode = new QButtonGroup(this);
    mode->addButton(rbOverwrite);
    mode->addButton(rbCreateNew);
    filesGrid->addWidget(rbOverwrite, 0, 0, 1, 3);
    filesGrid->addWidget(rbCreateNew, 1, 0, 1, 3);
    rbSaveInExisting = new QRadioButton(QStringLiteral("Save in existing folders"));
    rbSaveInExisting->setChecked(true);
    rbSaveIn = new QRadioButton(QStringLiteral("Save in"));
    auto* where = new QButtonGroup(this);
    where->addButton(rbSaveInExisting);
    where->addButton(rbSaveIn);
    filesGrid->addWidget(rbSaveInExisting, 2, 1);
    LblFilenameSuffix = new QLabel(QStringLiteral("File suffix"));
    filesGrid->addWidget(LblFilenameSuffix, 2, 2);
    EditNameSuffix = new QLineEdit(QStringLiteral("_edited"));
    filesGrid->addWidget(EditNameSuffix, 2, 3);
    filesGrid->addWidget(rbSaveIn, 3, 1);
    EditSaveTo = new QLineEdit;
    filesGrid->addWidget(EditSaveTo, 3, 2, 1, 2);
    BtnPicDest = new QPushButton(QStringLiteral("..."));
    filesGrid->addWidget(BtnPicDest, 3, 4);
    grid->addWidget(files, row++, 0, 1, 4);

    cbKeepSettings = new QCheckBox(QStringLiteral("Keep settings"));
    grid->addWidget(cbKeepSettings, row, 0);
    cbWarnFormats = new QCheckBox(QStringLiteral("Warn about formats that can't be saved"));
    cbWarnFormats->setChecked(true);
    grid->addWidget(cbWarnFormats, row++, 1, 1, 3);
    LblCompression = new QLabel(QStringLiteral("Jpeg compression"));
    grid->addWidget(LblCompression, row, 0);
    cbCompression = new QComboBox;
    grid->addWidget(cbCompression, row++, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnGo = new QPushButton(QStringLiteral("Go"));
    BtnGo->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(BtnGo);
    buttons->addWidget(Button1);
    grid->addLayout(buttons, row++, 0, 1, 4);
}

void TFormBulkOps::ConnectFields() {
    // The boxes for keeping settings and for the format warning are missing here because no other
    // control depends on them.
    for (QCheckBox* box : {cbAutoCorrections, cbAutoLevel, cbAutoContrast, cbAutoSharpen, cbRotate,
                           cbApplyFilter, cbResize, cbConvert, cbOnlyRotated}) {
        connect(box, &QCheckBox::toggled, this, [this] { SetupFields(); });
    }
    for (QRadioButton* radio : {rbOverwrite, rbCreateNew, rbSaveInExisting, rbSaveIn}) {
        connect(radio, &QRadioButton::toggled, this, [this] { SetupFields(); });
    }
    // The activated signal comes from the user's choice only, not from setCurrentIndex. Code that
    // sets an index itself must therefore call SetupFields afterwards, as FormShow and
    // LoadSettings do.
    connect(cbFilterType, &QComboBox::activated, this, [this] {
        cbFilterTypeChange();
        SetupFields();
    });
    connect(cbReduceSize, &QComboBox::activated, this, [this] {
        cbReduceSizeChange();
        SetupFields();
    });
    connect(cbConvertFormat, &QComboBox::activated, this, [this] { SetupFields(); });
    connect(LblLossless, &QLabel::linkActivated, this, [] {
        DialogPrompter().ShowMessage(
            QStringLiteral("Lossless Rotation"),
            "Lossless rotation performs the operation without requiring a JPEG decoding/encoding "
            "step.\r\nThis "
            "ensures the images retain all of their original content while correcting the "
            "orientation.\r\n\r\nIf "
            "you perform any other operations on the images, then a lossless rotation can not be done.",
            false, false);
    });
    connect(BtnPicDest, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Select the folder to save the images."), EditSaveTo->text());
        if (!folder.isEmpty()) {
            EditSaveTo->setText(folder);
        }
    });
    connect(BtnGo, &QPushButton::clicked, this, [this] {
        // An exception must not leave a slot and enter Qt's event loop, so errors derived from
        // std::exception end here as a message.
        try {
            BtnGoClick();
        } catch (const std::exception& e) {
            ShowDialogError(ExceptionMessage(e));
        }
    });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormBulkOps::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Running FormShow for those would throw away what the user has entered.
    if (!event->spontaneous()) {
        FormShow();
    }
}

// Brings the controls to their starting state, in an order that matters: defaults first, then the
// stored settings if they were kept, then the limits that the present pictures impose, and
// SetupFields last to match enabling and visibility to the result.
void TFormBulkOps::FormShow() {
    PlainGuard("FormBulkOps.FormShow: ", [&] {
        FInSetup = false;
        FNotEditable = FNeedRotation = 0;
        cbConvertFormat->setCurrentIndex(0);
        cbFilterType->setCurrentIndex(0);
        cbReduceSize->setCurrentIndex(0);
        LblNumPics->setText(QString::number(Pictures.size()) + " selected picture(s).");
        QStringList qualities;
        LoadListWithCompressions(qualities);
        // Cleared before filling, so that a second show does not list each quality twice.
        cbCompression->clear();
        cbCompression->addItems(qualities);
        const TBulkOpsPrefs prefs = ImageWindowServices().LoadBulkOpsPrefs
                                        ? ImageWindowServices().LoadBulkOpsPrefs()
                                        : TBulkOpsPrefs();
        cbCompression->setCurrentIndex(std::clamp(prefs.Compression, 0, cbCompression->count() - 1));
        cbKeepSettings->setChecked(prefs.Keep);
        cbWarnFormats->setChecked(prefs.WarnFormats);
        if (prefs.Keep) {
            LoadSettings(prefs);
        }
        for (const TPict* pict : Pictures) {
            FNotEditable += pict->IsEditable() ? 0 : 1;
            // EXIF orientation 1 means the picture is already upright, so only values above 1
            // count; a picture with 6 adds one, one with 1 or 0 adds nothing.
            FNeedRotation += pict->GetOrientation() > 1 ? 1 : 0;
        }
        LblNotEditable->setVisible(FNotEditable > 0);
        LblNotEditable->setText(QString::number(FNotEditable) +
                                " image(s) can not be saved in the original format.");
        cbRotate->setEnabled(FNeedRotation > 0);
        cbOnlyRotated->setEnabled(FNeedRotation > 0);
        // This comes after LoadSettings on purpose: a stored tick for rotation is taken away again
        // when none of these pictures needs it.
        if (FNeedRotation == 0) {
            cbRotate->setChecked(false);
            cbOnlyRotated->setChecked(false);
            cbOnlyRotated->setText(FOnlyRotatedCaption);
        } else {
            cbOnlyRotated->setText(FOnlyRotatedCaption + " (" + QString::number(FNeedRotation) + ")");
        }
        SetupFields();
    });
}

// Puts stored preferences into the controls. The setChecked calls already trigger SetupFields
// through the toggled signal, but setting the filter index does not, hence the explicit call in
// the middle. It must come before the filter value: with the range still 0 to 0, a stored 60 for
// Blur would be cut to 0.
void TFormBulkOps::LoadSettings(const TBulkOpsPrefs& p) {
    cbRotate->setChecked(p.Rotate);
    cbAutoCorrections->setChecked(p.AutoCorrect);
    cbAutoLevel->setChecked(p.AutoLevel);
    cbAutoContrast->setChecked(p.AutoContrast);
    cbAutoSharpen->setChecked(p.AutoSharpen);
    cbApplyFilter->setChecked(p.ApplyFilter);
    // A stored index outside the list goes to the nearest end, so with twelve filters 40 becomes
    // 11 and -1 becomes 0. The other combo boxes are treated alike.
    cbFilterType->setCurrentIndex(std::clamp(p.Filter, 0, cbFilterType->count() - 1));
    SetupFields();
    EditFilterVal->setValue(p.FilterVal);
    cbResize->setChecked(p.Resize);
    cbReduceSize->setCurrentIndex(std::clamp(p.Size, 0, cbReduceSize->count() - 1));
    cbAlgorithm->setCurrentIndex(std::clamp(p.Algorithm, 0, cbAlgorithm->count() - 1));
    EditCustomWidth->setText(p.CustomW);
    EditCustomHeight->setText(p.CustomH);
    cbConvert->setChecked(p.Convert);
    cbConvertFormat->setCurrentIndex(std::clamp(p.ConvertVal, 0, cbConvertFormat->count() - 1));
    // The checked button of an exclusive group can't be cleared with setChecked(false); it changes
    // only when its partner is checked. Setting both buttons of the pair makes sure that one of
    // the calls passes true.
    rbOverwrite->setChecked(p.Overwrite);
    rbCreateNew->setChecked(!p.Overwrite);
    EditNameSuffix->setText(p.Suffix);
    rbSaveInExisting->setChecked(p.SaveExisting);
    rbSaveIn->setChecked(!p.SaveExisting);
    EditSaveTo->setText(p.SaveTo);
    cbOnlyRotated->setChecked(p.OnlyRotated);
}

// Counterpart of LoadSettings; a field added to one belongs in the other. Keep, WarnFormats and
// Compression are not written here, because BtnGoClick stores them even when the settings are not
// kept.
void TFormBulkOps::SaveSettings(TBulkOpsPrefs& p) const {
    p.Rotate = cbRotate->isChecked();
    p.AutoCorrect = cbAutoCorrections->isChecked();
    p.AutoLevel = cbAutoLevel->isChecked();
    p.AutoContrast = cbAutoContrast->isChecked();
    p.AutoSharpen = cbAutoSharpen->isChecked();
    p.ApplyFilter = cbApplyFilter->isChecked();
    p.Filter = cbFilterType->currentIndex();
    p.FilterVal = EditFilterVal->value();
    p.Resize = cbResize->isChecked();
    p.Size = cbReduceSize->currentIndex();
    p.Algorithm = cbAlgorithm->currentIndex();
    p.CustomW = EditCustomWidth->text();
    p.CustomH = EditCustomHeight->text();
    p.Convert = cbConvert->isChecked();
    p.ConvertVal = cbConvertFormat->currentIndex();
    p.Overwrite = rbOverwrite->isChecked();
    p.Suffix = EditNameSuffix->text();
    p.SaveExisting = rbSaveInExisting->isChecked();
    p.SaveTo = EditSaveTo->text();
    p.OnlyRotated = cbOnlyRotated->isChecked();
}

// Tells only that nothing besides rotation is chosen. It is also true when nothing at all is
// ticked, so SetupFields tests the rotate box itself as well.
bool TFormBulkOps::IsRotateOnly() const {
    return !cbAutoCorrections->isChecked() && !cbApplyFilter->isChecked() && !cbResize->isChecked() &&
           !cbConvert->isChecked();
}

// Derives enabling, visibility and the filter's range from the present ticks and indexes, so it
// may be called at any time and as often as needed. A call that arrives while another is running
// returns at once.
void TFormBulkOps::SetupFields() {
    if (FInSetup) {
        return;
    }
    FInSetup = true;
    // The destructor clears the flag on every way out, exceptions included; a flag left set would
    // turn all later calls into no-ops.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FInSetup};
    const bool autoOn = cbAutoCorrections->isChecked();
    for (QCheckBox* box : {cbAutoLevel, cbAutoContrast, cbAutoSharpen}) {
        box->setEnabled(autoOn);
    }
    const bool filterOn = cbApplyFilter->isChecked();
    cbFilterType->setEnabled(filterOn);
    const int filter = cbFilterType->currentIndex();
    // Only the run from Blur to Oil Paint takes a number. The label is found by distance from
    // bfBlur, so Blur reads entry 0 and Oil Paint entry 3; the filters in that run must stay
    // consecutive and match the four texts.
    const bool withSetting = filterOn && filter >= bfBlur && filter <= bfOilPaint;
    static const char* const settingLabels[] = {"Blur amount", "Sharpen amount", "Soften amount", "Radius"};
    LblFilterSetting->setEnabled(withSetting);
    EditFilterVal->setEnabled(withSetting);
    if (withSetting) {
        LblFilterSetting->setText(QString::fromLatin1(settingLabels[filter - bfBlur]));
        // QSpinBox cuts its value to a new range at once: Blur's 100 turns into 10 when the range
        // becomes 1 to 10, and into 0 when it becomes 0 to 0.
        filter == bfOilPaint ? EditFilterVal->setRange(1, 10) : EditFilterVal->setRange(0, 100);
    } else {
        LblFilterSetting->setText(QStringLiteral("Setting"));
        EditFilterVal->setRange(0, 0);
    }
    const bool resizeOn = cbResize->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(LblNewSize), static_cast<QWidget*>(cbReduceSize),
                       static_cast<QWidget*>(LblAlgorithm), static_cast<QWidget*>(cbAlgorithm)}) {
        w->setEnabled(resizeOn);
    }
    const bool customOn = resizeOn && cbReduceSize->currentIndex() == 0;
    for (QWidget* w : {static_cast<QWidget*>(LblCustom), static_cast<QWidget*>(LblW),
                       static_cast<QWidget*>(EditCustomWidth), static_cast<QWidget*>(LblH),
                       static_cast<QWidget*>(EditCustomHeight)}) {
        w->setEnabled(customOn);
    }
    const bool convertOn = cbConvert->isChecked();
    cbConvertFormat->setEnabled(convertOn);
    // List and read-only edit share one grid cell, so exactly one of them may be visible.
    cbConvertFormat->setVisible(convertOn);
    EditKeepExisting->setVisible(!convertOn);
    const bool createNew = rbCreateNew->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(rbSaveIn), static_cast<QWidget*>(LblFilenameSuffix),
                       static_cast<QWidget*>(rbSaveInExisting), static_cast<QWidget*>(EditNameSuffix),
                       static_cast<QWidget*>(BtnPicDest)}) {
        w->setEnabled(createNew);
    }
    EditSaveTo->setEnabled(createNew && rbSaveIn->isChecked());
    // Rotation counts as lossless only when it is the sole operation. Nothing is encoded again
    // then, so the compression choice is greyed out.
    const bool lossless = cbRotate->isEnabled() && cbRotate->isChecked() && IsRotateOnly();
    LblLossless->setVisible(lossless);
    LblCompression->setEnabled(!lossless);
    cbCompression->setEnabled(!lossless);
}

// Gives the newly chosen filter its default value, for example 100 for Blur (index 7) and 3 for
// Oil Paint (index 10). SetupFields has to run first: coming from a filter without a setting, the
// range is still 0 to 0 and would cut the 100 to 0.
void TFormBulkOps::cbFilterTypeChange() {
    static const int defaults[] = {0, 0, 0, 0, 0, 0, 0, 100, 20, 20, 3, 0};
    const int filter = cbFilterType->currentIndex();
    SetupFields();
    EditFilterVal->setValue(filter >= 0 && filter < int(std::size(defaults)) ? defaults[filter] : 0);
}

// Copies a preset into the width and height boxes, so "800x600" gives 800 and 600. Options reads
// the size from these boxes alone, never from the combo. "Custom" leaves them as they are.
void TFormBulkOps::cbReduceSizeChange() {
    const QStringList parts = cbReduceSize->currentText().split('x');
    if (cbReduceSize->currentIndex() > 0 && parts.size() == 2) {
        EditCustomWidth->setText(parts[0]);
        EditCustomHeight->setText(parts[1]);
    }
}

// Takes the condition for failure, not for success, and returns the opposite. Joined with || in
// BtnGoClick, the first failing check shows its message and the rest are skipped.
bool TFormBulkOps::Check(bool failed, const QString& text) {
    if (failed) {
        DialogPrompter().ShowMessage(QStringLiteral("Error"), text, true, false);
    }
    return !failed;
}

// Translates the controls into the options for the run. The three auto corrections count only
// while their main box is ticked, since greyed boxes keep their ticks, and an unticked filter box
// gives bfNone whatever the list shows. Size, algorithm and format are copied regardless; Resize
// and Convert tell whether they apply.
TBulkImageOptions TFormBulkOps::Options() const {
    TBulkImageOptions o;
    const bool autoOn = cbAutoCorrections->isChecked();
    o.AutoLevel = autoOn && cbAutoLevel->isChecked();
    o.AutoContrast = autoOn && cbAutoContrast->isChecked();
    o.AutoSharpen = autoOn && cbAutoSharpen->isChecked();
    o.Filter = cbApplyFilter->isChecked() ? cbFilterType->currentIndex() : bfNone;
    o.FilterVal = EditFilterVal->value();
    o.Resize = cbResize->isChecked();
    // Passed on as text, and one of the two may be empty: BtnGoClick refuses a custom size only if
    // both are.
    o.Width = EditCustomWidth->text();
    o.Height = EditCustomHeight->text();
    o.Algorithm = cbAlgorithm->currentIndex();
    o.Convert = cbConvert->isChecked();
    o.ConvertFormat = cbConvertFormat->currentIndex();
    o.Rotate = cbRotate->isEnabled() && cbRotate->isChecked();
    o.Overwrite = rbOverwrite->isChecked();
    o.SaveInExisting = rbSaveInExisting->isChecked();
    o.SaveTo = EditSaveTo->text();
    o.Suffix = EditNameSuffix->text();
    o.Quality = CompressionIndexToQuality(cbCompression->currentIndex());
    return o;
}

// Returns false and leaves the form open when a check fails or the user declines the warning.
// Preferences are stored and Pictures is shortened only after all checks have passed, so a refused
// attempt changes neither.
bool TFormBulkOps::BtnGoClick() {
    return PlainGuard("FormBulkOps.BtnGoClick: ", [&] {
        const bool autoOn = cbAutoCorrections->isChecked();
        if (!Check(!autoOn && !(cbRotate->isEnabled() && cbRotate->isChecked()) &&
                       !cbApplyFilter->isChecked() && !cbResize->isChecked() && !cbConvert->isChecked(),
                   "You must select at least one operation to perform.")) {
            return false;
        }
        // With a conversion chosen the original format no longer matters, so there is nothing to
        // warn about. The question stands last in the condition because && then asks it only when
        // it applies.
        if (!cbConvert->isChecked() && FNotEditable > 0 && cbWarnFormats->isChecked() &&
            !DialogPrompter().ShowMessage(
                QStringLiteral("Warning"),
                QString::number(FNotEditable) +
                    " of the images you are saving can not be saved in the original file "
                    "format.\r\nIf you continue, those image(s) will be saved as Jpeg "
                    "(*.jpg) instead.\r\nDo you wish to continue ?",
                false, true)) {
            return false;
        }
        if (!Check(rbCreateNew->isChecked() && rbSaveIn->isChecked() &&
                       EditSaveTo->text().trimmed().isEmpty(),
                   "You must specify a destination folder \"Save in\".") ||
            !Check(cbResize->isChecked() && cbReduceSize->currentIndex() == 0 &&
                       EditCustomWidth->text().trimmed().isEmpty() &&
                       EditCustomHeight->text().trimmed().isEmpty(),
                   "You must choose an image size or enter height and width values (or uncheck the resize "
                   "option).") ||
            !Check(autoOn && !cbAutoLevel->isChecked() && !cbAutoContrast->isChecked() &&
                       !cbAutoSharpen->isChecked(),
                   "You must select at least one auto correction operation or uncheck that feature.") ||
            !Check(cbApplyFilter->isChecked() && cbFilterType->currentIndex() == 0,
                   "You must select a filter or uncheck the Apply Filter option.")) {
            return false;
        }
        // Starts from the stored preferences and not from a blank set, so that with "Keep
        // settings" off the earlier operation settings are written back unchanged. Without a load
        // service the defaults serve as the base.
        TBulkOpsPrefs prefs = ImageWindowServices().LoadBulkOpsPrefs
                                  ? ImageWindowServices().LoadBulkOpsPrefs()
                                  : TBulkOpsPrefs();
        prefs.Keep = cbKeepSettings->isChecked();
        prefs.WarnFormats = cbWarnFormats->isChecked();
        prefs.Compression = cbCompression->currentIndex();
        if (prefs.Keep) {
            SaveSettings(prefs);
        }
        if (ImageWindowServices().SaveBulkOpsPrefs) {
            ImageWindowServices().SaveBulkOpsPrefs(prefs);
        }
        if (cbRotate->isChecked() && cbOnlyRotated->isEnabled() && cbOnlyRotated->isChecked()) {
            // Walks backwards so that erasing does not shift entries still to be visited: with
            // orientations 1, 6, 1 it drops index 2, keeps 1 and drops 0. Only pointers leave the
            // list, the pictures stay. The box is enabled only if FormShow found a picture to
            // rotate, so that one remains.
            for (std::size_t i = Pictures.size(); i-- > 0;) {
                if (Pictures[i]->GetOrientation() <= 1) {
                    Pictures.erase(Pictures.begin() + std::ptrdiff_t(i));
                }
            }
        }
        StartOperations();
        return true;
    });
}

// Hides the form, stops the background work and then runs the operations. Options can still be
// read after hide(), since hiding a widget changes neither its value nor its enabled state.
void TFormBulkOps::StartOperations() {
    hide();
    StopImageBackgroundWork();
    // The rescan sits in a destructor so that it happens when the function ends, after accept() or
    // when the run throws. Its own exception has to be caught inside, because one that escapes a
    // destructor ends the program.
    struct TRescan {
        ~TRescan() {
            try {
                RescanAfterImageWork();
            } catch (const std::exception& e) {
                // The next periodic scan finds the changed files; the run's own result stands.
                qWarning("FormBulkOps.StartOperations rescan: %s", e.what());
            }
        }
    } rescan;
    TBulkImageOptions options = Options();
    // This value comes from the global picture settings and not from the form, so Options leaves
    // it out; without a settings object it is false.
    options.AutoRotateOnLoad = PicSettings && PicSettings->UseAutoRotate;
    // A hook that has been set takes the place of the progress window and receives the same
    // pictures and options.
    if (RunOperations) {
        RunOperations(Pictures, options);
    } else {
        ShowOperationProgress(Pictures, options, ImageLibraryIndex());
    }
    // Reached only if the run did not throw, so an aborted run is not reported as accepted.
    accept();
}
