// Screenshots of the filter editor in filter mode and in smart-album mode (a row of each kind of
// value) and of the file-type picker, for people to look at (docs/screenshots). Taken when
// AMBRELIS_DIALOG_SCREENSHOTS names a folder; run under Xvfb with QT_QPA_PLATFORM=xcb.
#include "DialogFixtures.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/filters/FilterFlds.h"
#include "dialogs/filters/PicFilterProperties.h"
#include "dialogs/filters/SelectFileTypes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QListWidget>

using namespace dialogfixtures;

// Opens the filter editor on a picture filter, the same editor on a smart album, and the file-type
// picker, and writes a PNG of each. Each part builds its data in memory, shows the form without
// running it modally, hands it to one shared save step and then rejects it. The checks cover only
// that the images were written; how the dialogs look is left to the reader of the pictures.
TEST(FilterEditorScreenshotsTest, EditorModesAndFileTypePicker) {
    const QString folder = qEnvironmentVariable("AMBRELIS_DIALOG_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_DIALOG_SCREENSHOTS names no folder";
    }
    QDir().mkpath(folder);
    InitializePicFilter();
    AlbumLibrary lib;
    TCvAlbum* trips = lib.AddAlbum("Trips");
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        widget.raise();
        // Replies of the window system to show and raise can arrive after one pass has returned,
        // so the queue is worked through several times before the picture is taken.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        EXPECT_TRUE(widget.grab().save(folder + "/" + name, "PNG")) << name.toStdString();
    };

    TPicFilter filter;
    filter.AllAnds = true;
    filter.AddCriteria(fdcRating, fdoIsGreaterThan, "3", "Rating", fdgRating);
    filter.AddCriteria(fdcKeyword, fdoContains, "boats, harbour", "Keywords", fdgKeywords);
    // This call passes neither a name nor a group, so both are set afterwards; index 2 is the
    // criterion just added, the third one.
    filter.AddDateCriteria(fdcEstimatedDate, fdoIsGreaterThan, EncodeDate(2023, 6, 1))->Name = "Picture date";
    filter.GetCriteria(2)->OperationGroup = fdgDate;
    TFormFilterProperties filterMode(lib.Library, &filter, nullptr, false, false);
    save(filterMode, "dialog-picture-filter.png");
    filterMode.reject();

    TCvAlbum* smart = lib.AddAlbum("Best of the summer", true);
    smart->SetDescr("Well rated pictures of last summer's trips");
    smart->smart_grp_by = atKeyword;
    TPicFilter& rule = *smart->FSmartFilter;
    rule.AddIdCriteria(fdcAlbumGroup, fdoIs, trips->AlbumId())->OperationGroup = fdgAlbumGroupIds;
    rule.AddCriteria(fdcCaption, fdoContains, "harbour", "Caption", fdgSimpleString);
    rule.AddCriteria(fdcRating, fdoIsGreaterThan, "3", "Rating", fdgRating);
    TFilterCriteria* range = rule.AddCriteria(
        fdcEstimatedDate, fdoIsInRange, FormatDateForEdit(EncodeDate(2023, 6, 1)), "Picture date", fdgDate);
    range->AddOperand(FormatDateForEdit(EncodeDate(2023, 8, 31)));
    TFilterCriteria* last = rule.AddCriteria(fdcFiledate, fdoIsInLast, "2", "File date", fdgDate);
    last->AddOperand("Years");
    rule.AddCriteria(fdcPublished, fdoIsNot, "Private", "Published", fdgInList);
    TFilterCriteria* name = rule.AddCriteria(fdcFilename, fdoStartsWith, "IMG_", "Filename", fdgFilename);
    name->AddOperand("2");
    TFilterCriteria* types = rule.AddCriteria(fdcFileType, fdoIs, "0", "Filetype", fdgFiletype);
    types->AddOperand("JPG");
    types->AddOperand("NEF");
    // The unit comes first, then the bounds: unit 1 counts in units of 1024 * 1024 bytes, so this
    // row reads 2 to 20 megabytes.
    TFilterCriteria* size = rule.AddCriteria(fdcFilesize, fdoIsInRange, "1", "Filesize", fdgSize);
    size->AddOperand("2");
    size->AddOperand("20");
    rule.AddCriteria(fdcKeyword, fdoIs, "boats, harbour", "Keywords", fdgKeywords);
    rule.AddCriteria(fdcExifOrientation, fdoIs, "1", "Exif orientation", fdgOrientation);
    // The operands go in as latitude, longitude, miles and map zoom.
    TFilterCriteria* gps =
        rule.AddCriteria(fdcGPSLocation, fdoIsLessThan, "47.606200", "GPS Location", fdgGPSLocation);
    gps->AddOperand("-122.332100");
    gps->AddOperand("5");
    gps->AddOperand("9");
    TFormFilterProperties smartMode(lib.Library, &rule, smart, false, false);
    smartMode.show();
    // The width is read after show, when the layout has settled it; only the height is forced.
    smartMode.resize(smartMode.width(), 640);
    save(smartMode, "dialog-smart-album.png");
    smartMode.reject();

    QStringList chosen{"JPG", "NEF", "PNG"};
    TFormSelectFileTypes picker(chosen);
    save(picker, "dialog-file-types.png");
    picker.reject();
}
