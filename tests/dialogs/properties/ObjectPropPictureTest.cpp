// The picture property pane on a library built here: generated JPEGs (Qt and Exiv2), a clip from
// ffmpeg's test source and a two-page PDF from QPdfWriter.
//
// AMBRELIS_PANE_SCREENSHOTS=<folder> (run under xvfb-run with QT_QPA_PLATFORM=xcb) also saves
// the pane's four pages and its PDF preview there as PNG files.
#include "dialogs/properties/ObjectPropPicture.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "common/PackedField.h"
#include "common/PdfFixture.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "controls/RatingChanger.h"
#include "controls/VideoFixture.h"
#include "controls/players/LibVideoPlayer.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/DialogFixtures.h"
#include "dialogs/viewer/ChooseVideoFrame.h"
#include "imaging/ImagingFixtures.h"
#include "imaging/PictMetadata.h"
#include "platform/pdf/PdfDocControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <ctime>

namespace {

// One call of OnSaveChanges. WriteNow is copied out of the picture at that moment, since the
// fixture clears the picture's own flag right afterwards.
struct TSave {
    TPict* Pict;
    bool Write;
    bool Refresh;
    bool WriteNow;
};

// The pane's picture files and their records in a library with two albums; the album Trips
// has the sub-album Beach, each with automatic keywords.
class ObjectPropPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Dates, times and sizes are compared as US text such as "5/6/2020", so the locale must
        // not depend on the machine; TearDown sets the C locale again.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Trips = AddAlbum("Trips");
        // An album's automatic keywords sit on its root group. A picture in Beach therefore gets
        // "travel" from here and "sand" from the sub-album.
        Trips->GetAllGroup()->AutoKeys = "travel";
        Beach = Trips->GetAllGroup()->CreateChildGroup("Beach", -1);
        Beach->AutoKeys = "sand";
        Family = AddAlbum("Family");
        Pane.resize(330, 860);
        Pane.show();
        Pane.OnSaveChanges = [this](TPict* pict, bool write, bool refresh) {
            // Recorded before the write below, which resets FWriteNow.
            Saves.push_back({pict, write, refresh, pict->FWriteNow});
            // What the views do with an immediate write; a queued one is left to the test.
            if (write && pict->FWriteNow) {
                WriteMetadataToFile(*pict, *PicSettings, QString());
                pict->FWriteNow = false;
            }
        };
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    TCvAlbum* AddAlbum(const QString& name) {
        TCvAlbum* album = Library.GetAlbums().Add();
        album->SetName(name);
        // GetAllGroup() relies on this root group, so an album made without it could hold neither
        // keywords nor sub-albums here.
        album->AddRootGroup(name, gtAll, -1);
        return album;
    }

    // A record of the library for a file on disk, its watch folder online.
    TPict& Record(const QString& file) {
        TPict* pict = Library.AddNewPic(TPict::CreateWithInit(file), true);
        pict->FOnline = true;
        // The format comes from the file's extension, not from its content; a text file named .mp4
        // therefore counts as a video.
        pict->SetPicFormat(TPicFormatEnum(PicFormatList->LookupPicFormatByExt(file)));
        qint64 size = 0;
        TDateTime written = 0, created = 0;
        // These times are in UTC, and the File page turns them into local time.
        GetFileSizeAndTimesUtc(file, size, written, created);
        pict->SetFilesize(size);
        pict->Data.filedate = written;
        pict->Data.file_create_dt = created;
        return *pict;
    }

    // A 160 x 120 JPEG that a camera could have made.
    TPict& Photo(const QString& name) {
        const QString file = fixtures::WritePicture(Dir.filePath(name), fixtures::DetailedImage(160, 120));
        fixtures::EditMetadata(file, [](Exiv2::Image& image) {
            // Gives the Metadata page known values to find, and something that a caption write has
            // to leave intact.
            image.exifData()["Exif.Image.Make"] = "Maker";
            image.exifData()["Exif.Image.Model"] = "Model 7";
        });
        TPict& pict = Record(file);
        // Record() takes size and times from the disk but not the pixel dimensions, so they are
        // set here to match the image.
        pict.Data.width = 160;
        pict.Data.height = 120;
        return pict;
    }

    TPict& Pdf() { return Record(pdffixture::WriteTwoPagePdf(Dir.filePath("two.pdf"))); }

    // Empty when ffmpeg is missing.
    TPict* Clip() {
        const QString file = videofixture::MakeClip(Dir, "clip.mp4");
        return file.isEmpty() ? nullptr : &Record(file);
    }

    void Show(TPict& pict) { Pane.ShowPic(&pict, &Library); }

    // Types into a field and leaves it, as the user does.
    static void TypeAndLeave(QLineEdit* edit, const QString& text) {
        // setText() alone does not count as typing for a line edit. Focus followed by Return makes
        // it report that editing has finished, which is when the pane takes the value.
        edit->setFocus();
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QStandardItem* TreeItem(const QString& text) {
        // The recursive search also finds sub-albums below their album. With equal names it would
        // return the first one, so the names in the tree must differ.
        const QList<QStandardItem*> found = Pane.AlbumModel->findItems(text, Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Members are destroyed in reverse order: the pane goes before the library whose records it
    // shows, and the folder with the files goes last.
    QTemporaryDir Dir;
    TPictureModule Module;
    TCvIndexFile Library;
    TCvAlbum* Trips = nullptr;
    TCvGroup* Beach = nullptr;
    TCvAlbum* Family = nullptr;
    TFormObjectPropPicture Pane;
    std::vector<TSave> Saves;
};

bool HasValue(const QStringList& lines, const QString& value) {
    // Compares just the value behind the last tab, so a test need not know the tag name a reader
    // puts in front.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& line) { return line.endsWith(u'\t' + value); });
}

} // namespace

// ---- The edge cases ------------------------------------------------------------------------------------

TEST_F(ObjectPropPictureTest, EdgeCases) {
    // The cases share one pane and one library; pictures of earlier cases stay in the library, so
    // the cases use their own file names.
    struct TCase {
        const char* Name;
        std::function<void()> Run;
    };
    const TCase cases[] = {
        {"an offline picture opens read-only and applies nothing",
         [&] {
             TPict& pict = Photo("offline.jpg");
             // Joined while still online, so that the album list of the read-only pane has one
             // entry to show.
             Library.AddPicToAlbum(pict, *Trips, 0, 0, false);
             pict.FOnline = false;
             // A position is set so the link has a place to offer; read-only takes away editing
             // but not looking at it.
             pict.gps_latitude = 48.1;
             Pane.DisplayMapLocation = [](TPict&) {};
             Pane.AssignLocation = [](TPict&) {};
             Show(pict);
             EXPECT_TRUE(Pane.IsReadOnly());
             for (QLineEdit* edit : {Pane.EditDate, Pane.EditTime, Pane.EditAuthor, Pane.EditCopyright}) {
                 EXPECT_TRUE(edit->isReadOnly()) << edit->objectName().toStdString();
             }
             for (QPlainTextEdit* memo : {Pane.MemoCaption, Pane.MemoComment, Pane.MemoKeywords}) {
                 EXPECT_TRUE(memo->isReadOnly()) << memo->objectName().toStdString();
             }
             EXPECT_FALSE(Pane.RatingCtl->isEnabled());
             EXPECT_FALSE(Pane.RbPublic->isEnabled());
             EXPECT_TRUE(Pane.LinkLocation->text().contains("Click to view GPS location."));
             EXPECT_TRUE(Pane.LinkLocation->isEnabled()) << "a read-only pane views the location";
             Pane.ShowPage(TFormObjectPropPicture::pgAlbums, true);
             // A read-only pane falls back to the plain list and disables the tree, as its check
             // boxes would invite changes.
             EXPECT_TRUE(Pane.RbList->isChecked());
             EXPECT_FALSE(Pane.RbTree->isEnabled());
             EXPECT_FALSE(Pane.BtnRemove->isEnabled());
             EXPECT_FALSE(Pane.ListAlbums->isEnabled());
             EXPECT_EQ(Pane.ListAlbums->count(), 1);
             // The record now differs from what the pane shows. Applying must neither report that
             // difference nor write the old text back.
             pict.SetCaption("changed elsewhere");
             Pane.ApplyFinalChanges(true);
             Pane.ShowPage(TFormObjectPropPicture::pgGeneral, true);
             EXPECT_TRUE(Saves.empty());
         }},
        {"an invalid date keeps the picture's date but counts as a change until shown again",
         [&] {
             TPict& pict = Photo("date.jpg");
             pict.Data.pict_date = EncodeDate(2020, 5, 6) + EncodeTime(10, 0, 0);
             TPict& other = Photo("other.jpg");
             Show(pict);
             EXPECT_EQ(Pane.EditDate->text(), "5/6/2020");
             EXPECT_EQ(Pane.EditTime->text(), "10:00:00 AM");
             // There is no month 31, so the entry cannot be turned into a date.
             TypeAndLeave(Pane.EditDate, "31/31/2020");
             EXPECT_DOUBLE_EQ(pict.Data.pict_date, EncodeDate(2020, 5, 6) + EncodeTime(10, 0, 0));
             // Changed() reports the unaccepted text while the record still has its old date, and
             // the field keeps the typed text for correction.
             EXPECT_TRUE(Pane.Changed());
             EXPECT_EQ(Pane.EditDate->text(), "31/31/2020");
             // Leaving and coming back fills the fields from the record, which drops the invalid
             // text.
             Show(other);
             Show(pict);
             EXPECT_EQ(Pane.EditDate->text(), "5/6/2020");
         }},
        {"a date before 30 December 1899 takes the time of day away from the day number",
         [&] {
             TPict& pict = Photo("old.jpg");
             Show(pict);
             // Typed but not left: leaving the time field has to take date and time together.
             Pane.EditDate->setText("1/2/1850");
             TypeAndLeave(Pane.EditTime, "6:00 AM");
             // Day numbers before day zero are negative, and the time of day is still counted by
             // its size. 2 January 1850 is -18259 and 6:00 AM is a quarter day, so the value is
             // -18259.25; adding 0.25 would give another day.
             EXPECT_DOUBLE_EQ(pict.Data.pict_date, EncodeDate(1850, 1, 2) - 0.25);
             EXPECT_EQ(Unpacked(pict.Data.date_accuracy), 0);
             TypeAndLeave(Pane.EditDate, "1850");
             EXPECT_EQ(Unpacked(pict.Data.date_accuracy), 2) << "a year alone";
         }},
        {"choosing Public for a picture of no album and cancelling the album dialog changes nothing",
         [&] {
             TPict& pict = Photo("lone.jpg");
             int asked = 0;
             // Returning null stands for a cancelled dialog. A picture must be in an album to be
             // published, so the pane asks for one first.
             Pane.GetAutoAddAlbum = [&](TPict&) -> TCvAlbum* {
                 ++asked;
                 return nullptr;
             };
             Show(pict);
             QTest::mouseClick(Pane.RbPublic, Qt::LeftButton);
             EXPECT_EQ(asked, 1);
             // The mouse click had already selected Public, so the pane has to set the button back
             // itself.
             EXPECT_TRUE(Pane.RbNotPub->isChecked());
             EXPECT_EQ(Unpacked(pict.Data.published), 0);
             EXPECT_EQ(pict.FAlbumIds.GetCount(), 0);
             EXPECT_FALSE(Pane.Changed());
             // With an album chosen the picture joins it and is published.
             Pane.GetAutoAddAlbum = [&](TPict&) { return Family; };
             // The private state is stored as 2. The picture joins the album first, so it is never
             // published without one.
             QTest::mouseClick(Pane.RbPrivate, Qt::LeftButton);
             EXPECT_TRUE(pict.IsInAlbum(Family->AlbumId()));
             EXPECT_EQ(Unpacked(pict.Data.published), 2);
         }},
        {"removing the last album in the list unpublishes the picture at once",
         [&] {
             TPict& pict = Photo("published.jpg");
             Library.AddPicToAlbum(pict, *Trips, 0, 0, false);
             // The picture starts published and in exactly one album, so removing that album takes
             // away the basis for publishing.
             pict.SetPublishedToWeb(1);
             Show(pict);
             Pane.ShowPage(TFormObjectPropPicture::pgAlbums, true);
             EXPECT_TRUE(testsupport::clickOn(Pane.RbList));
             ASSERT_EQ(Pane.ListAlbums->count(), 1);
             EXPECT_EQ(Pane.ListAlbums->item(0)->text(), "Trips");
             Pane.ListAlbums->setCurrentRow(0);
             QTest::mouseClick(Pane.BtnRemove, Qt::LeftButton);
             EXPECT_EQ(Pane.ListAlbums->count(), 0);
             // Publishing ends as soon as the list is empty, but the album membership itself
             // changes when the pending edits are applied.
             EXPECT_EQ(Unpacked(pict.Data.published), 0);
             EXPECT_TRUE(Pane.RbNotPub->isChecked());
             Pane.ApplyPendingEdits();
             EXPECT_FALSE(pict.IsInAlbum(Trips->AlbumId()));
         }},
        {"a web quality outside the choices shows 65 and is stored as 65, or 0 for the original file",
         [&] {
             TPict& pict = Photo("web.jpg");
             Library.AddPicToAlbum(pict, *Trips, 0, 0, false);
             pict.SetPublishedToWeb(1);
             pict.SetWebReduce(3);
             // 72 is not among the choices of the box, so the pane falls back to 65.
             pict.SetWebCompression(72);
             Show(pict);
             EXPECT_EQ(Pane.CbCompress->currentText(), "65 = High compression");
             EXPECT_EQ(Pane.CbResize->currentText(), "800x600");
             // Applying stores what the box shows. The record goes from 72 to 65 although the user
             // touched nothing.
             Pane.ApplyPendingEdits();
             EXPECT_EQ(Unpacked(pict.Data.web_compression), 65);
             // The first entry means the original file. Compression has no meaning for it, so its
             // box is hidden and both values are stored as 0.
             Pane.CbResize->setCurrentIndex(0);
             EXPECT_TRUE(Pane.CbCompress->isHidden()) << "no compression for the original file";
             Pane.ApplyPendingEdits();
             EXPECT_EQ(Unpacked(pict.Data.web_reduce), 0);
             EXPECT_EQ(Unpacked(pict.Data.web_compression), 0);
         }},
        {"an image with only XMP shows its XMP section and copies it",
         [&] {
             const QString file =
                 fixtures::WritePicture(Dir.filePath("xmp.jpg"), fixtures::DetailedImage(64, 48));
             fixtures::EditMetadata(file, [](Exiv2::Image& image) {
                 // Removes all EXIF data so that the XMP section has to appear on its own merit.
                 image.exifData().clear();
                 image.xmpData()["Xmp.dc.subject"] = "Harbour";
             });
             Show(Record(file));
             Pane.ShowPage(TFormObjectPropPicture::pgMetadata, true);
             const QStringList lines = Pane.MetadataLines();
             EXPECT_TRUE(lines.contains("//XMP Metadata")) << lines.join(" | ").toStdString();
             EXPECT_TRUE(HasValue(lines, "Harbour")) << lines.join(" | ").toStdString();
             EXPECT_FALSE(lines.contains("//IPTC"));
             EXPECT_FALSE(lines.contains("//Image Comment"));
             // Clicks near the left edge, where the link text starts; the middle of a wide label
             // could miss it.
             QTest::mouseClick(Pane.LinkCopyMetadata, Qt::LeftButton, {}, QPoint(5, 5));
             const QString copied = QApplication::clipboard()->text();
             EXPECT_TRUE(copied.contains("Metadata Type: XMP Metadata\n")) << copied.toStdString();
             EXPECT_TRUE(copied.contains("\tHarbour")) << copied.toStdString();
         }},
        {"a video hides the Resize and Compress rows whatever the publishing state",
         [&] {
             const QString file = Dir.filePath("published.mp4");
             // The content is no video at all. The extension decides the kind, and that is all
             // these rows depend on.
             ASSERT_TRUE(testsupport::writeFile(file, "not played here"));
             // The photo is the control: it has the same album and web settings, so a difference
             // in the rows can come from nothing but the kind of file.
             for (const bool video : {false, true}) {
                 TPict& pict = video ? Record(file) : Photo("published-photo.jpg");
                 Library.AddPicToAlbum(pict, *Trips, 0, 0, false);
                 pict.SetPublishedToWeb(1);
                 pict.SetWebReduce(3);
                 pict.SetWebCompression(80);
                 Show(pict);
                 EXPECT_EQ(Pane.CbResize->isHidden(), video);
                 EXPECT_EQ(Pane.CbCompress->isHidden(), video);
                 EXPECT_EQ(Pane.LinkVideoFrame->isHidden(), !video);
             }
         }},
        {"Select thumbnail for video opens the frame chooser and the record takes its choice",
         [&] {
             const QString clip = videofixture::MakeClip(Dir, "frames.mp4", 4.0);
             // Without ffmpeg there is no clip, and the case ends without checking anything.
             if (clip.isEmpty()) {
                 return;
             }
             TPict& pict = Record(clip);
             // Starts at a value the chooser cannot return here, so 2.0 afterwards must come from
             // the dialog.
             pict.Data.video_frame = -1;
             Show(pict);
             ASSERT_FALSE(Pane.LinkVideoFrame->isHidden());
             ASSERT_TRUE(Pane.LinkVideoFrame->text().contains("<a ")) << "the link is enabled";
             // Arranged before the link is activated, since the chooser blocks until it is closed.
             dialogfixtures::WhenShown<TFormChooseVideoFrame>([](TFormChooseVideoFrame& chooser) {
                 EXPECT_TRUE(testsupport::clickOn(chooser.rbManual));
                 // 50 is the middle of the track bar, so the 4 second clip gives second 2.0; the
                 // tolerance allows for the nearest frame.
                 chooser.TrackBar1->setValue(50);
                 EXPECT_TRUE(testsupport::clickOn(chooser.BtnOk));
             });
             // The signal is sent directly, which avoids having to hit the link inside the rich
             // text with the mouse.
             Q_EMIT Pane.LinkVideoFrame->linkActivated("#");
             EXPECT_NEAR(pict.Data.video_frame, 2.0, 0.05);
         }},
        {"the splitter refuses a preview height of exactly 100 or 500 pixels",
         [&] {
             // Made taller so that a preview of 500 pixels plus its header can fit at all.
             Pane.resize(330, 1000);
             Pane.ShowPreview();
             // The splitter has its final sizes only after the layout has run, and the calculation
             // below starts from them.
             QApplication::processEvents();
             // The lower part of the splitter holds the header as well as the preview, so header
             // is added wherever a preview height is turned into a splitter size.
             const int header = Pane.PreviewHeader->sizeHint().height();
             const int total =
                 Pane.PreviewSplitter->sizes().value(0) + Pane.PreviewSplitter->sizes().value(1);
             const int kept = Pane.GetPreviewHeight();
             for (const int height : {100, 500}) {
                 Pane.PreviewSplitter->setSizes({total - height - header, height + header});
                 // setSizes() does not send splitterMoved, so the signal a dragging user would
                 // cause is sent by hand.
                 Q_EMIT Pane.PreviewSplitter->splitterMoved(total - height - header, 1);
                 EXPECT_EQ(Pane.GetPreviewHeight(), kept) << height;
                 // A refused height also has to move the splitter back, or what is seen and what
                 // is stored would differ.
                 EXPECT_EQ(Pane.PreviewSplitter->sizes().value(1), kept + header) << height;
             }
             // The limits themselves are excluded: 100 is refused and 101 is taken.
             Pane.PreviewSplitter->setSizes({total - 101 - header, 101 + header});
             Q_EMIT Pane.PreviewSplitter->splitterMoved(total - 101 - header, 1);
             EXPECT_EQ(Pane.GetPreviewHeight(), 101);
             // The setter follows the same open range, so 500 leaves 101 in place and 499 is
             // accepted.
             Pane.SetPreviewHeight(500);
             EXPECT_EQ(Pane.GetPreviewHeight(), 101);
             Pane.SetPreviewHeight(499);
             EXPECT_EQ(Pane.GetPreviewHeight(), 499);
             Pane.HidePreview();
             Pane.resize(330, 860);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Saves.clear();
        Pane.ClearPic();
        Pane.ShowPage(TFormObjectPropPicture::pgGeneral, true);
        // An album callback left by an earlier case would otherwise answer for a later one.
        Pane.GetAutoAddAlbum = nullptr;
        c.Run();
    }
}

// ---- Edits and applying them -------------------------------------------------------------------------

TEST_F(ObjectPropPictureTest, CaptionTypedInThePaneIsWrittenIntoTheFileAndShownOnTheMetadataPage) {
    TPict& pict = Photo("caption.jpg");
    Show(pict);
    Pane.MemoCaption->setFocus();
    // Sent as single keys, so the pane sees the changes one by one as from a user.
    QTest::keyClicks(Pane.MemoCaption, "Harbour at dawn");
    EXPECT_EQ(pict.caption, "Harbour at dawn") << "each change reaches the record at once";
    EXPECT_TRUE(Saves.empty()) << "the host hears of it when the pane applies";

    // Leaving the General page applies it with an immediate write, then reads the file again.
    QTest::mouseClick(Pane.PageControl->tabBar(), Qt::LeftButton, {},
                      Pane.PageControl->tabBar()->tabRect(TFormObjectPropPicture::pgMetadata).center());
    // Fatal on failure, because all checks below rely on the page change having applied the
    // caption.
    ASSERT_EQ(Pane.ActivePage(), TFormObjectPropPicture::pgMetadata);
    ASSERT_EQ(Saves.size(), 1u);
    EXPECT_TRUE(Saves[0].Write);
    EXPECT_TRUE(Saves[0].WriteNow);

    // Read from the disk, not from the record, to prove that the immediate write in OnSaveChanges
    // reached the file.
    const Exiv2::ExifData exif = fixtures::ReadExif(pict.FileName());
    const auto description = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"));
    ASSERT_NE(description, exif.end());
    EXPECT_EQ(description->toString(), "Harbour at dawn");
    // The page can show the new caption only if the file is written first and read afterwards; in
    // the other order it would show the old data.
    EXPECT_TRUE(HasValue(Pane.MetadataLines(), "Harbour at dawn"))
        << Pane.MetadataLines().join(" | ").toStdString();
    EXPECT_TRUE(HasValue(Pane.MetadataLines(), "Maker")) << "the camera's EXIF stays";
}

TEST_F(ObjectPropPictureTest, PendingEditsReachTheRecordAndTheHostBeforeAnotherPictureIsShown) {
    TPict& first = Photo("first.jpg");
    Library.AddPicToAlbum(first, *Trips, 0, 0, false);
    // "travel" is the automatic keyword of Trips, so the pane has to split the two: "sea" is
    // editable and "travel" is shown apart.
    first.AssignKeywordsFromString("sea,travel");
    TPict& second = Photo("second.jpg");
    int edits = 0;
    // Counts edits of the first picture alone, so that showing or editing the second cannot
    // satisfy the check below.
    Pane.OnUserChangedSomething = [&](TPict* pict, bool) { edits += pict == &first ? 1 : 0; };
    Show(first);
    EXPECT_EQ(Pane.MemoKeywords->toPlainText(), "sea") << "the automatic keywords apart";
    EXPECT_EQ(Pane.EditAutoTags->text(), "travel");

    TypeAndLeave(Pane.EditAuthor, "Ann");
    Pane.RatingCtl->SetRating(4);
    // No mouse is used on the rating control, so the test sends the signal that reports the new
    // rating.
    Q_EMIT Pane.RatingCtl->OnRatingChange(Pane.RatingCtl);
    // Typed, not left: taken when the pane applies.
    Pane.MemoKeywords->setPlainText("sea, sun");
    Pane.EditDate->setText("2019");
    // Author and rating are in the record already, while keywords and date are still just text in
    // their fields.
    EXPECT_EQ(first.author, "Ann");
    EXPECT_EQ(first.GetRating(), 4);
    EXPECT_GT(edits, 0);

    // Before switching, the pane takes the pending fields into the first picture and reports it in
    // a single call.
    Show(second);
    ASSERT_EQ(Saves.size(), 1u);
    EXPECT_EQ(Saves[0].Pict, &first);
    EXPECT_TRUE(Saves[0].Write);
    EXPECT_TRUE(Saves[0].Refresh);
    EXPECT_FALSE(Saves[0].WriteNow) << "queued, not written at once";
    // A sorted copy, since the order of keywords is not promised. The typed "sea, sun" is joined
    // with the automatic "travel", which must not get lost.
    QStringList keywords = first.FKeywordList;
    keywords.sort(Qt::CaseInsensitive);
    EXPECT_EQ(keywords, (QStringList{"sea", "sun", "travel"}));
    // "2019" is a year alone, stored with accuracy 2.
    EXPECT_EQ(Unpacked(first.Data.date_accuracy), 2);
    EXPECT_EQ(YearOf(first.Data.pict_date), 2019);

    // The host's own entry applies without changing the picture shown.
    TypeAndLeave(Pane.EditCopyright, "(c) Ann");
    // Applies the edits as a switch would, but the second picture has to remain the one shown.
    Pane.ApplyPendingEdits();
    ASSERT_EQ(Saves.size(), 2u);
    EXPECT_EQ(Saves[1].Pict, &second);
    EXPECT_EQ(Pane.CurPict(), &second);
}

// The host fills the pane again from the picture whenever its data changed elsewhere (a thumbnail
// or metadata write finished by a worker, the quiet save's end): that refill comes between two
// keys of a person typing, and must neither move the cursor nor drop what is not yet taken.
TEST_F(ObjectPropPictureTest, ARefillWhileTypingKeepsTheTypedTextAndTheCursor) {
    TPict& pict = Photo("typing.jpg");
    TPict& other = Photo("other.jpg");
    Pane.activateWindow();
    // Keyboard focus exists only in an active window; without this wait focusWidget() could be
    // null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Pane));
    struct Case {
        QWidget* Field;
        QString Before, After;
        // Functions instead of texts, because both are read after the keys have been sent.
        std::function<QString()> Shown;
        std::function<QString()> Recorded;
    };
    // The first halves are awkward on purpose: "Ann " ends in a blank and "lake, " in a separator,
    // which a refill from tidied data would swallow, and "20" is not yet the year meant.
    const std::vector<Case> cases = {
        {Pane.MemoCaption, "Evening light", " over the lake", [&] { return Pane.MemoCaption->toPlainText(); },
         [&] { return pict.caption; }},
        {Pane.EditAuthor, "Ann ", "Lee", [&] { return Pane.EditAuthor->text(); },
         [&] { return pict.author; }},
        // Taken when the field is left.
        {Pane.MemoKeywords, "lake, ", "dusk", [&] { return Pane.MemoKeywords->toPlainText(); },
         [&] { return pict.FKeywordList.join(", "); }},
        {Pane.EditDate, "20", "19", [&] { return Pane.EditDate->text(); },
         [&] { return QString::number(YearOf(pict.Data.pict_date)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field->objectName().toStdString());
        // Cleared so that the single save expected below belongs to this field.
        Saves.clear();
        Show(pict);
        c.Field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.Field);
        QTest::keyClicks(QApplication::focusWidget(), c.Before);
        // The refill falls between two keys. Had it moved the cursor to the front, the date would
        // end up as "1920" instead of "2019".
        Pane.CurPictureChanged();
        EXPECT_EQ(QApplication::focusWidget(), c.Field);
        // Sent to whatever has the focus now, so a refill that moved the focus would also be
        // caught.
        QTest::keyClicks(QApplication::focusWidget(), c.After);
        EXPECT_EQ(c.Shown(), c.Before + c.After);
        // Leaving the field and the picture takes every pending edit and tells the host.
        Pane.MemoComment->setFocus();
        Show(other);
        EXPECT_EQ(c.Recorded(), c.Before + c.After);
        ASSERT_EQ(Saves.size(), 1u);
        EXPECT_EQ(Saves[0].Pict, &pict);
    }
}

TEST_F(ObjectPropPictureTest, AlbumsTickedInTheTreeAreAppliedWithTheirAutomaticKeywords) {
    TPict& pict = Photo("albums.jpg");
    Library.AddPicToAlbum(pict, *Family, 0, 0, false);
    Show(pict);
    Pane.ShowPage(TFormObjectPropPicture::pgAlbums, true);
    ASSERT_NE(TreeItem("Beach"), nullptr);
    // The ticks have to mirror the memberships when the page opens, because applying later
    // compares against the tree.
    EXPECT_EQ(TreeItem("Family")->checkState(), Qt::Checked);
    EXPECT_EQ(TreeItem("Beach")->checkState(), Qt::Unchecked);

    // Only the sub-album is ticked, yet this has to bring in its album too: the list shows "Trips
    // (Beach)".
    TreeItem("Beach")->setCheckState(Qt::Checked);
    TreeItem("Family")->setCheckState(Qt::Unchecked);
    QStringList listed;
    for (int i = 0; i < Pane.ListAlbums->count(); ++i) {
        listed << Pane.ListAlbums->item(i)->text();
    }
    // The list follows the ticks at once, before anything is applied to the picture.
    EXPECT_EQ(listed, QStringList{"Trips (Beach)"});

    // Another page applies the tree.
    Pane.ShowPage(TFormObjectPropPicture::pgFile, true);
    EXPECT_TRUE(pict.IsInAlbum(Trips->AlbumId()));
    // Membership in the sub-album is kept separately from that in the album, so both are checked.
    EXPECT_TRUE(pict.IsInGroup(Beach->Id));
    EXPECT_FALSE(pict.IsInAlbum(Family->AlbumId()));
    QStringList keywords = pict.FKeywordList;
    keywords.sort(Qt::CaseInsensitive);
    // "travel" comes from the album's root group and "sand" from Beach.
    EXPECT_EQ(keywords, (QStringList{"sand", "travel"}));

    // Unticking the album takes the picture out of it and its sub-album, with their keywords.
    Pane.ShowPage(TFormObjectPropPicture::pgAlbums, true);
    EXPECT_EQ(TreeItem("Trips")->checkState(), Qt::Checked);
    TreeItem("Trips")->setCheckState(Qt::Unchecked);
    TreeItem("Beach")->setCheckState(Qt::Unchecked);
    Pane.ShowPage(TFormObjectPropPicture::pgGeneral, true);
    EXPECT_FALSE(pict.IsInAlbum(Trips->AlbumId()));
    EXPECT_FALSE(pict.IsInGroup(Beach->Id));
    EXPECT_TRUE(pict.FKeywordList.isEmpty()) << pict.FKeywordList.join(",").toStdString();
    // Two page changes with altered ticks make two saves, one for joining and one for leaving.
    ASSERT_EQ(Saves.size(), 2u);
    EXPECT_TRUE(Saves[1].Write);
}

// ---- File and Metadata pages
// -------------------------------------------------------------------------------

TEST_F(ObjectPropPictureTest, FilePageShowsCreatedByTheZoneRulesOfThatInstant) {
    // Remembers the zone for restoring; a null value means that TZ was not set at all, which
    // differs from being set to nothing.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library caches the zone, so it has to be told after each change of TZ.
    tzset();
    // Puts "now" into winter. A conversion with today's offset would show 1:00 PM for a July file,
    // one with the offset of July shows 2:00 PM.
    SetClockForTesting([] { return QDateTime(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc()); });
    TPict& pict = Photo("summer.jpg");
    pict.Data.file_create_dt = EncodeDate(2023, 7, 1) + EncodeTime(12, 0, 0);
    pict.Data.filedate = EncodeDate(2023, 7, 2) + EncodeTime(12, 0, 0);
    pict.Data.filesize = 1234567;
    pict.AddArchiveId(Library.AddArchiveObject("Disc 1", "", EncodeDate(2022, 3, 4))->FArchiveId);
    // The library has no archive with this id, so its row has to show placeholders instead of
    // failing or being left out.
    pict.AddArchiveId("{00000000-0000-0000-0000-00000000ABCD}");
    Show(pict);
    Pane.ShowPage(TFormObjectPropPicture::pgFile, true);
    // In winter now, summer time then: two hours ahead of UTC, not one.
    EXPECT_EQ(Pane.EditCreated->text(), "7/1/2023 2:00:00 PM");
    EXPECT_EQ(Pane.EditModified->text(), "7/2/2023 2:00:00 PM");
    // Clock and zone are restored before the fatal check further down, which would otherwise leave
    // the test with both still altered.
    SetClockForTesting({});
    oldTz.isNull() ? qunsetenv("TZ") : qputenv("TZ", oldTz);
    tzset();

    EXPECT_EQ(Pane.EditFilename->text(), "summer.jpg");
    EXPECT_EQ(Pane.EditFolder->text(), Dir.path());
    EXPECT_EQ(Pane.EditFilesize->text(), "1,234,567 bytes");
    EXPECT_EQ(Pane.EditPictureId->text(), pict.GetIdStr());
    EXPECT_EQ(Pane.EditDimension->text(), pict.ShortFormatDescr(true));
    EXPECT_FALSE(Pane.MemoFormat->toPlainText().isEmpty());
    EXPECT_FALSE(Pane.CbReadOnly->isChecked());
    ASSERT_EQ(Pane.GridArchives->rowCount(), 2);
    EXPECT_EQ(Pane.GridArchives->item(0, 1)->text(), "Disc 1");
    EXPECT_EQ(Pane.GridArchives->item(1, 0)->text(), "???");
    EXPECT_EQ(Pane.GridArchives->item(1, 1)->text(), "<Unknown Archive>");
    Pane.ClearPic();
    // With no picture the page has to replace the old format text, and the archive grid keeps one
    // row rather than the two from before.
    Pane.ShowPage(TFormObjectPropPicture::pgFile, false);
    EXPECT_EQ(Pane.MemoFormat->toPlainText(), "No picture selected");
    EXPECT_EQ(Pane.GridArchives->rowCount(), 1);
}

TEST_F(ObjectPropPictureTest, MetadataPageReadsEachKindOfFile) {
    TPict* clip = Clip();
    struct TCase {
        const char* Name;
        TPict* Pict;
        QStringList Expected; // lines the page must hold
        const char* Format;   // the start of the File page's format text
    };
    TPict& deleted = Photo("deleted.jpg");
    // The file exists and has EXIF data, but a record marked as deleted must not be read.
    deleted.SetDeleted(true);
    std::vector<TCase> cases = {
        {"photo", &Photo("photo.jpg"), {"//EXIF and other", "\tMake\tMaker", "\tModel\tModel 7"}, ""},
        {"pdf", &Pdf(), {"//General", "\tPages\t2", "\tTitle\tTwo pages"}, "PDF document, version"},
        {"deleted", &deleted, {"//No embedded metadata in image."}, ""},
    };
    // Without ffmpeg the clip is null and the video row is simply left out.
    if (clip) {
        cases.push_back({"video", clip, {"//General", "//Video"}, "Video: MPEG-4"});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Show(*c.Pict);
        Pane.ShowPage(TFormObjectPropPicture::pgMetadata, true);
        const QStringList lines = Pane.MetadataLines();
        for (const QString& line : c.Expected) {
            // Tests for single lines, because readers may report more than the fixtures put in.
            EXPECT_TRUE(lines.contains(line))
                << line.toStdString() << " in " << lines.join(" | ").toStdString();
        }
        Pane.ShowPage(TFormObjectPropPicture::pgFile, true);
        EXPECT_TRUE(Pane.MemoFormat->toPlainText().startsWith(QLatin1String(c.Format)))
            << Pane.MemoFormat->toPlainText().toStdString();
    }
}

// ---- Preview
// ------------------------------------------------------------------------------------------------

TEST_F(ObjectPropPictureTest, PreviewShowsTheImageTheVideoOrThePdfsFirstPage) {
    // Keeps the clip from playing by itself, so its state is steady while it is checked.
    Pane.Settings.AutoStartVideo = false;
    Pane.ShowPreview();
    TPict& photo = Photo("preview.jpg");
    TPict& pdf = Pdf();
    // A kind of file without any preview, to see that the viewers of earlier files disappear.
    const QString textFile = Dir.filePath("notes.txt");
    ASSERT_TRUE(testsupport::writeFile(textFile, "text"));
    TPict& other = Record(textFile);
    TPict* clip = Clip();
    // An empty reason means that this machine can play videos; otherwise that part is skipped.
    const QString playback = videofixture::NoPlaybackReason();

    Show(photo);
    // Show only starts the timer, so quick browsing need not load each file. The test calls the
    // timer's handler itself instead of waiting.
    EXPECT_TRUE(Pane.TimerPreview->isActive());
    Pane.TimerPreviewPic();
    EXPECT_TRUE(Pane.Viewer->isVisible());
    EXPECT_EQ(Pane.Viewer->FileName(), photo.FileName());
    EXPECT_EQ(Pane.Viewer->ImageBox().ImageWidth(), 160);
    EXPECT_EQ(Pane.PreviewedFile(), photo.FileName());
    // A file waits until the handler has taken it and then counts as previewed.
    EXPECT_TRUE(Pane.WaitingFile().isEmpty());

    Show(pdf);
    Pane.TimerPreviewPic();
    EXPECT_FALSE(Pane.Viewer->isVisible());
    // Fatal, because the checks below use the control, which may be null as long as no document
    // has been previewed.
    ASSERT_NE(Pane.DocControl(), nullptr);
    EXPECT_TRUE(Pane.DocControl()->isVisible());
    EXPECT_EQ(Pane.DocControl()->FileName(), pdf.FileName());
    EXPECT_EQ(Pane.DocControl()->PageCount(), 2);
    // Pages count from 0, so this is the first of the two.
    EXPECT_EQ(Pane.DocControl()->CurrentPage(), 0);
    EXPECT_FALSE(Pane.DocControl()->ShowToolbar());
    EXPECT_FALSE(Pane.DocControl()->OutlineShown());

    if (clip && playback.isEmpty()) {
        Show(*clip);
        Pane.TimerPreviewPic();
        EXPECT_FALSE(Pane.Viewer->isVisible());
        EXPECT_FALSE(Pane.DocControl()->isVisible());
        ASSERT_NE(Pane.VideoPreview(), nullptr);
        EXPECT_TRUE(Pane.VideoPreview()->Player()->FileOpened())
            << Pane.VideoPreview()->Player()->ErrorTexts().join(" ").toStdString();
        EXPECT_FALSE(Pane.VideoPreview()->GetShowCommonPlayerControls());
        EXPECT_TRUE(Pane.VideoPreview()->GetShowInternalPlayerControls());
        EXPECT_FALSE(Pane.VideoPreview()->GetAutoStart());
    }

    Show(other);
    Pane.TimerPreviewPic();
    EXPECT_FALSE(Pane.Viewer->isVisible());
    EXPECT_FALSE(Pane.DocControl()->isVisible());
    // The video preview is given up entirely, while the image and PDF views are merely hidden and
    // can be used again.
    EXPECT_EQ(Pane.VideoPreview(), nullptr);

    // Nothing happens while the host does not show the pane; the file waits.
    Pane.PropertiesShown = [] { return false; };
    Show(photo);
    Pane.TimerPreviewPic();
    // The handler leaves the file waiting, so it can still be previewed once the host shows the
    // pane.
    EXPECT_EQ(Pane.WaitingFile(), photo.FileName());
    // Without a callback the pane counts as shown again.
    Pane.PropertiesShown = nullptr;
    Pane.HidePreview();
    EXPECT_FALSE(Pane.IsPreviewVisible());
    // Hiding forgets the previewed file, so showing the preview later has to load it anew.
    EXPECT_TRUE(Pane.PreviewedFile().isEmpty());
}

TEST_F(ObjectPropPictureTest, ScreenshotsOfEachPage) {
    const QString folder = qEnvironmentVariable("AMBRELIS_PANE_SCREENSHOTS");
    // Runs on request only, since its result is pictures for a person to look at and not checks.
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_PANE_SCREENSHOTS names no folder";
    }
    TPict& photo = Photo("IMG_0412.jpg");
    Library.AddPicToAlbum(photo, *Trips, 0, 0, false);
    photo.AddToGroup(Beach->Id);
    photo.caption = "Harbour at dawn";
    photo.comment = "Taken from the pier before the boats went out.";
    // Includes "sand" and "travel", the automatic keywords of the albums, so the pictures show
    // both keyword fields filled.
    photo.AssignKeywordsFromString("harbour,boats,sand,travel");
    photo.author = "Ann Author";
    photo.copyright = "(c) 2023 Ann Author";
    photo.SetRating(4);
    photo.Data.pict_date = EncodeDate(2023, 7, 1) + EncodeTime(6, 12, 0);
    Pane.ShowPreview();
    Show(photo);
    Pane.TimerPreviewPic();
    // In the order of the page numbers 0 to 3; a moved page would be saved under the wrong name.
    const char* const names[] = {"general", "file", "metadata", "albums"};
    for (int page = 0; page < 4; ++page) {
        Pane.ShowPage(page, true);
        // Lets layout and painting finish before the pane is grabbed.
        QApplication::processEvents();
        EXPECT_TRUE(Pane.grab().save(folder + "/picture-pane-" + names[page] + ".png", "PNG"));
    }
    Pane.ShowPage(TFormObjectPropPicture::pgGeneral, true);
    Show(Pdf());
    Pane.TimerPreviewPic();
    // The PDF page is drawn some time after it is opened. The test samples a pixel at half the
    // width and a third of the height until it has the colour of the first page, so the picture is
    // not taken of a blank control.
    const auto rendered = [&] {
        const QImage shot = Pane.DocControl()->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 3) == pdffixture::FirstPageColour;
    };
    EXPECT_TRUE(testsupport::waitFor(rendered, 5000));
    EXPECT_TRUE(Pane.grab().save(folder + "/picture-pane-pdf.png", "PNG"));
}
