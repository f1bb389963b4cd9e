// Screenshots of the device view with a card and of the device dialogs, for people to look at
// (docs/screenshots). The photographing test runs again under Xvfb with only itself.
#include "DeviceFixture.h"
#include "common/TestSupport.h"
#include "devices/deviceview/DevProperties.h"
#include "devices/deviceview/FormClearDevice.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

using namespace devicetest;

namespace {

// Two tests share this list: one builds a card and several dialogs and saves a grab of each window
// under these names, the other passes the same names and the first test's name to the Xvfb helper.
// The photographing test picks names by position, so the order is binding: 0 is the main window, 1
// to 3 and 4 to 6 are the three tabs of the removable and the remote dialog, 7 and 8 the last two
// dialogs. Grabs go to the folder in AMBRELIS_SHOTS_DIR, without which that test skips itself.
const char* const kShots[] = {"device-view-card.png",
                              "device-removable-import.png",
                              "device-removable-backup.png",
                              "device-removable-display.png",
                              "device-remote-import.png",
                              "device-remote-backup.png",
                              "device-remote-display.png",
                              "device-wia.png",
                              "device-clear.png"};

// A colourful camera picture with grain enough to weigh more than 50 KB.
void WriteShotJpeg(const QString& path, int seed) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(640, 480, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed + 7));
    // Steps of 47 degrees keep neighbouring seeds apart in colour: seed 1 gives 47, seed 20 gives
    // 940 % 360 = 220.
    const int hue = seed * 47 % 360;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor base = QColor::fromHsv((hue + x / 8) % 360, 120 + y / 6, 110 + y / 4);
            // bounded(40) yields 0 to 39, so the grain runs from -20 to 19.
            const int grain = int(random.bounded(40)) - 20;
            line[x] = qRgb(std::clamp(base.red() + grain, 0, 255), std::clamp(base.green() + grain, 0, 255),
                           std::clamp(base.blue() + grain, 0, 255));
        }
    }
    image.save(path, "JPEG", 92);
}

// A failed assertion here returns from this helper only: the test is marked failed, but the caller
// goes on to the next shot.
void Shoot(QWidget& window, const char* name) {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(window.grab().save(qEnvironmentVariable("AMBRELIS_SHOTS_DIR") + "/" + name, "PNG")) << name;
}

void ShootTabs(TFormSyncDevProperties& form, const char* import, const char* backup, const char* display) {
    form.show();
    form.pcOptions->setCurrentWidget(form.tsImport);
    Shoot(form, import);
    form.rbBackup->setChecked(true);
    form.pcOptions->setCurrentWidget(form.tsBackup);
    Shoot(form, backup);
    form.rbDisplay->setChecked(true);
    form.pcOptions->setCurrentWidget(form.tsDisplay);
    Shoot(form, display);
    form.hide();
}

class DeviceScreenshotsTest : public DeviceProgramTest {};

TEST_F(DeviceScreenshotsTest, PhotographsTheViewAndDialogs) {
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by DeviceWindowsUnderXvfb";
    }
    for (int i = 0; i < 8; ++i) {
        WriteShotJpeg(Card + QString("/DCIM/100CANON/IMG_%1.JPG").arg(4100 + i), i);
    }
    // Seeds 20 to 22 stay clear of the 0 to 7 used above, so no two pictures on the card share a
    // hue or a noise pattern.
    for (int i = 0; i < 3; ++i) {
        WriteShotJpeg(Card + QString("/DCIM/101CANON/IMG_%1.JPG").arg(4200 + i), 20 + i);
    }
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    frm.resize(1200, 800);
    TFormDeviceView& view = ShowDevices(frm);
    QStandardItem* card = Child(view.RemovableRoot, "CARD");
    ASSERT_TRUE(card);
    Select(view, card);
    // AllBuilt is false for an empty view, so this also waits for the card's pictures to appear.
    ASSERT_TRUE(testsupport::waitFor([&] { return AllBuilt(view); }, 20000));
    view.tvDevices->expandAll();
    Shoot(frm, kShots[0]);

    // The cast is unchecked and relies on the card's node still being selected; the pointer is
    // used again for the clear dialog's label.
    auto* device = static_cast<TRemovableImageDev*>(view.GetSelectedDevice());
    TFormRemDevProperties removable(&frm);
    removable.SetupFromDev(*device);
    ShootTabs(removable, kShots[1], kShots[2], kShots[3]);

    TRemoteImageDev remote;
    remote.Location = Dir.path() + "/share";
    remote.Name = "Family NAS";
    TFormRemoteDevProperties remoteForm(&frm);
    remoteForm.SetupFromDev(remote);
    ShootTabs(remoteForm, kShots[4], kShots[5], kShots[6]);

    TWiaImageDev camera;
    camera.SetDevName("Canon PowerShot A80");
    TFormWiaDevProperties wia(&frm);
    wia.SetupFromDev(camera);
    wia.show();
    Shoot(wia, kShots[7]);
    wia.hide();

    TFormClearDevice clear(&frm);
    clear.LblDevName->setText(device->GetDescr());
    clear.show();
    Shoot(clear, kShots[8]);
    clear.hide();
}

TEST_F(DeviceScreenshotsTest, DeviceWindowsUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    // The string must match the suite and test name above, so renaming either means changing it
    // here too.
    testsupport::photographUnderXvfb("DeviceScreenshotsTest.PhotographsTheViewAndDialogs", kShots);
}

} // namespace
