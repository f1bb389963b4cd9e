// The sync action in the program started by its start-up routine, against the fake service over
// TLS: the terms, a new account, a first sync that sends every published picture, a second
// that has nothing to do, and a third that brings a new picture and a changed caption here.
#include "FakeOnlineLibrary.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/WindowWait.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/db/LibSQLite.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "ProgramFeatures.h"
#include "StartedProgram.h"
#include "common/PersonClick.h"
#include "common/QStringPrinter.h"
#include "devices/sync/SyncDetails.h"
#include "dialogs/DialogFixtures.h"
#include "main/frame/MainActions.h"
#include "online/FormAcctWizard.h"
#include "online/SupportDialogs.h"
#include "online/sync/SyncWizard.h"
#include "platform/http/HttpSessionHandle.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

namespace {

// Used both for the fake library and in the reply to AddAcct, so the account that the wizard
// creates is the one whose library the sync then reads.
const QString kProgramUser = QStringLiteral("{C0FFEE00-0000-4000-8000-000000000001}");

// Answers the modal dialogs of one action in turn: each handler runs once, when a dialog of its
// class is the active modal window.
class ModalScript : public QObject {
public:
    // Stores the exact class name with a wrapper that casts back to T. Poll compares that name
    // before it calls the wrapper, so the cast cannot give null; a dialog of a derived class does
    // not match. Whatever a handler captures by reference has to live until the script has run.
    template <class T> void Then(std::function<void(T&)> act) {
        FSteps.push_back({T::staticMetaObject.className(), [act](QWidget* w) { act(*qobject_cast<T*>(w)); }});
    }
    // Call this before triggering the action. The dialogs run their own event loops inside that
    // call, and the timer firing in those loops is what lets the script act while the test itself
    // is blocked.
    void Start() {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start();
    }
    bool Done() const { return FNext == FSteps.size(); }
    std::vector<QString> Seen;

private:
    void Poll() {
        // A handler may run an event loop of its own, by waiting or by opening another dialog, and
        // the timer goes on firing there. FBusy keeps the next step from starting in the middle of
        // the current one. Done also guards the index into FSteps below.
        if (FBusy || Done()) {
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        // A dialog that is not the next expected one is left alone and keeps the step waiting;
        // steps are neither skipped nor reordered.
        if (!modal || modal->metaObject()->className() != FSteps[FNext].first || !modal->isVisible()) {
            return;
        }
        FBusy = true;
        Seen.push_back(FSteps[FNext].first);
        // The function is copied and the index moved on before the call, so a handler that adds
        // steps cannot invalidate what is running. It also means that Done is already true while
        // the last handler is still at work.
        auto act = FSteps[FNext++].second;
        act(modal);
        FBusy = false;
    }
    std::vector<std::pair<QString, std::function<void(QWidget*)>>> FSteps;
    size_t FNext = 0;
    bool FBusy = false;
    QTimer FTimer;
};

class SyncProgramTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        AddProgramFeatures();
        // The service has to exist first: its CA file lets the program's HTTP client accept the
        // TLS connection, and the fake library is attached to it.
        Service = std::make_unique<FakeOnlineService>(Dir.path() + "/tls");
        SetHttpTestCaFile(Service->CaFile);
        Online = std::make_unique<FakeOnlineLibrary>(*Service, kProgramUser, "ann@example.org", "SEC-1");
        // The reply carries the account secret scrambled, while the fake library above was given
        // the same one in plain form. The two have to agree.
        Service->Reply("AddAcct", FakeStatus("OK", "",
                                             {{"UserId", kProgramUser},
                                              {"UserSec", ScrambleTextWithDefaultKey("SEC-1")}}));
        TFormAcctWizard::StatusDelayMs = 0;
    }
    void TearDown() override {
        // A static setting that outlives the test, so it is put back for tests that run later in
        // this process.
        TFormAcctWizard::StatusDelayMs = 100;
        // The program is taken down while the service still exists, so nothing it does on the way
        // out meets a destroyed server. Online goes before Service because it was built on a
        // reference to it.
        StartedProgramTest::TearDown();
        SetHttpTestCaFile(QString());
        Online.reset();
        Service.reset();
    }
    void Trigger(TFormMainFrm& frm, const char* action) {
        // Refreshes the enabled states first, since QAction ignores a trigger while it is
        // disabled. A failed assertion here only leaves this helper; the test goes on and fails at
        // its later checks. The call returns once the dialogs of the action are closed.
        frm.MainActions->UpdateActions();
        QAction* a = frm.MainActions->Action(action);
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    // Pictures p1.jpg .. p<count>.jpg, published, in the album "Trips".
    void AddPublishedPictures(TCvIndexFile& index, int count) {
        TCvAlbum* album = index.GetAlbums().Add();
        album->SetName("Trips");
        album->AddRootGroup("Trips", gtAll, -1);
        for (int i = 1; i <= count; ++i) {
            TPict& pict = fixtures::AddPicture(index, fixtures::WriteJpeg(Pics + QString("p%1.jpg").arg(i)),
                                               true, true);
            // The real size of the file, just as the CRC below is computed from its real bytes, so
            // the record sent online describes the file that goes with it.
            pict.SetFilesize(QFileInfo(pict.FileName()).size());
            // Parsed already: a checksum computed in the background after the first sync would
            // otherwise (rightly) send the file again in the second.
            quint32 crc = 0;
            FileCrc32(pict.FileName(), crc);
            // The field is signed; the cast keeps the 32 bits, so a CRC above 0x7FFFFFFF is stored
            // as a negative number and still compares equal to one stored the same way.
            pict.Data.parsedcrc = qint32(crc);
            pict.Data.published = 1;
            pict.AddToAlbum(album->AlbumId(), float(i));
        }
    }
    // The terms agreed and a new account made, as a first sync asks.
    static void NewAccountSteps(ModalScript& script) {
        script.Then<TFormTermsOfService>(
            [](TFormTermsOfService& terms) { EXPECT_TRUE(testsupport::clickOn(terms.BtnAgree)); });
        // The first NextClick leaves the opening page for the new account's fields, the second
        // submits them. The status page is awaited because the answer comes from the service.
        script.Then<TFormAcctWizard>([](TFormAcctWizard& wizard) {
            wizard.NextClick();
            wizard.EditNewEmail->setText("ann@example.org");
            wizard.EditNewFirst->setText("Ann");
            wizard.EditNewLast->setText("Lee");
            wizard.EditNewPassword->setText("secret pw");
            wizard.EditNewConfirm->setText("secret pw");
            wizard.NextClick();
            testsupport::waitFor([&] { return wizard.CurrentPage() == "tsAcctStatus"; });
            wizard.accept();
        });
    }
    // Runs the wizard through: Go ! when there are changes; the page it ended on.
    void SyncSteps(ModalScript& script, QString& endPage, QString& webHeading) {
        // The handler keeps references to both result strings and to this fixture, so the caller's
        // variables have to outlive the script. They are filled only once the wizard has run.
        script.Then<TFormSyncWizard>([&](TFormSyncWizard& wizard) {
            // The wizard computes the merge after it is shown. Each of these three pages means
            // that this has ended, with changes, without changes or with an error.
            ASSERT_TRUE(testsupport::waitFor([&] {
                const QString page = wizard.CurrentPage();
                return page == "PageOptions" || page == "PageNoMods" || page == "PageError";
            }));
            if (wizard.CurrentPage() == "PageOptions") {
                for (const TCvIndexFile* mods : {&wizard.Merge.SrcMods(), &wizard.Merge.DestMods()}) {
                    for (const auto& p : mods->GetPictList().Picts()) {
                        // Copies with action 0 are in the change indexes too but need no work, so
                        // they are left out of the list that failure messages print.
                        if (p->Data.merge != 0) {
                            Changes
                                << QString("%1 %2 %3").arg(p->Data.merge).arg(p->FileName(), p->MergeDescr());
                        }
                    }
                    for (int i = 0; i < mods->GetAlbums().GetCount(); ++i) {
                        const TCvAlbum* a = mods->GetAlbums().GetAlbum(i);
                        if (a->MergeAction != 0) {
                            Changes << QString("album %1 %2 %3")
                                           .arg(a->MergeAction)
                                           .arg(a->album_name, a->MergeDetail);
                        }
                    }
                }
                // The merge is computed at this point but not yet executed, so a test can inspect
                // it or start its measuring here.
                if (OnOptions) {
                    OnOptions(wizard);
                }
                EXPECT_TRUE(testsupport::clickOn(wizard.BtnSync));
            }
            // Read straight after the click without another wait, so the click on BtnSync has to
            // return only when the merge has finished.
            endPage = wizard.CurrentPage();
            // Copied while the wizard exists; after the click on Close the test can no longer rely
            // on it.
            DestFolder = wizard.Merge.DestFolder;
            webHeading = wizard.LabelWebHeading->text();
            if (endPage == "PageError") {
                // Records the error text but carries on to the Close button, because the triggered
                // action would otherwise never return to the test.
                ADD_FAILURE() << wizard.MemoError->toPlainText().toStdString();
            }
            EXPECT_TRUE(testsupport::clickOn(wizard.BtnClose));
        });
    }

    std::unique_ptr<FakeOnlineService> Service;
    // Declared after Service, so it is destroyed first even if TearDown did not get to reset both.
    std::unique_ptr<FakeOnlineLibrary> Online;
    QStringList Changes;
    QString DestFolder;
    // Runs on the options page before "Go !".
    std::function<void(TFormSyncWizard&)> OnOptions;
};

} // namespace

TEST_F(SyncProgramTest, TermsAccountFirstSyncNothingToDoThenChangesFromTheWeb) {
    LibraryContent content;
    content.pictures = [&](TCvIndexFile& index) {
        AddPublishedPictures(index, 3);
        // Not published: stays here.
        fixtures::AddPicture(index, fixtures::WriteJpeg(Pics + "private.jpg"), true, true).Data.published = 0;
    };
    BuildLibraryWith(content);
    // Written before Start, so the program finds the fake service's address from its very
    // beginning.
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer", Service->Host());
    TFormMainFrm& frm = Start();

    ModalScript first;
    NewAccountSteps(first);
    QString page, heading;
    SyncSteps(first, page, heading);
    first.Start();
    Trigger(frm, "ActionSync");
    EXPECT_TRUE(first.Done()) << first.Seen.size();
    EXPECT_EQ(page, "PageSuccess");
    EXPECT_EQ(heading, "Changes made to web albums");
    // Four pictures are in the library; private.jpg is the one that must stay here.
    EXPECT_EQ(Online->PictureCount(), 3) << "every published picture, and only those, went online";
    EXPECT_EQ(Service->Requests("getbinaryindex").size(), 1u);

    // Leaves only the second sync's changes in the message, should it find any. Its script has no
    // steps for terms or account, as both were settled by the first sync.
    Changes.clear();
    ModalScript second;
    SyncSteps(second, page, heading);
    second.Start();
    Trigger(frm, "ActionSync");
    EXPECT_EQ(page, "PageNoMods") << Changes.join("\n").toStdString();

    // Online: a new picture, and a caption changed after this computer's last change.
    TCvIndexFile& library = *FormAlbumView->IndexFile();
    const TPict* first1 = library.GetPictList().LocatePicByName(Pics + "p1.jpg");
    ASSERT_NE(first1, nullptr);
    const QString changedId = first1->GetIdStr();
    QByteArray newFile;
    {
        QFile file(fixtures::WriteJpeg(Dir.path() + "/web.jpg", Qt::darkRed));
        file.open(QIODevice::ReadOnly);
        newFile = file.readAll();
    }
    Online->With([&](TCvIndexFile& index) {
        TPict* changed = index.GetPictList().LocatePicById(ParseGuid(changedId));
        changed->caption = "Sunset over the bay";
        // One day ahead of now, so the online caption is later than anything the first sync may
        // have stamped on the picture.
        changed->Data.mod_dt = NowUtc() + 1;
    });
    auto added = TPict::CreateWithInit("{web}.jpg");
    added->SetLocsub("Summer\\web.jpg");
    added->SetOrigFilename("C:\\Users\\ann\\Pictures\\Summer\\web.jpg");
    // CRC and size are taken from the very bytes the service will hand out, so the record fits the
    // downloaded file.
    added->Data.parsedcrc = qint32(MemoryStreamCrc32(newFile));
    added->Data.width = 64;
    added->Data.height = 48;
    added->Data.parsed_dt = 45000;
    added->Data.published = 1;
    added->SetFilesize(newFile.size());
    // Puts the picture into the synced album of p1.jpg. A picture only in an online-only album
    // would not be brought here.
    added->FAlbumIds.Assign(first1->FAlbumIds);
    // Taken before the move below, which leaves the pointer empty.
    const QString addedId = added->GetIdStr();
    Online->AddOnlinePicture(std::move(added), newFile);

    // The PC side's "Details..." opens the change details on the PC change index, which holds
    // the picture that comes from the web.
    QString detailsCaption;
    QStringList detailsShown;
    bool buttonsEnabled = false;
    OnOptions = [&](TFormSyncWizard& wizard) {
        buttonsEnabled = wizard.BtnPcChgs->isEnabled() && wizard.BtnWebChgs->isEnabled();
        // Set up ahead of the click, because the details dialog opens during it. The sync script
        // stays idle meanwhile, as its own step is still busy.
        dialogfixtures::WhenShown<TFormSyncDetails>([&](TFormSyncDetails& details) {
            detailsCaption = details.windowTitle();
            // The same object, not an equal one: the dialog works on the merge's own change index.
            EXPECT_EQ(&details.Changes, &wizard.Merge.SrcMods());
            EXPECT_GT(details.TreeModel->rowCount(), 0) << "the album tree is filled";
            for (const auto& p : details.Changes.GetPictList().Picts()) {
                if (p->Data.merge != 0) {
                    detailsShown << QFileInfo(p->FileName()).fileName();
                }
            }
        });
        EXPECT_TRUE(testsupport::clickOn(wizard.BtnPcChgs));
    };
    ModalScript third;
    SyncSteps(third, page, heading);
    third.Start();
    Trigger(frm, "ActionSync");
    EXPECT_EQ(page, "PageSuccess");
    EXPECT_TRUE(buttonsEnabled) << "the program sets the details window, so both buttons work";
    EXPECT_EQ(detailsCaption, "Tidewell Details: (PC)");
    EXPECT_TRUE(detailsShown.contains("web.jpg")) << detailsShown.join(",").toStdString();
    const TPict* down = library.GetPictList().LocatePicById(ParseGuid(addedId));
    ASSERT_NE(down, nullptr);
    // Below the download folder (ImportFixedPart), at its relative name.
    EXPECT_EQ(DestFolder, IncludeTrailingPathDelimiter(AmPrefs->ImportFixedPart));
    // The service's relative name Summer\web.jpg keeps its subfolder and gets this platform's
    // separator.
    EXPECT_EQ(down->FileName(), DestFolder + "Summer/web.jpg");
    EXPECT_TRUE(QFile::exists(down->FileName()));
    EXPECT_TRUE(down->HasThumbnailLoaded());
    bool inBatch = false;
    for (const auto& batch : library.FBatches) {
        // The batch has to be the picture's own and also name the account as its source; any other
        // import batch does not count.
        inBatch = inBatch || (batch->batch_id == down->batch_id && batch->source == "ann@example.org");
    }
    EXPECT_TRUE(inBatch) << "the picture joins the sync's import batch";
    const TPict* changed = library.GetPictList().LocatePicById(ParseGuid(changedId));
    EXPECT_EQ(changed->caption, "Sunset over the bay");
    QFile file(changed->FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the local p1.jpg, so a caption that was saved only in the library
    // would not pass.
    EXPECT_TRUE(file.readAll().contains("Sunset over the bay")) << "the caption reaches the file's metadata";
}

// A sync that brings changes here writes the library once the merge is done; the window's
// thread only waits for that, painting.
TEST_F(SyncProgramTest, TheMergedLibraryIsWrittenOffTheWindowThread) {
    BuildLibraryWith({.pictures = [&](TCvIndexFile& index) { AddPublishedPictures(index, 2); }});
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer", Service->Host());
    TFormMainFrm& frm = Start();
    QString page, heading;
    ModalScript first;
    NewAccountSteps(first);
    SyncSteps(first, page, heading);
    first.Start();
    Trigger(frm, "ActionSync");
    ASSERT_EQ(page, "PageSuccess");

    // Online, a caption changed after this computer's last change.
    const TPict* p1 = FormAlbumView->IndexFile()->GetPictList().LocatePicByName(Pics + "p1.jpg");
    ASSERT_NE(p1, nullptr);
    // A copy of the id, so the check after the second sync looks the picture up afresh and does
    // not depend on p1 still being valid.
    const TGUID id = p1->GetId();
    Online->With([&](TCvIndexFile& index) {
        TPict* changed = index.GetPictList().LocatePicById(id);
        changed->caption = "Sunset over the bay";
        changed->Data.mod_dt = NowUtc() + 1;
    });
    // Each picture row the library's database changes from "Go !" on, and whether the window's
    // thread changed it.
    QMutex mutex;
    bool merging = false;
    int writes = 0;
    int windowThreadWrites = 0;
    TSQDB& ndx = *LibraryDb->NdxDb->SQDB;
    // May be called on whichever thread writes to the database, hence the lock around the flag and
    // the counters it shares with the test.
    ndx.OnDatabaseChanged = [&](TSQDB*, const QString&, const QString& table) {
        const QMutexLocker lock(&mutex);
        if (merging && table == "pictures") {
            ++writes;
            // Adds 1 when the write happens on the window's thread and 0 otherwise.
            windowThreadWrites += OnWindowThread();
        }
    };
    ndx.StartMonitoringDatabaseChanges();
    OnOptions = [&](TFormSyncWizard&) {
        const QMutexLocker lock(&mutex);
        // Set just before "Go !", so rows written earlier, between the start of monitoring and the
        // options page, are not counted.
        merging = true;
    };
    ModalScript second;
    SyncSteps(second, page, heading);
    second.Start();
    Trigger(frm, "ActionSync");
    // The callback refers to locals of this test, so it is removed before they go out of scope.
    ndx.OnDatabaseChanged = nullptr;
    EXPECT_EQ(page, "PageSuccess");
    EXPECT_EQ(FormAlbumView->IndexFile()->GetPictList().LocatePicById(id)->caption, "Sunset over the bay");
    // Without this check the next one would also pass if nothing had been written or the
    // monitoring had not worked.
    EXPECT_GT(writes, 0) << "the merged caption is saved";
    EXPECT_EQ(windowThreadWrites, 0);
}
