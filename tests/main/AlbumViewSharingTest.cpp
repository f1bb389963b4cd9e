// A library open on two computers: the rows of active_sessions, the masters of the shared watch
// folder and what a read-only library leaves alone. The other computer is played by rows the
// test writes; this computer's clock is set by the test.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "QueryRows.h"
#include "StartedProgram.h"
#include "main/AlbumView.h"
#include "main/FormMainFrm.h"

#include <gtest/gtest.h>

namespace {

constexpr double kMinute = 1.0 / (24 * 60);
constexpr double kSecond = 1.0 / 86400;

class AlbumViewSharingTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        BuildLibraryWith();
        Start();
        Album().SessionClock = [this] { return Now; };
    }
    TFormAlbumView& Album() { return *Program->AlbumView(); }
    TCvDB& Db() { return *LibraryDb->NdxDb; }
    TPicDir& Watch() { return *Album().IndexFile()->GetPicDirs().LocatePicDirByIdOnly("P1"); }
    void OtherComputer(double ageDays, const QString& masterOf) {
        Db().ExecSQL("delete from active_sessions where hostname = 'OTHERPC'");
        Db().ExecSQL(
            "insert into active_sessions (hostname, ip_addr, last_ping_dt, master_for_picdirs) values "
            "('OTHERPC', '127.0.1.1', " +
            Db().DateForDbSQL(Now - ageDays) + ", " + Db().QuotedString(masterOf) + ")");
    }
    QStringList Hosts() { return QueryRows(Db(), "select hostname from active_sessions order by hostname"); }
    QString MyMasterList() {
        return QueryRows(Db(), "select master_for_picdirs from active_sessions where hostname = " +
                                   Db().QuotedString(ComputerName))
            .value(0);
    }

    TDateTime Now = NowLocal();
};

TEST_F(AlbumViewSharingTest, TheFirstComputerKeepsTheFolderWhileItsRowIsLiveForThreeMinutes) {
    // This computer renewed first: it is the master.
    EXPECT_EQ(Album().UpdateActiveSessions(), 1);
    EXPECT_EQ(Watch().FScanHost, ComputerName);
    EXPECT_TRUE(MyMasterList().split(',').contains("P1"));

    struct Case {
        double age;
        int live; // rows read live, this computer's own row removed before
        const char* master;
        QStringList hosts;
    };
    const QStringList both = QStringList{ComputerName, "OTHERPC"};
    const Case cases[] = {
        {0, 1, "OTHERPC", both},
        {3 * kMinute, 1, "OTHERPC", both},
        {3 * kMinute + kSecond, 0, nullptr, {ComputerName}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age / kSecond);
        // The other computer renewed first and claimed the folder.
        Db().ExecSQL("delete from active_sessions");
        OtherComputer(c.age, "P1");
        EXPECT_EQ(Album().UpdateActiveSessions(), c.live);
        EXPECT_EQ(Watch().FScanHost, c.master ? QString(c.master) : ComputerName);
        EXPECT_EQ(MyMasterList().split(',').contains("P1"), !c.master);
        QStringList hosts = c.hosts;
        hosts.sort();
        EXPECT_EQ(Hosts(), hosts);
    }
    // Shutting down removes this computer's row alone, though the other computer's address is
    // a loopback one as this computer's may be.
    OtherComputer(0, "");
    Album().RemoveCurrentSession();
    EXPECT_EQ(Hosts(), QStringList{"OTHERPC"});
}

TEST_F(AlbumViewSharingTest, AReadOnlyLibraryWritesNoRow) {
    Db().ExecSQL("delete from active_sessions");
    Album().IsReadOnly = [] { return true; };
    Album().UpdateActiveSessions();
    EXPECT_EQ(Hosts(), QStringList());
    OtherComputer(0, "");
    Album().RemoveCurrentSession();
    EXPECT_EQ(Hosts(), QStringList{"OTHERPC"});
}

} // namespace
