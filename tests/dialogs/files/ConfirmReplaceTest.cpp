// The replace question: both files' names and information lines, previews loaded one side per
// tick (a video shows an icon), and the answers of its buttons.
#include "dialogs/files/ConfirmReplace.h"

#include "DialogFixtures.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

// Runs the modal question once for each answer against two real files in a temporary folder. A
// callback registered before the call checks the open dialog's texts, waits for the previews and
// clicks one button, and the value the blocking call then returns must be that button's answer.
// The files are made once and shared by all four rounds, so no round may change them.
TEST(ConfirmReplaceTest, ShowsBothFilesLoadsPreviewsAndAnswersAsItsButtonsSay) {
    // The expected "3/4/21 5:06" is the US short form, so the result must not depend on the
    // machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTemporaryDir dir;
    const QString source = dir.path() + "/new.jpg";
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(source, "JPEG"));
    const QString target = dir.path() + "/old.mp4";
    QFile video(target);
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.write(QByteArray(1234, '\0'));
    video.close();
    // Reopened only to set the time: bytes still buffered from the write above would be flushed on
    // close and move the modification time to now.
    ASSERT_TRUE(video.open(QIODevice::ReadWrite));
    video.setFileTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6)), QFileDevice::FileModificationTime);
    video.close();

    const std::pair<const char*, int> answers[] = {{"ButtonReplace", TFormConfirmReplace::crReplace},
                                                   {"ButtonReplaceAll", TFormConfirmReplace::crReplaceAll},
                                                   {"ButtonSkip", TFormConfirmReplace::crSkip},
                                                   {"ButtonCancel", TFormConfirmReplace::crCancel}};
    for (const auto& [button, answer] : answers) {
        SCOPED_TRACE(button);
        dialogfixtures::WhenShown<TFormConfirmReplace>([&, name = button](TFormConfirmReplace& f) {
            EXPECT_EQ(f.windowTitle(), "Replace File ?");
            EXPECT_EQ(f.LabelTargetName->text(), target);
            EXPECT_TRUE(f.LabelTargetInfo->text().startsWith("1234 bytes,  3/4/21 5:06"))
                << f.LabelTargetInfo->text().toStdString();
            EXPECT_TRUE(f.LabelSourceInfo->text().startsWith(QString::number(QFileInfo(source).size()) +
                                                             " bytes,  "));
            // Source first, then the target, one per tick of the image timer.
            EXPECT_TRUE(testsupport::waitFor([&] { return !f.ImageTarget->pixmap().isNull(); }, 3000));
            // Nothing is waited for here: once the target's preview is there, the source's must
            // have come on an earlier tick.
            EXPECT_FALSE(f.ImageSource->pixmap().isNull());
            EXPECT_FALSE(f.TimerGetImages->isActive());
            EXPECT_TRUE(testsupport::clickOn(f.findChild<QPushButton*>(name)));
        });
        // Blocks until the dialog is answered, so the callback has to be registered first.
        EXPECT_EQ(OkToOverwrite(source, target), answer);
    }
}
