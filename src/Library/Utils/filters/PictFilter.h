#pragma once
// The view filter of an album view: a fixed set of switches and values that narrow the
// pictures a view shows (album, dates, rating, orientation, published and archive states,
// keywords, folders). A member at its cleared value does not restrict. Owned by its view or
// settings object; it owns its GUID and keyword lists.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/objects/StreamObject.h"

#include <QString>
#include <QStringList>

// Bits of PublishedStates.
enum : quint8 { psWebNonPub = 1, psWebPublic = 2, psWebPrivate = 4, psAllPublished = 7 };
// Bits of ArchiveStates; the matching reads the set as the number 1 .. 7 they form.
enum : quint8 { asNonArchived = 1, asArchivedExist = 2, asArchivedDeleted = 4, asAllArchive = 7 };

// Empties the list and fills it with the keywords of a keyword text (comma text, quoted items
// allowed, repeats skipped without regard to case).
void ExtractKeywordsIntoList(const QString& text, QStringList& list);

class TPictFilter : public TStreamObject {
public:
    TPictFilter();
    ~TPictFilter() override;
    static const TCvClassInfo& StaticClassInfo();

    // Every member to its cleared value; FILTID, NAME, DeviceKind and AlbumMode stay.
    void Clear();
    void SetKeywords(const QString& text);
    QString GetIdStr() const;
    // Raises on text that is not a GUID.
    void SetIdStr(const QString& text);

    void SaveValues() override;
    void PropRead(const QString& name, const QVariant& value) override;

    TGUID FILTID;
    QString NAME = QStringLiteral("New Custom View");
    TGUID AlbumId;
    int FilterYear = 0;
    int FilterMonth = 0;
    int FilterDay = 0;
    bool UDATEONLY = false;
    bool DatedOnly = false;
    TDateTime SDATE = 0;
    TDateTime EDATE = 0;
    bool UNUSEDONLY = false;
    int MinRating = -1;
    int RATING = -1;
    bool CheckExists = false;
    quint8 PublishedStates = psAllPublished;
    TIdList IncludeGroups;
    TIdList ExcludeGroups;
    int ORIENTATION = 0;
    QString KEYWORDS;
    QStringList KeywordList; // compared without regard to case
    bool MergeActionOnly = false;
    bool KEYINCAPTIONS = true;
    bool KEYINFILENAME = true;
    bool KEYINKEYWORDS = true;
    bool NONRECURSIVE = false;
    QString FolderUpper;
    QString InFolder;
    int DeviceKind = 0;
    int AlbumMode = 0;
    TIdList PicIds;
    bool UsePicIds = false;
    bool EXCLUDEPICS = false;
    bool EXCLUDEVIDEOS = false;
    quint8 ArchiveStates = asAllArchive;
    bool WHOLEWORDSONLY = false;
};
