// The import wizard's online source through the whole program, against the fake service over
// TLS on 127.0.0.1: the account and invitation requests, the forms a reply can take,
// cancelling the index download, and a guest import that ends with the chosen pictures in the
// library.
#include "ImportFixture.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "Library/Utils/system/LibRegistry.h"
#include "common/FakeOnlineService.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "devices/import/ImportWebIndex.h"
#include "online/sync/FakeOnlineLibrary.h"
#include "platform/http/HttpSessionHandle.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTreeWidget>

using namespace importtest;

namespace {

// Pages are told apart by object name, so the expectations don't depend on their order in the
// stacked widget.
QString PageName(TFormImportWizard& form) {
    return form.NoteWizard->currentWidget()->objectName();
}

// The service's reply form: zlib data.
QByteArray Zipped(const QByteArray& text) {
    // qCompress puts a four-byte length in front of the zlib stream. That prefix is Qt's own and
    // not part of zlib data, so it is cut off.
    return qCompress(text).mid(4);
}

// How one visit of the wizard ended.
struct TWebEnd {
    // The object name of the page on which the load ended, read as soon as the click on Next
    // returns.
    QString Page;
    QString Status;
    // The caption of the Cancel button, which the tests expect to read "Close" after a failed
    // load.
    QString Cancel;
    // Stays -1 if the wizard steps never ran, which keeps that case apart from an index that
    // loaded with 0 pictures.
    int Loaded = -1;
};

} // namespace

class ImportWebTest : public ImportProgramTest {
protected:
    void SetUp() override {
        ImportProgramTest::SetUp();
        // The service has to exist first, since its certificate file and host are what the next
        // two lines pass on. Both are set before a test starts the program, so its requests go to
        // the fake host and its certificate is accepted.
        Service = std::make_unique<FakeOnlineService>(Dir.path() + "/tls");
        SetHttpTestCaFile(Service->CaFile);
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer", Service->Host());
    }
    void TearDown() override {
        // The base is torn down while the service still stands, and the test certificate is
        // withdrawn before the service goes.
        ImportProgramTest::TearDown();
        SetHttpTestCaFile(QString());
        Service.reset();
    }

    // Opens the online import from File > Import, fills the account or invitation page with
    // enter, presses Next and reads where the load ended; then closes the wizard (or hands it to
    // after while it is open).
    TWebEnd Load(TFormMainFrm& frm, bool invitation, const std::function<void(TFormImportWizard&)>& enter,
                 const std::function<void(TFormImportWizard&)>& after = {}) {
        // Filled from inside the wizard's event loop while Trigger is blocked, then returned once
        // the wizard has closed. Capturing by reference works because the steps run before this
        // function returns.
        TWebEnd end;
        WhenWizardRuns([&](TFormImportWizard& form) {
            // This action opens on the online start page and skips the intro that
            // ActionImportAlbums begins with.
            EXPECT_EQ(PageName(form), "tsWebStartup");
            (invitation ? form.rbWebInvite : form.rbWebAccount)->setChecked(true);
            EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
            EXPECT_EQ(PageName(form), invitation ? "tsImportInvite" : "tsImportAccount");
            enter(form);
            // The load runs inside this click, with events still being handled, so a timer set by
            // a test can act during the download. When the click returns the load is over and the
            // fields below hold its outcome.
            EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
            end.Page = PageName(form);
            end.Status = form.LbLoadStatus->text();
            end.Cancel = form.BtnCancel->text();
            end.Loaded = form.ImportIndex->GetPictList().Count();
            // The outcome is already stored here, so after may move to other pages or load again
            // without changing what Load returns. It also takes over closing the wizard.
            if (after) {
                after(form);
            } else {
                EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
            }
        });
        Trigger(frm, "ActionImportCorvane");
        return end;
    }
    static void Guest(TFormImportWizard& form, const QString& email = "guest@example.com") {
        EXPECT_TRUE(testsupport::clickOn(form.rbImportGuest));
        form.EditGuestEmail->setText(email);
    }

    std::unique_ptr<FakeOnlineService> Service;
};

TEST_F(ImportWebTest, TheRequestCarriesTheScrambledAccountAndDotsUnderAGermanLocale) {
    // A default-constructed QLocale is the current default, kept here so that the guard can put it
    // back even when an assertion leaves the test early. Otherwise the German locale would leak
    // into later tests.
    const QLocale former;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(former); });
    // An empty index is enough, because this test looks at the request and not at what is loaded.
    Service->Reply("getimportindex", Zipped("<noindex/>"));
    // The library is built by hand here because StartLibrary has no way to turn on DebugHttp,
    // which the log checks at the end need.
    LibraryContent content;
    content.prefs = [this](TAmPrefs& prefs) {
        prefs.ImportFixedPart = Dest;
        prefs.DebugHttp = true;
    };
    BuildLibraryWith(content);
    TFormMainFrm& frm = Start();
    const QString version = View(frm).IndexFile()->FVerInfo.FProgramVersion;

    Load(frm, false, [](TFormImportWizard& form) {
        EXPECT_TRUE(testsupport::clickOn(form.rbImportOwner));
        form.EditOwnerEmail->setText("ann@example.com");
        form.EditOwnerPassword->setText("s3cret pw");
    });
    const auto requests = Service->Requests("getimportindex");
    // An assertion and not an expectation, since the next line reads the first element.
    ASSERT_EQ(requests.size(), 1u);
    const FakeRequest& r = requests[0];
    EXPECT_EQ(r.Path, "/cvweb/bin/sync.dll/getimportindex");
    // List comparison includes the order, so the keys have to come in this sequence with nothing
    // extra between them.
    EXPECT_EQ(r.QueryKeys(), QStringList({"eemail", "pwde", "amversion"}));
    EXPECT_EQ(UnscrambleTextWithDefaultKey(r.Param("eemail")), "ann@example.com");
    EXPECT_EQ(UnscrambleTextWithDefaultKey(r.Param("pwde")), "s3cret pw");
    EXPECT_EQ(r.Param("amversion"), version);
    // The comparison above would also pass if both sides had been formatted with a German decimal
    // comma, so the comma is ruled out separately.
    EXPECT_FALSE(r.Param("amversion").contains(u','));
    // The connection test came before the request, over https like it (the version check of the
    // start may reach the service first).
    QStringList verbs;
    for (const FakeRequest& any : Service->Requests()) {
        verbs << any.Verb;
    }
    const qsizetype probe = verbs.indexOf("cvsmallfile.htm");
    // indexOf gives -1 for a missing verb, and -1 would pass the "comes before" check below, so
    // presence is checked first.
    EXPECT_NE(probe, -1) << verbs.join(',').toStdString();
    EXPECT_LT(probe, verbs.indexOf("getimportindex")) << verbs.join(',').toStdString();
    // The HTTP log was written and holds neither form of the account's details.
    const QByteArray log = testsupport::readFile(frm.HttpLogFileName);
    // Shows that requests really were logged; with an empty log the checks for absent secrets
    // would pass without proving anything.
    EXPECT_TRUE(log.contains("GetStream")) << frm.HttpLogFileName.toStdString();
    // Both the scrambled and the plain forms are searched for. The password is cut at its space,
    // "s3cret", so that it would be found however the space had been encoded.
    for (const QString& secret :
         {r.Param("eemail"), r.Param("pwde"), QString("ann@example.com"), QString("s3cret")}) {
        EXPECT_FALSE(log.contains(secret.toUtf8())) << secret.toStdString();
    }
}

TEST_F(ImportWebTest, AnInvitationSendsItsIdAndTheScrambledEmptyAddressOnly) {
    Service->Reply("getimportindex", Zipped("<noindex/>"));
    TFormMainFrm& frm = StartLibrary();
    struct Case {
        QString Link;
        QString Inv; // empty: no "inv" key
    };
    // The id is the last part of the link, cut to 15 characters: "ABCDEFGHIJKLMNOxyz" has 18 and
    // loses "xyz". "abcdefghijklmn" has 14, too few, so no id is sent. The third case is a bare id
    // of exactly 15 characters and goes out whole.
    const std::vector<Case> cases = {
        {"https://photos.example.com/inv/ABCDEFGHIJKLMNOxyz", "ABCDEFGHIJKLMNO"},
        {"photos.example.com/INV/abcdefghijklmn", ""},
        {"k3y-0f-15-chars", "k3y-0f-15-chars"},
    };
    for (const Case& c : cases) {
        Load(frm, true, [&](TFormImportWizard& form) { form.EditInvite->setText(c.Link); });
        // Requests pile up over the cases in one running program, so the last one belongs to the
        // current case.
        const FakeRequest r = Service->Requests("getimportindex").back();
        const QStringList keys =
            c.Inv.isEmpty() ? QStringList{"eemail", "amversion"} : QStringList{"eemail", "inv", "amversion"};
        EXPECT_EQ(r.QueryKeys(), keys) << c.Link.toStdString();
        // A missing key also reads as empty here; it is the key list above that tells a missing
        // "inv" from an empty one.
        EXPECT_EQ(r.Param("inv"), c.Inv);
        // The scrambler gives nothing for nothing: the key stands with an empty value.
        EXPECT_EQ(r.Param("eemail"), ScrambleTextWithDefaultKey(QString()));
    }
    // One request for each visit, which also confirms that the last request looked at each time
    // was a new one.
    EXPECT_EQ(Service->Requests("getimportindex").size(), cases.size());
}

TEST_F(ImportWebTest, EachFormOfTheReplyEndsOnItsPage) {
    TFormMainFrm& frm = StartLibrary();
    const QString unreadable = "(GetWebIndexFile) Unable to interpret response from server: \r\n";
    struct Case {
        const char* Name;
        QByteArray Reply;
        QString Page;
        QString Status;
    };
    // The first two replies count as a valid answer with nothing to import, whatever the letter
    // case. The others stay on the loading page: data that can't be unpacked, text that isn't XML,
    // a status with or without a message, and an unknown element, which is quoted back in the
    // status text.
    const std::vector<Case> cases = {
        {"small letters", Zipped("<noindex/>"), "tsNothingToDo", ""},
        {"capitals", Zipped("<NOINDEX/>"), "tsNothingToDo", ""},
        {"not zlib", "<noindex/>", "tsLoadingWebNdx",
         "Errors loading import data: " + unreadable +
             "<error msg=\"Unable to decompress response from server.\"/>"},
        {"not XML", Zipped("Service unavailable"), "tsLoadingWebNdx",
         "Errors loading import data: Returned Index data was not XML"},
        {"status", Zipped(FakeStatus("ERR", "No account for that address")), "tsLoadingWebNdx",
         "Errors loading import data: No account for that address"},
        {"status OK", Zipped(FakeStatus("OK")), "tsLoadingWebNdx",
         "Errors occurred when loading import data."},
        {"other element", Zipped("<reply/>"), "tsLoadingWebNdx",
         "Errors loading import data: " + unreadable + "<reply/>"},
    };
    for (const Case& c : cases) {
        Service->Reply("getimportindex", c.Reply);
        // The prompter keeps its messages between visits, so it is emptied to leave those of this
        // case alone.
        Prompter->Shown.clear();
        const TWebEnd end = Load(frm, false, [](TFormImportWizard& form) { Guest(form); });
        EXPECT_EQ(end.Page, c.Page) << c.Name;
        // 0 also shows that the wizard steps ran, since the field starts at -1.
        EXPECT_EQ(end.Loaded, 0) << c.Name;
        if (c.Page == "tsLoadingWebNdx") {
            EXPECT_EQ(end.Status, c.Status) << c.Name;
            EXPECT_EQ(end.Cancel, "Close") << c.Name;
            // The error box tells the same (none for a status without a message).
            const QString told = c.Status.section(": ", 1);
            // Text after the first ": " is kept, later colons included, so the "(GetWebIndexFile)
            // ... server: " part survives. "Errors occurred when loading import data." has no ":
            // ", which gives an empty string and so no expected box.
            EXPECT_EQ(Prompter->Shown, told.isEmpty() ? QStringList{} : QStringList{"Error: " + told})
                << c.Name;
        }
    }
}

TEST_F(ImportWebTest, AServerWithoutATrustedCertificateIsNotAsked) {
    Service->Reply("getimportindex", Zipped("<noindex/>"));
    TFormMainFrm& frm = StartLibrary();
    // Takes back the certificate that SetUp made known, so the service's TLS certificate no longer
    // leads to a trusted root.
    SetHttpTestCaFile(QString());
    const TWebEnd end = Load(frm, false, [](TFormImportWizard& form) {
        // The client's retries come at once.
        form.WebRequest->RetryWait = [](int) { return true; };
        Guest(form);
    });
    EXPECT_EQ(end.Page, "tsLoadingWebNdx");
    EXPECT_TRUE(end.Status.startsWith("Errors loading import data: Unable to connect to "))
        << end.Status.toStdString();
    // The connection fails before the index is requested, so the prepared reply is never asked
    // for.
    EXPECT_TRUE(Service->Requests("getimportindex").empty());
}

TEST_F(ImportWebTest, CancelDuringTheIndexDownloadStopsIt) {
    // 16 MiB of noise from a fixed seed, the same in each run. It need not be a readable index, as
    // the download is cancelled before it is complete. fillRange counts 32-bit words, hence the
    // size divided by 4.
    QByteArray big(16 * 1024 * 1024, '\0');
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
    // A quarter arrives, the rest is held: the Cancel comes while the download runs.
    Service->ReplyHeld("getimportindex", big, big.size() / 4);
    TFormMainFrm& frm = StartLibrary();
    qint64 received = 0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFormImportWizard* form = FormImportWizard();
        // Progress above 10 shows that data is arriving. LoadingWeb makes sure the click stops the
        // download, because outside a load the same button closes the wizard.
        if (form && form->progressLoad->value() > 10 && form->LoadingWeb) {
            // Stopped before the click, so that events handled during the click can't fire the
            // timer a second time.
            poll.stop();
            EXPECT_TRUE(testsupport::clickOn(form->BtnCancel));
        }
    });
    const TWebEnd end = Load(
        frm, false,
        [&](TFormImportWizard& form) {
            Guest(form);
            // Started once the page is filled, just before Load presses Next.
            poll.start();
        },
        [&](TFormImportWizard& form) {
            // Read while the wizard is still open, because the request object belongs to the form.
            // The click after it closes the wizard; the earlier one had only ended the download.
            received = form.WebRequest->GetBytesTransferred();
            EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
        });
    EXPECT_EQ(end.Page, "tsLoadingWebNdx");
    // The general text without a reason, the same one a status reply without a message gives.
    EXPECT_EQ(end.Status, "Errors occurred when loading import data.");
    EXPECT_EQ(end.Loaded, 0);
    // Fewer bytes than the full 16 MiB show that the transfer was broken off and not merely
    // ignored after it had finished.
    EXPECT_LT(received, big.size());
    // Cancelling is no error to tell.
    EXPECT_TRUE(Prompter->Shown.isEmpty()) << Prompter->Shown.join(" | ").toStdString();
}

TEST_F(ImportWebTest, EntryPagesAskForWhatIsMissing) {
    TFormMainFrm& frm = StartLibrary();
    // From the intro of File > Import Albums/Pictures..., which offers the service.
    WhenWizardRuns([&](TFormImportWizard& form) {
        ASSERT_EQ(PageName(form), "tsIntro");
        ASSERT_FALSE(form.rbImportWeb->isHidden());
        form.rbImportWeb->setChecked(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        ASSERT_EQ(PageName(form), "tsWebStartup");
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        // The order matters, as each case starts from what the one before left on the page. The
        // second switches to the owner account with an empty address; the third fills in the
        // address, so the password is the one thing still missing.
        const struct {
            std::function<void()> Fill;
            QString Told;
        } cases[] = {
            {[&] { Guest(form, "  "); }, "Warning: Please enter an email address for your guest account."},
            {[&] {
                 EXPECT_TRUE(testsupport::clickOn(form.rbImportOwner));
                 form.EditOwnerEmail->setText("");
             },
             "Warning: Please enter an email address for your account."},
            {[&] { form.EditOwnerEmail->setText("ann@example.com"); },
             "Warning: Please enter a password for your account."},
        };
        for (const auto& c : cases) {
            c.Fill();
            Prompter->Shown.clear();
            EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
            // Next must not leave the page while something is missing.
            EXPECT_EQ(PageName(form), "tsImportAccount");
            EXPECT_EQ(Prompter->Shown, QStringList{c.Told});
        }
        EXPECT_TRUE(testsupport::clickOn(form.BtnBack));
        form.rbWebInvite->setChecked(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        // A lone space counts as missing, like the two spaces given as guest address above.
        form.EditInvite->setText(" ");
        Prompter->Shown.clear();
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_EQ(PageName(form), "tsImportInvite");
        ASSERT_EQ(Prompter->Shown.size(), 1);
        EXPECT_TRUE(Prompter->Shown[0].endsWith(" invitation link."));
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionImportAlbums");
    // The start's own reports (first run, version check) go out on a timer of their own and
    // reach the service while the wizard is open on a slow machine; the pages sent nothing.
    QStringList sent;
    for (const FakeRequest& r : Service->Requests()) {
        // These two verbs are the start's own reports; anything else would have come from the
        // entry pages.
        if (r.Verb != "falog" && r.Verb != "checkver") {
            sent << r.Verb;
        }
    }
    EXPECT_TRUE(sent.isEmpty()) << sent.join(',').toStdString();
}

namespace {

// The positions don't follow the order of shooting: the invitation page (1) comes first, then the
// account page (0), then the loading page (2).
const char* const kWebShots[] = {"import-web-account.png", "import-web-invitation.png",
                                 "import-web-loading.png"};

void ShootWeb(QWidget& window, const char* name) {
    // Several rounds, as in the other screenshot test, let layout and painting settle before the
    // grab.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(window.grab().save(qEnvironmentVariable("AMBRELIS_SHOTS_DIR") + "/" + name, "PNG")) << name;
}

} // namespace

TEST_F(ImportWebTest, PhotographsTheOnlinePages) {
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by OnlinePagesUnderXvfb";
    }
    // 8 MiB of noise with nothing held back, large enough for the poll below to catch the progress
    // bar on its way. Its content is never needed, since the load is cancelled.
    QByteArray big(8 * 1024 * 1024, '\0');
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
    Service->Reply("getimportindex", big);
    TFormMainFrm& frm = StartLibrary();
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFormImportWizard* form = FormImportWizard();
        // Waits until the bar is at least at 40, so that the picture shows a load well under way.
        if (form && form->LoadingWeb && form->progressLoad->value() >= 40) {
            poll.stop();
            ShootWeb(*form, kWebShots[2]);
            // Ends the load, which lets the click on Next that started it return.
            EXPECT_TRUE(testsupport::clickOn(form->BtnCancel));
        }
    });
    WhenWizardRuns([&](TFormImportWizard& form) {
        form.rbWebInvite->setChecked(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        form.EditInvite->setText("https://photos.example.com/inv/K7QW2ZP4M9XRT3D");
        ShootWeb(form, kWebShots[1]);
        // Goes back instead of on, because Next on a filled invitation page would start a load
        // before the account page had been photographed.
        EXPECT_TRUE(testsupport::clickOn(form.BtnBack));
        form.rbWebAccount->setChecked(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_TRUE(testsupport::clickOn(form.rbImportOwner));
        form.EditOwnerEmail->setText("ann.lee@example.com");
        form.EditOwnerPassword->setText("secret pw");
        ShootWeb(form, kWebShots[0]);
        poll.start();
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        // The load has already been cancelled from the timer, so this second click closes the
        // wizard.
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionImportCorvane");
}

TEST_F(ImportWebTest, OnlinePagesUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    // The string has to match the full name of the photographing test above.
    testsupport::photographUnderXvfb("ImportWebTest.PhotographsTheOnlinePages", kWebShots);
}

TEST_F(ImportWebTest, AGuestImportBringsTheTickedAlbumsPicturesIntoTheLibrary) {
    FakeOnlineLibrary online(*Service, "{A0000000-0000-0000-0000-0000000000A1}", "host@example.com", "sec");
    // The handler builds its answer when a request comes in, so the albums and pictures added
    // further down are in it although it is registered first.
    Service->On("getimportindex", [&](const FakeRequest&) {
        QString xml;
        online.With([&](TCvIndexFile& index) { index.GetXML(xml); });
        // The service's reply begins with the index element.
        xml = xml.mid(xml.indexOf("<INDEXFILE"));
        return FakeReply{200, Zipped(xml.toUtf8()), "application/octet-stream"};
    });
    QString holidayId;
    QString workId;
    online.With([&](TCvIndexFile& index) {
        for (const char* name : {"Holiday", "Work"}) {
            TCvAlbum* album = index.GetAlbums().Add();
            album->SetName(name);
            // The generated ids are kept because the pictures below are put into their albums by
            // id, not by name.
            album->AddRootGroup(name, gtAll, -1);
            (QString(name) == "Holiday" ? holidayId : workId) = album->GetAlbumIdStr();
        }
    });
    // Names as the service's index may give them: another computer's folders, and one that
    // climbs out of any folder it is put in.
    const struct {
        const char* Name;
        const QString* Album;
        int Seed;
    } pictures[] = {{"C:\\Users\\ann\\Pictures\\beach.jpg", &holidayId, 1},
                    {"../../../../evil.jpg", &holidayId, 2},
                    {"D:\\Scans\\beach.jpg", &holidayId, 4},
                    {"C:\\Users\\ann\\Pictures\\desk.jpg", &workId, 3}};
    // Each picture has its own seed, so the two named beach.jpg differ in content and can't be
    // taken for duplicates of each other.
    for (const auto& p : pictures) {
        const QString file = WriteJpeg(Dir.path() + QString("/web/%1.jpg").arg(p.Seed), p.Seed);
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        auto pict = TPict::CreateWithInit(p.Name);
        // Checksum and size are taken from the very bytes the service will hand out, so the index
        // entry describes the file that is downloaded.
        pict->Data.parsedcrc = qint32(MemoryStreamCrc32(bytes));
        pict->SetFilesize(bytes.size());
        pict->Data.width = 320;
        pict->Data.height = 240;
        pict->Data.parsed_dt = 45000;
        pict->AddToAlbum(ParseGuid(*p.Album), float(p.Seed));
        // The picture is moved into the online library and can't be used here afterwards.
        online.AddOnlinePicture(std::move(pict), bytes);
    }
    TFormMainFrm& frm = StartLibrary([](TCvIndexFile& index) {
        // The selection page's thumbnails are fetched for the library's own account.
        index.GetUser().UserId = "{B0000000-0000-0000-0000-0000000000B2}";
        index.GetUser().AddUpdInDb(*LibraryDb->NdxDb);
    });
    TCvIndexFile& library = *View(frm).IndexFile();
    // The baseline for the later counts, which are given as before + 3.
    const int before = library.GetPictList().Count();

    QString selection, finished;
    const TWebEnd end = Load(
        frm, false, [](TFormImportWizard& form) { Guest(form); },
        [&](TFormImportWizard& form) {
            ASSERT_EQ(PageName(form), "tsImportAlbumsPics");
            // Back returns to the account page, whose Next loads the index again.
            EXPECT_TRUE(testsupport::clickOn(form.BtnBack));
            ASSERT_EQ(PageName(form), "tsImportAccount");
            EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
            ASSERT_EQ(PageName(form), "tsImportAlbumsPics");
            // Searched recursively, so the album is found at whatever depth the tree holds it.
            const auto found = form.tvAlbums->findItems("Work", Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1);
            // Albums start ticked, so this click takes the tick away. Of the four pictures,
            // desk.jpg in Work drops out and the three in Holiday remain.
            EXPECT_TRUE(ClickTick(form.tvAlbums, found[0]));
            EXPECT_EQ(found[0]->checkState(0), Qt::Unchecked);
            // Kept now because the form's labels can't be read after the wizard has closed; the
            // same goes for the finished message below.
            selection = form.LblCurSelected->text();
            EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
            finished = form.lbFinishedMsg->text();
            EXPECT_EQ(PageName(form), "tsFinished") << form.MemoTasks->toPlainText().toStdString();
            EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        });
    // Taken at the first load, before any tick was changed, so it counts the pictures of both
    // albums.
    EXPECT_EQ(end.Loaded, 4);
    // One request for the first load and one for Next after going back: the index isn't reused.
    EXPECT_EQ(Service->Requests("getimportindex").size(), 2u);
    // Each chosen picture's thumbnail came from the service, for the page or as it was fetched.
    const auto thumbs = Service->Requests("getthumb");
    // A lower bound, because the selection page may have fetched thumbnails as well, for instance
    // that of the picture later left out.
    EXPECT_GE(thumbs.size(), 3u);
    for (const FakeRequest& r : thumbs) {
        EXPECT_EQ(r.Param("userid"), "{B0000000-0000-0000-0000-0000000000B2}");
    }
    EXPECT_EQ(selection, "Select the albums you want to import: (1 album, 3 pictures)");
    // An exact count: the original of the picture in the unticked album is never downloaded.
    EXPECT_EQ(Service->Requests("getorig").size(), 3u);
    ASSERT_EQ(library.GetPictList().Count(), before + 3) << finished.toStdString();
    const TCvAlbum* holiday = library.GetAlbums().FindAlbumByName("Holiday");
    ASSERT_NE(holiday, nullptr);
    // An album that was not chosen must not appear in the library, not even empty.
    EXPECT_EQ(library.GetAlbums().FindAlbumByName("Work"), nullptr);
    QStringList names;
    // Goes over the whole library, not just the new pictures, so it relies on the library having
    // had none outside this album before the import.
    for (const auto& pict : library.GetPictList().Picts()) {
        names << pict->FileName();
        EXPECT_TRUE(pict->IsInAlbum(holiday->AlbumId())) << pict->FileName().toStdString();
        EXPECT_TRUE(QFileInfo::exists(pict->FileName()));
        EXPECT_FALSE(IsNullGuid(pict->batch_id));
    }
    // The order in which the pictures arrived doesn't matter to the comparison.
    names.sort();
    // The folders from the index are dropped and the last name is kept. Two pictures then want
    // beach.jpg, so one of them becomes beach_01.jpg, and "../../../../evil.jpg" lands in the
    // import folder as evil.jpg.
    EXPECT_EQ(names.join(" | "),
              QStringList({Dest + "/beach.jpg", Dest + "/beach_01.jpg", Dest + "/evil.jpg"}).join(" | "));
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + "/evil.jpg"));

    // What the view saves is what the next start reads.
    View(frm).SaveChanges();
    TCvIndexFile& reread = *View(Start()).IndexFile();
    const TPict* beach = reread.GetPictList().LocatePicByName(Dest + "/beach.jpg");
    const TCvAlbum* holiday2 = reread.GetAlbums().FindAlbumByName("Holiday");
    // Both pointers are used on the next line, so the test stops here if either the picture or the
    // album didn't survive the saving.
    ASSERT_TRUE(beach && holiday2);
    EXPECT_TRUE(beach->IsInAlbum(holiday2->AlbumId()));
    EXPECT_EQ(reread.GetPictList().Count(), before + 3);
}
