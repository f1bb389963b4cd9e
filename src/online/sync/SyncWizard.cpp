/*
 * Runs a library sync as a wizard: it checks the account, downloads the web index, computes a
 * merge between it and the local library, lets the user choose the sides to apply, and carries the
 * merge out. showEvent starts a timer, whose handler calls ConnectToServer; BtnSyncClick later
 * leads to ApplySyncMods. During the merge, handlers such as DownloadedPic and OnPicSent update
 * the library, the counters and the display. Work and events share one thread, so long steps pump
 * events, and a cancel is a pair of flags that the running step looks at. Failures end in
 * HandleError, which shows the error page.
 */
#include "online/sync/SyncWizard.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/streams/MemoryStream.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "controls/wizard/WizardFrame.h"
#include "dialogs/DialogServices.h"
#include "imaging/PictThumbnailBuild.h"
#include "online/OnlineService.h"
#include "online/ServiceStatus.h"
#include "online/SupportDialogs.h"
#include "online/sync/SpaceExceeded.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace {

// HandleError searches error texts for these two sentences, so they have to match the wording of
// the service exactly, including case.
const QString kFreeSpaceUsed =
    QStringLiteral("You have used up the allotted 50MB of your FREE Kestrune account.");
const QString kPaidSpaceUsed = QStringLiteral("You have used all of your purchased space");
// An online index of several hundred thousand pictures stays well below this.
constexpr qint64 kMaxIndexReplyBytes = 512LL * 1024 * 1024;

// Lets labels repaint and clicks arrive in the middle of a step. Handlers can therefore run inside
// this call, and CancelRequested may have changed when it returns.
void Pump() {
    QCoreApplication::processEvents();
}

} // namespace

// ---- Destination file names ---------------------------------------------------------------------

void FixNdxFilenames(TCvIndexFile& index) {
    CvGuard("FixNdxFilenames: ", [&] {
        TPictList& list = index.GetPictList();
        // The pictures are collected first, so that the renaming loop does not walk the list
        // ChangeFilename is working on.
        std::vector<TPict*> picts;
        for (const auto& p : list.Picts()) {
            if (!p->GetDestFilename().isEmpty()) {
                picts.push_back(p.get());
            }
        }
        for (TPict* p : picts) {
            const QString wanted = StoredPathToOsPath(p->GetDestFilename());
            QString name = wanted;
            if (list.LocatePicByName(name)) {
                const QString ext = ExtractFileExt(wanted);
                const QString base = wanted.left(wanted.size() - ext.size());
                // Each number is put on the original base, so suffixes do not pile up: if the
                // wanted name and its variant with 1 are both taken, the next try ends in 2, not
                // 12. The loop stops at the first free name.
                for (int n = 1; list.LocatePicByName(name); ++n) {
                    name = base + QString::number(n) + ext;
                }
            }
            index.ChangeFilename(*p, name);
        }
    });
}

// ---- The entry -----------------------------------------------------------------------------------

void ShowSyncWizard(const TSyncWizardHost& host, bool thumbnailsBusy, bool exifBusy, QWidget* parent,
                    const std::function<bool(const QString& question)>& askOkCancel) {
    CvGuard("Error syncing: ", [&] {
        // A caller can pass askOkCancel to answer the questions itself; otherwise the usual prompt
        // is shown. When both kinds of background work are busy, both questions are asked, and
        // refusing either one leaves before a form is created.
        const auto ask = [&](const QString& text) {
            if (askOkCancel) {
                return askOkCancel(text);
            }
            return DialogPrompter().ShowMessage(QStringLiteral("Please wait..."), text, false, true);
        };
        if (thumbnailsBusy &&
            !ask(QStringLiteral(
                "All thumbnails should be generated before you Tidewell.\r\nDo you wish to try and "
                "sync anyway while thumbnails are being generated?"))) {
            return;
        }
        if (exifBusy &&
            !ask(QStringLiteral("There are photos whose exif information is being updated.  Please wait "
                                "for all exif updates to complete before you Tidewell. \r\nDo you wish "
                                "to try and sync anyway with exif updating in progress?"))) {
            return;
        }
        std::unique_ptr<TFormSyncWizard> form;
        CvGuard("Error creating syncwizard form: ",
                [&] { form = std::make_unique<TFormSyncWizard>(host, parent); });
        CvGuard("Error starting SyncWizard: ", [&] { form->exec(); });
    });
}

// ---- The form ------------------------------------------------------------------------------------

TFormSyncWizard::~TFormSyncWizard() {
    try {
        Merge.Cancel = true;
    } catch (...) {
        // Nothing can fail here; the members free themselves.
    }
}

QWidget* TFormSyncWizard::AddPage(const QString& name) {
    return Frame->AddPage(name, new QWidget(Frame->Pages));
}

QString TFormSyncWizard::CurrentPage() const {
    return Frame->CurrentPageName();
}

void TFormSyncWizard::ShowPage(const QString& name) {
    Frame->ShowPage(name);
}

// OpenUrl, when set, takes the place of the browser call.
void TFormSyncWizard::Open(const QString& url) {
    if (OpenUrl) {
        OpenUrl(url);
    } else {
        OpenWebLink(url);
    }
}

// Both parameters come from FUserId, the second as a code computed from it, so the user id must be
// known before this link is built.
QString TFormSyncWizard::BuySpaceUrl() const {
    return ServiceUrl(
        SyncWebServer(), QStringLiteral("cv.dll"), QStringLiteral("buyspace"),
        {{QStringLiteral("userid"), FUserId}, {QStringLiteral("sid"), GuidTextToAuthCode(FUserId)}});
}

void TFormSyncWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!AutoStart) {
        return;
    }
    CvGuard("Error with FormSyncWizard.FormShow: ", [&] {
        Acct.Clear();
        Finished = false;
        LabelDebug->hide();
        ShowPage(QStringLiteral("PageConnecting"));
        FixButtons();
        // The connection is started by a timer and not called here, so that this handler returns
        // and the window can appear before the long step begins.
        TimerStartSync->start();
    });
}

void TFormSyncWizard::TimerStartSyncTimer() {
    // Stopped before the step, because connecting pumps events and another tick would enter this
    // handler again while the first is still at work.
    TimerStartSync->stop();
    Frame->RunStep([this] {
        try {
            ConnectToServer();
        } catch (const std::exception& e) {
            // The wizard stays open with the reason on its error page.
            AddToLogFile(ExceptionMessage(e), false);
            HandleError(ExceptionMessage(e));
        }
    });
}

// Goes from account check to options page in a fixed order. The account data has to be stored in
// the library before the index is fetched, and the names in the web index have to be settled
// before the merge is computed. Each early return has already chosen the page the user sees.
void TFormSyncWizard::ConnectToServer() {
    CvGuard("Error with ConnectToServer: ", [&] {
        TCvIndexFile& library = *FHost.Library;
        FTaskStart = 0;
        ProgressConnect->setValue(5);
        LabelConnectStatus->setText(QStringLiteral("Getting account status..."));
        Pump();
        // The account check works on a copy of the user, so its answer can be compared with the
        // library's user below and only differences are written back.
        Acct.User.Assign(library.GetUser());
        Acct.AskPassword = AskPassword;
        if (!Acct.GetAccountStatus()) {
            if (Acct.User.EMailAddress.isEmpty() && Acct.User.UserId.isEmpty()) {
                // The service did not know the user.
                library.GetUser().UserId.clear();
                library.GetUser().SetEMailAddress(QString());
                library.GetUser().Password.clear();
            }
            HandleError(Acct.ServerMsg);
            return;
        }
        if (FHost.RefreshProductsIfDue) {
            FHost.RefreshProductsIfDue();
        }
        TCvUser& user = library.GetUser();
        if (Acct.User.EMailAddress != user.EMailAddress) {
            FEmail = Acct.User.EMailAddress;
            user.SetEMailAddress(Acct.User.EMailAddress);
        }
        // GetWebIndexFile reads the security ID from the library's user, so a new one has to be
        // stored there before that call. An empty ID or password in the reply leaves the stored
        // one as it is.
        if (!Acct.User.GetSecurityId().isEmpty() && Acct.User.GetSecurityId() != user.GetSecurityId()) {
            FSecurityId = Acct.User.GetSecurityId();
            user.SetSecurityId(FSecurityId);
        }
        if (!Acct.User.Password.isEmpty() && Acct.User.Password != user.Password) {
            FPassword = Acct.User.Password;
            user.Password = FPassword;
        }
        ProgressConnect->setValue(10);
        LabelConnectStatus->setText(QStringLiteral("Getting account information..."));
        Pump();
        QString error;
        if (!GetWebIndexFile(error)) {
            // A cancel during the download is not an error: the run ends on the success page with
            // its statistics. CancelRunningStep has disabled the Close button by then, so it is
            // enabled again here.
            if (CancelRequested) {
                BtnClose->setEnabled(true);
                ShowPage(QStringLiteral("PageSuccess"));
                FixButtons();
                ShowCompletedStats();
            } else {
                HandleError(error);
            }
            return;
        }
        CvGuard("Error setting up sync summary scn: ", [&] {
            CvGuard("Error processing merge: ", [&] {
                CvGuard("Error in initial merge : ", [&] {
                    // Done before ComputeMerge, so that the merge sees names that no longer clash
                    // within the web index.
                    FixNdxFilenames(*FWebIndex);
                    Merge.TimeDelta = FWebIndex->FTimeDelta;
                });
                CvGuard("Error in secondary merge : ", [&] {
                    LabelConnectStatus->setText(QStringLiteral("Computing merge ..."));
                    Pump();
                    // This and the sorting below act on the library, so both come before
                    // ComputeMerge reads it.
                    if (FHost.NdxDb) {
                        library.VerifyDeletedObjectsLoaded(*FHost.NdxDb);
                    }
                    if (FHost.SortAlbumsToMatchDisplay) {
                        FHost.SortAlbumsToMatchDisplay();
                    }
                    // False when the host gives no callback, so album order then takes no part by
                    // default.
                    Merge.AlbumOrder = FHost.AlbumsSortedByPos && FHost.AlbumsSortedByPos();
                    Merge.ComputeMerge(&library, FWebIndex.get(), true, true);
                });
            });
            SetupSummaryScn();
        });
        // With changes, the options page waits for BtnSyncClick. Without any, there is nothing to
        // apply and the run is finished here.
        if (Merge.GetAnyMods()) {
            ShowPage(QStringLiteral("PageOptions"));
            FixButtons();
            Pump();
            FixUsageCaptions();
        } else {
            FixUsageCaptions();
            ShowPage(QStringLiteral("PageNoMods"));
            Finished = true;
            FixButtons();
        }
    });
}

// Returns true with FWebIndex ready, which includes an empty index, or false with a text for the
// user after a failed, cancelled or oversized transfer or a status reply. A missing user or
// security ID throws instead, since no request can be made without them.
bool TFormSyncWizard::GetWebIndexFile(QString& errorText) {
    return CvGuard("Error with GetWebIndexFile: ", [&] {
        if (FUserId.isEmpty()) {
            throw ECvPlainError(QStringLiteral("UserID is required to get index file."));
        }
        const QString security = FHost.Library->GetUser().GetSecurityId();
        if (security.isEmpty()) {
            throw ECvPlainError(QStringLiteral("Security ID is required to get index file."));
        }
        // Emptied before the request, so a reply without an index leaves an empty one and not the
        // result of an earlier run.
        FWebIndex->Clear();
        FetchingIndex = true;
        // Resets the flag on every way out, exceptions included. CancelRunningStep reads it to
        // decide whether a cancel ends on a page, so a flag left set would mislead later cancels.
        struct TDone {
            bool& Flag;
            ~TDone() { Flag = false; }
        } done{FetchingIndex};
        return CvGuard("Error connecting: ", [&] {
            // Numbers in the request are written with "." whatever the locale; the process
            // locale is never switched.
            const QString pctime = QLocale::c().toString(NowUtc(), 'f', 8);
            const QString url = SyncUrl(QStringLiteral("getbinaryindex"),
                                        {{QStringLiteral("userid"), FUserId},
                                         {QStringLiteral("usec"), ScrambleTextWithDefaultKey(security)},
                                         {QStringLiteral("pctime"), pctime},
                                         {QStringLiteral("amversion"), FHost.ProgramVersion}});
            FHttp->Timeout = 180000;
            FHttp->OnProgress = [this](THttpRequest* request) { OnGettingIndexProgress(*request); };
            QByteArray bytes;
            bool tooLarge = false;
            try {
                // The second callback lets the transfer notice a cancel; the flag can change
                // meanwhile because the progress handler pumps events.
                RunHttpRequest(
                    *FHttp, [&] { bytes = GetServiceBytes(*FHttp, url, kMaxIndexReplyBytes, tooLarge); },
                    [this] { return CancelRequested; });
            } catch (const std::exception& e) {
                AddToLogFile("GetWebIndexFile: " + ExceptionMessage(e), false);
                errorText = QStringLiteral("Error retrieving index data");
                return false;
            }
            FHttp->OnProgress = nullptr;
            // Tested before the bytes are looked at, so a reply that was cut off or too large is
            // never loaded as an index. After a cancel the text is not shown, as ConnectToServer
            // tests CancelRequested first.
            if (tooLarge || CancelRequested) {
                errorText = QStringLiteral("Error retrieving index data");
                return false;
            }
            // Ten bytes are enough for both markers, which have 8 and 7 characters, and save
            // making a lower-case copy of a large reply. Anything that starts with neither is
            // loaded as a binary index.
            const QByteArray head = bytes.left(10).toLower();
            if (head.startsWith("<noindex")) {
                // The service has no index for this user, so the merge goes on against an empty
                // web side that carries the library's user.
                FWebIndex->GetUser().Assign(FHost.Library->GetUser());
                return true;
            }
            if (head.startsWith("<status")) {
                TServiceStatus::ParseXMLStatus(QString::fromUtf8(bytes), QStringLiteral("GetWebIndexFile"),
                                               errorText, true);
                // The parser may find no message; the general text keeps the error page from being
                // blank.
                if (errorText.isEmpty()) {
                    errorText = QStringLiteral("Error retrieving index data");
                }
                return false;
            }
            TMemoryStream stream(bytes);
            FWebIndex->LoadFromMemoryStream(stream);
            return true;
        });
    });
}

// Checks the space before anything is changed. With 100 MB available, 90 used and 20 to be added,
// 110 are needed and the user is asked. Nothing is asked when the sync adds no space, even if the
// account is already over its limit, or when the web side is not ticked.
void TFormSyncWizard::BtnSyncClick() {
    CvGuard("BtnSyncClick: ", [&] {
        const qint64 available = Acct.PaidSpace + Acct.TrialSpace;
        const qint64 added = Merge.ComputeAddedSpace();
        const qint64 needed = Merge.ComputeUsedSpace() + added;
        if (available < needed && added > 0 && CheckApplyWeb->isChecked()) {
            const QString text = QStringLiteral(
                "Your sync may add more space than you have available (depending on compression "
                "settings).\r\nYou can start the sync, but it may not upload all requested "
                "pictures.\r\n\r\nTo ensure a complete sync, either purchase more space or reduce "
                "the number of published pictures.\r\nDo you wish to continue ?");
            const int answer = AskSpaceExceeded ? AskSpaceExceeded(text, Acct.FreeAccount)
                                                : ShowSpaceExceeded(text, Acct.FreeAccount, this);
            // Answer 1 opens the shop page and closes the wizard without syncing, 2 closes it as
            // rejected, and 0 falls through to the merge.
            if (answer == 1) {
                Open(BuySpaceUrl());
                accept();
                return;
            }
            if (answer == 2) {
                // The base class is named because this form's own reject() only asks the frame for
                // a cancel.
                QDialog::reject();
                return;
            }
        }
        Frame->RunStep([this] { ApplySyncMods(); });
    });
}

// Carries out the computed merge on the ticked sides. Background work is stopped before the
// library changes and started again only after the views are rebuilt, so that it does not meet a
// half-merged library.
void TFormSyncWizard::ApplySyncMods() {
    TCvIndexFile& library = *FHost.Library;
    const bool applyPc = CheckApplyPc->isChecked();
    const bool applyWeb = CheckApplyWeb->isChecked();
    // Ends the applying state on every way out, so an exception cannot leave the Close button
    // disabled or the host believing a merge is running. On the normal path the host has already
    // been told below, so SetMergeApplying must accept false twice.
    struct TAfter {
        TFormSyncWizard& W;
        ~TAfter() {
            W.Applying = false;
            if (W.FHost.SetMergeApplying) {
                W.FHost.SetMergeApplying(false);
            }
            W.BtnClose->setText(QStringLiteral("Close"));
            W.BtnClose->setEnabled(true);
            W.BtnMinimize->hide();
        }
    };
    CvGuard("Error applying Sync Mods: ", [&] {
        TAfter after{*this};
        Applying = true;
        // Both flags may still be set from an earlier cancel, which would stop this merge at its
        // start.
        CancelRequested = false;
        Merge.Cancel = false;
        LabelCurFile->setText(QStringLiteral("Index Changes"));
        LabelCurSize->clear();
        LabelOperation->setText(QStringLiteral("Sending ..."));
        ProgressFile->setValue(0);
        ProgressFile->show();
        ImageCurPic->show();
        if (FHost.SetMergeApplying) {
            FHost.SetMergeApplying(true);
        }
        if (FHost.StopBackground) {
            FHost.StopBackground();
        }
        ShowPage(QStringLiteral("PageProgress"));
        SetupTaskDisplay();
        FixButtons();
        FixUsageCaptions();
        FBatch = nullptr;
        // A batch is made only if the PC side is applied and pictures are to be added to it, which
        // avoids empty batches. DownloadedPic writes its ID into each added picture, and a null
        // FBatch means no ID is written.
        if (applyPc && Merge.SrcMods().FPicsAdded > 0 && FHost.AddNewImportBatch) {
            FBatch = FHost.AddNewImportBatch(QStringLiteral("Tidewell"), library.GetUser().EMailAddress);
        }
        // Gives DownloadedPic a lookup by ID for pictures the database knows but the library's
        // list does not hold. Duplicate names are allowed here because the list serves only that
        // lookup.
        FDbPicts = std::make_unique<TPictList>();
        FDbPicts->AllowDupNames = true;
        if (FHost.NdxDb) {
            FDbPicts->LoadAllFromDb(*FHost.NdxDb, library.GetPicDirs().PicDirIdsAsWhereClause(true));
        }
        const bool ok = Merge.ExecuteMerge(applyPc, applyWeb);
        // A cancelled merge also shows the statistics, since part of the work may have been done.
        if (ok || CancelRequested) {
            ShowCompletedStats();
        } else {
            HandleError(Merge.ErrorText);
        }
        // The deleted list is dropped only after a complete merge that included the web side.
        // After a cancel, or with only the PC side applied, the web may not know of the deletions
        // yet, and the next sync still needs them.
        if (ok && applyWeb) {
            library.RemoveAllDeletedList(FHost.NdxDb);
        }
        if (FHost.SetMergeApplying) {
            // Told before the rebuild and refresh calls, so that the host does them as ordinary
            // work outside the merge.
            FHost.SetMergeApplying(false);
        }
        if (FHost.RebuildAfterMerge) {
            FHost.RebuildAfterMerge();
        }
        if (applyPc && FHost.RescanPictureDir) {
            FHost.RescanPictureDir();
        }
        if (FHost.RefreshDisplayedPics) {
            FHost.RefreshDisplayedPics();
        }
        if (FHost.RestartBackground) {
            FHost.RestartBackground();
        }
    });
}

// Brings one downloaded picture into the library. The record is found by ID in the library's list,
// made anew if only the database knows it, or added as a new picture; after that the three cases
// share the same update. Name clashes throw before the name is used, so two records do not end up
// with the same file.
void TFormSyncWizard::DownloadedPic(TPict& downloaded) {
    CvGuard("Error with DownloadedPic: ", [&] {
        ++PicsReceived;
        TCvIndexFile& library = *FHost.Library;
        TPictList& list = library.GetPictList();
        TPict* pict = list.LocatePicById(downloaded.GetId());
        // The picture is already in the database, so its new record is not marked as new.
        if (!pict && FDbPicts && FDbPicts->LocatePicById(downloaded.GetId())) {
            auto copy = std::make_unique<TPict>();
            copy->AssignFields(downloaded);
            copy->SetNewFlag(false);
            pict = library.AddNewPic(std::move(copy), true);
        }
        if (!pict) {
            // No record has this ID, yet another picture owns the file name, so adding it would
            // create a duplicate.
            if (list.LocatePicByName(downloaded.FileName())) {
                throw ECvPlainError(
                    "Error downloading new picture during sync (would cause duplicate filename of: " +
                    downloaded.FileName() + ")");
            }
            auto copy = std::make_unique<TPict>();
            copy->AssignFields(downloaded);
            pict = library.AddNewPic(std::move(copy), true);
        }
        // The ID matched but the web side has another name for the picture, so the record is
        // renamed, provided the name is free.
        if (pict->FileName() != downloaded.FileName()) {
            // File names compare exactly here: two names differing by case are two files.
            if (list.LocatePicByName(downloaded.FileName())) {
                throw ECvPlainError("Unable to set filename: " + downloaded.FileName());
            }
            library.ChangeFilename(*pict, downloaded.FileName());
        }
        // Only added pictures join the import batch; a refreshed one keeps the batch it came with.
        if (downloaded.Data.merge == pmaAdd) {
            ++library.FPicsAdded;
            if (FBatch) {
                pict->batch_id = FBatch->batch_id;
            }
        } else {
            ++library.FPicsRefreshed;
        }
        library.UpdatePicFromMerge(*pict, downloaded);
        // These marks described this merge only. Left set, the stored record would still count as
        // added or deleted after the merge is over.
        pict->Data.merge = 0;
        pict->Data.deleted = 0;
        pict->SetNewFlag(false);
        // Takes the downloaded flags without the lowest bit: 5 becomes 4, and 4 stays 4.
        pict->Data.pflags = downloaded.Data.pflags & ~quint8(1);
        pict->Data.bits_per_pixel = downloaded.Data.bits_per_pixel;
        pict->Data.pic_format = downloaded.Data.pic_format;
        pict->SetCrc(downloaded.GetCrc());
        qint64 size = 0;
        TDateTime written = 0, created = 0;
        // Size and times are read from the local file and not taken from the downloaded record, so
        // they describe the copy on this disk. The file has to be in place before this call.
        GetFileSizeAndTimesUtc(pict->FileName(), size, written, created);
        pict->SetFilesize(size);
        pict->Data.filedate = written;
        pict->Data.file_create_dt = created;
        try {
            BuildThumbnail(*pict, FHost.ThumbSize, FHost.ThumbSize);
        } catch (const std::exception& e) {
            // The album view builds it again when it meets the picture without one.
            AddToLogFile("DownloadedPic: " + ExceptionMessage(e), false);
        }
        // Set after BuildThumbnail, so the downloaded date stands whatever the build wrote into
        // the record.
        pict->Data.pict_date = downloaded.Data.pict_date;
        pict->Data.mod_dt = NowUtc();
        library.SetupPicDirId(*pict);
        pict->MarkModified();
    });
}

// Shows the error page and picks the target of its button. The two out-of-space texts come first
// and replace an address the service may have sent; next comes the service's own address, and last
// a general help page.
void TFormSyncWizard::HandleError(const QString& text) {
    CvGuard("HandleError: ", [&] {
        BtnClose->setText(QStringLiteral("Close"));
        BtnClose->setEnabled(true);
        ShowPage(QStringLiteral("PageError"));
        FixButtons();
        MemoError->setPlainText(text);
        // A search and not an equality test, because the sentence may be wrapped in a longer
        // message with prefixes.
        if (text.contains(kFreeSpaceUsed)) {
            Acct.ServerURL = BuySpaceUrl();
            Acct.ServerURLCaption = QStringLiteral("Subscribe");
            BtnServer->setText(Acct.ServerURLCaption);
            ServerUrl = Acct.ServerURL;
        } else if (text.contains(kPaidSpaceUsed)) {
            Acct.ServerURL = BuySpaceUrl();
            Acct.ServerURLCaption = QStringLiteral("Buy More Space");
            BtnServer->setText(Acct.ServerURLCaption);
            ServerUrl = Acct.ServerURL;
        } else if (!Acct.ServerURL.isEmpty()) {
            BtnServer->setText(Acct.ServerURLCaption);
            ServerUrl = Acct.ServerURL;
        } else {
            BtnServer->setText(QStringLiteral("More help..."));
            ServerUrl = PageUrl(BrandingServerHost(), QStringLiteral("/pages/cvsyncproblems"));
        }
        BtnServer->show();
    });
}

void TFormSyncWizard::BtnCloseClick() {
    Frame->RequestCancel();
}

void TFormSyncWizard::CancelRunningStep() {
    // The transfers stop at their next progress event; the run then ends on "PageSuccess" with
    // what was done, and the window stays open. Any other step is left to end, then the window
    // closes.
    FCancelEndsOnPage = Applying || FetchingIndex;
    // A second click is blocked while the transfer winds down. ConnectToServer or the cleanup in
    // ApplySyncMods enables the button again.
    if (FCancelEndsOnPage) {
        BtnClose->setEnabled(false);
        BtnClose->setText(QStringLiteral("Wait ..."));
    }
    // Two flags, because the HTTP handlers look at CancelRequested while the merge has its own.
    CancelRequested = true;
    Merge.Cancel = true;
}

// Qt sends Escape and the window's close box here, so they take the same path as the Close button
// and do not shut the window in the middle of a step. Code that really means to close calls
// QDialog::reject().
void TFormSyncWizard::reject() {
    Frame->RequestCancel();
}

// The progress event is where a running transfer learns of a cancel. After that the display is
// left alone, as the figures no longer matter.
void TFormSyncWizard::OnHTTPProgress(THttpRequest& request) {
    CvGuard("OnHTTPProgress: ", [&] {
        if (CancelRequested) {
            try {
                request.Cancel();
            } catch (const std::exception& e) {
                // The transfer ends on its own at the next poll.
                AddToLogFile("OnHTTPProgress: " + ExceptionMessage(e), false);
            }
            return;
        }
        UpdateTimeRemaining();
        ProgressFile->setValue(request.GetPercentDone());
    });
}

void TFormSyncWizard::OnGettingIndexProgress(THttpRequest& request) {
    CvGuard("Error OnGettingIndexProgress: ", [&] {
        if (CancelRequested) {
            request.Cancel();
            return;
        }
        // ConnectToServer has already moved the bar to 10, so the percentage is added to that: 45
        // percent shows as 55, and 100 as 110. The limit of 120 holds back larger values.
        ProgressConnect->setValue(std::min(120, request.GetPercentDone() + 10));
        Pump();
    });
}

// A negative position or an empty text means "leave as it is", so the merge can change one without
// the other.
void TFormSyncWizard::OnMergeProgress(int position, const QString& text) {
    if (position >= 0) {
        ProgressFile->setValue(position);
    }
    if (!text.isEmpty()) {
        LabelOperation->setText(text);
    }
    Pump();
}

void TFormSyncWizard::OnMergeRefresh() {
    SetupTaskDisplay();
    Pump();
}

// The counterpart of DownloadedPic's counters: pictures sent are counted on the web index, and
// pictures received on the library.
void TFormSyncWizard::OnPicSent(TPict& pict) {
    if (pict.Data.merge == pmaAdd) {
        ++FWebIndex->FPicsAdded;
    } else {
        ++FWebIndex->FPicsRefreshed;
    }
    ++PicsSent;
}

void TFormSyncWizard::AfterPicShrunk(qint64 size) {
    CvGuard("Error with AfterPicShrunk: ", [&] { LabelCurSize->setText(FormattedSizeInt(true, size)); });
}

void TFormSyncWizard::SendDebugInfo() {
    Frame->RunStep([this] { SendDebugFiles(); });
}

// Sends a problem report in several pieces, then closes the wizard. Without a description from the
// user nothing is sent.
void TFormSyncWizard::SendDebugFiles() {
    CvGuard("Error sending debug info: ", [&] {
        const QString description = GetSyncBugText();
        if (description.isEmpty()) {
            return;
        }
        LabelDebug->setText(QStringLiteral("Sending debug information.  Please wait ...."));
        LabelDebug->show();
        Pump();
        // All pieces carry this one ID, which lets them be put together again.
        const QString bugId = NewAuthCode();
        // A separate merge is computed because StripNonMods cuts its lists down; using Merge
        // itself would alter the changes waiting to be applied.
        TIndexMerge debugMerge;
        debugMerge.Debug = true;
        debugMerge.DestFolder = Merge.DestFolder;
        debugMerge.FilenameTemplate = Merge.FilenameTemplate;
        // Writes the piece to a temporary file and sends it. With no writer the file name stays
        // empty and only the message and type go out, as in the last call.
        const auto send = [&](const QString& message, const QString& type,
                              const std::function<void(const QString&)>& write) {
            QString file;
            if (write) {
                file = TemporaryFilename(QStringLiteral("ZDB_"));
                write(file);
            }
            SendDebugFile(message, FUserId, bugId, true, type, file);
        };
        send(QStringLiteral("Sending description..."), QStringLiteral("descr"),
             [&](const QString& file) { SaveTextFile(file, description, false); });
        // Has to come before the next two pieces, whose writers save the lists computed here.
        debugMerge.ComputeMerge(FHost.Library, FWebIndex.get(), true, true);
        send(QStringLiteral("Sending PC mods..."), QStringLiteral("pcmods"), [&](const QString& file) {
            debugMerge.SrcMods().StripNonMods();
            debugMerge.SrcMods().SaveIndexFile(file, 1);
        });
        send(QStringLiteral("Sending Web Mods..."), QStringLiteral("webmods"), [&](const QString& file) {
            debugMerge.DestMods().StripNonMods();
            debugMerge.DestMods().SaveIndexFile(file, 1);
        });
        send(QStringLiteral("Sending PC Index..."), QStringLiteral("pcndx"), [&](const QString& file) {
            TCvUser& user = FHost.Library->GetUser();
            const bool secrets = user.WriteSecrets;
            // Turned off for this copy because the file is sent away.
            user.WriteSecrets = false;
            FHost.Library->SaveIndexFile(file, 1);
            user.WriteSecrets = secrets;
        });
        send(QStringLiteral("Making copy of Web Index File..."), QStringLiteral("copyndx"), {});
        QMessageBox::information(
            this, QStringLiteral("Done"),
            QStringLiteral("Debug information sent !\r\nIt is recommended you do not apply any "
                           "sync changes until this is resolved.\r\nSomeone will be contacting "
                           "you shortly about this problem."));
        LabelDebug->hide();
        // Closes the form directly, in line with the advice not to apply changes yet.
        QDialog::reject();
    });
}
