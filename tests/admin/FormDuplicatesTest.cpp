// Finding and merging duplicates over a small library: three identical files of one name, a
// renamed copy of them, and a file of the same size whose bytes differ but whose checksum (of
// the start of the file only) is the same.
#include "admin/FormDuplicates.h"
#include "common/PersonClick.h"
#include "controls/grid/ThumbView.h"

#include "AdminFixtures.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class DupHost : public adminfixtures::Scripted<TDuplicatesHost> {
public:
    TCvIndexFile& Index() override { return IndexFile; }
    void StopBackground() override { Calls << "stop"; }
    void RestartBackgroundAndSave() override { Calls << "restart"; }
    void DeletePic(const QString& fileName) override {
        Calls << "delete " + QFileInfo(fileName).fileName();
        if (TPict* pict = IndexFile.GetPictList().LocatePicByName(fileName)) {
            IndexFile.GetPictList().RemovePicFromList(pict);
        }
    }
    bool SkipRecycleBin() override { return true; }
    TPictureModule Module;
    TCvIndexFile IndexFile;
    QStringList Calls;
};

class FormDuplicatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QByteArray same(3000, 'a');
        QByteArray other = same;
        other[2999] = 'b';
        Add("one/a.jpg", same, "");
        Add("two/a.jpg", same, "second");
        Add("three/a.jpg", same, "");
        Add("copy.jpg", same, "");
        Add("other.jpg", other, "");
    }
    TPict& Add(const QString& name, const QByteArray& bytes, const QString& caption) {
        const QString path = Dir.path() + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        TPict* pict = Host.IndexFile.AddNewPic(TPict::CreateWithInit(path), true);
        pict->FOnline = true;
        pict->SetFilesize(bytes.size());
        pict->SetCrc(1234); // the checksum of the first bytes only: alike for all five
        pict->SetCaption(caption);
        // The first is the newest, and so each set's master.
        pict->Data.mod_dt = 45000 - Host.IndexFile.GetPictList().Count();
        return *pict;
    }
    QStringList Rows(const TFormDuplicates& form) const {
        QStringList rows;
        for (int r = 0; r < form.ngDupDetail->rowCount(); ++r) {
            rows << QFileInfo(form.ngDupDetail->item(r, nColFilename)->text()).fileName() +
                        (form.ngDupDetail->item(r, nColMaster)->text().isEmpty() ? "" : "*");
        }
        return rows;
    }
    QString File(const QString& name) const { return Dir.path() + "/" + name; }
    void Untick(TFormDuplicates& form, int row) {
        form.ngDupDetail->item(row, nColKeep)->setCheckState(Qt::Unchecked);
    }

    QTemporaryDir Dir;
    DupHost Host;
};

TEST_F(FormDuplicatesTest, CriteriaGroupTheFilesTheirWay) {
    TFormDuplicates form(Host);
    struct Case {
        int item;
        int sets;
        int setSize;
    };
    for (const Case& c : {Case{2, 1, 3}, Case{3, 1, 5}, Case{0, 1, 5}}) {
        form.SetCriterion(c.item);
        EXPECT_EQ(form.Sets().Count(), c.sets) << c.item;
        EXPECT_EQ(form.ngDupDetail->rowCount(), c.setSize) << c.item;
    }
    EXPECT_EQ(TFormDuplicates::ModeOfItem(2), 3);
    EXPECT_EQ(TFormDuplicates::ModeOfItem(3), 2);
    form.SetCriterion(2);
    EXPECT_TRUE(
        form.LblSelMsg->text().startsWith("3 duplicated files matching by filename of a.jpg (2 unnecessary"));
    EXPECT_TRUE(
        form.LblStats->text().startsWith("1 files with duplicates.  2 total duplicate files (utilizing "));
}

TEST_F(FormDuplicatesTest, NoDuplicatesLeavesMergeDisabled) {
    for (int i = Host.IndexFile.GetPictList().Count() - 1; i > 0; --i) {
        Host.IndexFile.GetPictList().RemovePicFromList(i);
    }
    TFormDuplicates form(Host);
    form.SetCriterion(0);
    EXPECT_FALSE(form.PanelNoDups->isHidden());
    EXPECT_FALSE(form.BtnMergeSelected->isEnabled());
    EXPECT_EQ(form.LblSelMsg->text(), "<None selected>");
}

TEST_F(FormDuplicatesTest, OneTickedRowIsRefused) {
    TFormDuplicates form(Host);
    form.show();
    form.SetCriterion(2);
    Untick(form, 1);
    Untick(form, 2);
    EXPECT_TRUE(testsupport::clickOn(form.BtnMergeSelected));
    EXPECT_EQ(Host.Shown,
              QStringList({"Warning: In order to merge a photo at least two pictures need to be selected."}));
    EXPECT_TRUE(Host.Calls.isEmpty());
}

TEST_F(FormDuplicatesTest, AnExactMergeRemovesOnlyTrueCopiesAndKeepsUntickedOnes) {
    TFormDuplicates form(Host);
    form.show();
    form.SetCriterion(0);
    const QStringList rows = Rows(form);
    ASSERT_EQ(rows.size(), 5);
    const int masterRow = int(rows.indexOf(QRegularExpression(".*\\*$")));
    ASSERT_GE(masterRow, 0);
    // Keep one copy un-ticked; the same-size different file stays ticked but is not a copy.
    const int keptRow = rows.indexOf("copy.jpg");
    Untick(form, keptRow);
    const QString master = form.ngDupDetail->item(masterRow, nColFilename)->text();
    // A read-only file goes all the same: its folder, not its mode, decides.
    ::chmod(QFile::encodeName(File("two/a.jpg")).constData(), 0444);
    EXPECT_TRUE(testsupport::clickOn(form.BtnMergeSelected));
    ASSERT_GE(Host.Shown.size(), 2);
    EXPECT_TRUE(Host.Shown[0].startsWith("Warning: If you proceed, 3 duplicate files will be removed"))
        << Host.Shown[0].toStdString();
    EXPECT_TRUE(
        Host.Shown.last().startsWith("Removed duplicates: 2 duplicate files were removed.\r\nNot removed"))
        << Host.Shown.last().toStdString();
    EXPECT_EQ(form.NotRemoved, QStringList({File("other.jpg")}));
    EXPECT_TRUE(QFile::exists(master));
    EXPECT_TRUE(QFile::exists(File("copy.jpg")));
    EXPECT_TRUE(QFile::exists(File("other.jpg")));
    EXPECT_EQ(Host.IndexFile.GetPictList().Count(), 3);
    // The master took over the caption of a merged picture.
    EXPECT_EQ(Host.IndexFile.GetPictList().LocatePicByName(master)->caption, "second");
    EXPECT_EQ(Host.Calls.first(), "stop");
    EXPECT_EQ(Host.Calls.last(), "restart");
}

TEST_F(FormDuplicatesTest, ANewMasterTakesOverAndTheFormerOneIsRemovedWhenTicked) {
    TFormDuplicates form(Host);
    form.show();
    form.SetCriterion(2);
    const QStringList rows = Rows(form);
    ASSERT_TRUE(rows[0].endsWith('*'));
    const QString former = form.ngDupDetail->item(0, nColFilename)->text();
    const QString chosen = form.ngDupDetail->item(2, nColFilename)->text();
    form.ngDupDetail->selectRow(2);
    EXPECT_TRUE(testsupport::clickOn(form.BtnChangeKeep));
    EXPECT_EQ(Rows(form)[2].endsWith('*'), true);
    EXPECT_FALSE(Rows(form)[0].endsWith('*'));
    EXPECT_TRUE(testsupport::clickOn(form.BtnMergeSelected));
    EXPECT_FALSE(QFile::exists(former));
    EXPECT_TRUE(QFile::exists(chosen));
    EXPECT_FALSE(QFile::exists(File("two/a.jpg")));
    EXPECT_EQ(Host.IndexFile.GetPictList().Count(), 3);
    EXPECT_EQ(Host.IndexFile.GetPictList().LocatePicByName(chosen)->caption, "second");
}

TEST_F(FormDuplicatesTest, AFailedRemovalAsksOnceAndKeepsTheRecord) {
    TFormDuplicates form(Host);
    form.show();
    form.SetCriterion(3); // file size: all five
    // Names that became folders holding a file cannot be removed (even by root).
    for (const char* name : {"copy.jpg", "three/a.jpg"}) {
        QFile::remove(File(name));
        QDir().mkpath(File(name) + "/inner");
    }
    Host.Answers = {true, true}; // proceed; then continue and ignore errors
    EXPECT_TRUE(testsupport::clickOn(form.BtnMergeSelected));
    EXPECT_EQ(Host.Shown.filter("Unable to remove file: ").size(), 1) << Host.Shown.join('\n').toStdString();
    // two/a.jpg and other.jpg went; three/a.jpg and copy.jpg stay with their records.
    EXPECT_EQ(Host.IndexFile.GetPictList().Count(), 3);
    EXPECT_FALSE(QFile::exists(File("two/a.jpg")));
}

} // namespace

// Many sets, each picture's thumbnail read only when asked for (as from the library's thumbnail
// database): the tiles shown draw their own thumbnails, and the sets scrolled out of sight are
// not read.
TEST_F(FormDuplicatesTest, TilesDrawTheirThumbnailsReadOnlyWhenShown) {
    DupHost host;
    QSet<QString> read;
    host.IndexFile.FOnLoadThumbnail = [&](TCvIndexFileBC&, TPict& pict) {
        read.insert(pict.FileName());
        QImage image(160, 120, QImage::Format_RGB888);
        image.fill(Qt::red);
        pict.UpdateThumbnailBitmap(image);
    };
    for (int i = 0; i < 400; ++i) {
        TPict* pict = host.IndexFile.AddNewPic(
            TPict::CreateWithInit(QString("/pics/%1/%2.jpg").arg(i % 2).arg(i / 2)), true);
        pict->FOnline = true;
        pict->SetFilesize(1000 + i / 2);
        pict->Data.parsed_dt = 45000; // read and stored, as the library's pictures are
    }
    TFormDuplicates form(host);
    form.resize(900, 700);
    form.SetCriterion(2);
    form.show();
    const QImage painted = form.ThumbView1->viewport()->grab().toImage();
    ASSERT_EQ(form.Sets().Count(), 200);
    int red = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            red += painted.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 20 * 1000) << "the shown tiles draw their thumbnails";
    EXPECT_LT(read.size(), 100) << "the sets out of sight are not read";
}
