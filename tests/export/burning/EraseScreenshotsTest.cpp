// Screenshots of the erase dialog's two pages, for people to look at (docs/screenshots). Taken
// when AMBRELIS_DIALOG_SCREENSHOTS names a folder; run under Xvfb with QT_QPA_PLATFORM=xcb.
#include "BurningFixtures.h"
#include "common/PersonClick.h"
#include "export/burning/FormFormatCD.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

using namespace burnfixtures;

TEST(EraseScreenshotsTest, BothPages) {
    const QString folder = qEnvironmentVariable("AMBRELIS_DIALOG_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_DIALOG_SCREENSHOTS names no folder";
    }
    QDir().mkpath(folder);
    ScriptedBurning burning;
    TScriptedDrive rw = ScriptedWriter(0x0a, TBurnDiscState::Full);
    rw.MaxSpeed = 7056;
    burning.Install.AddDrive("/dev/sr0", rw);
    auto library = TCDDVDBurners::CreateInstance(2);
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        widget.raise();
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        EXPECT_TRUE(widget.grab().save(folder + "/" + name, "PNG")) << name.toStdString();
    };
    TFormFormatCD form(std::move(library), nullptr);
    form.show();
    form.TimerStartupTimer();
    save(form, "erase-disc-options.png");
    // The progress page as it stands part way through a complete erase.
    form.cbFormatType->setCurrentIndex(1);
    form.Label10->setText("Full erase " + form.BurnerUI->GetCurrentDrive()->MediaTypeDisplay());
    form.Label9->setText(form.BurnerUI->EraseTimeString(false));
    form.ProgressBar->setValue(40);
    form.BtnErase->setEnabled(false);
    form.BtnCancel->setEnabled(false);
    form.Notebook1->setCurrentWidget(form.tsProgress);
    form.Animate1->show();
    save(form, "erase-disc-progress.png");
    form.BtnCancel->setEnabled(true);
    EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
}
