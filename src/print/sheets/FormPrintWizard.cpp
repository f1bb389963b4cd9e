/*
 * Runs a modal dialog that turns one of four radio choices into a ready-made library for the
 * contact sheet. Each newly checked radio and each confirmed link dialog ends in SetupModFilter,
 * which rebuilds FSelection from the choice and then refills FTarget from the host's source.
 * Preview therefore computes nothing: it moves out whatever the last rebuild left in FTarget. The
 * first show must come before that, since it checks the starting radio and does the first build.
 * Work started by events goes through Guarded, so a failed rebuild is reported and the dialog
 * stays open.
 */
#include "print/sheets/FormPrintWizard.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "controls/wizard/WizardFrame.h"
#include "dialogs/DialogServices.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

QLabel* LinkLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    // Filter and album descriptions can hold characters such as < or &, so they are escaped before
    // they join the markup. The href is a dummy: it only makes the label emit linkActivated.
    label->setText("<a href=\"#\">" + text.toHtmlEscaped() + "</a>");
    return label;
}

void SetLinkText(QLabel* label, const QString& text) {
    label->setText("<a href=\"#\">" + text.toHtmlEscaped() + "</a>");
}

} // namespace

TFormPrintWizard::TFormPrintWizard(TPrintWizardHost host, QWidget* parent)
    : QDialog(parent), FHost(std::move(host)), FTarget(std::make_unique<TCvIndexFile>()) {
    setObjectName("FormPrintWizard");
    // Field and operation are set once here. ChooseAlbums later receives this same criterion by
    // reference, and its description becomes the link text.
    FAlbumCriterion.FldType = fdcAlbumGroup;
    FAlbumCriterion.Operation = fdoIs;
    CvGuard("FormPrintWizard.FormCreate: ", [&] { BuildWindow(); });
}

// Defined here because the header only forward-declares TCvIndexFile, and destroying the
// unique_ptr needs the complete type.
TFormPrintWizard::~TFormPrintWizard() = default;

void TFormPrintWizard::BuildWindow() {
    setWindowTitle(QStringLiteral("Print Contact Sheet"));
    auto* layout = new QVBoxLayout(this);
    auto* page = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setPixmap(WizardSidePicture());
    page->addWidget(picture, 0, Qt::AlignTop);
    auto* intro = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Print Contact Sheet"), this);
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    title->setFont(font);
    intro->addWidget(title);
    auto* text =
        new QLabel(QStringLiteral("The print contact sheet lets you print a sheet of your thumbnails along "
                                  "with the captions of your photos."),
                   this);
    text->setWordWrap(true);
    intro->addWidget(text);
    auto* group = new QGroupBox(QStringLiteral("What to Print"), this);
    auto* choices = new QVBoxLayout(group);
    RbAll = new QRadioButton(QStringLiteral("All albums and pictures"), group);
    RbFilter = new QRadioButton(QStringLiteral("Use filter"), group);
    LblFilterDescr = LinkLabel(FUserFilter.Description(), group);
    RbSelectedPics = new QRadioButton(QStringLiteral("Selected Pictures"), group);
    RbSelectedAlbums = new QRadioButton(QStringLiteral("Selected Albums"), group);
    LblSelectAlbums = LinkLabel(QStringLiteral("Choose albums"), group);
    LblFilterDescr->setContentsMargins(20, 0, 0, 0);
    LblSelectAlbums->setContentsMargins(20, 0, 0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{RbAll, RbFilter, LblFilterDescr, RbSelectedPics,
                                                      RbSelectedAlbums, LblSelectAlbums}) {
        choices->addWidget(w);
    }
    intro->addWidget(group);
    intro->addStretch();
    page->addLayout(intro, 1);
    layout->addLayout(page, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnPreview = new QPushButton(QStringLiteral("Preview"), this);
    BtnPreview->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(BtnPreview);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);

    auto* radios = new QButtonGroup(this);
    for (QRadioButton* radio : {RbAll, RbFilter, RbSelectedPics, RbSelectedAlbums}) {
        radios->addButton(radio);
        // A change of radio emits toggled twice, off for the old one and on for the new one.
        // Acting only on the second gives one rebuild per change, which matters because each
        // rebuild copies pictures.
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on) {
                Guarded(nullptr, [&] { SetupModFilter(); });
            }
        });
    }
    connect(LblFilterDescr, &QLabel::linkActivated, this, [this] { LblFilterDescrClick(); });
    connect(LblSelectAlbums, &QLabel::linkActivated, this, [this] { LblSelectAlbumsClick(); });
    connect(BtnPreview, &QPushButton::clicked, this,
            [this] { Guarded("FormPrintWizard.BtnPreviewClick: ", [&] { BtnPreviewClick(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
}

void TFormPrintWizard::Guarded(const char* prefix, const std::function<void()>& body) {
    try {
        if (prefix) {
            CvGuard(prefix, body);
        } else {
            body();
        }
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
        ShowDialogError(ExceptionMessage(e));
    }
}

void TFormPrintWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show sets the starting choice; a later show event would otherwise throw the
    // user's choice back to the default. The flag is set before the work, so a failed activation
    // is not repeated.
    if (!FActivated) {
        FActivated = true;
        Guarded(nullptr, [&] { FormActivate(); });
    }
}

void TFormPrintWizard::FormActivate() {
    CvGuard("FormPrintWizard.FormActivate: ", [&] {
        {
            // With signals blocked, checking the radio does not start a rebuild of its own; the
            // direct SetupModFilter call below does it once, and also when the radio was checked
            // already.
            const QSignalBlocker block(RbAll);
            RbAll->setChecked(true);
        }
        RbAll->setFocus();
        SetupModFilter();
        const int selected = FHost.SelectedCount ? FHost.SelectedCount() : 0;
        RbSelectedPics->setEnabled(selected > 0);
        if (selected > 0) {
            RbSelectedPics->setText(QStringLiteral("Selected Pictures (%1 selected)").arg(selected));
            // Signals are live here, so this check runs SetupModFilter again through toggled. With
            // 3 pictures selected, FTarget is first built for all pictures and then rebuilt for
            // those 3.
            RbSelectedPics->setChecked(true);
        }
        SetLinkText(LblFilterDescr, FUserFilter.Description());
    });
}

// Falls back to all pictures when none of the other three radios is checked, which also covers a
// dialog that has not been activated yet.
TSheetChoice TFormPrintWizard::Choice() const {
    if (RbSelectedPics->isChecked()) {
        return scSelectedPictures;
    }
    if (RbFilter->isChecked()) {
        return scUseFilter;
    }
    if (RbSelectedAlbums->isChecked()) {
        return scSelectedAlbums;
    }
    return scAllPictures;
}

// Brings everything that depends on the choice up to date: link states, FSelection and FTarget. It
// starts over each time, so it can be called repeatedly and must be called after any change to the
// filter or the album criterion.
void TFormPrintWizard::SetupModFilter() {
    LblSelectAlbums->setEnabled(RbSelectedAlbums->isChecked());
    LblFilterDescr->setEnabled(RbFilter->isChecked());
    BuildSheetSelection(Choice(), FUserFilter, FAlbumCriterion, FHost.AddSelectedPictures, FSelection);
    // Preview moves the library out and leaves FTarget null, so a rebuild after that needs a new
    // one.
    if (!FTarget) {
        FTarget = std::make_unique<TCvIndexFile>();
    }
    if (FHost.Source) {
        BuildSheetLibrary(*FHost.Source, FSelection, *FTarget);
    }
}

void TFormPrintWizard::LblFilterDescrClick() {
    Guarded("FormPrintWizard.LblFilterDescrClick: ", [&] {
        // The tests run left to right, so the editor opens only while its radio is checked and the
        // host supplies one. The radio is tested although the label is disabled otherwise, because
        // this method is public and can be called without a click. Unless the editor returns true,
        // link text and library stay as they are.
        if (!RbFilter->isChecked() || !FHost.EditFilter || !FHost.EditFilter(FUserFilter)) {
            return;
        }
        SetLinkText(LblFilterDescr, FUserFilter.Description());
        SetupModFilter();
    });
}

void TFormPrintWizard::LblSelectAlbumsClick() {
    Guarded("FormPrintWizard.LblSelectAlbumsClick: ", [&] {
        if (!RbSelectedAlbums->isChecked() || !FHost.ChooseAlbums || !FHost.ChooseAlbums(FAlbumCriterion)) {
            return;
        }
        const QString description = FAlbumCriterion.Description();
        // An empty description would leave a link with no text to click, so the prompt is put
        // back.
        SetLinkText(LblSelectAlbums, description.isEmpty() ? QStringLiteral("Choose albums") : description);
        SetupModFilter();
    });
}

void TFormPrintWizard::BtnPreviewClick() {
    // Ownership leaves the wizard here and Target() returns nullptr from now on. If the host has
    // no ShowSheet, the local pointer frees the library on return.
    std::unique_ptr<TCvIndexFile> sheet = std::move(FTarget);
    // The wizard goes first: left on screen as the active modal window, it would keep every
    // click and key from the sheet window it opens.
    accept();
    if (FHost.ShowSheet) {
        FHost.ShowSheet(std::move(sheet));
    }
}

void TFormPrintWizard::BtnCancelClick() {
    // Set only by this button. Escape reaches reject() directly, so the dialog is rejected but
    // FCancelled stays false.
    FCancelled = true;
    reject();
}

void DisplayPrintWizard(const TPrintWizardHost& host, const std::function<void()>& saveAndStop,
                        const std::function<void()>& restart, QWidget* parent) {
    CvGuard("DisplayPrintWizard: ", [&] {
        // Built before saveAndStop runs, so a failure while building the window leaves the
        // background work untouched.
        TFormPrintWizard wizard(host, parent);
        if (saveAndStop) {
            saveAndStop();
        }
        // Created after saveAndStop, so restart runs only if stopping succeeded, and then also
        // when exec throws.
        const auto restartGuard = qScopeGuard([&] {
            if (restart) {
                restart();
            }
        });
        // Preview's handler runs inside this call and ShowSheet returns only when the sheet window
        // has closed, so the background work stays stopped for as long as the sheet is open.
        wizard.exec();
    });
}
