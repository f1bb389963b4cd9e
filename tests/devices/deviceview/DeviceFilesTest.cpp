// What the device view holds open on a drive: a drive it showed lets go of its files once it is
// no longer shown and after Eject, so the desktop can unmount it; an eject that fails says so.
// And the scanners are listed on a worker, so the first showing of the view never waits.
#include "DeviceFixture.h"
#include "Library/Utils/db/AmDB.h"
#include "common/TestSupport.h"
#include "main/frame/FormMainFrm.h"

#include <QSemaphore>

using namespace devicetest;

namespace {

// The files below folder that this process holds open.
QStringList OpenFilesUnder(const QString& folder) {
    const QString root = QFileInfo(folder).canonicalFilePath() + "/";
    QStringList open;
    const QDir fds("/proc/self/fd");
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if (target.startsWith(root)) {
            open << target;
        }
    }
    return open;
}

class DeviceFilesTest : public DeviceProgramTest {
protected:
    // A card that carries a library of its own: the view reads it, its thumbnails kept open.
    void MakeCardLibrary() {
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(Card + "/Ndx", false);
        db.CloseDatabases();
    }
    QStandardItem* CardNode(TFormDeviceView& view) { return Child(view.RemovableRoot, "CARD"); }
};

TEST_F(DeviceFilesTest, ADriveLetsGoOfItsFilesOnceNotShownAndAfterEject) {
    MakeCardLibrary();
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    TFormDeviceView& view = ShowDevices(frm);
    ASSERT_TRUE(CardNode(view));
    Select(view, CardNode(view));
    ASSERT_TRUE(view.GetSelectedDevice() && view.GetSelectedDevice()->NdxLoaded);
    ASSERT_FALSE(OpenFilesUnder(Card).isEmpty()) << "the card's thumbnails are read while it is shown";

    // Another node, then another view: the card lets go each time, and is read again when shown.
    Select(view, view.RemoteRoot);
    EXPECT_EQ(OpenFilesUnder(Card), QStringList());
    Select(view, CardNode(view));
    EXPECT_TRUE(view.GetSelectedDevice()->NdxLoaded);
    EXPECT_FALSE(OpenFilesUnder(Card).isEmpty());
    Trigger(frm, "ActionViewAll");
    EXPECT_EQ(OpenFilesUnder(Card), QStringList());
    ShowDevices(frm);
    Select(view, CardNode(view));
    EXPECT_FALSE(OpenFilesUnder(Card).isEmpty());

    // Without a system bus to ask, the eject fails: the user is told, and the files stay closed.
    EjectRunner() = SavedRunner;
    Trigger(frm, "ActionEjectDevice");
    EXPECT_EQ(Prompter->Shown.filter("could not be ejected").size(), 1)
        << Prompter->Shown.join("\n").toStdString();
    EXPECT_EQ(OpenFilesUnder(Card), QStringList());
    EXPECT_TRUE(CardNode(view)) << "the drive is still there";
}

TEST_F(DeviceFilesTest, ScannersAreListedOnAWorkerAndShownWhenTheAnswerComes) {
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    TFormDeviceView* made = DeviceViewOf(frm);
    ASSERT_TRUE(made);
    // A scanner backend that answers only when the test lets it.
    auto answer = std::make_shared<QSemaphore>();
    made->ListScannersOnWorker([answer] {
        answer->tryAcquire(1, 10000);
        return QStringList{"Slow scanner"};
    });
    TFormDeviceView& view = ShowDevices(frm);
    EXPECT_EQ(view.TwainRoot->rowCount(), 0) << "the window did not wait for the scanners";
    EXPECT_TRUE(view.ListingScanners());
    answer->release();
    ASSERT_TRUE(testsupport::waitFor([&] { return Child(view.TwainRoot, "Slow scanner") != nullptr; }, 5000));
    // Later refreshes keep the scanner while they ask again.
    answer->release(100);
    view.RefreshTree();
    EXPECT_TRUE(Child(view.TwainRoot, "Slow scanner"));
}

} // namespace
