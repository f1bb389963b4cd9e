#pragma once
// What the online tests share: the preferences module with WebServer pointing at a fake
// service started for the test, pictures in a temporary folder, and a gate that steps a
// worker's pauses so no test sleeps.
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/AmPrefs.h"
#include "common/FakeOnlineService.h"
#include "common/LocalHttpServer.h"
#include "common/TestSupport.h"
#include "platform/http/HttpSessionHandle.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace onlinetests {

// A worker's pause that waits for the test: each Step lets one pause pass; Open lets all pass.
class PauseGate {
public:
    void Pause() {
        std::unique_lock lock(FLock);
        ++FWaiting;
        FWake.notify_all();
        FWake.wait(lock, [this] { return FOpen || FSteps > 0; });
        --FWaiting;
        if (!FOpen) {
            --FSteps;
        }
    }
    void Step() {
        std::lock_guard lock(FLock);
        ++FSteps;
        FWake.notify_all();
    }
    void Open() {
        std::lock_guard lock(FLock);
        FOpen = true;
        FWake.notify_all();
    }
    // True once the worker sits in a pause.
    bool Waiting() {
        std::lock_guard lock(FLock);
        return FWaiting > 0 && FSteps == 0;
    }

private:
    std::mutex FLock;
    std::condition_variable FWake;
    int FSteps = 0;
    int FWaiting = 0;
    bool FOpen = false;
};

class OnlineTest : public ::testing::Test {
protected:
    // tls: the fake serves https with its own CA, which the HTTP layer is told to trust.
    void StartService(bool tls = false) {
        Service = std::make_unique<FakeOnlineService>(tls ? Dir.path() + "/tls" : QString());
        RegSettings->WebServer = Service->Host();
        SetHttpTestCaFile(Service->CaFile);
    }
    void TearDown() override {
        SetHttpTestCaFile(QString());
        Service.reset();
    }

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = Dir.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString WriteJpeg(const QString& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = Dir.path() + "/" + name;
        EXPECT_TRUE(image.save(path, "JPG"));
        return path;
    }
    TPict* AddPicture(const QString& path) {
        Picts.push_back(TPict::CreateWithInit(path));
        return Picts.back().get();
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    TAmPrefsModule Prefs;
    std::unique_ptr<FakeOnlineService> Service;
    std::vector<std::unique_ptr<TPict>> Picts;
};

} // namespace onlinetests
