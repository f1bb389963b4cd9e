// The data-format dialog: its rules, a sample that reads as a data file of the columns it
// teaches, and the two ways the data-file page opens it.
#include "ImportFixture.h"

#include "common/PersonClick.h"
#include "devices/import/ImportDataFields.h"
#include "devices/import/ImportDataFormat.h"
#include "dialogs/DialogFixtures.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace importtest;

TEST(ImportDataFormatTest, TheSampleIsAFileOfTheColumnsTheRulesName) {
    TFormImportDataFormat form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "Import data format");
    QStringList texts;
    for (QLabel* label : form.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("3. Either the Filename or Picture ID column must be supplied"));
    const QStringList lines = form.MemoSample->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    QStringList names;
    TFormImportWizard::DetermineDataFields(lines[0], names);
    EXPECT_EQ(names, QStringList({"PICTURE ID", "FILENAME", "CAPTION", "PICTURE DATE", "KEYWORDS",
                                  "PUBLISHED", "RATING", "ALBUMS"}));
    for (int i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(SplitDataLine(lines[i]).size(), 8) << lines[i].toStdString();
    }
    EXPECT_EQ(SplitDataLine(lines[1])[7], "Album1,Album2");
    EXPECT_TRUE(testsupport::clickOn(form.BtnClose));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

class ImportDataFormatPageTest : public ImportProgramTest {};

TEST_F(ImportDataFormatPageTest, TheLinkAndTheSampleButtonShowTheDialog) {
    TFormMainFrm& frm = StartLibrary();
    int shown = 0;
    WhenWizardRuns([&](TFormImportWizard& form) {
        for (int i = 0; i < 2; ++i) {
            // Looked for until it runs: the hand's moves over the link process events before it opens.
            dialogfixtures::WhenModalRuns<TFormImportDataFormat>([&](TFormImportDataFormat& dialog) {
                ++shown;
                EXPECT_TRUE(testsupport::clickOn(dialog.BtnClose));
            });
            if (i == 0) {
                EXPECT_TRUE(testsupport::clickLink(form.Label6));
            } else {
                EXPECT_TRUE(testsupport::clickOn(form.BtnPicSample));
            }
        }
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionImportDataFile");
    EXPECT_EQ(shown, 2);
}
