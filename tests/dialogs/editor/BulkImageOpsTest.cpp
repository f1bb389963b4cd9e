// Bulk image operations on real files through the dialog and its progress window: conversions
// read back by ImageMagick, JPEG quality, resizing, the lossless turn, overwrite mode and its
// backups, names that must not replace other files, the checks of Go and the two Cancels.
#include "dialogs/editor/BulkImageOps.h"
#include "DialogFixtures.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "common/PersonClick.h"
#include "dialogs/files/OperationProgress.h"
#include "imaging/ImagingFixtures.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using namespace dialogfixtures;

namespace {

// Runs the bulk operations dialog on real files in a temporary folder and judges the results from
// disk: Identify asks an external ImageMagick for format, size or quality, and other checks
// compare bytes or pixels. Go is the common path. It fills the dialog, lets the test choose,
// answers the progress window and hands back a Run with the counts and the status text. Tests that
// expect the dialog to refuse, or that only look at its controls, use the dialog directly. File
// contents needed for comparison are read before Go, since overwrite mode replaces them.
QString Identify(const QString& format, const QString& file) {
    QProcess p;
    p.start("/usr/bin/identify", {"-format", format, file});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Holds the folder, the library and the scripted message boxes. Jpeg writes a file and Add makes
// its record, so a test can also have a file the library knows nothing of.
class BulkImageOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TPicDir* dir = Lib.Library.GetPicDirs().AddPicDir("P1", ComputerName);
        dir->FPath = Dir.path() + "/";
        dir->FScanHost = ComputerName;
        dir->FOnline = true;
        TImageWindowServices services;
        // The callback keeps a pointer to this fixture, which is why TearDown replaces the
        // services with empty ones.
        services.LibraryIndex = [this] { return &Lib.Library; };
        SetImageWindowServices(services);
    }
    void TearDown() override { SetImageWindowServices({}); }
    QString Path(const QString& name) const { return Dir.path() + "/" + name; }

    TPict& Add(const QString& file, int orientation = 1) {
        TPict* pict = Lib.Library.AddNewPic(TPict::CreateWithInit(file), true);
        // The format comes from the file name alone, so a text file called broken.jpg still passes
        // as a JPEG until it is decoded.
        pict->Data.pic_format = PicFormatList->LookupPicFormatByExt(file);
        pict->SetOrientation(orientation);
        pict->FOnline = true;
        Lib.Library.SetupPicDirId(*pict);
        return *pict;
    }
    QString Jpeg(const QString& name, int w = 320, int h = 208, int quality = 92) {
        return fixtures::WritePicture(Path(name), fixtures::DetailedImage(w, h), "JPG", quality);
    }

    // The dialog over the pictures; set up chooses, then Go runs the progress window to its end.
    struct Run {
        bool Went = false;
        // Minus one means the progress window never came up, which a count of zero would hide.
        int Successes = -1;
        int Errors = -1;
        QString Status;
        bool Closed = false;
    };
    Run Go(const std::vector<TPict*>& picts, const std::function<void(TFormBulkOps&)>& setup,
           const std::function<void(TFormOperationProgress&)>& during = {}) {
        TFormBulkOps dialog;
        dialog.Pictures = picts;
        dialog.show();
        setup(dialog);
        Run run;
        // Set before BtnGoClick, because the progress window opens and is answered inside that
        // call.
        WhenShown<TFormOperationProgress>([&](TFormOperationProgress& progress) {
            // DoOperations is called by hand below; with the timer stopped it cannot be started a
            // second time.
            progress.Timer->stop();
            if (during) {
                // Runs before the work starts, so a click queued here with a zero timer arrives
                // once the run handles events.
                during(progress);
            }
            progress.DoOperations();
            run.Successes = progress.Successes();
            run.Errors = progress.Errors();
            run.Status = progress.LblStatus->text();
            run.Closed = !progress.isVisible();
        });
        run.Went = dialog.BtnGoClick();
        EXPECT_TRUE(run.Went);
        return run;
    }

    QTemporaryDir Dir;
    AlbumLibrary Lib;
    ScriptedBoxes Boxes;
};

TEST_F(BulkImageOpsTest, ConversionsAndQualityAreReadBackByImageMagick) {
    QImage drawing = fixtures::DetailedImage(400, 300);
    ASSERT_TRUE(drawing.save(Path("drawing.png")));
    const struct {
        int Format; // -1: no conversion
        int Quality;
        QString Target, Check, Expected;
    } cases[] = {
        {6, 0, "drawing_edited.tif", "%C", "LZW"},     {3, 0, "drawing_edited.pict", "%m", "PICT"},
        {1, 0, "drawing_edited.jp2", "%m", "JP2"},     {0, 5, "drawing_edited.jpg", "%Q", "80"},
        {4, 0, "drawing_edited_01.tif", "%C", "JPEG"},
    };
    TPict& png = Add(Path("drawing.png"));
    // The row order matters: the first row makes drawing_edited.tif, and only then is
    // drawing_edited_01.tif the free name for the last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target.toStdString());
        // Each run leaves its file: the second TIFF takes the next free name.
        const Run run = Go({&png}, [&](TFormBulkOps& d) {
            d.cbConvert->setChecked(true);
            d.cbConvertFormat->setCurrentIndex(c.Format);
            d.cbCompression->setCurrentIndex(c.Quality);
        });
        ASSERT_EQ(run.Successes, 1) << run.Status.toStdString();
        ASSERT_TRUE(QFileInfo::exists(Path(c.Target)))
            << QDir(Dir.path()).entryList().join(",").toStdString();
        EXPECT_EQ(Identify(c.Check, Path(c.Target)), c.Expected);
        EXPECT_EQ(Identify("%wx%h", Path(c.Target)), "400x300");
    }
}

TEST_F(BulkImageOpsTest, CreateNewFilesGetTheSuffixThenANumberAndResizeKeepsTheAspect) {
    TPict& photo = Add(Jpeg("photo.jpg", 400, 300));
    const QByteArray original = testsupport::readFile(photo.FileName());
    // Returns a setup for Go. A side that is empty or not a number follows from the other: for
    // 400x300, height 150 gives width 400 * 150 / 300 = 200, and width 100 gives height 300 * 100
    // / 400 = 75.
    const auto resize = [](const QString& w, const QString& h) {
        return [w, h](TFormBulkOps& d) {
            d.cbResize->setChecked(true);
            d.EditCustomWidth->setText(w);
            d.EditCustomHeight->setText(h);
        };
    };
    EXPECT_EQ(Go({&photo}, resize("", "150")).Successes, 1);
    EXPECT_EQ(Go({&photo}, resize("100", "abc")).Successes, 1);
    EXPECT_EQ(Identify("%wx%h", Path("photo_edited.jpg")), "200x150");
    EXPECT_EQ(Identify("%wx%h", Path("photo_edited_01.jpg")), "100x75");
    EXPECT_EQ(testsupport::readFile(photo.FileName()), original);
}

TEST_F(BulkImageOpsTest, LosslessTurnInPlaceEqualsDecodeThenRotateAndKeepsABackup) {
    // Orientation 6 calls for a quarter turn clockwise. Both sides, 320 and 208, are multiples of
    // 16, so the turn can move whole JPEG blocks without cutting any at the edge.
    TPict& turned = Add(Jpeg("turned.jpg", 320, 208), 6);
    TPict& upright = Add(Jpeg("upright.jpg", 160, 112), 1);
    // Add sets the orientation in the record only; the tag in the file is written here.
    fixtures::EditMetadata(turned.FileName(), [](Exiv2::Image& image) {
        image.exifData()["Exif.Image.Orientation"] = uint16_t(6);
    });
    const QByteArray original = testsupport::readFile(turned.FileName());
    // Computed from the file as it is now, because the run overwrites it; 320x208 turned by 90
    // degrees gives 208x320.
    const QImage expected = QImage(turned.FileName()).transformed(QTransform().rotate(90));
    const QByteArray uprightBytes = testsupport::readFile(upright.FileName());
    const Run run = Go({&turned, &upright}, [](TFormBulkOps& d) {
        d.cbRotate->setChecked(true);
        d.rbOverwrite->setChecked(true);
        EXPECT_TRUE(d.LblLossless->isVisibleTo(&d));
        EXPECT_FALSE(d.cbCompression->isEnabled());
    });
    // The upright picture counts as a success too, though nothing in it is turned.
    ASSERT_EQ(run.Successes, 2) << run.Status.toStdString();
    const QImage result(turned.FileName());
    ASSERT_EQ(result.size(), QSize(208, 320));
    EXPECT_LE(fixtures::MaxChannelDifference(result.convertToFormat(QImage::Format_RGB32),
                                             expected.convertToFormat(QImage::Format_RGB32)),
              4)
        << "the same coefficients; only the decoder's chroma upsampling may differ at block edges";
    // The pixels are upright now, so a tag left at 6 would make viewers turn the picture once
    // more.
    EXPECT_EQ(fixtures::ReadExif(turned.FileName())["Exif.Image.Orientation"].toLong(), 1);
    EXPECT_EQ(testsupport::readFile(StoredPathToOsPath(Lib.Library.GetPicBackupFilename(&turned))), original);
    EXPECT_EQ(testsupport::readFile(upright.FileName()), uprightBytes)
        << "an upright file is copied unchanged";
    // Names that start with a dot are hidden, so the filter needs Hidden to find leftover
    // temporary files.
    const QStringList leftovers = QDir(Dir.path()).entryList({".am-*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(",").toStdString();
}

TEST_F(BulkImageOpsTest, OverwriteWithANewExtensionNeverReplacesAnotherFile) {
    TPict& png = Add(fixtures::WritePicture(Path("art.png"), fixtures::DetailedImage(64, 48), "PNG"));
    // This file gets no record, so the run can learn of it only from the disk. It holds the name
    // art.png would take as a JPEG.
    const QByteArray other = testsupport::readFile(Jpeg("art.jpg", 16, 16));
    const Run run = Go({&png}, [](TFormBulkOps& d) {
        d.rbOverwrite->setChecked(true);
        d.cbConvert->setChecked(true);
        d.cbConvertFormat->setCurrentIndex(0);
    });
    EXPECT_EQ(run.Successes, 1);
    EXPECT_EQ(testsupport::readFile(Path("art.jpg")), other);
    EXPECT_EQ(Identify("%wx%h", Path("art_01.jpg")), "64x48");
    EXPECT_TRUE(QFileInfo::exists(Path("art.png")));
}

TEST_F(BulkImageOpsTest, UnwritableFormatIsSavedAsJpegAfterTheWarning) {
    ASSERT_EQ(QProcess::execute("/usr/bin/convert", {"-size", "64x48", "xc:orange", Path("layers.psd")}), 0);
    TPict& psd = Add(Path("layers.psd"));
    // A picture that could be saved in its own format would bring no warning and no change to
    // JPEG.
    ASSERT_FALSE(psd.IsEditable());
    const Run run = Go({&psd}, [](TFormBulkOps& d) {
        EXPECT_TRUE(d.LblNotEditable->isVisibleTo(&d));
        d.cbApplyFilter->setChecked(true);
        d.cbFilterType->setCurrentIndex(1);
    });
    EXPECT_EQ(run.Successes, 1);
    EXPECT_TRUE(Boxes.Shown.first().startsWith("Warning: 1 of the images you are saving can not be saved"));
    EXPECT_EQ(Identify("%m %wx%h", Path("layers_edited.jpg")), "JPEG 64x48");
}

TEST_F(BulkImageOpsTest, GoRefusesIncompleteChoices) {
    TPict& photo = Add(Jpeg("photo.jpg"));
    // Each setup leaves one gap open. Save in needs Convert ticked as well, since without any
    // operation the first message applies.
    const struct {
        std::function<void(TFormBulkOps&)> Setup;
        QString Message;
    } cases[] = {
        {[](TFormBulkOps&) {}, "You must select at least one operation to perform."},
        {[](TFormBulkOps& d) {
             d.cbConvert->setChecked(true);
             d.rbSaveIn->setChecked(true);
         },
         "You must specify a destination folder \"Save in\"."},
        {[](TFormBulkOps& d) { d.cbResize->setChecked(true); },
         "You must choose an image size or enter height and width values (or uncheck the resize option)."},
        {[](TFormBulkOps& d) { d.cbAutoCorrections->setChecked(true); },
         "You must select at least one auto correction operation or uncheck that feature."},
        {[](TFormBulkOps& d) { d.cbApplyFilter->setChecked(true); },
         "You must select a filter or uncheck the Apply Filter option."},
    };
    for (const auto& c : cases) {
        // The boxes are shared by all rows and the whole list is compared, so earlier messages
        // must go.
        Boxes.Shown.clear();
        TFormBulkOps dialog;
        dialog.Pictures = {&photo};
        dialog.show();
        c.Setup(dialog);
        // No handler waits for a progress window, as a refused Go opens none and leaves the dialog
        // on screen.
        EXPECT_FALSE(dialog.BtnGoClick());
        EXPECT_EQ(Boxes.Shown, QStringList("Error: " + c.Message));
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST_F(BulkImageOpsTest, ControlsFollowTheirSwitches) {
    TPict& photo = Add(Jpeg("photo.jpg"));
    TFormBulkOps dialog;
    dialog.Pictures = {&photo};
    dialog.show();
    EXPECT_FALSE(dialog.cbRotate->isEnabled()) << "no picture needs turning";
    dialog.cbApplyFilter->setChecked(true);
    // Each filter brings its own label, start value and maximum. The order shows that nothing is
    // carried over: 100 from filter 7 becomes 20 for filter 8, and filter 2, which has no setting,
    // goes down to 0 with a maximum of 0.
    const struct {
        int Filter;
        QString Label;
        int Value, Max;
    } cases[] = {{7, "Blur amount", 100, 100},
                 {8, "Sharpen amount", 20, 100},
                 {10, "Radius", 3, 10},
                 {2, "Setting", 0, 0}};
    for (const auto& c : cases) {
        EXPECT_TRUE(testsupport::chooseInCombo(dialog.cbFilterType, c.Filter));
        EXPECT_EQ(dialog.LblFilterSetting->text(), c.Label);
        EXPECT_EQ(dialog.EditFilterVal->value(), c.Value);
        EXPECT_EQ(dialog.EditFilterVal->maximum(), c.Max);
    }
    dialog.cbResize->setChecked(true);
    EXPECT_TRUE(testsupport::chooseInCombo(dialog.cbReduceSize, 8));
    // A preset size fills both fields and locks them, so typed values cannot contradict it.
    EXPECT_EQ(dialog.EditCustomWidth->text() + "x" + dialog.EditCustomHeight->text(), "1600x1200");
    EXPECT_FALSE(dialog.EditCustomWidth->isEnabled());
    dialog.rbSaveIn->setChecked(true);
    EXPECT_TRUE(dialog.EditSaveTo->isEnabled());
    dialog.rbOverwrite->setChecked(true);
    EXPECT_FALSE(dialog.EditSaveTo->isEnabled());
}

TEST_F(BulkImageOpsTest, CancelInAnErrorBoxShowsTheSummaryCancelInTheWindowDoesNot) {
    ASSERT_TRUE(testsupport::writeFile(Path("broken.jpg"), "not a picture"));
    TPict& broken = Add(Path("broken.jpg"));
    TPict& photo = Add(Jpeg("photo.jpg"));
    const auto grey = [](TFormBulkOps& d) {
        d.cbApplyFilter->setChecked(true);
        d.cbFilterType->setCurrentIndex(1);
    };
    Boxes.Ok = false;
    // The broken picture comes first, so a missing photo_edited.jpg proves that the run stopped at
    // the box.
    Run run = Go({&broken, &photo}, grey);
    EXPECT_EQ(Boxes.Shown, QStringList("Error: Unable to save image: " + Path("broken.jpg") +
                                       "\r\nContinue with other images ?"));
    EXPECT_EQ(run.Errors, 1);
    EXPECT_EQ(run.Successes, 0) << "the run ended at the box";
    EXPECT_EQ(run.Status,
              "Finished processing. \r\n0 image(s) successfully saved.\r\n1 image(s) had errors.");
    EXPECT_FALSE(QFileInfo::exists(Path("photo_edited.jpg")));

    // The good picture comes first this time, so zero successes come from the Cancel button and
    // not from an error.
    run = Go({&photo, &broken}, grey, [](TFormOperationProgress& progress) {
        QTimer::singleShot(0, progress.Button1, &QPushButton::click);
    });
    EXPECT_TRUE(run.Closed);
    EXPECT_EQ(run.Successes, 0);
    EXPECT_FALSE(run.Status.startsWith("Finished"));
    EXPECT_FALSE(QFileInfo::exists(Path("photo_edited.jpg")));
}

// Cancel while later pictures are already worked on ahead: their new files go, but the backups
// they made stay, and each record with a backup on disk knows of it.
TEST_F(BulkImageOpsTest, CancelledPicturesKeepTheirBackupsInTheirRecords) {
    std::vector<TPict*> picts;
    std::vector<QByteArray> originals;
    for (int i = 0; i < 4; ++i) {
        picts.push_back(&Add(Jpeg(QString("p%1.jpg").arg(i))));
        originals.push_back(testsupport::readFile(picts.back()->FileName()));
    }
    const Run run = Go(
        picts,
        [](TFormBulkOps& d) {
            d.cbApplyFilter->setChecked(true);
            d.cbFilterType->setCurrentIndex(1);
            d.rbOverwrite->setChecked(true);
        },
        [](TFormOperationProgress& progress) {
            // The click is handled only when the run lets events through, by which time later
            // pictures may be in work.
            QTimer::singleShot(0, progress.Button1, &QPushButton::click);
        });
    EXPECT_TRUE(run.Closed);
    int backups = 0;
    for (std::size_t i = 0; i < picts.size(); ++i) {
        SCOPED_TRACE(i);
        TPict& pict = *picts[i];
        const QString backup = StoredPathToOsPath(Lib.Library.GetPicBackupFilename(&pict));
        // How far the run gets ahead depends on timing, so both outcomes are allowed, but file and
        // record must agree: no backup means an empty OrigExt, a backup means .jpg.
        if (!QFileInfo::exists(backup)) {
            EXPECT_TRUE(pict.OrigExt().isEmpty());
            continue;
        }
        ++backups;
        EXPECT_EQ(testsupport::readFile(backup), originals[i]);
        EXPECT_EQ(pict.OrigExt(), ".jpg");
    }
    EXPECT_GT(backups, 1) << "the pictures worked on ahead made theirs";
    const QStringList leftovers = QDir(Dir.path()).entryList({".am-*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(",").toStdString();
}

TEST_F(BulkImageOpsTest, EntryTakesOnlyLivePictureFiles) {
    TPict& photo = Add(Jpeg("photo.jpg"));
    TPict& gone = Add(Jpeg("gone.jpg"));
    // The file itself stays on disk, so only this mark keeps the picture out.
    gone.Data.deleted = 1;
    ASSERT_TRUE(testsupport::writeFile(Path("notes.txt"), "x"));
    TPict& notes = Add(Path("notes.txt"));
    WhenShown<TFormBulkOps>([](TFormBulkOps& d) {
        EXPECT_EQ(d.Pictures.size(), 1u);
        EXPECT_EQ(d.LblNumPics->text(), "1 selected picture(s).");
    });
    ApplyBulkImageOperations({&photo, &gone, &notes});
}

} // namespace
