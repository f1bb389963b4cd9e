/*
 * Checks TPictFilter, a flat record of picture filter settings: its defaults, its stream form, its
 * keyword splitting and what Clear resets. Saved and Load turn a filter into bytes and back, so a
 * test can look at the raw record as well as the loaded result.
 */
#include "Library/Utils/filters/PictFilter.h"

#include "Library/Utils/core/streams/MemoryStream.h"
#include "Library/Utils/objects/ObjectStream.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

QByteArray Saved(TPictFilter& filter) {
    TMemoryStream memory;
    TObjectStream stream(memory);
    stream.SaveObject(filter);
    return memory.Data();
}

// The class name is read first because it precedes the data. If it is wrong, ASSERT_EQ leaves only
// this helper, so the filter stays unloaded and the caller's own checks fail as well.
void Load(const QByteArray& bytes, TPictFilter& filter) {
    TMemoryStream memory(bytes);
    TObjectStream stream(memory);
    ASSERT_EQ(stream.ReadClassName(), "TPICTFILTER");
    filter.LoadFromStream(stream);
}

} // namespace

TEST(PictFilter, NewFilterShowsEveryPicture) {
    const TPictFilter f;
    EXPECT_NE(f.FILTID, NullGuid);
    EXPECT_EQ(f.NAME, "New Custom View");
    EXPECT_EQ(f.PublishedStates, psAllPublished);
    EXPECT_EQ(f.ArchiveStates, asAllArchive);
    // In a new filter 0 stands for an open date and -1 for no rating limit.
    EXPECT_EQ(f.SDATE, 0);
    EXPECT_EQ(f.EDATE, 0);
    EXPECT_EQ(f.RATING, -1);
    EXPECT_EQ(f.MinRating, -1);
    EXPECT_EQ(f.ORIENTATION, 0);
    EXPECT_TRUE(f.KEYWORDS.isEmpty());
    EXPECT_TRUE(f.KEYINCAPTIONS && f.KEYINFILENAME && f.KEYINKEYWORDS);
    EXPECT_EQ(f.AlbumId, NullGuid);
}

TEST(PictFilter, StreamKeepsTheStoredBitsAndSkipsOpenDates) {
    TPictFilter saved;
    saved.NAME = "Public only";
    saved.PublishedStates = psWebPublic;
    // Zero differs from the default asAllArchive, so this shows that an empty bit set is stored as
    // such and not replaced by the default on loading.
    saved.ArchiveStates = 0;
    saved.EDATE = EncodeDate(2021, 3, 3);
    saved.RATING = 7;
    saved.ORIENTATION = -1;
    saved.SetKeywords("sea, Sun");
    saved.WHOLEWORDSONLY = true;
    saved.KEYINFILENAME = false;
    saved.EXCLUDEVIDEOS = true;
    saved.MinRating = 3; // no tag: not stored
    const QByteArray bytes = Saved(saved);
    // SDATE was left at 0 and gets no tag at all, while EDATE is set and appears. Tag names are
    // plain text in the bytes, so they can be searched for.
    EXPECT_FALSE(bytes.contains("SDATE"));
    EXPECT_TRUE(bytes.contains("EDATE"));

    TPictFilter loaded;
    loaded.SDATE = 12345; // a record without SDATE leaves what is there
    Load(bytes, loaded);
    EXPECT_EQ(loaded.FILTID, saved.FILTID);
    EXPECT_EQ(loaded.NAME, "Public only");
    EXPECT_EQ(loaded.PublishedStates, psWebPublic);
    EXPECT_EQ(loaded.ArchiveStates, 0);
    EXPECT_EQ(loaded.SDATE, 12345);
    EXPECT_DOUBLE_EQ(loaded.EDATE, saved.EDATE);
    EXPECT_EQ(loaded.RATING, 7);
    EXPECT_EQ(loaded.ORIENTATION, -1);
    EXPECT_EQ(loaded.KeywordList, QStringList({"sea", "Sun"}));
    EXPECT_TRUE(loaded.WHOLEWORDSONLY);
    EXPECT_FALSE(loaded.KEYINFILENAME);
    EXPECT_TRUE(loaded.EXCLUDEVIDEOS);
    // The saved value was 3, but the loaded filter keeps the -1 it was created with.
    EXPECT_EQ(loaded.MinRating, -1);

    TPictFilter all;
    TPictFilter allLoaded;
    Load(Saved(all), allLoaded);
    EXPECT_EQ(allLoaded.PublishedStates, psAllPublished);
    EXPECT_EQ(allLoaded.ArchiveStates, asAllArchive);
}

TEST(PictFilter, KeywordsAreSplitWithoutRepeats) {
    TPictFilter f;
    f.SetKeywords("Beach, beach, \"New York\"");
    // KEYWORDS keeps the text exactly as entered. Only KeywordList is split, dropping repeats
    // regardless of case and keeping the first spelling, with quotes left in place.
    EXPECT_EQ(f.KEYWORDS, "Beach, beach, \"New York\"");
    EXPECT_EQ(f.KeywordList, QStringList({"Beach", "\"New York\""}));
    QStringList list{"old"};
    // Empty text must still clear the target list, or keywords from an earlier filter would stay
    // active.
    ExtractKeywordsIntoList("", list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(PictFilter, ClearKeepsIdentityNameAndDeviceSettings) {
    TPictFilter f;
    const TGUID id = f.FILTID;
    // Name, id, DeviceKind and AlbumMode must survive Clear; the settings from RATING on go back
    // to their defaults, apart from ExcludeGroups.
    f.NAME = "Mine";
    f.DeviceKind = 3;
    f.AlbumMode = 1;
    f.RATING = 2;
    f.PublishedStates = 0;
    f.UsePicIds = true;
    f.PicIds.Add(id);
    f.IncludeGroups.Add(id);
    f.ExcludeGroups.Add(id);
    f.FolderUpper = "/X/";
    f.SetKeywords("a");
    f.Clear();
    EXPECT_EQ(f.FILTID, id);
    EXPECT_EQ(f.NAME, "Mine");
    EXPECT_EQ(f.DeviceKind, 3);
    EXPECT_EQ(f.AlbumMode, 1);
    EXPECT_EQ(f.RATING, -1);
    // Clear restores the full bit set here, not zero, so a cleared filter shows all published
    // states again.
    EXPECT_EQ(f.PublishedStates, psAllPublished);
    EXPECT_FALSE(f.UsePicIds);
    EXPECT_EQ(f.PicIds.GetCount(), 0);
    EXPECT_EQ(f.IncludeGroups.GetCount(), 0);
    EXPECT_EQ(f.ExcludeGroups.GetCount(), 1); // emptied only at creation
    EXPECT_TRUE(f.FolderUpper.isEmpty());
    EXPECT_TRUE(f.KeywordList.isEmpty());
}

TEST(PictFilter, IdTextRoundTripsAndMalformedTextRaises) {
    TPictFilter f;
    const QString text = f.GetIdStr();
    TPictFilter other;
    other.SetIdStr(text);
    EXPECT_EQ(other.FILTID, f.FILTID);
    EXPECT_THROW(other.SetIdStr("nonsense"), std::exception);
    // The failed call leaves the earlier id in place, so the text has to be parsed completely
    // before FILTID is changed.
    EXPECT_EQ(other.FILTID, f.FILTID);
}
