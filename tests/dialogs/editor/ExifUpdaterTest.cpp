// The metadata updater over a library in memory with JPEG, TIFF and other pictures: what it counts,
// what it writes (read back with Exiv2), read-only files, errors, Cancel and the result link; and
// the read-only prompt itself.
#include "dialogs/editor/ExifUpdater.h"
#include "DialogFixtures.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/PackedField.h"
#include "common/PersonClick.h"
#include "dialogs/viewer/ImageWindowServices.h"
#include "dialogs/viewer/ReadOnlyWarning.h"
#include "imaging/ImagingFixtures.h"
#include "imaging/PictMetadata.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeZone>

using namespace dialogfixtures;

namespace {

// Runs the metadata updater over pictures with real files and judges it by the dialog's counts,
// the metadata and bytes on disk, and the library records. IptcText reads one IPTC key back and
// joins repeated values with commas, so two keywords give sea,boat and a missing key gives an
// empty text. Go shows the dialog, ticks keywords and ratings and presses the button; the dialog
// reads the selection through the services, so Selected is set first. The later tests cut into a
// run by Cancel, refused rewrites or a spoilt temporary file.
std::string IptcText(const QString& file, const char* key) {
    const Exiv2::IptcData iptc = fixtures::ReadIptc(file);
    std::string out;
    for (const auto& d : iptc) {
        if (d.key() == key) {
            out += (out.empty() ? "" : ",") + d.toString();
        }
    }
    return out;
}

// Keeps changes to the global services, file access and write-back hooks to one test by resetting
// them in TearDown. Selected is what the dialog sees as the current selection; SelectionNotices
// and Events record what it calls in return.
class ExifUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        TPicDir* dir = Lib.Library.GetPicDirs().AddPicDir("P1", ComputerName);
        dir->FPath = Dir.path() + "/";
        dir->FScanHost = ComputerName;
        dir->FOnline = true;
        ResetFileAccess();
        TImageWindowServices s;
        s.LibraryIndex = [this] { return &Lib.Library; };
        s.CurrentIndex = [this] { return &Lib.Library; };
        s.HasCurrentView = [] { return true; };
        // Selected is read at the time of the call, so a test can change it between two dialogs.
        s.CurrentSelection = [this] { return Selected; };
        s.CurrentSelectedPicsChanged = [this] { ++SelectionNotices; };
        // Both callbacks write to one list, which makes their order testable: stop has to come
        // before rescan.
        s.StopAllBackgroundTasks = [this] { Events << "stop"; };
        s.RescanPictureDir = [this] { Events << "rescan"; };
        SetImageWindowServices(s);
    }
    void TearDown() override {
        // The services hold pointers to this fixture and must not outlive it.
        SetImageWindowServices({});
        ResetFileAccess();
        ResetWriteBackHooks();
    }

    // The rewrite of the file whose name ends so fails after its backup was made.
    static void RefuseRewriteOf(const QString& ending) {
        // Waiting is switched off, so a refused rewrite does not slow the test down.
        WriteBackHooks().Wait = [](int) {};
        // The earlier hook is copied into the new one, because the new one outlives this call and
        // passes other files on to it.
        const auto merge = WriteBackHooks().Merge;
        WriteBackHooks().Merge = [merge, ending](const QString& source, const QString& dest,
                                                 TCvExifMetaData& exif, TCvIPTCMetaData& iptc, TXMP* xmp,
                                                 QString& errorText) {
            if (source.endsWith(ending)) {
                errorText = "refused";
                return false;
            }
            return merge(source, dest, exif, iptc, xmp, errorText);
        };
    }
    QList<QByteArray> SelectedFiles() const {
        QList<QByteArray> bytes;
        // Follows the order of Selected, so entry i of the result belongs to picture i.
        for (const TPict* p : Selected) {
            bytes << testsupport::readFile(p->FileName());
        }
        return bytes;
    }

    // A picture of the library with its file (made when the name is a JPEG or TIFF), shown.
    TPict& Add(const QString& name, bool online = true) {
        const QString file = Dir.path() + "/" + name;
        if (name.endsWith(".jpg")) {
            fixtures::WritePicture(file, fixtures::DetailedImage(64, 48), "JPG");
        } else if (name.endsWith(".tif")) {
            fixtures::WritePicture(file, fixtures::DetailedImage(64, 48), "TIFF");
        }
        TPict* pict = Lib.Library.AddNewPic(TPict::CreateWithInit(file), true);
        pict->FOnline = online;
        // A picture that has been read but has no size is not counted by the updater, so the
        // record gets one.
        pict->Data.width = 64;
        pict->Data.height = 48;
        pict->caption = "Caption of " + name;
        pict->FKeywordList = {"sea", "boat"};
        pict->SetRating(4);
        pict->Data.pict_date = EncodeDate(2019, 6, 7) + EncodeTime(8, 9, 10);
        Lib.Library.SetupPicDirId(*pict);
        return *pict;
    }

    // The updater shown with the fields chosen, then Go; the dialog is left for inspection.
    std::unique_ptr<TFormExifUpdater> Go(const std::function<void(TFormExifUpdater&)>& setup = {}) {
        auto form = std::make_unique<TFormExifUpdater>();
        form->show();
        form->cbUpdateKeywords->setChecked(true);
        form->cbUpdateRatings->setChecked(true);
        // Runs after the two ticks, so a test can take them back as well as add fields.
        if (setup) {
            setup(*form);
        }
        // The run is over when the click returns, so callers read the counts straight away.
        EXPECT_TRUE(testsupport::clickOn(form->BtnGo));
        return form;
    }

    QTemporaryDir Dir;
    AlbumLibrary Lib;
    ScriptedBoxes Boxes;
    std::vector<TPict*> Selected;
    int SelectionNotices = 0;
    QStringList Events;
};

TEST_F(ExifUpdaterTest, CountsOnlyLiveJpegAndTiffPicturesOnline) {
    TPict& a = Add("a.jpg");
    Add("b.tif");
    Add("c.png");
    Add("d.mp4");
    Add("e.jpg").Data.deleted = 1;
    Add("f.jpg", false);
    TPict& broken = Add("g.jpg");
    // Marked as parsed but left with no width, so it drops out like the PNG, the video, the
    // deleted and the offline picture; a.jpg and b.tif remain, which makes 2.
    broken.Data.parsed_dt = 45000;
    broken.Data.width = 0;
    Selected = {&a, Lib.Library.GetPictList().GetPict(2)};
    TFormExifUpdater form;
    form.show();
    EXPECT_EQ(form.AllCount(), 2);
    EXPECT_EQ(form.DisplayedCount(), 2);
    // Two pictures are selected, but one of them is of a kind the updater does not handle.
    EXPECT_EQ(form.SelectedCount(), 1);
    EXPECT_EQ(form.rbSelected->text(), "Selected images  (1 pictures)");
    EXPECT_EQ(form.rbAllImages->text(), "All images in watch folders  (2 pictures)");
    EXPECT_TRUE(form.rbSelected->isChecked());
    // Ticked and disabled: the user sees that backups are made and cannot turn them off.
    EXPECT_FALSE(form.cbCreateBackupFiles->isEnabled());
    EXPECT_TRUE(form.cbCreateBackupFiles->isChecked());

    Selected.clear();
    TFormExifUpdater none;
    none.show();
    EXPECT_FALSE(none.rbSelected->isEnabled());
    EXPECT_TRUE(none.rbAllDisplayed->isChecked());
}

TEST_F(ExifUpdaterTest, WritesTheChosenFieldsKeepsABackupAndPutsTheListOnTheClipboard) {
    TPict& a = Add("a.jpg");
    TPict& b = Add("b.tif");
    TPict& c = Add("c.jpg");
    Add("d.png");
    const QByteArray original = testsupport::readFile(a.FileName());
    Selected = {&a, &b, &c};
    // The opposite of the ticked keywords box, so the run has to follow the dialog rather than
    // this setting.
    PicSettings->psExportKeywords = false;
    auto form = Go([](TFormExifUpdater& f) { f.cbUpdateCaption->setChecked(false); });
    EXPECT_EQ(form->Processed(), 3);
    EXPECT_EQ(form->Updated(), 3);
    EXPECT_EQ(form->LblProgressFname->text(), "Finished processing 3 images.");
    EXPECT_EQ(form->Label6->text(), "Finished update.");
    EXPECT_EQ(form->BtnCancel->text(), "Close");
    EXPECT_EQ(Events, QStringList({"stop", "rescan"}));
    EXPECT_EQ(SelectionNotices, 1);
    for (const TPict* p : {&a, &b, &c}) {
        EXPECT_EQ(IptcText(p->FileName(), "Iptc.Application2.Keywords"), "sea,boat")
            << p->FileName().toStdString();
        // The records do have captions, such as Caption of a.jpg, so an empty text shows that the
        // box decides.
        EXPECT_EQ(IptcText(p->FileName(), "Iptc.Application2.Caption"), "") << "caption not chosen";
    }
    EXPECT_EQ(testsupport::readFile(StoredPathToOsPath(Lib.Library.GetPicBackupFilename(&a))), original);
    EXPECT_FALSE(PicSettings->psExportKeywords) << "the global settings are not changed";

    form->LblProgress3Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              a.FileName() + "\r\n" + b.FileName() + "\r\n" + c.FileName() + "\r\n");
    EXPECT_EQ(Boxes.Shown.last(), "Copied: The list of updated files was placed in the clipboard.");
}

// The record's checksum is the new file's, taken as the file is written: over the whole of a
// small file, over only the first FileCrcMaxBytes of a big one.
TEST_F(ExifUpdaterTest, EachRecordGetsTheChecksumOfItsRewrittenFile) {
    TPict& small = Add("small.jpg");
    TPict& big = Add("big.jpg");
    // Replaces the small file Add wrote; the next line makes sure it really exceeds the limit, or
    // both pictures would take the whole-file path.
    fixtures::WritePicture(big.FileName(), fixtures::DetailedImage(2800, 2000), "JPG", 100);
    ASSERT_GT(QFileInfo(big.FileName()).size(), FileCrcMaxBytes);
    Selected = {&small, &big};
    auto form = Go([](TFormExifUpdater& f) { f.Parallelism = 2; });
    ASSERT_EQ(form->Updated(), 2);
    for (const TPict* p : {&small, &big}) {
        SCOPED_TRACE(p->FileName().toStdString());
        quint32 crc = 0;
        // Computed afresh from the finished file. The record keeps it as a signed number, so the
        // cast compares the same 32 bits.
        ASSERT_TRUE(FileCrc32(p->FileName(), crc));
        EXPECT_EQ(p->GetCrc(), qint32(crc));
        EXPECT_EQ(Unpacked(p->Data.filesize), QFileInfo(p->FileName()).size());
    }
}

TEST_F(ExifUpdaterTest, NoFieldMeansNoRun) {
    TPict& a = Add("a.jpg");
    const QByteArray original = testsupport::readFile(a.FileName());
    Selected = {&a};
    auto form = Go([](TFormExifUpdater& f) {
        for (QCheckBox* box : {f.cbUpdateCaption, f.cbUpdateDate, f.cbUpdateKeywords, f.cbUpdateRatings,
                               f.cbUpdateAuthor, f.cbUpdateComment, f.cbUpdateCopyright}) {
            box->setChecked(false);
        }
    });
    EXPECT_EQ(Boxes.Shown, QStringList("Error: You must update at least one field."));
    EXPECT_EQ(testsupport::readFile(a.FileName()), original);
    // Nothing was stopped or rescanned, so the check for fields comes before any of the work.
    EXPECT_TRUE(Events.isEmpty());
}

TEST_F(ExifUpdaterTest, ReadOnlyFilesAreAskedAboutOnce) {
    // Of the three pictures two are read-only, yet one prompt settles both. Action updates all 3;
    // skip passes both by and updates only the writable one, with 3 processed; cancel ends at the
    // first picture, so 1 is processed and none updated.
    const struct {
        int Answer;
        int Prompts, Updated, Processed;
    } cases[] = {{roAction, 1, 3, 3}, {roSkip, 1, 1, 3}, {roCancel, 1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        // The answer becomes part of the names, so each row works on files no earlier run has
        // touched.
        const QString n = QString::number(c.Answer);
        TPict& r1 = Add("r1_" + n + ".jpg");
        TPict& w = Add("w_" + n + ".jpg");
        TPict& r2 = Add("r2_" + n + ".jpg");
        Selected = {&r1, &w, &r2};
        QStringList readOnly = {r1.FileName(), r2.FileName()};
        // Read-only is decided by a list here, not by file permissions. Clearing removes the name
        // and reports whether it was there.
        FileAccess().IsReadOnly = [&](const QString& f) { return readOnly.contains(f); };
        FileAccess().ClearReadOnly = [&](const QString& f) { return readOnly.removeAll(f) > 0; };
        int prompts = 0;
        auto form = Go([&](TFormExifUpdater& f) {
            f.AskReadOnly = [&](const QString& caption, const QString& action) {
                EXPECT_EQ(caption, "Update read-only image ?");
                EXPECT_EQ(action, "Update");
                ++prompts;
                return c.Answer;
            };
        });
        EXPECT_EQ(prompts, c.Prompts);
        EXPECT_EQ(form->Updated(), c.Updated);
        EXPECT_EQ(form->Processed(), c.Processed);
    }
}

TEST_F(ExifUpdaterTest, ErrorsAreShownUntilTheAnswerIsNo) {
    Selected = {&Add("a.jpg"), &Add("b.jpg"), &Add("c.jpg")};
    for (const TPict* p : Selected) {
        // The names and records stay valid while the contents cannot be parsed, so each of the
        // three updates fails.
        ASSERT_TRUE(testsupport::writeFile(p->FileName(), "damaged"));
    }
    Boxes.YesNoCancel = {ynNo};
    auto form = Go();
    EXPECT_EQ(form->Updated(), 0);
    // No stops the questions, not the run: all three pictures are still gone through.
    EXPECT_EQ(form->Processed(), 3);
    const int asked = int(std::count_if(Boxes.Shown.begin(), Boxes.Shown.end(), [](const QString& s) {
        return s.startsWith("Error: Error updating EXIF: ");
    }));
    EXPECT_LE(asked, 1) << Boxes.Shown.join("|").toStdString();
    EXPECT_EQ(form->LblProgress3->text(), "None were updated.");
}

// Cancel while later files are already being rewritten ahead: the run ends after the picture at
// hand, the later files stay as they were with no temporary file left, and a backup made ahead is
// still the record's; the record of the file put in place has its size and checksum.
TEST_F(ExifUpdaterTest, CancelLeavesTheFilesRewrittenAheadUnchanged) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}) {
        Selected.push_back(&Add(name));
    }
    // The rewrite of the second picture fails after its backup was made.
    RefuseRewriteOf("b.jpg");
    const QList<QByteArray> before = SelectedFiles();
    // Created after the fixture's own boxes, this one receives the questions, as its Shown list
    // confirms below.
    struct CancellingBoxes : ScriptedBoxes {
        TFormExifUpdater* Form = nullptr;
        TYesNoCancel AskYesNoCancel(const QString& caption, const QString& text) override {
            // The Cancel button, pressed as the question comes (the scripted box covers nothing).
            EXPECT_TRUE(testsupport::clickOn(Form->BtnCancel));
            return ScriptedBoxes::AskYesNoCancel(caption, text);
        }
    } boxes;
    auto form = Go([&](TFormExifUpdater& f) {
        f.Parallelism = 4;
        // Form is set before the button is pressed, so it is valid by the time a question can
        // come.
        boxes.Form = &f;
    });
    // a.jpg was updated and b.jpg failed; the later pictures already being rewritten do not count.
    EXPECT_EQ(form->Processed(), 2);
    EXPECT_EQ(form->Updated(), 1);
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith("Error: Error updating EXIF: ")) << boxes.Shown[0].toStdString();
    EXPECT_EQ(IptcText(Selected[0]->FileName(), "Iptc.Application2.Keywords"), "sea,boat");
    quint32 crc = 0;
    ASSERT_TRUE(FileCrc32(Selected[0]->FileName(), crc));
    EXPECT_EQ(Selected[0]->GetCrc(), qint32(crc));
    EXPECT_EQ(Unpacked(Selected[0]->Data.filesize), QFileInfo(Selected[0]->FileName()).size());
    for (int i = 1; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(testsupport::readFile(Selected[i]->FileName()), before[i]);
        // Picture 2 failed after its backup was made; 3 to 5 (at least) were being rewritten
        // ahead of it and made theirs. Every backup made is known to its record.
        const bool backedUp =
            QFileInfo::exists(StoredPathToOsPath(Lib.Library.GetPicBackupFilename(Selected[i])));
        // Up to e.jpg a backup is required; whether f.jpg was begun before the Cancel depends on
        // timing.
        EXPECT_TRUE(backedUp || i > 4);
        EXPECT_EQ(Selected[i]->OrigExt(), backedUp ? ".jpg" : "");
    }
    EXPECT_EQ(QDir(Dir.path()).entryList({".am-*"}, QDir::Files | QDir::Hidden), QStringList());
}

// The files are put in place in batches synced together. While the batch's second file reports
// its failure, its later files are still the old ones; the third file's new file is spoilt before
// its turn (a link takes its temporary name) and fails alone. Every file ends old or new, whole.
TEST_F(ExifUpdaterTest, AFailureInABatchLeavesEachFileOldOrNewAndTheOldUntilItsTurn) {
    const QStringList names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"};
    for (int i = 0; i < names.size(); ++i) {
        Selected.push_back(&Add(names[i]));
        // Each file's own date, which its rewritten file takes: it tells the temporary files apart.
        QFile file(Selected.back()->FileName());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The dates run from 1 to 6 January 2001, one for each file, so c.jpg has the 3rd.
        file.setFileTime(QDateTime(QDate(2001, 1, 1 + i), QTime(12, 0), QTimeZone::utc()),
                         QFileDevice::FileModificationTime);
    }
    RefuseRewriteOf("b.jpg");
    const QList<QByteArray> before = SelectedFiles();
    struct TamperingBoxes : ScriptedBoxes {
        std::function<void()> OnError;
        TYesNoCancel AskYesNoCancel(const QString& caption, const QString& text) override {
            OnError();
            return ScriptedBoxes::AskYesNoCancel(caption, text);
        }
    } boxes;
    int errors = 0;
    boxes.OnError = [&] {
        // Only the question about b.jpg tampers with files; the second one comes from c.jpg, which
        // is spoilt by then.
        if (++errors > 1) {
            return;
        }
        // a.jpg stands before the failing file, so its new version is already in place.
        EXPECT_EQ(IptcText(Selected[0]->FileName(), "Iptc.Application2.Keywords"), "sea,boat");
        for (int i = 1; i < 6; ++i) {
            EXPECT_EQ(testsupport::readFile(Selected[i]->FileName()), before[i]) << "not yet in place: " << i;
        }
        const QDateTime cDate = QFileInfo(Selected[2]->FileName()).lastModified();
        const QDir folder(Dir.path());
        for (const QFileInfo& temp : folder.entryInfoList({".am-*"}, QDir::Files | QDir::Hidden)) {
            // The temporary names do not tell which picture they belong to, but the date taken
            // over from c.jpg does.
            if (temp.lastModified() == cDate) {
                ASSERT_TRUE(QFile::remove(temp.filePath()));
                // The link points to the old c.jpg, so what waits under the temporary name is no
                // longer the rewritten picture.
                ASSERT_TRUE(QFile::link(Selected[2]->FileName(), temp.filePath()));
                return;
            }
        }
        ADD_FAILURE() << "the third file's new file is not waiting";
    };
    auto form = Go([](TFormExifUpdater& f) { f.Parallelism = 4; });
    // All six are gone through; b.jpg and c.jpg fail, which leaves 4 updated and 2 questions.
    EXPECT_EQ(form->Processed(), 6);
    EXPECT_EQ(form->Updated(), 4);
    ASSERT_EQ(boxes.Shown.size(), 2) << boxes.Shown.join("|").toStdString();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QString file = Selected[i]->FileName();
        if (i == 1 || i == 2) {
            EXPECT_EQ(testsupport::readFile(file), before[i]);
        } else {
            EXPECT_EQ(IptcText(file, "Iptc.Application2.Keywords"), "sea,boat");
            quint32 crc = 0;
            ASSERT_TRUE(FileCrc32(file, crc));
            EXPECT_EQ(Selected[i]->GetCrc(), qint32(crc));
        }
    }
    // System is included because a link whose target is missing would not be listed without it.
    EXPECT_EQ(QDir(Dir.path()).entryList({".am-*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList());
}

TEST_F(ExifUpdaterTest, ReadOnlyPromptAnswersByItsButtons) {
    const struct {
        // A pointer to member names the button before the prompt exists; it is applied once the
        // form is shown.
        QPushButton* TFormReadOnlyWarning::*Button;
        int Answer;
    } cases[] = {{&TFormReadOnlyWarning::BitBtn1, roSkip},
                 {&TFormReadOnlyWarning::BitBtn2, roAction},
                 {&TFormReadOnlyWarning::BitBtn3, roCancel}};
    for (const auto& c : cases) {
        WhenShown<TFormReadOnlyWarning>([&](TFormReadOnlyWarning& form) {
            EXPECT_EQ(form.windowTitle(), "Update read-only image ?");
            EXPECT_EQ(form.BitBtn2->text(), "Update");
            EXPECT_TRUE(testsupport::clickOn(form.*c.Button));
        });
        // The click in the handler closes the prompt, and this call then returns the matching
        // answer.
        EXPECT_EQ(AskReadOnlyAction("Update read-only image ?", "Update"), c.Answer);
    }
}

} // namespace
