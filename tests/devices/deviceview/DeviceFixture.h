#pragma once
// The program started with the device features joined, on a mount table the test gives: a
// folder of the test's plays the memory card, mounted until the test ejects it. Ejecting goes
// through a recording runner, so no real drive is touched.
#include "ImportFixture.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "controls/grid/ThumbView.h"
#include "devices/device/Drives.h"
#include "devices/device/ImageDev.h"
#include "devices/device/ImageDevices.h"
#include "devices/deviceview/DeviceView.h"

#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTreeView>

namespace devicetest {

// A camera JPEG of its own noisy content: far above 50 KB at this size.
inline QString WriteCameraJpeg(const QString& path, int seed, int width = 1200, int height = 900) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed + 1));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = random.generate() | 0xff000000u;
        }
    }
    image.save(path, "JPEG", 80);
    return path;
}

class DeviceProgramTest : public importtest::ImportProgramTest {
protected:
    void SetUp() override {
        ImportProgramTest::SetUp();
        ImageDevices().Clear();
        QDir().mkpath(Card);
        SetMountInfoSource([this] {
            QString table = "1 0 8:1 / / rw - ext4 /dev/testroot rw\n";
            if (Mounted) {
                table += "2 1 8:17 / " + Card + " rw - vfat /dev/testcard1 rw\n";
            }
            return table;
        });
        SetRemovableDeviceTest([](const QString& device) { return device == "/dev/testcard1"; });
        SavedRunner = EjectRunner();
        SavedSource = DriveSource();
        DriveSource() = MountTableDrives;
        EjectRunner() = {[this](const TDriveInfo& drive) {
                             Calls << "Unmount " + drive.MountPoint;
                             Mounted = false;
                             return true;
                         },
                         [this](const TDriveInfo& drive) {
                             Calls << "Eject " + drive.MountPoint;
                             return true;
                         }};
    }
    void TearDown() override {
        ImportProgramTest::TearDown();
        ImageDevices().Clear();
        EjectRunner() = SavedRunner;
        DriveSource() = SavedSource;
        SetMountInfoSource({});
        SetRemovableDeviceTest({});
    }

    TFormDeviceView& DeviceView(TFormMainFrm& frm) {
        TFormDeviceView* view = DeviceViewOf(frm);
        EXPECT_TRUE(view);
        return *view;
    }

    TFormDeviceView& ShowDevices(TFormMainFrm& frm) {
        Trigger(frm, "ActionViewDevices");
        return DeviceView(frm);
    }

    // The node of the device whose text starts with text, below root.
    static QStandardItem* Child(QStandardItem* root, const QString& text) {
        for (int row = 0; root && row < root->rowCount(); ++row) {
            if (root->child(row)->text().startsWith(text)) {
                return root->child(row);
            }
        }
        return nullptr;
    }

    static void Select(TFormDeviceView& view, QStandardItem* item) {
        view.tvDevices->setCurrentIndex(item->index());
    }

    // Every shown picture has its thumbnail (the album view's worker built them).
    static bool AllBuilt(TFormDeviceView& view) {
        const std::vector<TPict*> shown = view.ShownPicts();
        return !shown.empty() &&
               std::all_of(shown.begin(), shown.end(), [](TPict* p) { return p->IsParsed(); });
    }

    QString Card = Dir.path() + "/media/CARD";
    bool Mounted = true;
    QStringList Calls;
    TEjectRunner SavedRunner;
    TDriveSource SavedSource;
};

} // namespace devicetest
