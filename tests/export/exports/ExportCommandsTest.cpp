// The three export commands of the main window through the program's start-up routine: each runs
// its wizard to the finish page on a library with nested sub-albums, a picture in three
// sub-albums, pictures outside albums, a smart album and a video, and leaves the library's rows
// as they were. The upload logs in through the fake network's own page in QtWebEngine, and the
// login's other endings (refusal, error, a token without "&") are shown on it too.
#include "export/exports/ExportCommands.h"
#include "DialogFixtures.h"
#include "FakeGraph.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/pict/list/PictList.h"
#include "ProgramFeatures.h"
#include "StartedProgram.h"
#include "common/PersonClick.h"
#include "common/QStringPrinter.h"
#include "dialogs/DialogServices.h"
#include "export/exports/FacebookLoginPage.h"
#include "main/frame/MainActions.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// Acts on the export wizard once it runs modally.
void WhenWizardRuns(std::function<void(TFormExportWizard&)> act) {
    // Set this up before the command is triggered: the wizard runs modally inside the trigger, so
    // act is the one chance to work its pages.
    dialogfixtures::WhenModalRuns<TFormExportWizard>(std::move(act));
}

// What an export could change of the library's rows (the program's own background work may fill
// in dimensions and checksums meanwhile).
QString Dump(const QString& db) {
    QProcess p;
    // Both queries are ordered by their first column, so two dumps can be compared as plain text.
    // The library is opened read-only, so taking a dump cannot alter what is being compared.
    p.start("sqlite3",
            {"-readonly", db,
             "select picture_id, picdir_id, filename, orig_filename, filesize, caption, keywords, "
             "album_ids from pictures order by 1; select album_id, album_name, parent_node_id, album_pos, "
             "is_smart, descr from albums order by 1"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ExportCommandsTest : public StartedProgramTest {
protected:
    // The files are written before the library is built because each picture's row takes its size
    // from the file on disk. Pics is joined to names without a separator, so it has to end in a
    // slash.
    void SetUp() override {
        StartedProgramTest::SetUp();
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        QDir().mkpath(Pics + "sub");
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "sub/d.jpg"}) {
            fixtures::WriteJpeg(Pics + name, Qt::red);
        }
        // Five bytes of text under a video's name: nothing in these tests plays it.
        QFile video(Pics + "clip.mp4");
        ASSERT_TRUE(video.open(QIODevice::WriteOnly));
        video.write("movie");
        video.close();
        BuildLibraryWith({.pictures = [this](TCvIndexFile& index) {
            TCvAlbum* holidays = AddAlbum(index, "Holidays");
            // Each group is created under the one before, which gives the path
            // Holidays/Summer/Beach that the folder export is checked for.
            TCvGroup* summer = holidays->GetAllGroup()->CreateChildGroup("Summer", -1);
            TCvGroup* beach = summer->CreateChildGroup("Beach", -1);
            TCvAlbum* family = AddAlbum(index, "Family");
            TCvGroup* kids = family->GetAllGroup()->CreateChildGroup("Kids", -1);
            AddAlbum(index, "Smart")->is_smart = true;
            auto add = [&](const QString& file) {
                TPict& pict = fixtures::AddPicture(index, Pics + file, true, true);
                pict.SetFilesize(QFileInfo(Pics + file).size());
                return &pict;
            };
            TPict* a = add("a.jpg");
            // Beach and Summer both belong to Holidays, so AddToAlbum gets that album's id twice.
            // The picture still counts once per album: it is uploaded to Holidays and to Family,
            // two of the five uploads expected below.
            for (TCvGroup* g : {beach, summer, kids}) {
                a->AddToAlbum(g->Album()->AlbumId(), 1);
                a->AddToGroup(g->Id);
            }
            add("b.jpg")->AddToAlbum(holidays->AlbumId(), 2);
            add("c.jpg");
            add("sub/d.jpg");
            add("clip.mp4")->AddToAlbum(family->AlbumId(), 3);
            index.AddAndFixAlbumContainerNodes();
        }});
        AddProgramFeatures();
    }
    // The prompter belongs to the fixture, so it is taken out of use before the base class clears
    // up.
    void TearDown() override {
        SetDialogPrompter(nullptr);
        StartedProgramTest::TearDown();
    }
    static TCvAlbum* AddAlbum(TCvIndexFile& index, const char* name) {
        TCvAlbum* album = index.GetAlbums().Add();
        album->SetName(name);
        // SetUp hangs sub-albums under GetAllGroup straight after this, so the root group is made
        // together with the album.
        album->AddRootGroup(name, gtAll, -1);
        return album;
    }
    TFormMainFrm& StartProgram() {
        TFormMainFrm& frm = Start();
        // Set after Start(), so that this prompter is the one in force whatever start-up has
        // installed.
        SetDialogPrompter(Prompter.get());
        return frm;
    }
    // The enabled state is refreshed first, because triggering a disabled action does nothing and
    // the wizard would never open. trigger() comes back once the modal wizard has closed, so
    // callers can then check what their callback noted. A failed assertion leaves this helper but
    // not the calling test.
    static void Trigger(TFormMainFrm& frm, const char* action) {
        frm.MainActions->UpdateActions();
        QAction* a = frm.MainActions->Action(action);
        ASSERT_TRUE(a && a->isEnabled()) << action;
        a->trigger();
    }
    QString LibraryFile() const { return Dir.path() + "/lib/am_ndx.sq3"; }
    // Call this before a wizard opens, so that the login page and the uploads go to the fake. Both
    // settings get the same base address, as one server plays both parts.
    void PointAtFake(const FakeGraph& fake) {
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "FacebookGraphUrl", fake.Url(""));
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "FacebookLoginUrl", fake.Url(""));
    }
    // Waits for the fake's login page in the wizard's browser and presses its button.
    static void LogIn(TFormExportWizard& w) {
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return w.LoginBrowser()->CurrentUrl().path() == "/oauth/authorize"; }, 30000));
        bool pressed = false;
        // The address can change before the button exists, so the script tolerates a missing
        // button and is run again. Leaving the authorize path is the sign that the press worked;
        // 300 rounds of 100 ms give it about 30 seconds.
        for (int i = 0; i < 300 && !pressed; ++i) {
            w.LoginBrowser()->RunScript("var b = document.getElementById('login'); if (b) b.click();");
            pressed = testsupport::waitFor(
                [&] { return w.LoginBrowser()->CurrentUrl().path() != "/oauth/authorize"; }, 100);
        }
    }
};

} // namespace

TEST_F(ExportCommandsTest, EachExportCommandRunsItsWizardToTheFinishPage) {
    FakeGraph fake("tok-en");
    // The "&" after the token matters: without it the login page stays, as the next test shows.
    fake.RedirectTo = fake.Url("/connect/login_success.html#access_token=tok-en&expires_in=3600");
    PointAtFake(fake);
    TFormMainFrm& frm = StartProgram();
    // Taken after start-up, so changes made while the program starts are not blamed on the
    // exports.
    const QString before = Dump(LibraryFile());
    const QString out = Dir.path() + "/out";
    struct Run {
        const char* action;
        QString finish;
    };
    const QList<Run> runs = {{"ActionExportAlbums", "Export Complete"},
                             {"ActionExportHtml", "Export Complete"},
                             {"ActionSendFacebook", "Sent To Facebook"}};
    for (const Run& run : runs) {
        QString finished;
        QString page;
        WhenWizardRuns([&](TFormExportWizard& w) {
            // Mode 2 is the upload, which has no destination to fill in and moves on by itself
            // once the login gives a token. Modes 0 and 1 write to "out0" and "out1", so the two
            // exports cannot mix.
            if (w.Mode() == 2) {
                LogIn(w);
                EXPECT_TRUE(
                    testsupport::waitFor([&] { return w.CurrentPageName() == "tsExportWhat"; }, 30000));
            } else {
                w.EditExportDest->setText(out + QString::number(w.Mode()));
                // The number of pages before this one is left open; the limit of six keeps a page
                // that refuses to advance from looping for ever.
                for (int i = 0; i < 6 && w.CurrentPageName() != "tsExportWhat"; ++i) {
                    w.BtnNextClick();
                }
            }
            EXPECT_TRUE(testsupport::clickOn(w.rbExportAll));
            // The export runs within this click, so the page and its heading can be read on the
            // next lines. They are copied out because the wizard is gone by the time they are
            // checked.
            w.BtnNextClick();
            page = w.CurrentPageName();
            finished = w.LbFinishHdg->text();
            // Next on the finish page closes the wizard, which lets Trigger return.
            w.BtnNextClick();
        });
        Trigger(frm, run.action);
        EXPECT_EQ(page, "tsExportFinish") << run.action;
        EXPECT_EQ(finished, run.finish) << run.action;
    }
    EXPECT_TRUE(QFileInfo::exists(out + "0/Holidays/Summer/Beach/a.jpg"));
    EXPECT_TRUE(QFileInfo::exists(out + "0/Ndx/corvane.xml"));
    EXPECT_TRUE(QFileInfo::exists(out + "1/albums.htm"));
    // a.jpg in Holidays and Family, b.jpg in Holidays, c.jpg and d.jpg in the account's photos.
    EXPECT_EQ(fake.Uploads.size(), 5u);
    // Both albums were on the account already (the second on the list's second page).
    EXPECT_TRUE(fake.Created.isEmpty()) << fake.Created.join(',').toStdString();
    // The program is ended first, so that anything it writes while closing is part of the
    // comparison.
    Program.reset();
    EXPECT_EQ(Dump(LibraryFile()), before);
}

TEST_F(ExportCommandsTest, TheLoginsOtherEndingsCloseTheWizardOrKeepThePage) {
    FakeGraph fake("tok-en");
    PointAtFake(fake);
    TFormMainFrm& frm = StartProgram();
    const QString success = fake.Url("/connect/login_success.html");
    // closes tells whether the wizard is expected to go away without help; shown is the text of
    // all prompts, empty when none may appear.
    struct Case {
        QString redirect;
        bool closes;
        QString shown;
    };
    // The second address carries the parameter error[type] with its brackets escaped. The third
    // has a token but no "&", so it counts as no result.
    const QList<Case> cases = {
        {success + "?error_reason=user_denied&error=access_denied", true, ""},
        {success + "?error%5Btype%5D=OAuthException", true, "Error: Unable to login to Facebook."},
        {success + "#access_token=tok-en", false, ""},
    };
    for (const Case& c : cases) {
        // The fake reads this when the login button is pressed, so it has to be in place before
        // the wizard opens.
        fake.RedirectTo = c.redirect;
        // Cleared so that each case is compared with its own prompts.
        Prompter->Shown.clear();
        bool stayed = false;
        WhenWizardRuns([&](TFormExportWizard& w) {
            LogIn(w);
            // When the wizard should close by itself nothing more is done here, so Trigger
            // returning is part of the proof. Otherwise the page is checked and then cancelled, or
            // the modal wizard would hold up the test.
            if (!c.closes) {
                stayed =
                    testsupport::waitFor(
                        [&] { return w.LoginBrowser()->CurrentUrl().path().endsWith("login_success.html"); },
                        30000) &&
                    w.CurrentPageName() == "tsFacebookLogin";
                w.BtnCancelClick();
            }
        });
        Trigger(frm, "ActionSendFacebook");
        EXPECT_EQ(stayed, !c.closes) << c.redirect.toStdString();
        EXPECT_EQ(Prompter->Shown.join('\n'), c.shown) << c.redirect.toStdString();
    }
    // None of the three endings gives a usable token, so nothing may have been sent.
    EXPECT_TRUE(fake.Uploads.empty());
}
