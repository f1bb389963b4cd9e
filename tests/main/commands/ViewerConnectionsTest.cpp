// The full-screen viewer in the running program: opened from the grid of the main window the
// start-up routine made, changed through its commands, closed back to the grid, with its changes
// in the library database and in the file.
#include "main/commands/ViewerConnections.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/LibShell.h"
#include "LibraryFixtures.h"
#include "QueryRows.h"
#include "ScriptedPrompter.h"
#include "StartedProgram.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/properties/FrameEditKeywords.h"
#include "dialogs/viewer/PicFullScn.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/startup/MainProgram.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

namespace {

int XmpRating(const QString& file) {
    auto image = Exiv2::ImageFactory::open(file.toStdString());
    image->readMetadata();
    const auto found = image->xmpData().findKey(Exiv2::XmpKey("Xmp.xmp.Rating"));
    return found == image->xmpData().end() ? -1 : int(found->toLong());
}

class ViewerConnectionsTest : public StartedProgramTest {
protected:
    QString Log() {
        QFile file(LogFileName);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A library of three pictures taken a month apart, thumbnails built, stored as the program's.
    void BuildLibrary() {
        BuildLibraryWith({.pictures =
                              [&](TCvIndexFile& index) {
                                  for (int month = 1; month <= 3; ++month) {
                                      const QString file =
                                          fixtures::WriteJpeg(Pics + QString("p%1.jpg").arg(month),
                                                              QColor::fromHsv(month * 90, 160, 220));
                                      TPict* pict = index.AddNewPic(TPict::CreateWithInit(file), false);
                                      BuildThumbnail(*pict, 160, 160);
                                      pict->SetPictDate(EncodeDate(2021, month, 10));
                                  }
                              },
                          .prefs = [](TAmPrefs&) {}});
    }

    TPict* Pict(const QString& name) {
        return Program->AlbumView()->IndexFile()->GetPictList().LocatePicByName(Pics + name);
    }
};

} // namespace

TEST_F(ViewerConnectionsTest,
       DoubleClickOpensTheViewerWhoseRatingReachesDatabaseAndFileAndEscSelectsTheLastPicture) {
    BuildLibrary();
    TFormMainFrm& frm = Start();
    TFormAlbumView& view = *Program->AlbumView();
    TFormPicFullScn& viewer = *Program->Viewer();
    TPict* first = Pict("p1.jpg");
    TPict* second = Pict("p2.jpg");
    ASSERT_TRUE(first && second);

    // 1. A double click on a thumbnail opens the viewer on it; the main window hides.
    TThumbView& grid = *view.AlbumThumbview;
    QRect cell;
    ASSERT_TRUE(grid.LocateJpegRect(first, cell));
    // A double click begins with a click, which selects the picture.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(testsupport::waitFor([&] { return viewer.isVisible(); }, 5000))
        << Log().toStdString() << Prompter->Shown.join("\n").toStdString();
    EXPECT_FALSE(frm.isVisible());
    ASSERT_TRUE(testsupport::waitFor([&] { return viewer.DisplayedFile() == first->FileName(); }, 5000));
    EXPECT_EQ(viewer.ActivePage(), TFormPicFullScn::pgImage);
    EXPECT_EQ(viewer.StatusText(0), "1 of 3");

    // 2. Page Down moves to the next picture; Alt+3 rates it.
    QTest::keyClick(&viewer, Qt::Key_PageDown);
    ASSERT_TRUE(testsupport::waitFor([&] { return viewer.DisplayedFile() == second->FileName(); }, 5000));
    EXPECT_EQ(viewer.StatusText(0), "2 of 3");
    QTest::keyClick(&viewer, Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(viewer.GetCurPic()->GetRating(), 3);
    EXPECT_EQ(second->GetRating(), 3) << "the view's record takes the change at once";

    // The main window's keyword panel serves the viewer: opened for the shown picture, its OK
    // reaches the viewer's copy and the record.
    QTest::keyClick(&viewer, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(viewer.PanelOpen(TFormPicFullScn::pnKeywords));
    EXPECT_TRUE(frm.FormEditKeywords->isVisible());
    frm.FormEditKeywords->FinishedEditingKeywords({"harbour"}, true, false);
    EXPECT_FALSE(viewer.PanelOpen(TFormPicFullScn::pnKeywords));
    EXPECT_FALSE(frm.FormEditKeywords->isVisible());
    EXPECT_EQ(second->KeywordsAsString(), "harbour");

    // "View with Default" hands the desktop the file as a URL: no shell ever reads its name.
    QList<QUrl> opened;
    SetUrlOpenerForTesting([&](const QUrl& url) { return opened << url, true; });
    const QString hostile = fixtures::WriteJpeg(Dir.path() + "/a \"b\";$(c).jpg");
    viewer.Host.OpenWithDesktop(hostile);
    SetUrlOpenerForTesting({});
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(hostile)});

    // 3. Esc closes; the main window returns with the last picture shown selected.
    QTest::keyClick(&viewer, Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitFor([&] { return !viewer.isVisible() && frm.isVisible(); }, 5000));
    EXPECT_EQ(*view.GetSelectedList(), std::vector<TPict*>{second});

    // 4. In the database after the save, and in the file once the worker wrote it.
    const QStringList rows = QueryRows(*LibraryDb->NdxDb, "SELECT rating FROM pictures WHERE picture_id = '" +
                                                              second->GetIdStr() + "'");
    EXPECT_EQ(rows, QStringList{"3"});
    EXPECT_TRUE(testsupport::waitFor([&] { return XmpRating(second->FileName()) == 3; }, 15000))
        << "the metadata queue's worker writes the file";
    EXPECT_EQ(XmpRating(first->FileName()), -1) << "the first picture was only looked at";
}
