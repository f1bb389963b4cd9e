// Screenshots of the batch rename wizard's three pages on a small library, for people to look
// at (docs/screenshots). Taken when AMBRELIS_DEST_SCREENSHOTS names a folder; run under Xvfb
// (1280x800) with QT_QPA_PLATFORM=xcb.
#include "main/rename/RenameWizard.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "LibraryFixtures.h"
#include "dialogs/files/FilenameFormatPreview.h"
#include "main/albumview/AlbumView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QTemporaryDir>

// Builds a library of five pictures in one album, walks the wizard through its pages and saves an
// image of each. The only thing checked is that the images can be written.
TEST(RenameWizardScreenshotsTest, ThreePages) {
    const QString folder = qEnvironmentVariable("AMBRELIS_DEST_SCREENSHOTS");
    // An unset variable reads as an empty string, so an ordinary test run skips here before
    // anything is created.
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_DEST_SCREENSHOTS names no folder";
    }
    QDir().mkpath(folder);
    QTemporaryDir dir;
    TPictureModule module;
    fixtures::SetUpProgramState(dir.path());
    fixtures::OpenLibraryIn(dir.path());
    {
        // The inner block destroys the wizard and then the view before TearDownProgramState takes
        // away the state they use.
        TFormAlbumView view;
        view.IsWatchDirAvail = [] { return true; };
        view.IsReadOnly = [] { return false; };
        view.Initialize();
        TCvIndexFile& index = *view.IndexFile();
        fixtures::AddWatchFolder(index, "P1", dir.path() + "/pics");
        TCvAlbum* trips = index.GetAlbums().Add();
        trips->SetName("Trips");
        trips->AddRootGroup("Trips", gtAll, -1);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) {
            TPict& pict =
                fixtures::AddPicture(index, fixtures::WriteJpeg(dir.path() + "/pics/" + name), true);
            pict.FOnline = true;
            pict.AddToAlbum(trips->AlbumId(), 1);
        }
        const auto save = [&](QWidget& widget, const QString& name) {
            // Painting and queued work need the event loop, which does not run here by itself;
            // with several rounds, work queued in one can still finish in the next before the
            // window is grabbed.
            for (int i = 0; i < 10; ++i) {
                QApplication::processEvents();
            }
            EXPECT_TRUE(widget.grab().save(folder + "/" + name, "PNG")) << name.toStdString();
        };
        TFormRenameWizard wizard(&view, nullptr);
        wizard.show();
        save(wizard, "rename-wizard-start.png");
        wizard.NextClick();
        // The fixed part is the destination folder; the dynamic part is the pattern filled in for
        // each picture.
        wizard.Preview->SetFixedPart(dir.path() + "/pics/sorted");
        wizard.Preview->SetDynamicPart("<Album>\\<Date fmt=(yyyy-mm-dd)>_<Filename>");
        wizard.RbCreateLinks->setChecked(true);
        save(wizard, "rename-wizard-options.png");
        // Leads on to the last page, so the options have to be set before it.
        wizard.NextClick();
        save(wizard, "rename-wizard-finished.png");
    }
    fixtures::TearDownProgramState();
}
