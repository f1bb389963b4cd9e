/*
 * Supplies what the show wizards have in common: host functions that reach into the main window,
 * the wizard frame with its steps, ready-made page parts, and small helpers for pictures, numbers
 * and folders. The page builders return structs that only point at the controls, which belong to
 * their parent widgets. ShowCaptionFont later reads the controls that AddShowCaptionFont made.
 */
#include "export/showwizard/ShowWizardKit.h"

#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "controls/wizard/WizardFrame.h"
#include "dialogs/albums/SelectGroups.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QToolButton>

namespace {

TFormAlbumView* AlbumViewOf(TFormMainFrm& frm) {
    return dynamic_cast<TFormAlbumView*>(frm.AlbumView());
}

} // namespace

// The functions hold a reference to the main window, so the host must not outlive it. Those that
// need the album view look it up when called; with no such view the background, refresh and add
// functions do nothing and ChooseAlbumGroup returns null.
void FillShowWizardHost(TShowWizardHostBase& host, TFormMainFrm& frm, const QString& albumPrompt) {
    host.Prompter = &frm.Prompter();
    host.StopBackgroundTasks = [&frm] {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->StopAllBackgroundTasks();
        }
    };
    host.RestartBackgroundTasks = [&frm] {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->RestartAllBackgroundTasks();
            view->AddParseWorkToBackgroundList(false, QString());
        }
    };
    host.RefreshDisplayedPics = [&frm] {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->RefreshDisplayedPics();
        }
    };
    host.AddToAlbumAndGroup = [&frm](TPict* pict, TCvAlbum* album, TCvGroup* group) {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->AddToAlbumAndGroup(pict, album, group);
        }
    };
    host.ChooseAlbumGroup = [&frm, albumPrompt](TCvGroup* current) -> TCvGroup* {
        TFormAlbumView* view = AlbumViewOf(frm);
        if (!view || !view->IndexFile()) {
            return nullptr;
        }
        TCvGroup* group = current;
        const bool ok =
            EditGroupSelection(view->IndexFile()->GetAlbums(), albumPrompt, "Select Album", group);
        // The selection starts from the current group, but when it is not confirmed the answer is
        // null, not that group.
        return ok ? group : nullptr;
    };
    host.ChooseAudioFile = [&frm](const QString& start) -> std::optional<QString> {
        const QString file = QFileDialog::getOpenFileName(&frm, "Select audio file", start,
                                                          "Mpeg audio (*.mp3);;Wav Audio (*.wav)");
        return file.isEmpty() ? std::nullopt : std::optional(file);
    };
}

TWizardFrame* BuildShowWizardFrame(QDialog& dialog, const TShowWizardActions& actions) {
    TWizardFrameLayout layout;
    layout.Heading = TWizardFrameLayout::hdNone;
    layout.CancelGap = 12;
    auto* frame = new TWizardFrame(dialog, layout);
    // Next and Back are copied into the handlers, so the actions struct may be gone after this
    // call. The handlers are stored in the frame they point to, so that pointer holds whenever the
    // frame calls them.
    frame->OnNext = [frame, next = actions.Next](const QString&) { frame->RunStep(next); };
    frame->OnBack = [frame, back = actions.Back](const QString&) { frame->RunStep(back); };
    frame->OnStepCancel = actions.StepCancel;
    frame->OnCancel = actions.Cancel;
    return frame;
}

// True means a step was running and the frame was asked to cancel it; false means nothing was
// running and nothing was asked, which leaves the cancelling to the caller.
bool CancelAfterRunningStep(TWizardFrame& frame) {
    if (!frame.StepRunning()) {
        return false;
    }
    frame.RequestCancel();
    return true;
}

QLabel* ShowWizardHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    label->setFont(f);
    label->setWordWrap(true);
    return label;
}

QLabel* ShowWizardText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// The two buttons exclude each other because they share the page as parent; another radio button
// put directly on that page would join them. Neither is checked here, so the caller sets the first
// choice.
TShowSelectionChoice AddShowSelectionChoice(QWidget* page, QVBoxLayout* layout) {
    TShowSelectionChoice choice;
    choice.LblSel1 = ShowWizardText("Which images do you wish to use for the show ?", page);
    choice.rbSelected = new QRadioButton("Selected images", page);
    choice.rbAll = new QRadioButton("All displayed images", page);
    layout->addSpacing(12);
    layout->addWidget(choice.LblSel1);
    layout->addWidget(choice.rbSelected);
    layout->addWidget(choice.rbAll);
    layout->addStretch(1);
    return choice;
}

TShowLimitPage BuildShowLimitPage(QWidget* page) {
    TShowLimitPage limit;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(ShowWizardHeading("Many pictures", page));
    limit.LblWarning1 = ShowWizardText(QString(), page);
    limit.LblWarning2 = ShowWizardText(QString(), page);
    limit.cbDontWarn = new QCheckBox("Do not show this warning again.", page);
    layout->addWidget(limit.LblWarning1);
    layout->addWidget(limit.LblWarning2);
    layout->addStretch(1);
    layout->addWidget(limit.cbDontWarn);
    return limit;
}

QProgressBar* BuildShowProgressPage(QWidget* page, const QString& heading) {
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(ShowWizardHeading(heading, page));
    auto* bar = new QProgressBar(page);
    bar->setRange(0, 100);
    layout->addWidget(bar);
    layout->addStretch(1);
    return bar;
}

TShowCaptionFont AddShowCaptionFont(QWidget* page, QFormLayout* form, QVBoxLayout* layout) {
    TShowCaptionFont c;
    c.cbFontFace = new QFontComboBox(page);
    c.cbFontSize = new QComboBox(page);
    // Editable, so a size outside the 4 to 48 of the list can be typed, and so can text that is no
    // number; ShowCaptionFont deals with both.
    c.cbFontSize->setEditable(true);
    for (int size = 4; size <= 48; ++size) {
        c.cbFontSize->addItem(QString::number(size));
    }
    c.cbFontSize->setCurrentText("14");
    form->addRow("Font:", c.cbFontFace);
    form->addRow("Size:", c.cbFontSize);
    // The layout takes ownership of the form here, so the caller passes a form that no other
    // layout or widget holds yet.
    layout->addLayout(form);
    auto* styles = new QHBoxLayout;
    c.BtnSelColor = new QToolButton(page);
    c.BtnSelColor->setText("Colour...");
    c.BtnBoldFont = new QToolButton(page);
    c.BtnBoldFont->setText("B");
    c.BtnItalicFont = new QToolButton(page);
    c.BtnItalicFont->setText("I");
    c.BtnUnderlineFont = new QToolButton(page);
    c.BtnUnderlineFont->setText("U");
    for (QToolButton* b : {c.BtnBoldFont, c.BtnItalicFont, c.BtnUnderlineFont}) {
        b->setCheckable(true);
    }
    for (QToolButton* b : {c.BtnSelColor, c.BtnBoldFont, c.BtnItalicFont, c.BtnUnderlineFont}) {
        styles->addWidget(b);
    }
    styles->addStretch(1);
    layout->addLayout(styles);
    c.FontPreview = new QLabel("AaBbYyZz", page);
    c.FontPreview->setAlignment(Qt::AlignCenter);
    layout->addWidget(c.FontPreview);
    return c;
}

QFont ShowCaptionFont(const TShowCaptionFont& controls) {
    QFont f(controls.cbFontFace->currentFont());
    bool ok = false;
    const int size = controls.cbFontSize->currentText().trimmed().toInt(&ok);
    // The size box is free text: 12 with spaces around it gives 12, while an empty box, 12.5, 0 or
    // -3 falls back to 10, as a font needs a size above 0.
    f.setPointSize(ok && size > 0 ? size : 10);
    f.setBold(controls.BtnBoldFont->isChecked());
    f.setItalic(controls.BtnItalicFont->isChecked());
    f.setUnderline(controls.BtnUnderlineFont->isChecked());
    return f;
}

TShowDefinitionBox BuildShowDefinitionBox(QWidget* parent, QObject* clickFilter) {
    TShowDefinitionBox box;
    box.gbDefinition = new QGroupBox("Definition of show", parent);
    auto* layout = new QFormLayout(box.gbDefinition);
    box.cbSaveSettingsTo = new QCheckBox("Add images from show into a new group", box.gbDefinition);
    box.LblAlbumNewGroup = new QLabel("Album:", box.gbDefinition);
    box.LblSelAlbumForGroup = new QLabel("Click here to select album", box.gbDefinition);
    box.LblSelAlbumForGroup->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the caller's object sees the label's events first and picks
    // out the click.
    box.LblSelAlbumForGroup->installEventFilter(clickFilter);
    box.LblNewGroup = new QLabel("Group name:", box.gbDefinition);
    box.EditNewGroupName = new QLineEdit(box.gbDefinition);
    layout->addRow(box.cbSaveSettingsTo);
    layout->addRow(box.LblAlbumNewGroup, box.LblSelAlbumForGroup);
    layout->addRow(box.LblNewGroup, box.EditNewGroupName);
    return box;
}

// Adds a separate TPict for each source picture and returns how many of the copies are selected:
// five pictures with two selected give 2. Pictures already in the target are not counted.
int CopyShowPictures(const TPictList& from, TPictList& to) {
    to.AllowDupNames = true;
    int selected = 0;
    for (const auto& pict : from.Picts()) {
        auto copy = std::make_unique<TPict>();
        copy->Assign(*pict);
        // Set apart from Assign, so the selection carries over whatever Assign does with it.
        copy->FSelected = pict->FSelected;
        selected += copy->FSelected ? 1 : 0;
        to.AddPictToLists(std::move(copy));
    }
    return selected;
}

std::optional<double> ReadShowNumber(const QString& text) {
    bool ok = false;
    // Accepts a decimal comma: 2,5 gives 2.5. A thousands separator does not work, as 1,234.5
    // becomes 1.234.5 and yields no value, like empty text. Range checks are left to the caller,
    // negative numbers included.
    const double value = QString(text).trimmed().replace(',', '.').toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// An empty folder stays empty, since a lone slash would mean the root. Only a forward slash counts
// as the end: D:/Shows becomes D:/Shows/ and D:/Shows/ stays.
QString ShowWithSlash(const QString& folder) {
    return folder.isEmpty() || folder.endsWith('/') ? folder : folder + '/';
}
