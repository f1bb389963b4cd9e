// The property dialogs: the rules between their controls, what they store, a cancelled dialog
// changing nothing, folders that must lie on the device; and the clear confirmation's answers.
#include "devices/deviceview/DevProperties.h"
#include "DialogFixtures.h"
#include "LibraryFixtures.h"
#include "common/PersonClick.h"
#include "devices/device/ImageDev.h"
#include "devices/deviceview/FormClearDevice.h"
#include "dialogs/files/FilenameFormatPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using dialogfixtures::WhenShown;

namespace {

// The fixture keeps a removable device on a real folder and collects error messages in Errors
// instead of showing them. The tests drive the dialogs in the program's own order: SetupFromDev
// fills the controls, a click on OK checks them, and SaveToDev writes them to the device. The last
// two are separate, so a test can look at either alone.
class DevPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program state is set up first, and the folder and Location are in place before the
        // settings are loaded for them.
        fixtures::SetUpProgramState(Dir.path());
        QDir().mkpath(Root);
        Card.Location = Root;
        Card.Name = "CARD (" + Root + ")";
        Card.LoadDevSettings();
        DevDialogHost().ShowError = [this](const QString& text) { Errors << text; };
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, which is destroyed after the test, so it has
        // to be taken out of the shared dialog host.
        DevDialogHost().ShowError = {};
        fixtures::TearDownProgramState();
    }
    static bool TabShown(TFormSyncDevProperties& form, QWidget* tab) {
        return form.pcOptions->isTabVisible(form.pcOptions->indexOf(tab));
    }

    QTemporaryDir Dir;
    // Root is built from Dir, so it has to be declared after it: members are initialised in the
    // order of their declaration.
    QString Root = Dir.path() + "/CARD";
    TRemovableImageDev Card;
    QStringList Errors;
};

TEST_F(DevPropertiesTest, TheDeviceTypeRulesTheRolesAndRows) {
    TFormRemDevProperties form;
    form.SetupFromDev(Card);
    form.show();
    EXPECT_EQ(form.cbDisplayType->currentText(), "Generic removable device");
    EXPECT_TRUE(form.rbImportOnly->isChecked());
    EXPECT_FALSE(TabShown(form, form.tsBackup));
    EXPECT_FALSE(TabShown(form, form.tsDisplay));
    form.rbDisplay->setChecked(true);
    EXPECT_TRUE(TabShown(form, form.tsDisplay));
    EXPECT_EQ(form.Label12->text(), "Sequenced by");

    // The display role was chosen a moment ago. A CD/DVD drive cannot have it, so the dialog must
    // fall back to import only as well as disable the other two buttons.
    form.cbDisplayType->setCurrentIndex(1); // CD/DVD drive
    EXPECT_TRUE(form.rbImportOnly->isChecked());
    EXPECT_FALSE(form.rbBackup->isEnabled());
    EXPECT_FALSE(form.rbDisplay->isEnabled());

    form.cbDisplayType->setCurrentIndex(3); // player
    form.rbDisplay->setChecked(true);
    // The test asks isHidden and not isVisible, because a control on a tab that is not in front is
    // invisible even when nothing has hidden it.
    EXPECT_FALSE(form.cbIpodSaveOrig->isHidden());
    EXPECT_TRUE(form.cbResizeTo->isHidden());
    EXPECT_EQ(form.Label12->text(), "Display order");

    // The destination falls into two parts: the folder on the device and the template below it.
    // Saving cuts the root off the first and turns its slashes, so Root/PSP/Photo/ is stored as
    // PSP\Photo\, while the template goes into DispFnameFmt.
    form.cbDisplayType->setCurrentIndex(4); // PSP
    EXPECT_EQ(form.DisplayDest->FixedPart(), Root + "/PSP/Photo/");
    EXPECT_EQ(form.DisplayDest->DynamicPart(), "<Album>");
    EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
    EXPECT_TRUE(Errors.isEmpty());
    form.SaveToDev(Card);
    EXPECT_EQ(Card.Settings.RemDevType, dstPSP);
    EXPECT_EQ(Card.Settings.DisplayPath, "PSP\\Photo\\");
    EXPECT_EQ(Card.Settings.DispFnameFmt, "<Album>");
}

TEST_F(DevPropertiesTest, StoredValuesAndSizes) {
    // The list offers 75 but not 80, so the dialog shows 75. Saving then stores 75, although
    // nobody touched the control.
    Card.Settings.CompressAmt = 80;
    Card.Settings.DisplayDevice = true;
    TFormRemDevProperties form;
    form.SetupFromDev(Card);
    EXPECT_EQ(form.cbCompression->currentText(), "75 = Average compression");
    form.cbResizeToChange(1); // custom: the settings' own size shows
    EXPECT_EQ(form.EditWidth->text(), "640");
    form.cbResizeTo->setCurrentIndex(1);
    form.EditWidth->setText("1000");
    // Text that is not a number is stored as a height of 0 and does not stop the width of 1000
    // from being saved.
    form.EditHeight->setText("x");
    form.cbUseGlobal->setChecked(false);
    form.cbSkipSmall->setChecked(true);
    form.EditSmallSize->setValue(120);
    form.SaveToDev(Card);
    EXPECT_EQ(Card.Settings.CompressAmt, 75);
    EXPECT_EQ(Card.Settings.ShrinkSize, dszCustom);
    EXPECT_EQ(Card.Settings.CustomWidth, 1000);
    EXPECT_EQ(Card.Settings.CustomHeight, 0) << "not a number";
    EXPECT_EQ(Card.MinSize, 120);
    EXPECT_FALSE(Card.UseGlobal);
    EXPECT_EQ(Card.Settings.DisplayPath, "Ambrelis\\") << "the stored folder is relative";
}

TEST_F(DevPropertiesTest, FoldersOffTheDeviceAreRefused) {
    TFormRemDevProperties form;
    form.SetupFromDev(Card);
    form.show();
    form.rbBackup->setChecked(true);
    // One folder lies elsewhere, and the other two begin with the text of Root without being
    // inside it. Root/../CARDX leads out to a sibling, and Root with an x added is another name.
    // Comparing the beginning of the text would let both through.
    for (const QString& folder : {Dir.path() + "/elsewhere", Root + "/../CARDX", Root + "x"}) {
        Errors.clear();
        form.EditBackupPath->setText(folder);
        EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
        EXPECT_EQ(Errors.size(), 1) << folder.toStdString();
    }
    Errors.clear();
    // This folder was never created, so the check is about where the path lies and not whether it
    // exists. It is stored without the root, with a backslash between its parts.
    form.EditBackupPath->setText(Root + "/Backups/2024");
    EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
    EXPECT_TRUE(Errors.isEmpty());
    form.SaveToDev(Card);
    EXPECT_EQ(Card.Settings.BackupPath, "Backups\\2024");
}

TEST_F(DevPropertiesTest, ACancelledDialogChangesNothing) {
    Card.Settings.DisplayDevice = true;
    const TImageDevSettings before = Card.Settings;
    // The helper has to be registered before the dialog is opened, because EditRemDevProperties
    // does not return until the dialog is closed.
    WhenShown<TFormRemDevProperties>([](TFormRemDevProperties& form) {
        form.cbResizeToChange(7);
        form.rbBackup->setChecked(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnClose));
    });
    EXPECT_FALSE(EditRemDevProperties(Card));
    EXPECT_EQ(Card.Settings.ShrinkSize, before.ShrinkSize);
    EXPECT_EQ(Card.Settings.BackupDevice, before.BackupDevice);
    // Comparing the whole XML text also catches a change in stored settings that the two checks
    // above do not name.
    EXPECT_EQ(Card.Settings.ToXml(), before.ToXml());

    TRemoteImageDev remote;
    remote.Location = Root;
    remote.Name = "NAS";
    WhenShown<TFormRemoteDevProperties>([](TFormRemoteDevProperties& form) {
        form.EditRemoteDevName->setText("Other");
        EXPECT_TRUE(testsupport::clickOn(form.BtnClose));
    });
    EXPECT_FALSE(EditRemoteDevProperties(remote));
    EXPECT_EQ(remote.Name, "NAS");

    TWiaImageDev camera;
    camera.ImportCompression = 60;
    WhenShown<TFormWiaDevProperties>([](TFormWiaDevProperties& form) {
        form.EditScanCompression->setValue(99);
        EXPECT_TRUE(testsupport::clickOn(form.BtnClose));
    });
    EXPECT_FALSE(EditWiaDevProperties(camera));
    EXPECT_EQ(camera.ImportCompression, 60);
}

TEST_F(DevPropertiesTest, RemoteDialogChecksAndStores) {
    TRemoteImageDev remote;
    TFormRemoteDevProperties form;
    form.SetupFromDev(remote);
    form.show();
    // The path is checked before the name: with both empty, the message is about the path.
    // Comparing the full list also shows that a refused dialog gives one message and not two.
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"", "", "You must enter the network path."},
        {"NAS", "", "You must enter the network path."},
        {"", Root, "You must supply a device name."},
    };
    for (const auto& [name, share, message] : cases) {
        Errors.clear();
        form.EditRemoteDevName->setText(name);
        form.EditShare->setText(share);
        EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
        EXPECT_EQ(Errors, QStringList{message}) << name.toStdString() << "|" << share.toStdString();
    }
    form.EditRemoteDevName->setText("NAS");
    form.EditShare->setText(Root);
    form.rbDisplay->setChecked(true);
    Errors.clear();
    EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
    EXPECT_TRUE(Errors.isEmpty());
    form.SaveToDev(remote);
    // The test never touches the controls for empty and smart albums, so these values come from
    // the dialog itself.
    EXPECT_TRUE(remote.Settings.IncludeEmpty);
    EXPECT_TRUE(remote.Settings.IncludeSmart);
    EXPECT_EQ(remote.Settings.RemDevType, dstNetwork);
    EXPECT_EQ(remote.Location, Root);
    EXPECT_EQ(remote.GetDevName(), "NAS");
}

TEST_F(DevPropertiesTest, CameraDialogStoresFormatAndQuality) {
    TWiaImageDev camera;
    camera.SetDevName("Camera");
    camera.ImportFormat = tsfTIFF;
    TFormWiaDevProperties form;
    form.SetupFromDev(camera);
    EXPECT_EQ(form.LblDevName->text(), "Camera");
    EXPECT_TRUE(form.rbTiff->isChecked());
    // The dialog opened with TIFF chosen because the camera had it. Choosing native here has to
    // replace that format on saving, not just on the screen.
    form.rbNative->setChecked(true);
    form.EditScanCompression->setValue(70);
    form.cbUseGlobal->setChecked(false);
    form.SaveToDev(camera);
    EXPECT_EQ(camera.ImportFormat, tsfWiaNative);
    EXPECT_EQ(camera.ImportCompression, 70);
    EXPECT_FALSE(camera.UseGlobal);
}

TEST_F(DevPropertiesTest, ClearConfirmationAnswers) {
    struct Case {
        std::function<void(TFormClearDevice&)> act;
        bool result;
    };
    // Closing the window counts as a no, just like Cancel. The Clear button alone gives true, so a
    // dismissed dialog cannot clear a device.
    const std::vector<Case> cases = {
        {[](TFormClearDevice& form) {
             EXPECT_EQ(form.LblDevName->text(), "CARD");
             EXPECT_EQ(form.LblExtraInfo->text(), "note");
             EXPECT_TRUE(testsupport::clickOn(form.BtnClear));
         },
         true},
        {[](TFormClearDevice& form) { EXPECT_TRUE(testsupport::clickOn(form.BtnCancel)); }, false},
        {[](TFormClearDevice& form) { form.close(); }, false},
    };
    for (const Case& c : cases) {
        // The action is registered first and runs while ConfirmClearDevice is waiting for its
        // answer.
        WhenShown<TFormClearDevice>(c.act);
        EXPECT_EQ(ConfirmClearDevice("CARD", "note"), c.result);
    }
}

} // namespace
