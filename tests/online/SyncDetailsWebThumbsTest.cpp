// The sync details dialog with the web thumbnail thread the program hands it, against the fake
// service on 127.0.0.1: a web-side picture without thumbnail is asked for the account's user,
// shown waiting and drawn when it arrives; the device sync's details ask for nothing; closing
// stops the thread, and one that will not stop is logged and left to end by itself.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/list/PictList.h"
#include "OnlineFixtures.h"
#include "ProgramFeatures.h"
#include "controls/grid/ThumbView.h"
#include "devices/sync/SyncDetails.h"
#include "online/WebThumbThread.h"

#include <QBuffer>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest/QTest>

using onlinetests::OnlineTest;
using onlinetests::PauseGate;

namespace {

// Notes a paint of the widget it watches once the condition holds.
class PaintAfter : public QObject {
public:
    explicit PaintAfter(std::function<bool()> condition) : FCondition(std::move(condition)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        Seen = Seen || (event->type() == QEvent::Paint && FCondition());
        return QObject::eventFilter(watched, event);
    }
    bool Seen = false;

private:
    std::function<bool()> FCondition;
};

class SyncDetailsWebThumbsTest : public OnlineTest {
protected:
    void SetUp() override {
        StartService();
        LogFileName = Dir.path() + "/errors.log";
        AddProgramFeatures();
        Program = SyncDetailsThumbThreadMaker();
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&Jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        // The web side of a sync: the album "Web" with one picture to be added here, whose
        // thumbnail neither index has.
        TCvAlbum* album = Changes.GetAlbums().Add();
        album->SetName("Web");
        album->AddRootGroup("Web", gtAll, -1);
        album->MergeAction = kMergeAdd;
        Pict = Changes.AddNewPic(TPict::CreateWithInit("/online/harbour.jpg"), false);
        Pict->Data.merge = 1;
        Pict->AddToAlbum(album->AlbumId(), 0);
    }
    void TearDown() override {
        Release();
        SyncDetailsThumbThreadMaker() = Program;
        OnlineTest::TearDown();
    }

    // getthumb answers once the test releases it.
    void HoldThumbnails() {
        Service->On("getthumb", [this](const FakeRequest&) {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [this] { return FReleased; });
            return FakeReply{200, Jpeg, "image/jpeg"};
        });
    }
    void Release() {
        {
            std::lock_guard lock(FLock);
            FReleased = true;
        }
        FWake.notify_all();
    }

    // Clicks the album's node in the dialog's tree.
    void ClickAlbum(TFormSyncDetails& details) {
        const QList<QStandardItem*> found =
            details.TreeModel->findItems("Web", Qt::MatchStartsWith | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty());
        details.tvAlbums->scrollTo(found[0]->index());
        QTest::mouseClick(details.tvAlbums->viewport(), Qt::LeftButton, {},
                          details.tvAlbums->visualRect(found[0]->index()).center());
        ASSERT_EQ(details.Shown, std::vector<TPict*>{Pict});
    }

    // Whether the grid shows red, the colour of the served thumbnail.
    static bool ShowsRed(TThumbView& grid) {
        const QImage shot = grid.viewport()->grab().toImage();
        for (int y = 0; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                    return true;
                }
            }
        }
        return false;
    }

    static QString Log() {
        QFile file(LogFileName);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The program's maker, put back after a test that changed it.
    TThumbFetchThreadMaker Program;
    TCvIndexFile Changes;
    TPict* Pict = nullptr;
    QByteArray Jpeg;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FReleased = false;
};

} // namespace

TEST_F(SyncDetailsWebThumbsTest, AWebPictureIsAskedForTheUserShownWaitingAndDrawnWhenItArrives) {
    HoldThumbnails();
    TFormSyncDetails details(Changes, "{USER}");
    details.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&details));
    ClickAlbum(details);
    ASSERT_TRUE(testsupport::waitFor([&] { return Service->Requests("getthumb").size() == 1; }, 10000));
    const FakeRequest asked = Service->Requests("getthumb")[0];
    EXPECT_EQ(asked.Param("userid"), "{USER}");
    EXPECT_EQ(asked.Param("pictid"), Pict->GetIdStr());
    EXPECT_TRUE(Pict->IsWaitingToBuild()) << "shown with the waiting mark while the service answers";
    EXPECT_FALSE(ShowsRed(*details.ThumbViewChgs));

    // The grid paints again once the thumbnail is in the picture, and shows it.
    PaintAfter painted([&] { return Pict->HasThumbnailLoaded(); });
    details.ThumbViewChgs->viewport()->installEventFilter(&painted);
    Release();
    EXPECT_TRUE(testsupport::waitFor([&] { return painted.Seen; }, 10000)) << "the cell is drawn again";
    EXPECT_TRUE(ShowsRed(*details.ThumbViewChgs));

    QTest::mouseClick(details.BtnClose, Qt::LeftButton);
    EXPECT_FALSE(details.isVisible());
    EXPECT_EQ(details.ThumbThread, nullptr) << "closing ends the thread";
    EXPECT_FALSE(Log().contains("Terminating")) << Log().toStdString();
}

// The device sync's details have no user: the thread takes the picture off its queue and asks
// for nothing.
TEST_F(SyncDetailsWebThumbsTest, TheDeviceSyncsDetailsMakeNoRequest) {
    Service->Reply("getthumb", Jpeg);
    TFormSyncDetails details(Changes, QString());
    details.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&details));
    ClickAlbum(details);
    ASSERT_NE(details.ThumbThread, nullptr);
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return Pict->IsWaitingToBuild() && details.ThumbThread->QueuedCount() == 0; }, 10000));
    EXPECT_TRUE(Service->Requests("getthumb").empty());
    EXPECT_FALSE(Pict->HasThumbnailLoaded());
    details.close();
}

// A thread that does not end within the bound is written to the error log and left to free
// itself when it ends; the closed dialog hears nothing from it.
TEST_F(SyncDetailsWebThumbsTest, AThreadThatWillNotEndIsLoggedAndLeftToEndByItself) {
    PauseGate gate;
    SyncDetailsThumbThreadMaker() = [&](const QString& userId) -> std::unique_ptr<TThumbFetchThread> {
        TTransferTiming timing;
        timing.Pause = [&](int) { gate.Pause(); };
        return std::make_unique<TWebThumbThread>(userId, timing);
    };
    QPointer<QThread> left;
    {
        TFormSyncDetails details(Changes, "{USER}");
        details.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&details));
        ASSERT_TRUE(testsupport::waitFor([&] { return gate.Waiting(); }, 10000));
        left = details.ThumbThread.get();
        details.close();
        EXPECT_EQ(details.ThumbThread, nullptr);
        EXPECT_FALSE(left.isNull()) << "still running, not freed under its feet";
    }
    EXPECT_TRUE(
        Log().contains("Terminating FormSyncDetails.ThumbThread (because it would not exit normally) !"))
        << Log().toStdString();
    gate.Open();
    EXPECT_TRUE(testsupport::waitFor([&] { return left.isNull(); }, 10000)) << "freed once it ended";
}
