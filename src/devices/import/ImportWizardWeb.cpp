// The import wizard's online source: the account and invitation pages, the one request for the
// account's picture index, its reading into the import index, and the selection page's
// thumbnails from the service. The merge engine (ImportMerge.h) computes and applies the
// changes; the run's handlers of each fetched picture are at the end.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/http/CappedBuffer.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/http/LibWinInetBase.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/pict/thumbnails/PictThumbnailSupport.h"
#include "Library/Utils/system/Branding.h"
#include "controls/grid/ThumbView.h"
#include "devices/import/ImportMerge.h"
#include "devices/import/ImportWebIndex.h"
#include "devices/import/ImportWizard.h"
#include "devices/import/ImportWizardPages.h"
#include "dialogs/files/FilenameFormatPreview.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/frame/FormMainFrm.h"

#include <QBuffer>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Focus errors on the entry pages are of no consequence to the import.
void FocusTo(QWidget* widget) {
    // A null or disabled widget is skipped, so a caller that switches entry fields has to enable
    // the edit before passing it here.
    if (widget && widget->isEnabled()) {
        widget->setFocus();
    }
}

} // namespace

// Read from the branding record on each call and never empty: page titles and error messages build
// their sentences around it without testing it first.
QString TFormImportWizard::WebSiteName() const {
    const QString name = BrandingRecord().WebSite;
    return name.isEmpty() ? QStringLiteral("the web site") : name;
}

// Builds the four pages that come before the selection page: the choice of source, the account,
// the invitation and the loading page. Frame and rbImportWeb must exist already, as the button is
// only relabelled here.
void TFormImportWizard::BuildWebPages() {
    rbImportWeb->setText(
        FixBrandingTags(QStringLiteral("I want to import albums and pictures from <Tag=WebSite>")));

    tsWebStartup = WizardPage(*Frame, "tsWebStartup");
    QVBoxLayout* ws = WizardCol(tsWebStartup);
    ws->addWidget(WizardText(QStringLiteral("Import from the web"), tsWebStartup, true));
    ws->addWidget(
        WizardText(QStringLiteral("This wizard allows you to retrieve albums and images from a Corvane "
                                  "account or from an invitation you received from a Corvane customer."),
                   tsWebStartup));
    rbWebAccount = new QRadioButton(
        FixBrandingTags(QStringLiteral("I want to import from a <Tag=Website> account")), tsWebStartup);
    rbWebInvite = new QRadioButton(
        FixBrandingTags(QStringLiteral("I want to import from a <Tag=Website> invitation")), tsWebStartup);
    // Both buttons share the parent tsWebStartup, so Qt keeps them exclusive and one of them stays
    // checked. ComputeImportFromWeb reads rbWebInvite again later to decide which entries it
    // sends.
    rbWebAccount->setChecked(true);
    ws->addSpacing(12);
    ws->addWidget(rbWebAccount);
    ws->addWidget(rbWebInvite);
    ws->addStretch();

    tsImportAccount = WizardPage(*Frame, "tsImportAccount");
    QVBoxLayout* ac = WizardCol(tsImportAccount);
    rbImportGuest =
        new QRadioButton(QStringLiteral("I want to import from a guest account"), tsImportAccount);
    rbImportOwner = new QRadioButton(QStringLiteral("I want to import from my account"), tsImportAccount);
    EditGuestEmail = new QLineEdit(tsImportAccount);
    EditGuestEmail->setObjectName(QStringLiteral("EditGuestEmail"));
    EditOwnerEmail = new QLineEdit(tsImportAccount);
    EditOwnerEmail->setObjectName(QStringLiteral("EditOwnerEmail"));
    EditOwnerPassword = new QLineEdit(tsImportAccount);
    EditOwnerPassword->setObjectName(QStringLiteral("EditOwnerPassword"));
    EditOwnerPassword->setEchoMode(QLineEdit::Password);
    // Makes one row for each pair, caption in column 0 and edit in column 1, indented by 28 so
    // that the fields stand under their radio button. The captions are read as Latin-1, so other
    // characters need a different conversion.
    const auto fieldGrid = [&](std::initializer_list<std::pair<const char*, QLineEdit*>> fields) {
        auto* grid = new QGridLayout;
        grid->setContentsMargins(28, 0, 0, 0);
        int row = 0;
        for (const auto& [caption, edit] : fields) {
            grid->addWidget(new QLabel(QString::fromLatin1(caption), tsImportAccount), row, 0);
            grid->addWidget(edit, row, 1);
            ++row;
        }
        return grid;
    };
    ac->addWidget(rbImportGuest);
    ac->addLayout(fieldGrid({{"E-Mail Address", EditGuestEmail}}));
    ac->addSpacing(12);
    ac->addWidget(rbImportOwner);
    ac->addLayout(fieldGrid({{"E-Mail Address", EditOwnerEmail}, {"Password", EditOwnerPassword}}));
    ac->addStretch();
    // setChecked does not emit clicked, so rbImportGuestClick does not run for this first choice.
    // The owner fields are therefore disabled by hand below, to match what a click on the guest
    // button would leave.
    rbImportGuest->setChecked(true);
    EditOwnerEmail->setEnabled(false);
    EditOwnerPassword->setEnabled(false);
    connect(rbImportGuest, &QRadioButton::clicked, this, [this] { rbImportGuestClick(); });
    connect(rbImportOwner, &QRadioButton::clicked, this, [this] { rbImportOwnerClick(); });

    tsImportInvite = WizardPage(*Frame, "tsImportInvite");
    QVBoxLayout* iv = WizardCol(tsImportInvite);
    iv->addWidget(
        WizardText(QStringLiteral("Enter the invitation link you received. An invitation link is the "
                                  "address of the %1 server followed by \"/inv/\" and the invitation id.")
                       .arg(WebSiteName()),
                   tsImportInvite));
    iv->addWidget(new QLabel(QStringLiteral("Invitation link"), tsImportInvite));
    EditInvite = new QLineEdit(tsImportInvite);
    EditInvite->setObjectName(QStringLiteral("EditInvite"));
    iv->addWidget(EditInvite);
    iv->addStretch();

    // The same text is compared with the entries of History in DisplayWebSelectionScn, so a new
    // page name has to be changed there as well.
    tsLoadingWebNdx = WizardPage(*Frame, "tsLoadingWebNdx");
    QVBoxLayout* ld = WizardCol(tsLoadingWebNdx);
    LbLoadStatus = WizardText(QString(), tsLoadingWebNdx);
    LbLoadStatus->setObjectName(QStringLiteral("LbLoadStatus"));
    progressLoad = new QProgressBar(tsLoadingWebNdx);
    progressLoad->setRange(0, 100);
    ld->addStretch();
    ld->addWidget(LbLoadStatus);
    ld->addWidget(progressLoad);
    ld->addStretch();
}

// Only the enabled state changes; text already typed for the owner stays in its fields. It is not
// sent for a guest, because ComputeImportFromWeb picks the fields by the checked button.
void TFormImportWizard::rbImportGuestClick() {
    EditGuestEmail->setEnabled(true);
    EditOwnerEmail->setEnabled(false);
    EditOwnerPassword->setEnabled(false);
    FocusTo(EditGuestEmail);
}

// The fields are enabled before the focus moves, since FocusTo passes over a disabled edit.
void TFormImportWizard::rbImportOwnerClick() {
    EditGuestEmail->setEnabled(false);
    EditOwnerEmail->setEnabled(true);
    EditOwnerPassword->setEnabled(true);
    FocusTo(EditOwnerEmail);
}

void TFormImportWizard::ShowAccountPage() {
    GotoNextPage(tsImportAccount,
                 QStringLiteral("Import pictures from a ") + WebSiteName() + QStringLiteral(" account"),
                 false, true);
    FocusTo(rbImportGuest->isChecked() ? EditGuestEmail : EditOwnerEmail);
}

void TFormImportWizard::ShowInvitePage() {
    GotoNextPage(tsImportInvite,
                 QStringLiteral("Import pictures from a ") + WebSiteName() + QStringLiteral(" invitation"),
                 false, true);
    FocusTo(EditInvite);
}

// Chooses the step by the page being left: introduction, source, account or invitation, then the
// load, and from the selection page the import itself. A page not named here does nothing. When a
// check fails the wizard stays where it is, the check having already told the user why.
void TFormImportWizard::BtnNextCorvane(QWidget* page) {
    CvGuard("FormImportWizard.BtnNextCorvane : ", [&] {
        if (page == tsIntro) {
            SetupCopyOptions();
            GotoNextPage(tsWebStartup, QString(), true, true);
        } else if (page == tsWebStartup) {
            if (rbWebInvite->isChecked()) {
                ShowInvitePage();
            } else {
                ShowAccountPage();
            }
        } else if (page == tsImportAccount) {
            if (CheckReqImportAccount()) {
                ComputeImportFromWeb();
            }
        } else if (page == tsImportInvite) {
            if (CheckInvitationLink()) {
                ComputeImportFromWeb();
            }
        } else if (page == tsImportAlbumsPics) {
            // The rebuild has to come before the count is tested, so that the test sees the
            // present selection. The same AlbumIds go to the merge in ExecuteWebImport; with none
            // selected the run is not started.
            RebuildCurSelectedGrpIds();
            if (AlbumIds.GetCount() == 0) {
                Prompter.ShowMessage(QStringLiteral("Error"),
                                     QStringLiteral("You must select the album(s) you wish to import."), true,
                                     false);
                return;
            }
            ExecuteImport(true, false, false, false);
        }
    });
}

bool TFormImportWizard::CheckReqImportAccount() {
    return CvGuard("FormImportWizard.CheckReqImportAccount: ", [&] {
        // Tests only that something other than blanks was entered, not that it has the form of an
        // address. On failure the message comes first, then the focus goes to the field to be
        // filled.
        const auto require = [&](QLineEdit* edit, const QString& message) {
            if (!edit->text().trimmed().isEmpty()) {
                return true;
            }
            Prompter.ShowMessage(QStringLiteral("Warning"), message, false, false);
            FocusTo(edit);
            return false;
        };
        if (rbImportGuest->isChecked()) {
            return require(EditGuestEmail,
                           QStringLiteral("Please enter an email address for your guest account."));
        }
        // The && stops at the first missing entry: with both fields empty the user gets one
        // message, about the address, and the password is asked for on the next try.
        return require(EditOwnerEmail, QStringLiteral("Please enter an email address for your account.")) &&
               require(EditOwnerPassword, QStringLiteral("Please enter a password for your account."));
    });
}

// Only an empty link is refused here. Whatever else was typed goes, trimmed, into the index query.
bool TFormImportWizard::CheckInvitationLink() {
    if (!EditInvite->text().trimmed().isEmpty()) {
        return true;
    }
    Prompter.ShowMessage(QStringLiteral("Warning"),
                         QStringLiteral("Please enter a ") + WebSiteName() +
                             QStringLiteral(" invitation link."),
                         false, false);
    FocusTo(EditInvite);
    return false;
}

// Runs the whole load from the button press: it shows the loading page, makes the requests through
// ConnectToServer, then opens the selection page or leaves the reason of the failure on the
// loading page. The calls are made in place, with Pump between the steps, so the user can cancel
// or close during them.
void TFormImportWizard::ComputeImportFromWeb() {
    CvGuard("FormImportWizard.ComputeImportFromWeb : ", [&] {
        if (!Merge) {
            throw ECvPlainError(QStringLiteral("The program has no merge engine for the online import."));
        }
        // The pictures' names are made inside the import folder from the first reply on.
        if (Preview->FixedPart().trimmed().isEmpty()) {
            Prompter.ShowMessage(
                QStringLiteral("Error"),
                QStringLiteral("You must choose a destination folder for the imported pictures."), true,
                false);
            return;
        }
        // A cancel left from an earlier try would otherwise end the connection test at once and
        // keep GetWebIndexFile from being called.
        Cancelled = false;
        progressLoad->setValue(0);
        progressLoad->show();
        LbLoadStatus->setText(QStringLiteral("Loading web data..."));
        BtnCancel->setText(QStringLiteral("Cancel"));
        GotoNextPage(tsLoadingWebNdx, lbHdg->text(), false, false);
        // Back would leave the page while its request runs; it returns once the load ended.
        BtnBack->setEnabled(false);
        Pump();
        bool ok = false;
        {
            LoadingWeb = true;
            // Covers the early return below as well as a failure. The block must end before
            // DisplayWebSelectionScn is called: that method disables Back when there is nothing to
            // import, and a guard running after it would enable the button again.
            const auto done = qScopeGuard([this] {
                LoadingWeb = false;
                BtnBack->setEnabled(true);
            });
            // The wizard may have moved to another page while Pump ran above; then no request is
            // made.
            if (NoteWizard->currentWidget() != tsLoadingWebNdx) {
                return;
            }
            try {
                // Entries that do not belong to the chosen source are passed empty: an invitation
                // sends only its link, a guest only the address. The password is the one entry
                // passed untrimmed, since blanks at its ends may be part of it.
                if (rbWebInvite->isChecked()) {
                    ok = ConnectToServer(QString(), QString(), EditInvite->text().trimmed());
                } else if (rbImportGuest->isChecked()) {
                    ok = ConnectToServer(EditGuestEmail->text().trimmed(), QString(), QString());
                } else {
                    ok = ConnectToServer(EditOwnerEmail->text().trimmed(), EditOwnerPassword->text(),
                                         QString());
                }
            } catch (const std::exception& e) {
                // Whatever failed, the page tells it and the user can go back and try again.
                WebError = RedactHttpLogText(ExceptionMessage(e));
                Prompter.ShowMessage(QStringLiteral("Error"), WebError, true, false);
                ok = false;
            }
        }
        if (ok) {
            DisplayWebSelectionScn();
            return;
        }
        progressLoad->hide();
        // WebError is empty after a cancel, and after a reply that is no index and gave no reason;
        // the general sentence stands for both cases.
        LbLoadStatus->setText(WebError.isEmpty() ? QStringLiteral("Errors occurred when loading import data.")
                                                 : QStringLiteral("Errors loading import data: ") + WebError);
        BtnCancel->setText(QStringLiteral("Close"));
        Cancelled = false;
        Pump();
    });
}

// Works in two steps: a small request shows whether the server answers at all, then
// GetWebIndexFile fetches the index. This keeps "cannot connect" apart from an error in the
// account or the reply. A cancel in either step returns false without a message and leaves
// WebError empty.
bool TFormImportWizard::ConnectToServer(const QString& email, const QString& password, const QString& link) {
    return CvGuard("Error with Import Wizard ConnectToServer: ", [&] {
        WebError.clear();
        // WebRequest is shared with the index load and with OnGettingPic, so the test starts
        // without a progress handler.
        WebRequest->OnProgress = nullptr;
        bool reached = false;
        try {
            const QString url = Merge->WebSiteUrl(QString::fromLatin1(kConnectionTestPath));
            // Any text in the reply counts as reached; its content is not looked at. An empty
            // reply is treated like a failed request.
            RunHttpRequest(
                *WebRequest, [&] { reached = !WebRequest->GetString(url).isEmpty(); },
                [this] { return Cancelled; });
        } catch (const std::exception& e) {
            // The user reads that the server cannot be reached; the log keeps why.
            AddToLog(QStringLiteral("FormImportWizard.ConnectToServer: ") +
                     RedactHttpLogText(ExceptionMessage(e)));
        }
        if (!reached) {
            if (!Cancelled) {
                WebError =
                    QStringLiteral("Unable to connect to ") + WebSiteName() + QStringLiteral(" server.");
                Prompter.ShowMessage(QStringLiteral("Error"), WebError, true, false);
            }
            return false;
        }
        progressLoad->setValue(10);
        Pump();
        QString error;
        const bool ok = !Cancelled && GetWebIndexFile(email, password, error, link);
        if (!ok && !Cancelled) {
            WebError = error;
            // A status "OK" that is no index has nothing to tell; the page says that loading failed.
            if (!WebError.isEmpty()) {
                Prompter.ShowMessage(QStringLiteral("Error"), WebError, true, false);
            }
        }
        return ok;
    });
}

// Fetches the index into memory, turns it into text, reads it into ImportIndex and binds its names
// to the destination folder. False with an empty error is possible, so a caller must not take an
// empty error for success.
bool TFormImportWizard::GetWebIndexFile(const QString& email, const QString& password, QString& error,
                                        const QString& link) {
    return CvGuard("Error with ImportWizard.GetWebIndexFile: ", [&] {
        error.clear();
        // Emptied before the request, so that pictures of an earlier try, perhaps from another
        // account, do not remain when this one fails or is cancelled.
        ImportIndex->Clear();
        Pump();
        // Nothing of the address follows the user's locale: the version text goes as the library
        // holds it, with its "." whatever the decimal separator.
        const QString url = Merge->SyncServiceUrl(
            QString::fromLatin1(kImportIndexPath) +
            ImportIndexQuery(email, password, link, LibraryIndex->FVerInfo.FProgramVersion));
        // Bounds the memory a reply can take. When the limit was hit, the handler below reports
        // the limit instead of the request's own failure text.
        TCappedBuffer buffer(kMaxImportReplyBytes);
        buffer.open(QIODevice::WriteOnly);
        WebRequest->OnProgress = [this](THttpRequest* request) { OnGettingIndexProgress(*request); };
        {
            // The handler is removed on failure too; left in place, later requests made with
            // WebRequest would go on moving the loading page's bar.
            const auto unset = qScopeGuard([this] { WebRequest->OnProgress = nullptr; });
            try {
                RunHttpRequest(
                    *WebRequest, [&] { WebRequest->GetStream(url, &buffer); }, [this] { return Cancelled; });
            } catch (const std::exception& e) {
                // The address carries the account's credentials: no text of the request's failure
                // reaches the user or a log before it is redacted.
                error = buffer.Overflowed ? QStringLiteral("The server's reply is larger than %1 bytes.")
                                                .arg(kMaxImportReplyBytes)
                                          : RedactHttpLogText(ExceptionMessage(e));
                return false;
            }
        }
        Pump();
        const QString text = ImportReplyText(buffer.data());
        if (!ReadImportIndexReply(text, *ImportIndex, error)) {
            return false;
        }
        // Done before the index is handed on, so the merge and the selection page work with the
        // confined names only. ComputeImportFromWeb has already refused an empty destination
        // folder, which this step relies on.
        ConfineImportNames(*ImportIndex, Preview->FixedPart());
        return true;
    });
}

void TFormImportWizard::OnGettingIndexProgress(THttpRequest& request) {
    // Runs inside the transfer: nothing may escape into it.
    try {
        if (!Cancelled) {
            // The first 10 points belong to the connection test, so the transfer's share is
            // shifted and capped: 0 percent shows 10, 45 shows 55, and 95 would give 105 but shows
            // 100.
            progressLoad->setValue(std::min(100, request.GetPercentDone() + 10));
            Pump();
        }
        // Tested again rather than in an else, because Cancel may have been pressed during Pump;
        // the request is then stopped in this same call.
        if (Cancelled) {
            request.Cancel();
        }
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("Error OnGettingIndexProgress: ") + ExceptionMessage(e));
    }
}

// ---- The selection page -------------------------------------------------------------------------

void TFormImportWizard::DisplayWebSelectionScn() {
    CvGuard("FormImportWizard.DisplayWebSelectionScn : ", [&] {
        BtnNext->setEnabled(false);
        BtnNext->setText(QStringLiteral("Import"));
        // The view is given a list it does not own, that of the merge's index. Queues and list are
        // detached before the merge is computed, so the view does not draw from pictures that are
        // being replaced, and the new list is set only afterwards.
        ClearThumbnailQueues();
        ThumbView->SetPictList(nullptr);
        Merge->ComputeArchiveMerge(ImportIndex, LibraryIndex, true);
        ThumbView->SetPictList(&Merge->ModIndex().GetPictList());
        if (Merge->GetAnyMods()) {
            DisplayModTree();
            // Back from the selection returns to the account or invitation page: the loading
            // page is no place to go back to.
            History.removeIf(
                [](const auto& entry) { return entry.first == QLatin1String("tsLoadingWebNdx"); });
            GetWebThumbnails(Merge->ModIndex(), LibraryIndex->GetUser().UserId);
            ThumbView->RefreshDisplay();
        } else {
            GotoNextPage(tsNothingToDo, QString(), false, false);
            BtnBack->setEnabled(false);
        }
    });
}

void TFormImportWizard::GetWebThumbnails(TCvIndexFile& index, const QString& userId) {
    CvGuard("FormImportWizard.GetWebThumbnails : ", [&] {
        ThumbView->SetPictList(&index.GetPictList());
        // The fetcher is created once and kept. While it exists, a later call only changes the
        // view's list, and the fetcher goes on with the userId it was created with.
        if (!WebThumbThread) {
            WebThumbThread = Merge->CreateWebThumbThread(userId);
            WebThumbThread->OnThumbnailFetched = [this](TPict& pict) { OnWebThumbnail(pict); };
        }
    });
}

void TFormImportWizard::OnWebThumbnail(TPict& pict) {
    try {
        // Records when the thumbnail arrived. DownloadedPic later copies this time to the
        // library's picture.
        pict.SetLastBuildAttempt(ThumbnailNow());
        ThumbView->RedrawPic(&pict);
    } catch (const std::exception& e) {
        // The cell shows the thumbnail when next drawn.
        AddToLog(QStringLiteral("FormImportWizard.OnWebThumbnail: ") + ExceptionMessage(e));
    }
}

// ---- The run ------------------------------------------------------------------------------------

bool TFormImportWizard::ExecuteWebImport() {
    // Each run counts from zero. The handlers set here hold a pointer to this wizard, so the guard
    // takes them out of the merge however the run ends, by result or by exception.
    DownloadCount = 0;
    Merge->OnGettingPic = [this](TPict& record) { OnGettingPic(record); };
    Merge->OnGotPic = [this](TPict& record) { DownloadedPic(record); };
    Merge->OnDownloadProgress = [this](THttpRequest& request) { OnHTTPProgress(request); };
    const auto unset = qScopeGuard([this] {
        Merge->OnGettingPic = nullptr;
        Merge->OnGotPic = nullptr;
        Merge->OnDownloadProgress = nullptr;
    });
    return Merge->ExecuteArchiveMerge(AlbumIds, GroupIds, true, AllSelected);
}

// ---- Each picture the merge fetches ----------------------------------------------------------------

void TFormImportWizard::OnGettingPic(TPict& record) {
    CvGuard("Error with FormImportWizard.OnGettingPic: ", [&] {
        // The user may start the import before the selection page has received this thumbnail; it
        // is then fetched on the spot, using the wizard's own request.
        if (!record.HasThumbnailLoaded()) {
            Merge->GetWebThumbnailImmediately(record, LibraryIndex->GetUser().UserId, *WebRequest);
        }
        QImage image;
        record.CopyThumbnailToBitmap(image);
        // Without a usable thumbnail the previous picture stays on the page.
        if (!image.isNull()) {
            ImageCurrent->setPixmap(
                QPixmap::fromImage(image).scaled(ImageCurrent->size(), Qt::KeepAspectRatio));
        }
        // DownloadCount holds the finished pictures and rises only in DownloadedPic, hence the +
        // 1: with none finished and 12 selected, the text is "Importing 1 of 12".
        lbDownloadCnt->setText(
            QStringLiteral("Importing %1 of %2").arg(DownloadCount + 1).arg(SelectedPicCount));
        lbStatus->setText(QStringLiteral("Importing picture: ") + ExtractFileName(record.FileName()));
        ProgressImport->setValue(0);
    });
}

void TFormImportWizard::OnHTTPProgress(THttpRequest& request) {
    try {
        // Cancel reaches a running download here, at its next progress report.
        if (Cancelled) {
            request.Cancel();
        } else {
            ProgressImport->setValue(request.GetPercentDone());
        }
    } catch (const std::exception& e) {
        // Runs inside the transfer: a failure to show progress must not end it.
        AddToLog(QStringLiteral("OnHTTPProgress: ") + ExceptionMessage(e));
    }
}

// Brings a fetched picture into the library: finds or creates the entry, takes over the record's
// data, then reads size and times from the file itself. The entry's file name must be settled
// before those file steps.
void TFormImportWizard::DownloadedPic(TPict& record) {
    CvGuard("Error with DownloadedPic: ", [&] {
        // An entry with the same id is updated in place; null means the library does not have the
        // picture yet.
        TPict* target = LibraryIndex->GetPictList().LocatePicById(record.GetId());
        ++DownloadCount;
        if (!target) {
            auto created = std::make_unique<TPict>();
            created->Assign(record);
            const TGUID formerId = record.GetId();
            // The copy still carries the service's id until this call. The pair of old and new id
            // is given to the merge afterwards, so that references to the old one can be followed.
            // AddNewPic then takes ownership, and target is only a borrowed pointer.
            created->AssignGuid();
            Merge->AddPictureIdChange(formerId, created->GetId());
            target = LibraryIndex->AddNewPic(std::move(created), false);
        }
        // The count follows the mark on the record, not whether an entry was created above.
        if (record.Data.merge == 1) {
            ++LibraryIndex->FPicsAdded;
        } else {
            ++LibraryIndex->FPicsRefreshed;
        }
        LibraryIndex->UpdatePicFromMerge(*target, record);
        // The merge mark belongs to the run and is not kept in the library. An entry that was
        // marked deleted becomes visible again, since its picture has just been fetched.
        target->Data.merge = 0;
        target->SetDeleted(false);
        target->Data.width = record.Data.width;
        target->Data.height = record.Data.height;
        target->SetLastBuildAttempt(record.LastBuildAttempt());
        target->Data.bits_per_pixel = record.Data.bits_per_pixel;
        target->Data.pic_format = record.Data.pic_format;
        target->SetCrc(record.GetCrc());
        // Size and times describe the local file, not the service's copy. They start at 0, so a
        // value that is not filled in is stored as 0.
        qint64 size = 0;
        TDateTime written = 0;
        TDateTime created = 0;
        GetFileSizeAndTimesUtc(target->FileName(), size, written, created);
        target->Data.filesize = size;
        target->SetFileDate(written);
        target->Data.file_create_dt = created;
        // The picture's folder decides its watch folder, not the online library's record.
        LibraryIndex->SetupPicDirId(*target);
        try {
            BuildThumbnail(*target, ThumbSize(), ThumbSize());
        } catch (const std::exception& e) {
            // The album view builds it again when the picture is shown.
            AddToLog(QStringLiteral("DownloadedPic: ") + ExceptionMessage(e));
        }
        // Set after the thumbnail build, so the record's date is the one that stays.
        target->SetPictDate(record.Data.pict_date);
        // Without a batch the entry keeps the batch_id it has.
        if (Batch) {
            target->batch_id = Batch->batch_id;
        }
        target->Data.mod_dt = NowUtc();
        target->MarkModified();
    });
}
