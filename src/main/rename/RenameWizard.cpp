/*
 * Lets the user pick pictures, a destination and link options on two pages, then renames the files
 * on a third. Every change of choice on the first page rebuilds FSelectionFilter and recounts, so
 * FCount and the run share one test, PassesSelection. Next leads from tsStart to tsOptions and
 * from there through StartRename and RunRename to RenameFiles, which hands the pictures one by one
 * to a TRenameRun. The results return in FCounts, which SummaryText turns into the closing text.
 * The rename runs on the window's thread and pumps events between pictures, so buttons and closing
 * must cope with being used in the middle of it.
 */
#include "main/rename/RenameWizard.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/filters/FilterCriteria.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/wizard/WizardFrame.h"
#include "dialogs/DialogServices.h"
#include "dialogs/albums/SelectGroups.h"
#include "dialogs/files/FilenameFormatPreview.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/BaseView.h"
#include "main/frame/FormMainFrm.h"
#include "main/rename/RenameRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

namespace {

QLabel* MakeRenameLink(QWidget* parent, const QString& text) {
    // The text is escaped because a label shows it as rich text: an ampersand or angle bracket in
    // it must appear as typed. The link has no real target; it exists so that the label emits
    // linkActivated, which the wizard connects to its own methods.
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">") + text.toHtmlEscaped() + "</a>", parent);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return link;
}

QLabel* Heading(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // Scales from the label's own font, so headings follow the user's font size: 10 points become
    // 13.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    return label;
}

} // namespace

// The order matters: the frame comes first because the pages are added to it, and all pages are
// built before a radio button is checked, since checking one runs RecountPictures, which writes to
// their labels.
TFormRenameWizard::TFormRenameWizard(TFormBaseView* view, TFormAlbumView* albumView, QWidget* parent)
    : QDialog(parent), FView(view), FAlbumView(albumView), FSelectionFilter(std::make_unique<TPicFilter>()),
      FUserFilter(std::make_unique<TPicFilter>()), FCounts(std::make_unique<TRenameCounts>()) {
    // Later methods use FView and its index without testing them, so a wizard lacking either must
    // not come into being.
    if (!FView || !FView->GetPicIndexFile()) {
        throw ECvPlainError(QStringLiteral("FormRenameWizard.FormShow (bview=nil)"));
    }
    setWindowTitle(QStringLiteral("Batch Rename Wizard"));
    resize(560, 400);
    TWizardFrameLayout frame;
    frame.Heading = TWizardFrameLayout::hdNone;
    Frame = new TWizardFrame(*this, frame);
    // Shorthands for the frame's own stack and buttons; the wizard changes their text and state
    // directly as it moves between pages.
    Pages = Frame->Pages;
    BtnBack = Frame->BtnBack;
    BtnNext = Frame->BtnNext;
    BtnCancel = Frame->BtnCancel;
    BuildStartPage();
    BuildOptionsPage();
    BuildProgressPage();
    Frame->OnBack = [this](const QString&) { BackClick(); };
    // Errors of the buttons end the step they were in; they are shown and logged, never left to
    // the event loop. The rename is a step: Cancel pressed during it closes the wizard after it.
    Frame->OnNext = [this](const QString&) {
        try {
            Frame->RunStep([this] { NextClick(); });
        } catch (const std::exception& e) {
            AddToLog(QString::fromUtf8(e.what()));
            ShowDialogError(QString::fromUtf8(e.what()));
        }
    };
    // Cancel on the progress page means the wizard is done and yields Accepted, which
    // DisplayRenameWizard reports as true. On the earlier pages it goes through reject.
    Frame->OnCancel = [this] { Pages->currentWidget() == tsProgress ? accept() : reject(); };

    // Starting values come from the import settings. LoadOptions replaces each of them on first
    // showing if a rename format was saved.
    Preview->SetFixedPart(AmPrefs ? AmPrefs->ImportFixedPart : QString());
    Preview->SetDynamicPart(AmPrefs ? AmPrefs->ImportDynamicFilename : QString());
    const std::vector<TPict*>* selected = FView->GetSelectedList();
    (selected && !selected->empty() ? RbSelected : RbAll)->setChecked(true);
    Pages->setCurrentWidget(tsStart);
    BtnBack->setEnabled(false);
}

// Defined here, where TPicFilter and TRenameCounts are complete types; the header only declares
// them, and a unique_ptr cannot delete an incomplete type.
TFormRenameWizard::~TFormRenameWizard() = default;

void TFormRenameWizard::BuildStartPage() {
    QVBoxLayout* layout = nullptr;
    tsStart = Frame->AddPage(QStringLiteral("tsStart"), layout);
    layout->addWidget(Heading(tsStart, QStringLiteral("Welcome to the Rename Wizard")));
    layout->addWidget(
        new QLabel(QStringLiteral("Choose the pictures whose files are renamed and moved:"), tsStart));
    // The four buttons exclude one another because they share the parent tsStart; giving one
    // another parent would break that.
    RbAll = new QRadioButton(QStringLiteral("All albums and pictures"), tsStart);
    RbSelected = new QRadioButton(QStringLiteral("Selected Pictures"), tsStart);
    RbAlbums = new QRadioButton(QStringLiteral("Selected Albums"), tsStart);
    LinkChooseAlbums = MakeRenameLink(tsStart, QStringLiteral("Choose albums"));
    RbFilter = new QRadioButton(QStringLiteral("Use filter"), tsStart);
    LinkFilter = MakeRenameLink(tsStart, QStringLiteral("(no filter)"));
    for (QWidget* w : {static_cast<QWidget*>(RbAll), static_cast<QWidget*>(RbSelected),
                       static_cast<QWidget*>(RbAlbums), static_cast<QWidget*>(LinkChooseAlbums),
                       static_cast<QWidget*>(RbFilter), static_cast<QWidget*>(LinkFilter)}) {
        layout->addWidget(w);
    }
    LinkChooseAlbums->setContentsMargins(24, 0, 0, 0);
    LinkFilter->setContentsMargins(24, 0, 0, 0);
    layout->addStretch();
    LabelCount = new QLabel(tsStart);
    LabelCount->setObjectName(QStringLiteral("LabelCount"));
    layout->addWidget(LabelCount);
    // Connected last, once the links and LabelCount that RecountPictures touches exist. A switch
    // toggles two buttons, one off and one on; reacting only to the one going on gives a single
    // recount.
    for (QRadioButton* rb : {RbAll, RbSelected, RbAlbums, RbFilter}) {
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on) {
                RecountPictures();
            }
        });
    }
    connect(LinkChooseAlbums, &QLabel::linkActivated, this, [this] { ChooseAlbums(); });
    connect(LinkFilter, &QLabel::linkActivated, this, [this] { ChooseFilter(); });
}

void TFormRenameWizard::BuildOptionsPage() {
    QVBoxLayout* layout = nullptr;
    tsOptions = Frame->AddPage(QStringLiteral("tsOptions"), layout);
    layout->addWidget(Heading(tsOptions, QStringLiteral("Rename Options")));
    auto* dest = new QGroupBox(QStringLiteral("New Destination and filename"), tsOptions);
    auto* destLayout = new QVBoxLayout(dest);
    PanelDest = new QWidget(dest);
    PanelDest->setMinimumHeight(56);
    destLayout->addWidget(PanelDest);
    Preview = CreateFilenameFormatPreview(PanelDest, false);
    LinkEdit = MakeRenameLink(dest, QStringLiteral("Edit..."));
    destLayout->addWidget(LinkEdit);
    layout->addWidget(dest);
    auto* multi = new QGroupBox(QStringLiteral("Pictures in multiple albums/groups"), tsOptions);
    GroupMulti = multi;
    auto* multiLayout = new QVBoxLayout(multi);
    RbCreateLinks =
        new QRadioButton(QStringLiteral("Create links for pictures in multiple albums/groups"), multi);
    RbFirstAlbum = new QRadioButton(QStringLiteral("Rename/move to first found album or group"), multi);
    CbRemoveLinks = new QCheckBox(QStringLiteral("Remove all existing links from picture folder"), multi);
    multiLayout->addWidget(RbCreateLinks);
    multiLayout->addWidget(RbFirstAlbum);
    multiLayout->addWidget(CbRemoveLinks);
    layout->addWidget(multi);
    CbRemoveBlank =
        new QCheckBox(QStringLiteral("Remove all blank folders after re-organization"), tsOptions);
    CbRemoveBlank->setChecked(true);
    layout->addWidget(CbRemoveBlank);
    layout->addStretch();
    RbFirstAlbum->setChecked(true);
    // This click does not pass through the Next handler, so it needs its own catch to keep an
    // exception out of the event loop.
    connect(LinkEdit, &QLabel::linkActivated, this, [this] {
        try {
            Preview->EditDestination();
        } catch (const std::exception& e) {
            AddToLog(QString::fromUtf8(e.what()));
            ShowDialogError(QString::fromUtf8(e.what()));
        }
    });
    connect(Preview, &TFormFilenameFormatPreview::OnDestinationChanged, this,
            [this] { UpdateOptionsPage(); });
    // Listening to one of the two buttons is enough, since choosing the other switches this one
    // off and so toggles it too.
    connect(RbCreateLinks, &QRadioButton::toggled, this, [this] { UpdateOptionsPage(); });
}

void TFormRenameWizard::BuildProgressPage() {
    QVBoxLayout* layout = nullptr;
    tsProgress = Frame->AddPage(QStringLiteral("tsProgress"), layout);
    LabelHeader = Heading(tsProgress, QStringLiteral("Rename Progress"));
    layout->addWidget(LabelHeader);
    LabelWait = new QLabel(QStringLiteral("Please wait while your files are renamed..."), tsProgress);
    layout->addWidget(LabelWait);
    LabelCurrent = new QLabel(tsProgress);
    // File names are shown as they are; with automatic format detection, a name that looks like
    // markup could be rendered instead.
    LabelCurrent->setTextFormat(Qt::PlainText);
    ProgressBar = new QProgressBar(tsProgress);
    LabelSummary = new QLabel(tsProgress);
    LabelSummary->setObjectName(QStringLiteral("LabelSummary"));
    layout->addWidget(LabelCurrent);
    layout->addWidget(ProgressBar);
    layout->addWidget(LabelSummary);
    layout->addStretch();
}

void TFormRenameWizard::reject() {
    // Escape or the window's close during the rename is a Cancel: the rename ends first.
    if (Frame->StepRunning()) {
        Frame->RequestCancel();
        return;
    }
    QDialog::reject();
}

// Qt sends a show event each time the dialog appears. FShown limits the set-up to the first, so
// that a later showing does not overwrite the user's choices with the saved ones.
void TFormRenameWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (FShown) {
        return;
    }
    FShown = true;
    const std::vector<TPict*>* selected = FView->GetSelectedList();
    const int count = selected ? int(selected->size()) : 0;
    RbSelected->setEnabled(count > 0);
    if (count > 0) {
        RbSelected->setText(QStringLiteral("Selected Pictures (%1 selected)").arg(count));
    }
    // The filter editor is a callback of the album view; without the view or the callback there is
    // no way to set a filter, so the choice is greyed out.
    RbFilter->setEnabled(FAlbumView && FAlbumView->EditPicFilterProperties);
    try {
        LoadOptions();
    } catch (const std::exception& e) {
        // Saved options that cannot be read leave the defaults in place.
        AddToLog(QStringLiteral("FormRenameWizard.FormShow: ") + e.what());
    }
    RecountPictures();
}

void TFormRenameWizard::LoadOptions() {
    if (!AmPrefs) {
        return;
    }
    // An empty saved format counts as never set and leaves the constructor's value in place.
    if (!AmPrefs->RenameFileFmt.isEmpty()) {
        Preview->SetDynamicPart(AmPrefs->RenameFileFmt);
    }
    if (!AmPrefs->RenamePathFmt.isEmpty()) {
        Preview->SetFixedPart(AmPrefs->RenamePathFmt);
    }
    CbRemoveBlank->setChecked(AmPrefs->RenameRemoveBlankFolders);
    (AmPrefs->RenameCreateLinks ? RbCreateLinks : RbFirstAlbum)->setChecked(true);
    CbRemoveLinks->setChecked(AmPrefs->RenameRemoveExistLinks);
    // Called outright because setChecked emits nothing when the state stays the same: with
    // RenameCreateLinks false, RbFirstAlbum is already checked and no signal would refresh the
    // page.
    UpdateOptionsPage();
}

void TFormRenameWizard::SaveOptions() {
    if (!AmPrefs) {
        return;
    }
    AmPrefs->RenameFileFmt = Preview->DynamicPart();
    AmPrefs->RenamePathFmt = Preview->FixedPart();
    AmPrefs->RenameRemoveBlankFolders = CbRemoveBlank->isChecked();
    AmPrefs->RenameCreateLinks = RbCreateLinks->isChecked();
    AmPrefs->RenameRemoveExistLinks = CbRemoveLinks->isChecked();
    AmPrefs->SaveIfWritable();
}

void TFormRenameWizard::UpdateOptionsPage() {
    // Upper-casing makes the test ignore case, so "<album>" counts as well. Both tags need their
    // own test: the closing bracket keeps "<ALBUM>" from matching inside "<ALBUMGRP>".
    const QString upper = Preview->DynamicPart().toUpper();
    GroupMulti->setVisible(upper.contains(QStringLiteral("<ALBUM>")) ||
                           upper.contains(QStringLiteral("<ALBUMGRP>")));
    // Greying the box out leaves its tick as it was, so RenameFiles also checks RbCreateLinks
    // before it acts on the tick.
    CbRemoveLinks->setEnabled(RbCreateLinks->isChecked());
}

void TFormRenameWizard::BuildSelectionFilter() {
    // Starts from a new filter each time so that no criteria of an earlier choice linger. "All
    // albums and pictures" has no branch below and keeps the filter as constructed.
    FSelectionFilter = std::make_unique<TPicFilter>();
    if (RbSelected->isChecked()) {
        FView->LoadFilterWithSelectedPics(*FSelectionFilter);
    } else if (RbAlbums->isChecked()) {
        TFilterCriteria* criteria = FSelectionFilter->AddCriteria();
        criteria->FldType = fdcAlbumGroup;
        criteria->Operation = fdoIs;
        for (int i = 0; i < FAlbumList.GetCount(); ++i) {
            criteria->AddIdOperand(FAlbumList.GetGuid(i));
        }
    } else if (RbFilter->isChecked()) {
        FSelectionFilter->Assign(*FUserFilter);
    }
}

// Deleted and offline pictures stay out whichever button is chosen, even if the user selected them
// by hand.
bool TFormRenameWizard::PassesSelection(const TPict& pict) const {
    return !pict.Data.deleted && pict.FOnline && pict.IsDisplayedWithFilter(FSelectionFilter.get());
}

// Must run after any change of button, album list or user filter: NextClick trusts FCount, and
// RenameFiles uses the FSelectionFilter built here without rebuilding it.
void TFormRenameWizard::RecountPictures() {
    CvGuard("FormRenameWizard.RecountPictures: ", [&] {
        LinkChooseAlbums->setEnabled(RbAlbums->isChecked());
        LinkFilter->setEnabled(RbFilter->isChecked());
        BuildSelectionFilter();
        FCount = 0;
        for (const auto& pict : FView->GetPicIndexFile()->GetPictList().Picts()) {
            FCount += PassesSelection(*pict) ? 1 : 0;
        }
        LabelCount->setText(QString::number(FCount) + QStringLiteral(" pictures will be renamed."));
    });
}

void TFormRenameWizard::ChooseAlbums() {
    if (EditGroupSelections(FView->GetPicIndexFile()->GetAlbums(), FAlbumList, false, QString())) {
        // The filter is rebuilt first so that its album criteria describe the new list. That
        // criteria exists only while RbAlbums is checked, hence the fallback text.
        BuildSelectionFilter();
        const TFilterCriteria* criteria = FSelectionFilter->LocateCriteriaByFldType(fdcAlbumGroup);
        LinkChooseAlbums->setText(
            QStringLiteral("<a href=\"#\">") +
            (criteria ? criteria->Description() : QStringLiteral("Choose albums")).toHtmlEscaped() + "</a>");
    }
    RecountPictures();
}

void TFormRenameWizard::ChooseFilter() {
    if (FAlbumView && FAlbumView->EditPicFilterProperties &&
        FAlbumView->EditPicFilterProperties(*FUserFilter)) {
        LinkFilter->setText(QStringLiteral("<a href=\"#\">") + FUserFilter->Description().toHtmlEscaped() +
                            "</a>");
    }
    RecountPictures();
}

// Acts by the page shown; on the progress page it does nothing. FCount is the result of the last
// recount, and zero keeps the user on the first page.
void TFormRenameWizard::NextClick() {
    if (Pages->currentWidget() == tsStart) {
        if (FCount == 0) {
            DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                         QStringLiteral("You must select at least one file to rename."), true,
                                         false);
            return;
        }
        Pages->setCurrentWidget(tsOptions);
        BtnBack->setEnabled(true);
        BtnNext->setText(QStringLiteral("Go"));
        UpdateOptionsPage();
        return;
    }
    if (Pages->currentWidget() == tsOptions) {
        StartRename();
    }
}

void TFormRenameWizard::BackClick() {
    if (Pages->currentWidget() == tsOptions) {
        Pages->setCurrentWidget(tsStart);
        BtnBack->setEnabled(false);
        // Undoes the "Go" that NextClick put on the button when it entered the options page.
        BtnNext->setText(QStringLiteral("Next >"));
    }
}

void TFormRenameWizard::StartRename() {
    CvGuard("FormRenameWizard.StartRename: ", [&] { RunRename(); });
}

void TFormRenameWizard::RunRename() {
    if (Preview->FixedPart().trimmed().isEmpty()) {
        // Names relative to nowhere would land in the program's working folder.
        DialogPrompter().ShowMessage(QStringLiteral("Error"), QStringLiteral("Choose a destination folder."),
                                     true, false);
        return;
    }
    if (FAlbumView) {
        FAlbumView->StopAllBackgroundTasks();
    }
    // Restarts the background tasks when RunRename is left by any way from here on, return or
    // exception, so they stay stopped through both the rename and SaveChanges. A null view makes
    // it do nothing.
    struct TRestart {
        TFormAlbumView* View;
        ~TRestart() {
            if (View) {
                View->RestartAllBackgroundTasks();
            }
        }
    } restart{FAlbumView};
    try {
        SaveOptions();
    } catch (const std::exception& e) {
        // The run does not depend on the options being kept.
        AddToLog(QStringLiteral("FormRenameWizard.SaveOptions: ") + e.what());
    }
    Pages->setCurrentWidget(tsProgress);
    // RenameFiles processes events between pictures, so clicks arrive during the run; with both
    // buttons disabled the user can neither leave the page nor press Go again.
    BtnBack->setEnabled(false);
    BtnNext->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        RenameFiles();
    } catch (...) {
        // Qt stacks override cursors, so a failed rename must remove its own before the exception
        // travels on to the Next handler, which shows a message.
        QApplication::restoreOverrideCursor();
        throw;
    }
    ProgressBar->hide();
    LabelCurrent->hide();
    LabelWait->hide();
    if (FAlbumView) {
        // Comes after the rename because TRenameRun changes the records only in memory, and before
        // the summary, so that success is not announced if saving throws.
        FAlbumView->SaveChanges();
    }
    BtnCancel->setText(QStringLiteral("Close"));
    QApplication::restoreOverrideCursor();
    LabelSummary->setText(SummaryText());
    BtnNext->hide();
    BtnBack->hide();
    LabelHeader->setText(QStringLiteral("Finished renaming files."));
    BtnCancel->setFocus();
}

// The renamed count appears even at zero, the others only above it. With 12 renamed, 3 links and 1
// rename problem the text has three lines: "12 successfully renamed.", "3 links created." and "1
// had problems renaming."
QString TFormRenameWizard::SummaryText() const {
    const TRenameCounts& c = *FCounts;
    QString text = QString::number(c.Renamed) + QStringLiteral(" successfully renamed.");
    const std::pair<int, const char*> lines[] = {{c.LinksCreated, " links created."},
                                                 {c.AlreadyCorrect, " were already named correctly."},
                                                 {c.ProblemRenaming, " had problems renaming."},
                                                 {c.ProblemLinking, " had problems linking."}};
    for (const auto& [count, tail] : lines) {
        if (count > 0) {
            text += QStringLiteral("\r\n") + QString::number(count) + QString::fromLatin1(tail);
        }
    }
    return text;
}

void TFormRenameWizard::RenameFiles() {
    CvGuard("FormRenameWizard.RenameFiles: ", [&] {
        *FCounts = {};
        TCvIndexFile& index = *FView->GetPicIndexFile();
        TRenameRun run(index, Preview->FixedPart(), Preview->DynamicPart(), RbCreateLinks->isChecked());
        // A range of 0 to 0 would turn the bar into Qt's endless busy display, so the maximum is
        // at least 1.
        ProgressBar->setRange(0, std::max(1, FCount));
        ProgressBar->setValue(0);
        run.Prepare();
        // Has to come before the loop: run afterwards, it would also take away the links this run
        // has just created.
        if (run.UsesAlbumTags() && RbCreateLinks->isChecked() && CbRemoveLinks->isChecked()) {
            run.RemoveExistingLinks();
        }
        // The list is walked by position: a rename re-sorts nothing, but keep a copy to be safe.
        std::vector<TPict*> picts;
        for (const auto& pict : index.GetPictList().Picts()) {
            if (PassesSelection(*pict)) {
                picts.push_back(pict.get());
            }
        }
        // Numbers follow the order the user sees the pictures in; those not shown come after.
        const std::vector<TPict*>& shown = index.GetPictList().FilteredPicts();
        std::unordered_map<const TPict*, size_t> position;
        for (size_t i = 0; i < shown.size(); ++i) {
            position.emplace(shown[i], i);
        }
        // Pictures not shown all get shown.size(), one past the last real position. If the view
        // shows C, A and the library holds A, B, C, D, the ranks are A 1, B 2, C 0, D 2, which
        // gives C, A, B, D; the stable sort keeps B before D.
        const auto rank = [&](const TPict* pict) {
            const auto found = position.find(pict);
            return found == position.end() ? shown.size() : found->second;
        };
        std::stable_sort(picts.begin(), picts.end(),
                         [&](const TPict* a, const TPict* b) { return rank(a) < rank(b); });
        int number = 0;
        for (TPict* pict : picts) {
            LabelCurrent->setText(QStringLiteral("Renaming: ") + ExtractFileName(pict->FileName()));
            ProgressBar->setValue(ProgressBar->value() + 1);
            // The number goes up before the call, so the first picture gets 1, and it advances for
            // each picture whatever the outcome of the one before.
            run.RenameOrMovePicture(*pict, ++number);
            // Lets the label and bar repaint and takes in clicks. A Cancel is only noted by the
            // frame; the loop does not look at it and goes through all pictures.
            QApplication::processEvents();
        }
        // Waits until every picture has been placed, since a folder may still hold files of
        // pictures later in the list.
        if (CbRemoveBlank->isChecked()) {
            run.RemoveBlankFolders();
        }
        *FCounts = run.Counts;
    });
}

// A current view of another type casts to null, and the constructor then throws; a missing album
// view is accepted and only does without filter editing, task control and saving. exec blocks
// until the dialog closes.
bool DisplayRenameWizard() {
    return PlainGuard("DisplayRenameWizard: ", [&] {
        TFormBaseView* view =
            FormMainFrm ? dynamic_cast<TFormBaseView*>(FormMainFrm->GetCurrentBaseView()) : nullptr;
        TFormAlbumView* albumView =
            FormMainFrm ? dynamic_cast<TFormAlbumView*>(FormMainFrm->AlbumView()) : nullptr;
        TFormRenameWizard wizard(view, albumView, FormMainFrm);
        return wizard.exec() == QDialog::Accepted;
    });
}
