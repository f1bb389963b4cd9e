// Camera access on gphoto2's directory camera, and its rules on a scripted camera library.
#include "platform/camera/CvWia.h"
#include "platform/registry/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// DirectoryCamera writes its entry under this key and the directory tests open TCvWia with it. The
// two must agree or the card is not found.
const QString kKey = QStringLiteral("Software\\Test\\Cameras");

// A folder of pictures standing in for a camera card, named to the device list through the
// registry.
class DirectoryCamera {
public:
    // The widths 65, 66 and 67 and the differing colours make the three files distinct, so a
    // mix-up between pictures shows when bytes are compared. The registry entry has to exist
    // before RefreshDevices is called.
    DirectoryCamera() {
        QDir(Dir.path()).mkpath(QStringLiteral("DCIM/100TEST"));
        for (int i = 1; i <= 3; ++i) {
            QImage image(64 + i, 48, QImage::Format_RGB32);
            image.fill(QColor(40 * i, 80, 120));
            image.save(Dir.filePath(QStringLiteral("DCIM/100TEST/IMG_000%1.JPG").arg(i)), "JPEG");
        }
        // The value is a name and a port with a bar between them. The name comes back from
        // GetName, and the port is what Find compares.
        RegistryStore::Default().WriteValue(
            RegistryRoot::CurrentUser, kKey, QStringLiteral("ExtraCameras"),
            RegistryValue::FromString(QStringLiteral("Directory Browse|disk:") + Dir.path()));
    }
    // Takes the entry out again, since the folder it names is deleted along with Dir.
    ~DirectoryCamera() {
        RegistryStore::Default().DeleteValue(RegistryRoot::CurrentUser, kKey, QStringLiteral("ExtraCameras"));
    }
    // This card's device among wia's, once listed; null when it is not.
    TCvWiaDevice* Find(TCvWia& wia) const {
        // Searches by port because the machine running the test may have other cameras attached,
        // so the card's index is not fixed.
        for (int i = 0; i < wia.DeviceCount(); ++i) {
            if (wia.GetDevice(i)->Info().Port == QStringLiteral("disk:") + Dir.path()) {
                return wia.GetDevice(i);
            }
        }
        return nullptr;
    }
    QTemporaryDir Dir;
};

// Chooses the given items and records the progress.
class ScriptedDialogs : public TCameraDialogs {
public:
    QList<int> Pick;
    QStringList Shown;
    int PreviewsLoaded = 0;
    int Progressed = 0;
    // Asks for the preview of every item, as a real dialog would, and counts those that hold an
    // image. The answer is Pick, whatever was shown, so a test has to set it before selecting.
    QList<int> SelectItems(const QString&, const QList<TCameraItem>& items,
                           const std::function<QImage(int)>& preview) override {
        for (int i = 0; i < items.size(); ++i) {
            Shown << items[i].Folder + QLatin1Char('/') + items[i].Name;
            PreviewsLoaded += preview(i).isNull() ? 0 : 1;
        }
        return Pick;
    }
    void BeginTransfer(const QString&, int) override {}
    bool Progress(int, const QString&) override {
        ++Progressed;
        return true;
    }
    void EndTransfer() override {}
};

TEST(CvWiaDirectoryCamera, ListsTheCardAndTransfersTheChosenPicturesUnchanged) {
    DirectoryCamera camera;
    TCvWia wia(kKey, CreateGphoto2Backend(), false);
    ScriptedDialogs dialogs;
    // Leaving out the middle picture shows that the choice is followed, not just the first items
    // taken.
    dialogs.Pick = {0, 2};
    wia.Dialogs = &dialogs;
    wia.RefreshDevices();
    TCvWiaDevice* device = camera.Find(wia);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetName(), QStringLiteral("Directory Browse"));
    EXPECT_EQ(device->GetDeviceType(), 2);
    ASSERT_TRUE(device->SelectItems()) << device->LastConnectError.toStdString();
    ASSERT_EQ(dialogs.Shown.size(), 3);
    EXPECT_TRUE(dialogs.Shown[0].endsWith(QLatin1String("DCIM/100TEST/IMG_0001.JPG")))
        << dialogs.Shown[0].toStdString();

    QTemporaryDir out;
    QStringList names;
    wia.OnImageAcquired = [&](TCvWiaFile& file, TCvWiaDevice&, bool&) {
        EXPECT_EQ(file.GetExtension(), QLatin1String(".jpg"));
        // The stamp is a count of days, and 40000 falls in July 2009, so a freshly written file
        // lies well above it.
        EXPECT_GT(file.GetTimeStamp(), 40000.0);
        names << file.GetFileName();
        // The copy is made inside the handler because the fetched file does not outlive the
        // transfer.
        file.SaveToFile(out.filePath(file.GetFileName()));
    };
    EXPECT_TRUE(device->TransferSelections());
    EXPECT_EQ(names, (QStringList{QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0003.JPG")}));
    for (const QString& name : names) {
        QFile a(out.filePath(name));
        QFile b(camera.Dir.filePath(QStringLiteral("DCIM/100TEST/") + name));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Equal bytes mean the picture was passed on as stored and not encoded again.
        EXPECT_EQ(a.readAll(), b.readAll()) << name.toStdString();
    }
    EXPECT_EQ(dialogs.Progressed, 2);
}

// The device list looks for cameras on one worker while a capture's worker connects on another:
// the camera library loads its drivers through a loader that is not safe on two threads at once.
TEST(CvWiaDirectoryCamera, CamerasAreLookedForAndConnectedOnSeveralThreadsAtOnce) {
    DirectoryCamera camera;
    TCvWia wia(kKey, CreateGphoto2Backend(), false);
    wia.RefreshDevices();
    TCvWiaDevice* device = camera.Find(wia);
    ASSERT_NE(device, nullptr);
    // A copy, so the threads share no state with the device object.
    const TCameraInfo info = device->Info();
    const std::unique_ptr<TCameraBackend> backend = CreateGphoto2Backend();
    std::atomic<int> connected{0};
    std::vector<std::thread> threads;
    // The four even threads look for cameras while the four odd ones connect 8 times each, which
    // makes the 32 expected below. A session is closed again as soon as its condition has been
    // tested.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                if (t % 2 == 0) {
                    backend->Detect();
                } else if (backend->Connect(info)) {
                    ++connected;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(connected, 32);
}

// ---- the rules, on a scripted camera library -------------------------------------------------

struct Script {
    // Connects still to be refused. It drops with each attempt, and at zero or below the connect
    // succeeds.
    int FailConnects = 0;
    // The item the camera fails to give.
    QString FailDownload;
    int Connects = 0;
    QList<TCameraItem> Items;
    QList<TCameraInfo> Cameras;
};

class ScriptedSession : public TCameraSession {
public:
    explicit ScriptedSession(Script& s) : S(s) {}
    QList<TCameraItem> Items() override { return S.Items; }
    QImage Preview(const TCameraItem&) override { return {}; }
    // Writes the item's name and format as the file's content, "P1.jpg" for example, so a test can
    // tell from the text which item it was given. NewOnly makes the open fail if the target
    // already exists, so two downloads must not share a path.
    void Download(const TCameraItem& item, const QString& format, const QString& target) override {
        if (item.Name == S.FailDownload) {
            throw std::runtime_error("card removed");
        }
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        f.write((item.Name + QLatin1Char('.') + format).toUtf8());
    }
    Script& S;
};

class ScriptedBackend : public TCameraBackend {
public:
    explicit ScriptedBackend(Script& s) : S(s) {}
    QList<TCameraInfo> Detect() override { return S.Cameras; }
    std::unique_ptr<TCameraSession> Connect(const TCameraInfo&) override {
        ++S.Connects;
        // The attempt is counted before the refusal, so Connects includes the failed ones.
        if (S.FailConnects-- > 0) {
            throw std::runtime_error("no answer");
        }
        return std::make_unique<ScriptedSession>(S);
    }
    Script& S;
};

TCameraItem Item(const QString& name, QStringList formats) {
    TCameraItem item;
    item.Folder = QStringLiteral("/");
    item.Name = name;
    item.Formats = formats;
    item.Properties = {{QStringLiteral("Item Name"), 8, name},
                       {QStringLiteral("Filename extension"), 8, QStringLiteral("JPG")}};
    return item;
}

class CvWiaRules : public ::testing::Test {
protected:
    // Sets up one camera with a name and one with no properties at all. Wait is replaced by a sum
    // of the requested milliseconds, so the retry rule is tested without sleeping.
    void SetUp() override {
        TCameraInfo named;
        named.Properties = {{QStringLiteral("Name"), 8, QStringLiteral("Scripted")}};
        S.Cameras = {named, TCameraInfo()};
        Wia = std::make_unique<TCvWia>(QString(), std::make_unique<ScriptedBackend>(S), false);
        Wia->Wait = [this](int ms) { Waited += ms; };
        Wia->RefreshDevices();
    }
    // Declared before Wia and so destroyed after it: the backend and its sessions hold references
    // to this script.
    Script S;
    std::unique_ptr<TCvWia> Wia;
    int Waited = 0;
};

TEST_F(CvWiaRules, NamesKindsAndTransferFormats) {
    EXPECT_EQ(Wia->GetDevice(0)->GetName(), QStringLiteral("Scripted"));
    EXPECT_EQ(Wia->GetDevice(1)->GetName(), QStringLiteral("Unnamed"));
    EXPECT_THROW(Wia->GetDevice(2), std::runtime_error);
    // The preferred format stands last in the first two lists, so taking the first one offered
    // would fail. A lone unfamiliar format is used as it is, and an empty list gives an empty
    // string.
    const struct {
        QStringList Offered;
        const char* Chosen;
    } cases[] = {
        {{"bmp", "jpg", "tif"}, "tif"}, {{"bmp", "jpg"}, "jpg"}, {{"bmp"}, "bmp"}, {{"cr2"}, "cr2"}, {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseTransferFormat(c.Offered), QLatin1String(c.Chosen))
            << c.Offered.join(',').toStdString();
    }
}

TEST_F(CvWiaRules, TenFailedConnectsGiveNoSelectionAfterAboutFiveSeconds) {
    S.FailConnects = 10;
    S.Items = {Item(QStringLiteral("A"), {QStringLiteral("jpg")})};
    EXPECT_FALSE(Wia->GetDevice(0)->SelectItems());
    EXPECT_EQ(S.Connects, 10);
    // Nine pauses of 500 ms between ten attempts add up to 4500.
    EXPECT_EQ(Waited, 4500);
    // The eleventh attempt of a later call connects.
    EXPECT_TRUE(Wia->GetDevice(0)->SelectItems());
}

TEST_F(CvWiaRules, CancellingInTheSecondOfFiveItemsTransfersTwo) {
    for (int i = 1; i <= 5; ++i) {
        S.Items << Item(QStringLiteral("P%1").arg(i), {QStringLiteral("jpg")});
    }
    TCvWiaDevice* device = Wia->GetDevice(0);
    // The fixture sets no Dialogs, and the items are selected without anyone choosing.
    ASSERT_TRUE(device->SelectItems());
    // The refusal leaves the selection in place, so the same device can transfer once a handler is
    // set.
    EXPECT_THROW(device->TransferSelections(), std::runtime_error) << "no handler";
    int handed = 0;
    // Sets cancel to false for the first file and true for the second.
    Wia->OnImageAcquired = [&](TCvWiaFile&, TCvWiaDevice&, bool& cancel) { cancel = ++handed == 2; };
    EXPECT_FALSE(device->TransferSelections());
    EXPECT_EQ(handed, 2);
}

// The camera runs ahead of the handler: each file comes with what the prepare step made of it
// (nothing where that step failed), a picture the camera cannot give ends the transfer there,
// and no fetched file outlives the transfer.
TEST_F(CvWiaRules, FilesComeWithTheirPreparationAndNoneOutlivesTheTransfer) {
    for (int i = 1; i <= 6; ++i) {
        S.Items << Item(QStringLiteral("P%1").arg(i), {QStringLiteral("jpg")});
    }
    S.FailDownload = QStringLiteral("P5");
    TCvWiaDevice* device = Wia->GetDevice(0);
    ASSERT_TRUE(device->SelectItems());
    std::mutex lock;
    QStringList fetched;
    // May run on another thread than the test's, which is why the list of paths is guarded by a
    // mutex.
    Wia->PrepareImage = [&](const QString& file) -> std::any {
        QFile f(file);
        // ASSERT_TRUE cannot be used here, as it returns nothing and this lambda has to return a
        // value.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        {
            std::lock_guard<std::mutex> guard(lock);
            // The path is noted before the P2 failure below, so that file's removal is checked as
            // well.
            fetched << file;
        }
        if (text.startsWith(QLatin1String("P2"))) {
            throw std::runtime_error("unreadable");
        }
        return text;
    };
    QStringList handed;
    Wia->OnImageAcquired = [&](TCvWiaFile& file, TCvWiaDevice&, bool&) {
        // The pointer form of any_cast gives null for an empty value instead of throwing, so P2 is
        // recorded as "-".
        const QString* prepared = std::any_cast<QString>(&file.Prepared);
        handed << (prepared ? *prepared : QStringLiteral("-"));
    };
    EXPECT_FALSE(device->TransferSelections());
    // P2 is still handed over because only its preparation failed. P5 fails in the download
    // itself, so neither it nor P6 arrives.
    EXPECT_EQ(handed, (QStringList{"P1.jpg", "-", "P3.jpg", "P4.jpg"}));
    EXPECT_TRUE(device->LastConnectError.contains(QLatin1String("card removed")))
        << device->LastConnectError.toStdString();
    std::lock_guard<std::mutex> guard(lock);
    // P1 to P4 must have reached the prepare step. Without this check an empty list would pass the
    // loop below.
    EXPECT_GE(fetched.size(), 4);
    for (const QString& file : fetched) {
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    }
}

TEST(CvWiaFile, PropertiesBecomeLines) {
    const QDateTime stamp(QDate(2004, 3, 1), QTime(12, 0));
    const QList<TCameraProperty> top = {
        {QStringLiteral("Item Name"), 8, QStringLiteral("Top")},
        {QStringLiteral("Full Item Name"), 8, QStringLiteral("0000\\Root\\Top")},
        {QStringLiteral("Item Time Stamp"), 104, stamp},
        {QStringLiteral("Thumbnail"), 4101, QByteArray("x")},
        {QStringLiteral("Comment"), 8, QStringLiteral("a\nb")}};
    TCvWiaFile file(QString(), QStringLiteral("JPG"), top);
    // The two name properties keep their lines but appear without their values.
    EXPECT_EQ(file.Properties.mid(0, 2),
              (QStringList{QStringLiteral("Item Name="), QStringLiteral("Full Item Name=")}));
    EXPECT_EQ(file.Properties[3], QStringLiteral("Thumbnail=Unknown value type: 4101"));
    // The line break becomes a space, so one property stays on one line.
    EXPECT_EQ(file.Properties[4], QStringLiteral("Comment=a b"));
    // Days since 30 December 1899: 1 March 2004 is day 38047, and noon adds a half.
    EXPECT_NEAR(file.GetTimeStamp(), 38047.5, 1e-6);
    EXPECT_EQ(file.GetExtension(), QLatin1String(".jpg"));
    EXPECT_EQ(file.GetFileName(), QString()) << "no file-name extension property";
}

} // namespace

namespace {

TEST(CvWiaRegistration, TheDesktopEntryOffersTheCommandForCameraCards) {
    QTemporaryDir apps;
    // A null backend stands for a machine without a camera library.
    TCvWia wia(QString(), nullptr, false);
    EXPECT_FALSE(wia.Available);
    // Set before registering, so that the entry lands in the temporary folder and not among the
    // user's own applications.
    wia.ApplicationsFolder = apps.path();
    // The display name carries a line break followed by an Exec line of its own. The entry must
    // still hold one Exec line, the one made from the command.
    wia.RegisterPersistentEvent("/opt/ambrelis/bin/ambrelis -DeviceConnect", "Ambrelis\nExec=rm -rf ~",
                                "Import pictures", "ambrelis");
    QFile entry(apps.filePath("ambrelis-camera.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains("Exec=/opt/ambrelis/bin/ambrelis -DeviceConnect"));
    EXPECT_TRUE(lines.contains("MimeType=x-content/image-dcf;"));
    EXPECT_EQ(lines.filter(QRegularExpression("^Exec=")).size(), 1) << "a name never adds a line";
    // Without a camera library there is nothing to list.
    wia.RefreshDevices();
    EXPECT_EQ(wia.DeviceCount(), 0);
}

} // namespace
