/*
 * Saves library indexes to temporary files, loads them into a second index and compares the two,
 * in the binary form (mode 0) and the XML form (mode 1). Loading takes no mode, so the reader has
 * to tell the form from the content. The fixture's Fill builds the usual source library, and other
 * tests damage, edit or hand-write the bytes before loading. Load failures are compared as text
 * through LoadError, where an empty string means success. The remaining tests cover what a load
 * drops or sets aside, and what a failed save leaves on disk.
 */
#include "Library/Utils/library/LibraryContainer.h"

#include "Library/Utils/LibraryTestSupport.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace librarytest;

namespace {

// The application's index writes its own class name.
class TTestIndexFile : public TCvIndexFileBC {
public:
    // The function-local static is built once and keeps its address, so GetTypeInfo can hand out a
    // pointer to it. Naming the base class's info as parent keeps the inheritance chain intact
    // under the different written name.
    static const TCvClassInfo& StaticClassInfo() {
        static const TCvClassInfo info(TCvClassInfo::Of<TTestIndexFile>{}, "TCvIndexFile",
                                       &TCvIndexFileBC::StaticClassInfo(), {});
        return info;
    }
    // Saving asks the object for its class through this virtual call, so the file carries
    // "TCvIndexFile" even when the object is handled as its base class.
    const TCvClassInfo* GetTypeInfo() const override { return &StaticClassInfo(); }
};

// An object of a class no reader knows, with a property and a child.
class TGadget : public TStreamObject {
public:
    TGadget() : TStreamObject(StaticClassInfo()) {}
    static const TCvClassInfo& StaticClassInfo() {
        static const TCvClassInfo info(TCvClassInfo::Of<TGadget>{}, "TGadget",
                                       &TStreamObject::StaticClassInfo(), {});
        return info;
    }
    // Values come before the sub-objects, and the child must lie between the start and end calls.
    // With both kinds of content, a reader that skips this object has to pass over the nested one
    // too.
    void SaveValues() override {
        WriteString(u"label", u"gadget");
        StartSubObjects();
        TDelObject child;
        SaveSubObject(child);
        EndSubObjects();
    }
};

// Turns the outcome of a load into text: empty when nothing was thrown, otherwise the message of
// the exception with its chain of causes. The index stays usable for further loads, which
// LoadEdgeCases relies on.
QString LoadError(TCvIndexFileBC& index, const QString& file) {
    try {
        index.LoadIndexFile(file);
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    }
    return QString();
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray FileBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed when f goes out of scope, so the bytes are on disk before the caller loads
// them. A failed ASSERT leaves just this helper.
void WriteBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Sorting makes the comparison independent of the order in which the list keeps its pictures.
QStringList Names(const TPictList& list) {
    QStringList names;
    for (const auto& p : list.Picts()) {
        names << p->FileName();
    }
    names.sort();
    return names;
}

class LibraryIndexFileTest : public ::testing::Test {
protected:
    // The folder has to exist on disk because one test creates symbolic links in it.
    void SetUp() override {
        Pics = Folder.File("pics/");
        QDir().mkpath(Pics);
    }

    // The list takes over the picture and the returned pointer refers to it there. The name is
    // stored as given; no such file needs to exist on disk.
    TPict* Add(TCvIndexFileBC& index, const QString& name, const QString& caption = {}) {
        auto pict = TPict::CreateWithInit(name);
        pict->caption = caption;
        return index.FPictList->AddPictToLists(std::move(pict));
    }

    // A library with every kind of record an index file carries.
    void Fill(TCvIndexFileBC& index) {
        // Loading confines picture names to this folder, so both pictures below lie inside it and
        // none is set aside when the index is read back.
        index.FPicDir = Pics;
        index.FVerInfo.FProgramVersion = "7.0.4.3";
        index.FUser->UserId = "owner";
        index.FUser->SetFirstName(QString::fromUtf8("Zoë"));
        TCvAlbum* trips = index.FAlbums->Add();
        trips->SetName("Trips");
        trips->AddRootGroup("Trips", gtAll, -1);
        TCvGroup* beach = trips->GetAllGroup()->CreateChildGroup("Beach", -1);
        TPicFilter filter;
        filter.AddCriteria(fdcFileType, fdoIs, "2");
        index.AddSmartAlbumIfNew("Videos", "All Videos", atPicDate, atNone, &filter);
        // The caption mixes characters of two, three and four UTF-8 bytes; the last one also takes
        // two UTF-16 units. The sequence 5100 must come back with the album membership.
        Add(index, Pics + "a.jpg", QString::fromUtf8("Café € 😀"))->AddToAlbum(trips->Id, 5100);
        // This picture belongs to a group instead of an album and lies in a subfolder, so the
        // other membership kind and a deeper path are covered as well.
        Add(index, Pics + "sub/b.jpg")->AddToGroup(beach->Id);
        index.AddDeletedObject("P", GuidFromInt(5), nullptr, "gone.jpg");
        index.AddArchiveObject("DISC1", "first disc", 40000.5);
    }

    dbtest::TempFolder Folder;
    QString Pics;
};

// The parameter is the mode passed to SaveIndexFile, so the test below runs once for each form.
class IndexRoundTrip : public LibraryIndexFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(IndexRoundTrip, WrittenIndexReadsBackEqual) {
    // Both forms use the same file name, so the extension gives the reader no hint.
    const QString file = Folder.File("corvane.ndx");
    TTestIndexFile written;
    Fill(written);
    ASSERT_TRUE(written.SaveIndexFile(file, GetParam()));

    TCvIndexFileBC read;
    read.LoadIndexFile(file);

    // What was saved as the program version returns as the loaded version, a separate field, so an
    // index can tell which program wrote its file.
    EXPECT_EQ(read.FVerInfo.FLoadedVersion, "7.0.4.3");
    EXPECT_EQ(read.FPicDir, Pics);
    EXPECT_EQ(read.FUser->UserId, "owner");
    EXPECT_EQ(read.FUser->FirstName, QString::fromUtf8("Zoë"));
    ASSERT_EQ(read.FAlbums->GetCount(), 2);
    TCvAlbum* trips = read.FAlbums->FindAlbumByName("Trips");
    TCvAlbum* videos = read.FAlbums->FindAlbumByName("Videos");
    ASSERT_TRUE(trips && videos);
    // Ids must survive unchanged, because pictures refer to albums and groups by id; with new ids
    // the membership checks below would fail.
    EXPECT_EQ(trips->Id, written.FAlbums->FindAlbumByName("Trips")->Id);
    TCvGroup* beach = trips->GetAllGroup()->Child(0);
    ASSERT_TRUE(beach);
    EXPECT_EQ(beach->Name, "Beach");
    EXPECT_TRUE(videos->is_smart);
    ASSERT_EQ(videos->FSmartFilter->CriteriaCount(), 1);
    EXPECT_EQ(videos->FSmartFilter->GetFiltId(),
              written.FAlbums->FindAlbumByName("Videos")->FSmartFilter->GetFiltId());
    ASSERT_EQ(Names(*read.FPictList), QStringList({Pics + "a.jpg", Pics + "sub/b.jpg"}));
    TPict* a = read.FPictList->LocatePicByName(Pics + "a.jpg");
    EXPECT_EQ(a->caption, QString::fromUtf8("Café € 😀"));
    EXPECT_EQ(a->GetAlbumSeq(trips->Id), 5100.0f);
    EXPECT_TRUE(read.FPictList->LocatePicByName(Pics + "sub/b.jpg")->IsInGroup(beach->Id));
    ASSERT_EQ(read.FDeletedObjects.GetCount(), 1);
    EXPECT_EQ(read.GetDeletedObject(0)->FObjId, GuidFromInt(5));
    EXPECT_EQ(read.GetDeletedObject(0)->FObjType, "P");
    ASSERT_EQ(read.GetArchiveCount(), 1);
    EXPECT_EQ(read.GetArchive(0)->FVolumeName, "DISC1");
    EXPECT_EQ(read.GetArchive(0)->FDescr, "first disc");
    EXPECT_TRUE(read.FSetAsideNames.isEmpty());
    // Filling an index from a file must not count as a change, or every loaded library would ask
    // to be saved again.
    EXPECT_FALSE(read.GetModified());
}

INSTANTIATE_TEST_SUITE_P(BinaryAndXml, IndexRoundTrip, ::testing::Values(0, 1));

// Loads the index with the address space capped a little above what the process maps already;
// the exit code tells how it went (0: both pictures read).
[[noreturn]] void LoadWithLittleAddressSpace(const QString& file) {
    // The first field of statm is the total program size in pages. Multiplied by the page size it
    // gives what is mapped now, and 256 << 20 adds 268435456 bytes of headroom.
    QFile statm("/proc/self/statm");
    const qint64 pages =
        statm.open(QIODevice::ReadOnly) ? statm.readAll().split(' ').value(0).toLongLong() : 0;
    rlimit capped{};
    capped.rlim_cur = rlim_t(pages * sysconf(_SC_PAGESIZE) + (qint64(256) << 20));
    capped.rlim_max = RLIM_INFINITY;
    // Code 2 means the cap could not be set, which keeps it apart from 3, a wrong picture count.
    // An unprivileged process cannot raise its hard limit, so a lower one already in force also
    // ends here.
    if (pages == 0 || setrlimit(RLIMIT_AS, &capped) != 0) {
        std::_Exit(2);
    }
    // A reader that reserved far more than the file needs would run into the cap, and the process
    // would not end with code 0.
    TCvIndexFileBC read;
    read.LoadIndexFile(file);
    const int code = read.FPictList->Count() == 2 ? 0 : 3;
    // The death test runs in a new process whose fixture and test main made their own folders;
    // no destructor runs after _Exit.
    QDir(QFileInfo(file).path()).removeRecursively();
    const QString home = qEnvironmentVariable("HOME");
    // The prefix check makes sure that only a home folder made by the tests is deleted, not the
    // real one of whoever runs them.
    if (QFileInfo(home).fileName().startsWith("ambrelis-test-home-")) {
        QDir(home).removeRecursively();
    }
    std::_Exit(code);
}

TEST_F(LibraryIndexFileTest, ReadingAnIndexTakesMemoryByTheFilesSize) {
    const QString file = Folder.File("corvane.cnx");
    TTestIndexFile written;
    Fill(written);
    ASSERT_TRUE(written.SaveIndexFile(file, 0));
    // In this style the child starts the test program anew and runs this test up to the death
    // statement, so it writes its own index file first. The cap applies to that child alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadWithLittleAddressSpace(file), ::testing::ExitedWithCode(0), "");
}

TEST_F(LibraryIndexFileTest, BinaryIndexCarriesTheObjectsClassNameAndVersion) {
    const QString file = Folder.File("corvane.cnx");
    TTestIndexFile app;
    ASSERT_TRUE(app.SaveIndexFile(file, 0));
    const QByteArray bytes = FileBytes(file);
    EXPECT_TRUE(bytes.contains("TCvIndexFile"));
    // The application's name is the beginning of the base class's name, so the check above would
    // pass with either. This one rules out the base name.
    EXPECT_FALSE(bytes.contains("TCvIndexFileBC"));
    EXPECT_TRUE(bytes.contains("1.2"));
    // No pictures: header, container, user and albums only.
    EXPECT_TRUE(bytes.contains("TCvUser") && bytes.contains("TCvAlbums"));
    // The search also hits longer names that begin with TPict, so nothing of that kind may be in
    // the file.
    EXPECT_FALSE(bytes.contains("TPict"));
}

TEST_F(LibraryIndexFileTest, DamagedHeaderFailsWithTheWholeChain) {
    const QString file = Folder.File("corvane.cnx");
    TCvIndexFileBC written;
    Fill(written);
    ASSERT_TRUE(written.SaveIndexFile(file, 0));
    // One extra byte makes the real size differ from the size recorded in the header, which is
    // enough for the header check to fail.
    WriteBytes(file, FileBytes(file) + "x");

    TCvIndexFileBC read;
    // The text is compared whole, with the outermost step first and the root cause last. Rewording
    // any layer's message breaks this test.
    EXPECT_EQ(
        LoadError(read, file),
        "IndexFileBC.Load Failed - " + file +
            " : LoadFromMemoryStream failed: Error reading Binary Index File: IndexFileBC.ReadBinaryStream "
            "failed: Error loading header: TObjectStream.LoadHeader failed: Corruption in data - size "
            "missmatch");
}

TEST_F(LibraryIndexFileTest, LoadEdgeCases) {
    const QString empty = Folder.File("empty.cnx");
    WriteBytes(empty, {});
    TCvIndexFileBC index;
    // An empty file and a missing one both count as an index without content, not as an error.
    EXPECT_EQ(LoadError(index, empty), "");
    EXPECT_EQ(LoadError(index, Folder.File("missing.cnx")), "");
    EXPECT_EQ(index.FPictList->Count(), 0);

    // An XML index without DELOBJS empties the deletion records.
    const QString bare = Folder.File("bare.xml");
    WriteBytes(bare, "<INDEXFILE amversion=\"6\"><ALBUMS/></INDEXFILE>");
    // The record is added to an index that then loads the bare file, so a count of zero proves
    // that the load removed it.
    index.AddDeletedObject("P", GuidFromInt(1), nullptr, "present");
    EXPECT_EQ(LoadError(index, bare), "");
    EXPECT_EQ(index.FDeletedObjects.GetCount(), 0);

    const QString noAlbums = Folder.File("noalbums.xml");
    WriteBytes(noAlbums, "<INDEXFILE amversion=\"6\"><PICTURELIST/></INDEXFILE>");
    // A missing DELOBJS element is accepted, but a missing ALBUMS element makes the load fail.
    EXPECT_TRUE(LoadError(index, noAlbums).contains("XMLToIndexData Failed: Error loading Albums: "));

    const QString deep = Folder.File("deep.xml");
    // The elements are nested 300 deep, and the failure must come from the parsing step, before
    // any album is built.
    WriteBytes(deep, "<INDEXFILE><ALBUMS>" + QByteArray("<G>").repeated(300) +
                         QByteArray("</G>").repeated(300) + "</ALBUMS></INDEXFILE>");
    EXPECT_TRUE(
        LoadError(index, deep).contains("Error parsing XML of IndexFile: IndexFileBC.SetXML Failed: "));

    // Larger than any index: refused before it is read (the file is sparse).
    const QString huge = Folder.File("huge.cnx");
    {
        // The inner block closes the file before it is loaded. Resizing extends it without writing
        // data, so it takes hardly any disk space.
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(TCvIndexFileBC::kMaxIndexFileSize + 1));
    }
    EXPECT_TRUE(LoadError(index, huge)
                    .contains("Error loading Index file into memory: The index file holds 1073741825"));
}

TEST_F(LibraryIndexFileTest, UnknownObjectBetweenAlbumsAndPicturesIsSkipped) {
    TCvIndexFileBC source;
    Fill(source);
    TMemoryStream memory;
    TObjectStream stream(memory);
    // The stream is put together by hand in the order of a binary index: header, container, user,
    // albums, pictures, footer. The gadget sits where the reader expects the pictures to begin.
    stream.WriteHeader("1.2");
    stream.SaveObject(source);
    stream.SaveObject(*source.FUser);
    stream.SaveObject(*source.FAlbums);
    TGadget gadget;
    stream.SaveObject(gadget);
    source.FPictList->AddToObjectSTream(stream);
    stream.WriteFooter();

    TCvIndexFileBC read;
    read.LoadFromMemoryStream(memory);
    // Both pictures come after the unknown object, so they are found only if the reader skips
    // exactly its length, including its nested child.
    EXPECT_EQ(read.FPictList->Count(), 2);
    EXPECT_EQ(read.FAlbums->GetCount(), 2);
    EXPECT_EQ(read.FDeletedObjects.GetCount(), 1);
}

TEST_F(LibraryIndexFileTest, RootGroupMembershipBecomesAlbumMembership) {
    const QString file = Folder.File("old.cnx");
    TCvIndexFileBC written;
    TCvAlbum* album = written.FAlbums->Add();
    album->SetName("Old");
    TCvGroup* all = album->AddRootGroup("Old", gtAll, -1);
    TCvGroup* sub = all->CreateChildGroup("Kept", -1);
    TPict* pict = Add(written, Pics + "old.jpg");
    // The picture joins both the root group and a child group, so the test can tell that just the
    // root membership is converted.
    pict->AddToGroup(all->Id);
    pict->AddToGroup(sub->Id);
    ASSERT_TRUE(written.SaveIndexFile(file, 0));

    TCvIndexFileBC read;
    read.LoadIndexFile(file);
    TPict* loaded = read.FPictList->LocatePicByName(Pics + "old.jpg");
    ASSERT_TRUE(loaded);
    // The root group stands for the whole album, so its membership moves to the album with the
    // sequence -1. The child membership stays as it was.
    EXPECT_TRUE(loaded->IsInAlbum(album->Id));
    EXPECT_EQ(loaded->GetAlbumSeq(album->Id), -1.0f);
    EXPECT_FALSE(loaded->IsInGroup(all->Id));
    EXPECT_TRUE(loaded->IsInGroup(sub->Id));
}

TEST_F(LibraryIndexFileTest, DatedRulesInBothEncodings) {
    struct Case {
        double timeDelta;
        const char* written; // what the XML carries, empty for nothing
        double read;
    };
    // A difference of 0.000001 is treated as zero and not written, so it reads back as 0; 0.5 is
    // written and returns unchanged.
    const Case cases[] = {{0.000001, "", 0}, {0.5, "TimeDelta=\"0.5\"", 0.5}};
    for (int mode : {0, 1}) {
        for (const Case& c : cases) {
            const QString file = Folder.File(QString("dated%1.ndx").arg(mode));
            TCvIndexFileBC written;
            written.FTimeDelta = c.timeDelta;
            written.AddDeletedObject("A", GuidFromInt(91), nullptr, "old");
            written.AddDeletedObject("A", GuidFromInt(89), nullptr, "recent");
            // The dates are set to 91 and 89 days ago, one on each side of the age limit. After
            // the round trip the older record is gone and the newer one is still there.
            written.GetDeletedObject(0)->FDeleteDate = NowLocal() - 91;
            written.GetDeletedObject(1)->FDeleteDate = NowLocal() - 89;
            ASSERT_TRUE(written.SaveIndexFile(file, mode));
            const QByteArray bytes = FileBytes(file);
            EXPECT_EQ(bytes.contains("TimeDelta"), *c.written != 0) << mode;
            if (mode == 1 && *c.written) {
                EXPECT_TRUE(bytes.contains(c.written));
            }

            TCvIndexFileBC read;
            // A record already present before the load shows whether the file's records are added
            // to the old ones or take their place.
            read.AddDeletedObject("P", GuidFromInt(1), nullptr, "present");
            read.LoadIndexFile(file);
            EXPECT_DOUBLE_EQ(read.FTimeDelta, c.read);
            // Binary adds its records to those present; XML replaces them.
            EXPECT_EQ(read.FDeletedObjects.GetCount(), mode == 0 ? 2 : 1) << mode;
            // IndexOf gives a negative number for an id that is not in the list.
            EXPECT_LT(read.FDeletedObjects.IndexOf(GuidFromInt(91)), 0);
            EXPECT_GE(read.FDeletedObjects.IndexOf(GuidFromInt(89)), 0);
        }
    }
}

TEST_F(LibraryIndexFileTest, SmartFilterWithoutItsAlbumIsDropped) {
    const QString file = Folder.File("filters.xml");
    TCvIndexFileBC written;
    Fill(written);
    QString text;
    written.GetXML(text);
    // The stray filter is put in just before the closing tag, next to the one that belongs to
    // Videos. No album has the id made from 77.
    text.replace("</SMARTFILTERS>", "<PICFILT FiltId=\"" + GuidToString(GuidFromInt(77)) +
                                        "\" AllAnds=\"T\" Name=\"stray\"/></SMARTFILTERS>");
    WriteBytes(file, text.toUtf8());

    TCvIndexFileBC read;
    read.LoadIndexFile(file);
    // The stray filter must neither create an album nor add its criteria to the one that exists.
    EXPECT_EQ(read.FAlbums->GetCount(), 2);
    EXPECT_EQ(read.FAlbums->FindAlbumByName("Videos")->FSmartFilter->CriteriaCount(), 1);
}

// ---- Names from foreign indexes -------------------------------------------------------------------

TEST_F(LibraryIndexFileTest, ForeignNamesAreCanonicalisedAndConfinedToTheIndexFolder) {
    struct Case {
        const char* picdir;
        const char* name;
        const char* kept; // the canonical name, or nullptr when set aside
    };
    // A name is first reduced, so "F:\DCIM\.\b.jpg" becomes "F:\DCIM\b.jpg", and then compared
    // with the folder. DCIMX shows that the folder must match up to a separator and not merely as
    // a prefix. In the last row the hex escape ends at the dot, leaving a control character in the
    // name.
    const Case cases[] = {
        {"F:\\DCIM\\", "F:\\DCIM\\100\\a.jpg", "F:\\DCIM\\100\\a.jpg"},
        {"F:\\DCIM\\", "F:\\DCIM\\.\\b.jpg", "F:\\DCIM\\b.jpg"},
        {"F:\\DCIM\\", "f:\\dcim\\c.jpg", "f:\\dcim\\c.jpg"}, // Windows names compare without case
        {"F:\\DCIM\\", "F:\\DCIM\\..\\Windows\\evil.dll", nullptr},
        {"F:\\DCIM\\", "C:\\Windows\\evil.dll", nullptr},
        {"F:\\DCIM\\", "/etc/passwd", nullptr},
        {"/media/cam/DCIM/", "/media/cam/DCIM//100/a.jpg", "/media/cam/DCIM/100/a.jpg"},
        {"/media/cam/DCIM/", "/media/cam/DCIM/../../../etc/shadow", nullptr},
        {"/media/cam/DCIM/", "/media/cam/DCIMX/a.jpg", nullptr},
        {"/media/cam/DCIM/", "/media/cam/dcim/a.jpg", nullptr}, // Linux names compare exactly
        {"/media/cam/DCIM/", "/media/cam/DCIM/a\x01.jpg", nullptr},
    };
    for (int mode : {0, 1}) {
        for (const Case& c : cases) {
            const QString file = Folder.File("foreign.ndx");
            TCvIndexFileBC written;
            // The folder that confines the names is stored in the same file as the names and is
            // read back with them.
            written.FPicDir = c.picdir;
            Add(written, c.name);
            ASSERT_TRUE(written.SaveIndexFile(file, mode));

            TCvIndexFileBC read;
            read.LoadIndexFile(file);
            if (c.kept) {
                EXPECT_EQ(Names(*read.FPictList), QStringList(c.kept)) << c.name << " " << mode;
                EXPECT_TRUE(read.FSetAsideNames.isEmpty());
            } else {
                EXPECT_EQ(read.FPictList->Count(), 0) << c.name << " " << mode;
                // A refused name is reported in its original spelling, before any reduction, and
                // its picture moves to the offline list instead of being lost.
                EXPECT_EQ(read.FSetAsideNames, QStringList(c.name));
                EXPECT_EQ(Names(*read.FOfflinePictList), QStringList(c.name));
            }
        }
    }
}

TEST_F(LibraryIndexFileTest, LinkLeadingOutOfTheIndexFolderIsSetAside) {
    const QString outside = Folder.File("outside/");
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, Pics + "escape"));
    // The target of this link is not created, so the link must be judged by where it points,
    // whether or not anything is there. The first argument of QFile::link is the target, the
    // second the link.
    ASSERT_TRUE(QFile::link(Folder.File("outside/secret"), Pics + "secret.jpg"));
    TCvIndexFileBC index;
    Add(index, Pics + "escape/x.jpg");
    Add(index, Pics + "secret.jpg");
    Add(index, Pics + "fine.jpg");

    // Called directly, the method takes the allowed folders and returns the names it moved out.
    // fine.jpg does not exist on disk either and is kept, so a missing file alone is no reason to
    // set a name aside.
    EXPECT_EQ(index.ConfineFileNames({Pics}), QStringList({Pics + "escape/x.jpg", Pics + "secret.jpg"}));
    EXPECT_EQ(Names(*index.FPictList), QStringList(Pics + "fine.jpg"));
}

// ---- Saving -----------------------------------------------------------------------------------------

TEST_F(LibraryIndexFileTest, FailedWriteKeepsTheOldFileWhole) {
    const QString file = Folder.File("device.ndx");
    TCvIndexFileBC small;
    Fill(small);
    ASSERT_TRUE(small.SaveIndexFile(file, 0));
    const QByteArray before = FileBytes(file);
    // Read access for the group is added so that the end of the test can show that a replaced file
    // keeps its permissions.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));

    TCvIndexFileBC large;
    Fill(large);
    // The captions alone come to 20000 characters, which pushes the new index past the limit set
    // below.
    for (int i = 0; i < 200; ++i) {
        Add(large, Pics + QString("many/%1.jpg").arg(i), QString(100, u'x'));
    }
    // A full disk: no file of this process may grow past a few kilobytes.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. While it is ignored, a write beyond the limit fails
    // with an error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Just the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    limited.rlim_cur = rlim_t(before.size() + 512);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool binary = large.SaveIndexFile(file, 0);
    const bool xml = large.SaveIndexFile(file, 1);
    // The limit holds for every file this process writes, test output included, so it is lifted
    // before the checks begin.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(binary);
    EXPECT_FALSE(xml);
    EXPECT_EQ(FileBytes(file), before);
    // The hidden files are listed too, so a temporary file left behind by a failed save would show
    // up here.
    EXPECT_EQ(QDir(Folder.Path()).entryList(QDir::Files | QDir::Hidden), QStringList("device.ndx"));
    // A folder that does not exist makes the save return false; the path is not created.
    EXPECT_FALSE(large.SaveIndexFile(Folder.File("no/such/folder/x.ndx"), 0));

    ASSERT_TRUE(large.SaveIndexFile(file, 0));
    EXPECT_GT(FileBytes(file).size(), before.size());
    // The user bits describe what the current user may do and so depend on who runs the test. They
    // are masked out, leaving the owner, group and other bits.
    const auto userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    EXPECT_EQ(QFile::permissions(file) & ~userBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

TEST_F(LibraryIndexFileTest, NumericEntitiesEscapeWholeCodePoints) {
    const QString file = Folder.File("export.xml");
    TCvIndexFileBC written;
    Fill(written);
    written.FXmlNumericEntities = true;
    ASSERT_TRUE(written.SaveIndexFile(file, 1));
    const QByteArray bytes = FileBytes(file);
    for (const char c : bytes) {
        // The cast is needed because char may be signed, and a byte such as 0xE9 would then be
        // negative and pass the comparison.
        ASSERT_LT(quint8(c), 0x80) << "not pure ASCII";
    }
    // The last character is outside the 16-bit range and must become the single entity 128512.
    // Escaping its two UTF-16 units separately would give 55357 and 56832, which XML does not
    // allow as characters.
    EXPECT_TRUE(bytes.contains("Caf&#233; &#8364; &#128512;"));
    EXPECT_TRUE(bytes.contains("Zo&#235;"));

    TCvIndexFileBC read;
    read.LoadIndexFile(file);
    // Reading needs no setting: the entities turn back into the same characters.
    EXPECT_EQ(read.FPictList->LocatePicByName(Pics + "a.jpg")->caption, QString::fromUtf8("Café € 😀"));
}

TEST_F(LibraryIndexFileTest, WindowsCodePageTextIsReadAsCp1252) {
    struct Case {
        QByteArray declaration;
        QByteArray caption; // bytes placed in the file
        QString expected;
    };
    // In code page 1252 the byte E9 is é, 80 is the euro sign, and 93 and 94 are curly quotes. The
    // second row declares UTF-8 but its bytes are not valid UTF-8, so the bytes decide. The third
    // row is valid UTF-8, and C3 A9 stays one é.
    const Case cases[] = {
        {"", "Caf\xE9 \x80 \x93ok\x94", QString::fromUtf8("Café € “ok”")},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "Caf\xE9 \x80", QString::fromUtf8("Café €")},
        {"", "Caf\xC3\xA9", QString::fromUtf8("Café")},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Caf\xE9", QString::fromUtf8("Café")},
    };
    for (const Case& c : cases) {
        TCvIndexFileBC written;
        written.FPicDir = Pics;
        // The marker is plain ASCII, so it passes through the XML text and toUtf8 unchanged. The
        // raw bytes replace it only afterwards, because a QString could not carry them.
        Add(written, Pics + "a.jpg", "CAPTIONMARK");
        QString text;
        written.GetXML(text);
        QByteArray bytes = c.declaration + text.toUtf8();
        bytes.replace("CAPTIONMARK", c.caption);
        const QString file = Folder.File("legacy.xml");
        WriteBytes(file, bytes);

        TCvIndexFileBC read;
        read.LoadIndexFile(file);
        // The count is asserted first because GetPict(0) needs a picture to return.
        ASSERT_EQ(read.FPictList->Count(), 1) << c.caption.toStdString();
        EXPECT_EQ(read.FPictList->GetPict(0)->caption, c.expected);
    }
}

} // namespace
