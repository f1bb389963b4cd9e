// The sync wizard against the fake service's online library: its time texts, change lines and
// buttons, the destination names, the error page's link, the space warning, the busy
// questions, and the runs that end on an error or, after Close, on the success page.
#include "online/sync/SyncWizard.h"
#include "FakeOnlineLibrary.h"
#include "OnlineFixtures.h"
#include "SyncFixtures.h"
#include "common/PersonClick.h"
#include "common/QStringPrinter.h"
#include "controls/CoolButton.h"
#include "controls/wizard/WizardFrame.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace synctests;

namespace {

// Given to both the fake service's library and the local user, so that the two sides belong to one
// account.
const QString kWizardUser = QStringLiteral("{C0FFEE00-0000-4000-8000-000000000001}");

// Gives each test a running fake service, an online library on top of it, a local library with
// real files, and a Host that ties them to the wizard. Tests fill the two libraries first and then
// build their wizard from Host.
class SyncWizardTest : public onlinetests::OnlineTest {
protected:
    void SetUp() override {
        // Comes first because the fake online library is built on *Service.
        StartService();
        Online = std::make_unique<FakeOnlineLibrary>(*Service, kWizardUser, "ann@example.org", "SEC-1");
        Photos = Dir.path() + "/photos/";
        Downloads = Dir.path() + "/downloads/";
        QDir().mkpath(Photos);
        QDir().mkpath(Downloads);
        Pc = std::make_unique<IndexBuilder>(Photos);
        TCvUser& user = Pc->Index->GetUser();
        // User id, mail address and security id repeat the values passed to FakeOnlineLibrary
        // above. Change them in both places together.
        user.UserId = kWizardUser;
        user.SetEMailAddress("ann@example.org");
        user.SetSecurityId("SEC-1");
        Host.Library = Pc->Index.get();
        Host.ImportFixedPart = Downloads;
        Host.AutoSelPc = true;
        Host.AutoSelWeb = true;
    }
    void TearDown() override {
        // Online was built on the service, so it is destroyed before the base class takes its own
        // state down.
        Online.reset();
        OnlineTest::TearDown();
    }

    TPict* LocalPicture(int id, TCvAlbum* album) {
        const QString name = QString("p%1.jpg").arg(id);
        // The file has to exist before the record is completed, because the size below is read
        // from disk. If it were missing, QFileInfo would report 0.
        WriteJpeg("photos/" + name, 32, 24);
        TPict* pict = Pc->Picture(id, name, 0, kT0, album);
        pict->SetFilesize(QFileInfo(Photos + name).size());
        pict->Data.mod_dt = kT0;
        return pict;
    }
    // An online picture in a synced album with its file held by the service.
    void OnlinePicture(int id, const QString& relative) {
        // This builder, and the picture it makes, last only until the end of the function. The
        // fields are therefore copied into a separate TPict, whose ownership moves to the online
        // library.
        IndexBuilder web(QStringLiteral("C:\\Web\\"), false);
        TPict* pict = web.OnlinePicture(id, ExtractFileName(relative));
        pict->SetLocsub(relative);
        // Album 1099 is the one added to the online index below. The two ids must stay the same,
        // or the picture would point to an album that is not there.
        pict->AddToAlbum(IdOf(1099), 1);
        auto held = std::make_unique<TPict>();
        held->AssignFields(*pict);
        // Each call writes the same held.jpg again. That does no harm, as the bytes are read at
        // once and handed over as an array.
        QFile file(WriteJpeg("held.jpg", 40, 30));
        file.open(QIODevice::ReadOnly);
        Online->AddOnlinePicture(std::move(held), file.readAll());
        Online->With([](TCvIndexFile& index) {
            // The first picture creates the album and later ones reuse it, so a test with two
            // online pictures still has one Shared album.
            if (!index.GetAlbums().FindAlbumById(IdOf(1099))) {
                TCvAlbum* album = index.GetAlbums().Add();
                album->SetAlbumId(IdOf(1099));
                album->album_name = "Shared";
            }
        });
    }
    // Shows the wizard and waits until it has left the connecting page.
    void Connect(TFormSyncWizard& wizard) {
        wizard.show();
        // A failed ASSERT leaves only this helper, not the test that called it, so callers check
        // CurrentPage themselves afterwards. Error text also ends the wait, which saves sitting
        // out the full time when connecting fails.
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                return wizard.CurrentPage() != QLatin1String("PageConnecting") ||
                       !wizard.MemoError->toPlainText().isEmpty();
            },
            20000));
    }

    std::unique_ptr<FakeOnlineLibrary> Online;
    std::unique_ptr<IndexBuilder> Pc;
    QString Photos, Downloads;
    // Library is a plain pointer into Pc's index, so Pc has to outlive each wizard. The wizards
    // are locals of the tests and are gone before the fixture's members are destroyed.
    TSyncWizardHost Host;
};

} // namespace

TEST(SyncWizardTexts, TimeTexts) {
    // The text gets coarser as the time grows: 47 seconds show as 45, and 3725 seconds, which are
    // 1 hour 2 minutes 5 seconds, show as 1 hour 0 minutes. Negative values read as 0 seconds.
    const std::pair<qint64, const char*> remaining[] = {
        {0, "0 seconds"},           {9, "9 seconds"},
        {47, "45 seconds"},         {125, "2 minutes 5 seconds"},
        {3725, "1 hour 0 minutes"}, {7800, "2 hours 10 minutes"},
        {-3, "0 seconds"}};
    for (const auto& [seconds, text] : remaining) {
        EXPECT_EQ(FormatTimeRemaining(seconds), QString::fromLatin1(text)) << seconds;
    }
    // FormatTimeDiff takes days, so 3.0 / 24 is three hours. With no seconds to add, the text
    // keeps a space at its end, and a difference of zero reads as 1 second.
    EXPECT_EQ(FormatTimeDiff(3.0 / 24), "3 hrs 0 mins ");
    EXPECT_EQ(FormatTimeDiff(0), "1 second");
    EXPECT_EQ(FormatTimeDiff((3600.0 + 60 + 5) / 86400), "1 hr 1 minute 5 secs");
}

TEST(SyncWizardTexts, DestinationNamesGetNumbers) {
    IndexBuilder web(QStringLiteral("/web/"), false);
    for (int id = 1; id <= 3; ++id) {
        // The three pictures have different file names but ask for one destination. After
        // FixNdxFilenames, FileName holds the destination: the first in the list keeps a.jpg and
        // the next two get 1 and 2 before the extension.
        web.Picture(id, QString("{w%1}.jpg").arg(id))->SetDestFilename("/dl/a.jpg");
    }
    FixNdxFilenames(*web.Index);
    QStringList names;
    for (int id = 1; id <= 3; ++id) {
        names << web.Index->GetPictList().LocatePicById(IdOf(id))->FileName();
    }
    EXPECT_EQ(names, QStringList({"/dl/a.jpg", "/dl/a1.jpg", "/dl/a2.jpg"}));
}

// The details window lives above this floor: without it the buttons stay off; with it each
// side's button hands over that side's change index, its caption and the open library.
TEST_F(SyncWizardTest, DetailsButtonsShowTheirSidesChanges) {
    // SyncDetailsShower returns a reference to a setting that all wizards share, so the value
    // found here is kept and put back further down.
    const TSyncDetailsShower saved = SyncDetailsShower();
    SyncDetailsShower() = nullptr;
    TCvAlbum* album = Pc->Album(1, "Trips");
    LocalPicture(1, album);
    OnlinePicture(9, "new.jpg");
    {
        // This wizard is never shown or connected, so the check covers the state of the buttons
        // straight after construction.
        TFormSyncWizard bare(Host);
        EXPECT_FALSE(bare.BtnPcChgs->isEnabled());
        EXPECT_FALSE(bare.BtnWebChgs->isEnabled());
    }
    std::vector<std::pair<const TCvIndexFile*, QString>> calls;
    const TCvIndexFile* library = nullptr;
    SyncDetailsShower() = [&](TCvIndexFile& changes, const QString& caption, const QString&,
                              TCvIndexFile* lib, QWidget*) {
        calls.emplace_back(&changes, caption);
        library = lib;
    };
    // Built after the shower is set, since the wizard above, built without one, has its buttons
    // off.
    TFormSyncWizard wizard(Host);
    Connect(wizard);
    ASSERT_EQ(wizard.CurrentPage(), "PageOptions") << wizard.MemoError->toPlainText().toStdString();
    ASSERT_TRUE(wizard.BtnPcChgs->isEnabled());
    EXPECT_TRUE(testsupport::clickOn(wizard.BtnPcChgs));
    EXPECT_TRUE(testsupport::clickOn(wizard.BtnWebChgs));
    // The lambda refers to calls and library, which end with this test, so the saved shower takes
    // its place again.
    SyncDetailsShower() = saved;
    ASSERT_EQ(calls.size(), 2u);
    // Addresses are compared, so the shower must receive the merge's own indexes and not copies.
    // SrcMods holds the changes for the PC and DestMods those for the web.
    EXPECT_EQ(calls[0].first, &wizard.Merge.SrcMods());
    EXPECT_EQ(calls[0].second, "Tidewell Details: (PC)");
    EXPECT_EQ(calls[1].first, &wizard.Merge.DestMods());
    EXPECT_EQ(calls[1].second, "Tidewell Details: (Web)");
    EXPECT_EQ(library, Host.Library);
}

TEST_F(SyncWizardTest, ChangeLinesButtonsAndTheApplyBoxes) {
    TCvAlbum* album = Pc->Album(1, "Trips");
    LocalPicture(1, album);
    LocalPicture(2, album);
    LocalPicture(3, album);
    OnlinePicture(9, "new.jpg");
    TFormSyncWizard wizard(Host);
    Connect(wizard);
    ASSERT_EQ(wizard.CurrentPage(), "PageOptions") << wizard.MemoError->toPlainText().toStdString();
    QStringList web, pc;
    for (TCoolButton* line : wizard.WebLines) {
        web << line->Caption();
    }
    for (TCoolButton* line : wizard.PcLines) {
        pc << line->Caption();
    }
    // The web lacks the three local pictures and their album, while the PC lacks the one online
    // picture and its album. The two leading spaces are part of each caption.
    EXPECT_EQ(web, QStringList({"  Add 1 album", "  Add 3 pictures"}));
    EXPECT_EQ(pc, QStringList({"  Add 1 album", "  Add 1 picture"}));
    EXPECT_TRUE(wizard.BtnSync->isVisible());
    EXPECT_FALSE(wizard.BtnMinimize->isVisible());
    EXPECT_EQ(wizard.BtnClose->text(), "Cancel");
    // No paid space and an end date: a trial.
    EXPECT_TRUE(wizard.LabelAcctText->text().startsWith("Trial until: "));

    // Sync needs at least one side ticked: with both off the button is disabled, and ticking the
    // web side alone brings it back.
    wizard.CheckApplyPc->setChecked(false);
    wizard.CheckApplyWeb->setChecked(false);
    EXPECT_FALSE(wizard.BtnSync->isEnabled());
    for (TCoolButton* line : wizard.WebLines) {
        EXPECT_FALSE(line->isEnabled());
    }
    wizard.CheckApplyWeb->setChecked(true);
    EXPECT_TRUE(wizard.BtnSync->isEnabled());

    // Each row gives the page, whether BtnSync is visible, the text of BtnClose, and whether
    // BtnMinimize is visible.
    const std::tuple<const char*, bool, const char*, bool> pages[] = {
        {"PageConnecting", false, "Cancel", false},
        {"PageProgress", false, "Cancel", true},
        {"PageNoMods", false, "Close", false},
        {"PageSuccess", false, "Close", false},
        {"PageOptions", true, "Cancel", false}};
    for (const auto& [page, go, close, minimize] : pages) {
        SCOPED_TRACE(page);
        wizard.ShowPage(page);
        // FixButtons works from the current page, so it has to follow ShowPage.
        wizard.FixButtons();
        EXPECT_EQ(wizard.BtnSync->isVisible(), go);
        EXPECT_EQ(wizard.BtnClose->text(), QString::fromLatin1(close));
        EXPECT_EQ(wizard.BtnMinimize->isVisible(), minimize);
    }
    // Two albums' worth: no line for a count of 0, "s" only above 1.
    int top = 0;
    const size_t before = wizard.PcLines.size();
    wizard.AddMergeLabel(true, "Add", wizard.BtnPcChgs, top, 0, "MRGPICADD", "picture", 0);
    EXPECT_EQ(wizard.PcLines.size(), before);
    EXPECT_EQ(top, 0);
    wizard.reject();
}

TEST_F(SyncWizardTest, AFirstSyncThenNothingToDo) {
    TCvAlbum* album = Pc->Album(1, "Trips");
    LocalPicture(1, album);
    LocalPicture(2, album);
    {
        TFormSyncWizard wizard(Host);
        Connect(wizard);
        ASSERT_EQ(wizard.CurrentPage(), "PageOptions");
        // The query keys are compared as a list, so their order counts as well as their names.
        EXPECT_EQ(Service->Requests("getbinaryindex").back().QueryKeys(),
                  (QStringList{"userid", "usec", "pctime", "amversion"}));
        // The whole apply runs inside the click, so the page can be checked on the next line
        // without waiting.
        EXPECT_TRUE(testsupport::clickOn(wizard.BtnSync));
        ASSERT_EQ(wizard.CurrentPage(), "PageSuccess") << wizard.MemoError->toPlainText().toStdString();
        EXPECT_EQ(wizard.PicsSent, 2);
        EXPECT_EQ(wizard.LabelWebHeading->text(), "Changes made to web albums");
        EXPECT_EQ(wizard.BtnClose->text(), "Close");
    }
    EXPECT_EQ(Online->PictureCount(), 2);
    // The first wizard is already destroyed here. This one compares the same local library with
    // what the first run uploaded, finds no difference, and so goes straight from connecting to
    // PageNoMods with Finished set.
    TFormSyncWizard again(Host);
    Connect(again);
    EXPECT_EQ(again.CurrentPage(), "PageNoMods") << again.MemoError->toPlainText().toStdString();
    EXPECT_TRUE(again.Finished);
}

TEST_F(SyncWizardTest, AStatusReplyInAnyCaseIsAnError) {
    for (const char* reply : {"<Status code=\"ERR\" proc=\"x\" msg=\"Unknown user\"/>",
                              "<STATUS CODE=\"ERR\" PROC=\"x\" MSG=\"Unknown user\"/>"}) {
        SCOPED_TRACE(reply);
        // The status reply arrives where index data is expected, so the wizard has to recognise it
        // before reading it as an index.
        Service->Reply("getbinaryindex", reply);
        TFormSyncWizard wizard(Host);
        Connect(wizard);
        EXPECT_EQ(wizard.CurrentPage(), "PageError");
        // Either the service's own message or the general text will do; what matters is that the
        // user sees an error.
        EXPECT_TRUE(wizard.MemoError->toPlainText().contains("Unknown user") ||
                    wizard.MemoError->toPlainText().contains("Error retrieving index data"))
            << wizard.MemoError->toPlainText().toStdString();
        // Nothing from the reply may end up in the web index.
        EXPECT_EQ(wizard.WebIndex()->GetPictList().Count(), 0);
        wizard.reject();
    }
}

TEST_F(SyncWizardTest, TheErrorPagesServerButton) {
    TFormSyncWizard wizard(Host);
    wizard.AutoStart = false;
    struct Case {
        const char* Text;
        const char* StatusUrl;
        const char* Caption;
        const char* UrlPart;
    };
    // The message text picks the button for the two used-up cases, a link sent by the service is
    // used with its own caption, and the rest fall back to the help page. An empty StatusUrl means
    // that the service sent no link.
    const Case cases[] = {
        {"Upload refused. You have used up the allotted 50MB of your FREE Kestrune account.", "", "Subscribe",
         "/cvweb/bin/cv.dll/buyspace?userid="},
        {"You have used all of your purchased space", "", "Buy More Space",
         "/cvweb/bin/cv.dll/buyspace?userid="},
        {"Account on hold", "https://example.org/hold", "See why", "https://example.org/hold"},
        {"Something else", "", "More help...", "/pages/cvsyncproblems"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Both account fields are set again for each case, before HandleError reads them.
        // Otherwise the link of the hold case would still be there for the last row.
        wizard.Acct.ServerURL = QString::fromLatin1(c.StatusUrl);
        wizard.Acct.ServerURLCaption =
            wizard.Acct.ServerURL.isEmpty() ? QString() : QStringLiteral("See why");
        wizard.HandleError(QString::fromLatin1(c.Text));
        EXPECT_EQ(wizard.CurrentPage(), "PageError");
        EXPECT_EQ(wizard.BtnServer->text(), QString::fromLatin1(c.Caption));
        EXPECT_TRUE(wizard.ServerUrl.contains(QString::fromLatin1(c.UrlPart)))
            << wizard.ServerUrl.toStdString();
        EXPECT_EQ(wizard.MemoError->toPlainText(), QString::fromLatin1(c.Text));
    }
}

TEST_F(SyncWizardTest, TheSpaceWarning) {
    TCvAlbum* album = Pc->Album(1, "Trips");
    LocalPicture(1, album);
    Online->TrialSpace = 10; // far below what the picture needs
    struct Case {
        const char* Name;
        bool Web;
        int Answer;
        bool Warned;
        const char* Page; // empty: the wizard closed
        bool Bought;
    };
    // Answer 0 carries on, 1 opens the purchase page and closes the wizard, and 2 just closes it.
    // The -1 belongs to the row where the question must not come up: with the web side unticked
    // nothing is uploaded, so space does not matter.
    const Case cases[] = {{"web changes unticked", false, -1, false, "PageSuccess", false},
                          {"go ahead", true, 0, true, "PageSuccess", false},
                          {"buy space", true, 1, true, "", true},
                          {"cancel", true, 2, true, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The go ahead case uploads the picture. Without this clearing, the later cases would find
        // it online and have nothing to send, so no warning would appear.
        Online->With([](TCvIndexFile& index) { index.GetPictList().Clear(); });
        TFormSyncWizard wizard(Host);
        bool warned = false;
        QString opened;
        // Takes the place of the warning window and returns the case's answer, so the test never
        // stops at a dialog.
        wizard.AskSpaceExceeded = [&](const QString& text, bool) {
            warned = text.startsWith("Your sync may add more space than you have available");
            return c.Answer;
        };
        wizard.OpenUrl = [&](const QString& url) { opened = url; };
        Connect(wizard);
        ASSERT_EQ(wizard.CurrentPage(), "PageOptions");
        wizard.CheckApplyWeb->setChecked(c.Web);
        wizard.CheckApplyPc->setChecked(true);
        wizard.BtnSyncClick();
        EXPECT_EQ(warned, c.Warned);
        if (*c.Page) {
            EXPECT_EQ(wizard.CurrentPage(), QString::fromLatin1(c.Page));
        } else {
            EXPECT_FALSE(wizard.isVisible());
        }
        // The purchase page may open only for answer 1; in the other cases opened stays empty and
        // contains returns false.
        EXPECT_EQ(opened.contains("/cvweb/bin/cv.dll/buyspace"), c.Bought);
    }
}

TEST_F(SyncWizardTest, NothingAddedOnlineGivesNoWarning) {
    // There is no space at all, yet the only change is a download, which takes up none online.
    Online->TrialSpace = 0;
    OnlinePicture(9, "new.jpg");
    TFormSyncWizard wizard(Host);
    bool warned = false;
    wizard.AskSpaceExceeded = [&](const QString&, bool) {
        warned = true;
        // 2 is the cancel answer, so a warning shown by mistake would also keep the run from
        // reaching the success page.
        return 2;
    };
    Connect(wizard);
    ASSERT_EQ(wizard.CurrentPage(), "PageOptions");
    wizard.BtnSyncClick();
    EXPECT_FALSE(warned);
    EXPECT_EQ(wizard.CurrentPage(), "PageSuccess") << wizard.MemoError->toPlainText().toStdString();
    EXPECT_TRUE(QFile::exists(Downloads + "new.jpg"));
    // The picture joins the local library under its online id, with its file in the folder given
    // as ImportFixedPart and its thumbnail already loaded.
    TPict* added = Pc->Index->GetPictList().LocatePicById(IdOf(9));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->FileName(), Downloads + "new.jpg");
    EXPECT_TRUE(added->HasThumbnailLoaded());
}

TEST_F(SyncWizardTest, ADownloadWhoseNameAnotherPictureUsesEndsOnTheErrorPage) {
    OnlinePicture(9, "new.jpg");
    TFormSyncWizard wizard(Host);
    Connect(wizard);
    ASSERT_EQ(wizard.CurrentPage(), "PageOptions");
    // Another picture takes the name between the computation and the download.
    const QString target = wizard.Merge.SrcMods().GetPictList().LocatePicById(IdOf(9))->FileName();
    // The merge settled the target name while connecting, so this later entry can only be noticed
    // when the download itself checks the name again.
    Pc->Index->GetPictList().AddPictToLists(TPict::CreateWithInit(target));
    wizard.BtnSyncClick();
    EXPECT_EQ(wizard.CurrentPage(), "PageError");
    EXPECT_TRUE(wizard.MemoError->toPlainText().contains(
        "Error downloading new picture during sync (would cause duplicate filename of: " + target + ")"))
        << wizard.MemoError->toPlainText().toStdString();
}

TEST_F(SyncWizardTest, CloseDuringTheApplyWaitsThenSucceeds) {
    OnlinePicture(8, "one.jpg");
    OnlinePicture(9, "two.jpg");
    TFormSyncWizard wizard(Host);
    Connect(wizard);
    ASSERT_EQ(wizard.CurrentPage(), "PageOptions");
    QString caption;
    bool enabled = true;
    wizard.Merge.OnGettingPic = [&](TPict&) {
        // The callback runs in the middle of the apply, once for each picture. Only the first call
        // clicks Close, because the caption is filled from then on. Text and state are kept in
        // locals since the button changes back by the end of the run.
        if (caption.isEmpty()) {
            EXPECT_TRUE(testsupport::clickOn(wizard.BtnClose));
            caption = wizard.BtnClose->text();
            enabled = wizard.BtnClose->isEnabled();
        }
    };
    wizard.BtnSyncClick();
    EXPECT_EQ(caption, "Wait ...");
    EXPECT_FALSE(enabled);
    // Closing during the apply does not break it off: both downloads finish and the success page
    // is shown.
    EXPECT_EQ(wizard.CurrentPage(), "PageSuccess") << wizard.MemoError->toPlainText().toStdString();
    EXPECT_EQ(wizard.BtnClose->text(), "Close");
    EXPECT_TRUE(wizard.BtnClose->isEnabled());
}

// Cancel while the account is being looked at: the window stays up until the connect step has
// returned, then closes; Close on the last page closes at once.
TEST_F(SyncWizardTest, CancelWhileConnectingClosesOnceTheStepReturns) {
    OnlinePicture(9, "new.jpg");
    // The hook goes into Host before the wizard exists, so it reaches the wizard through this
    // pointer, which is set before show starts the connect step.
    TFormSyncWizard* current = nullptr;
    bool clicked = false;
    bool shownAfterClick = false;
    Host.RefreshProductsIfDue = [&] {
        if (!clicked) {
            clicked = true;
            QTest::mouseClick(current->BtnClose, Qt::LeftButton);
            shownAfterClick = current->isVisible();
        }
    };
    TFormSyncWizard wizard(Host);
    current = &wizard;
    wizard.show();
    // Both conditions are needed: the window must be hidden, and the hook must have clicked Cancel
    // first.
    ASSERT_TRUE(testsupport::waitFor([&] { return clicked && !wizard.isVisible(); }, 20000));
    EXPECT_TRUE(shownAfterClick);
    EXPECT_TRUE(wizard.CancelRequested);
    // The window may only close after the step has returned, so no step can still be running here.
    EXPECT_FALSE(wizard.Frame->StepRunning());

    // The hook is removed so that the second wizard connects without it and reaches the options
    // page.
    Host.RefreshProductsIfDue = nullptr;
    TFormSyncWizard done(Host);
    Connect(done);
    ASSERT_EQ(done.CurrentPage(), "PageOptions");
    done.BtnSyncClick();
    ASSERT_EQ(done.CurrentPage(), "PageSuccess") << done.MemoError->toPlainText().toStdString();
    QTest::mouseClick(done.BtnClose, Qt::LeftButton);
    EXPECT_FALSE(done.isVisible());
}

TEST_F(SyncWizardTest, TheBusyQuestions) {
    QStringList asked;
    const auto no = [&](const QString& q) {
        asked << q;
        return false;
    };
    // Each call sets one busy flag, the first for thumbnails and the second for exif updates. The
    // answer no ends the call, so two calls give exactly two questions.
    ShowSyncWizard(Host, true, false, nullptr, no);
    ShowSyncWizard(Host, false, true, nullptr, no);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith("All thumbnails should be generated before you Tidewell.\r\n"));
    EXPECT_TRUE(asked[1].startsWith("There are photos whose exif information is being updated."));
}
