#pragma once
// Program-wide state for the device model: preferences, an open library for device_settings,
// the device library hooks pointing at a library index of the test's, and drives the test lists.
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "LibraryFixtures.h"
#include "devices/device/Drives.h"
#include "devices/device/ImageDev.h"
#include "devices/device/ImageDevices.h"
#include "main/frame/FormMainFrm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class DeviceModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
        DeviceLibrary() = {};
        DeviceLibrary().Index = &Library;
        SavedSource = DriveSource();
        DriveSource() = [this](const QStringList& extraRemovable, const QStringList& extraCD) {
            QList<TDriveInfo> drives = Drives;
            for (const QString& point : extraRemovable + extraCD) {
                TDriveInfo info;
                info.MountPoint = point;
                info.Optical = extraCD.contains(point);
                drives << info;
            }
            return drives;
        };
    }
    void TearDown() override {
        DriveSource() = SavedSource;
        DeviceLibrary() = {};
        fixtures::TearDownProgramState();
    }

    // A folder of the test's as a drive, with the label given.
    TDriveInfo Drive(const QString& name, const QString& label = {}) {
        TDriveInfo info;
        info.MountPoint = Dir.path() + "/" + name;
        info.Label = label;
        QDir().mkpath(info.MountPoint);
        return info;
    }

    static void Touch(const QString& path, const QByteArray& bytes = "x") {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir Dir;
    TCvIndexFile Library;
    QList<TDriveInfo> Drives;
    TDriveSource SavedSource;
};
