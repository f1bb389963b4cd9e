#pragma once
// Watch folders: the folders whose pictures a library records, one row each of table
// picture_dirs. A library shared by several computers holds the folders of all of them: a
// folder on a local disk belongs to one computer (its host name), a folder on a network share
// or removable medium to all (empty host name), and a removed folder stays with "<DEL>_"
// before its former host name. The library container owns one TPicDirs; the background scan
// works on its own copy.
//
// Paths compare exactly (Linux file names are case-sensitive), after "\" is read as "/" and a
// trailing "/" is added; host names compare without regard to case.
#include "Library/Utils/core/LibUtilsDates.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TCvAlbum;
class TCvDB;
class TCvGroup;
struct TGUID;
class TPicDirs;

// The mark a removed folder's host name carries.
inline constexpr const char* kDeletedHostMark = "<DEL>";
// The folder at the top of a watch folder that keeps the unchanged copies of the pictures the
// program rewrote; it holds no pictures of the library and is never scanned.
inline constexpr const char* kPicBackupFolderName = "OrigImages";

class TPicDir {
public:
    explicit TPicDir(TPicDirs* owner);
    ~TPicDir();
    TPicDir(const TPicDir&) = delete;
    TPicDir& operator=(const TPicDir&) = delete;

    TPicDirs* FOwner;
    QString FPicDirId;
    QString FMarkerPicDirId;
    QString FPath; // with trailing delimiter; empty when the folder has no path here
    QString FOrigPath;
    bool FAutoScan = false;
    QString FHostName;
    QString FScanHost;
    bool FIdChanged = false;
    bool FSaveOrig = true;
    bool FIgnoreHiddenFolders = false;
    QString FDescr;
    bool FOnline = true;
    // The folder's sub-folders as groups, built by the background scan; in no collection.
    std::unique_ptr<TCvAlbum> FFolderAlbum;
    qint32 FPicCount = 0;
    bool FScanTaken = false;
    // The host name the row was read or last written with: UpdateInDb picks the row by it, so
    // the rows of other computers (and removed rows) that share the id stay untouched.
    QString FStoredHostName;

    void SetPicDirId(const QString& picdirId) { FPicDirId = picdirId; }
    // A free id "P0" .. "P9999": none that a folder of the list uses, whatever its host, removed
    // folders included (every picture row of that id follows its folder), nor, given the
    // library database, any of its picture_dirs rows (another computer may have added one
    // since the list was read). Raises when all are taken.
    void AssignId(TCvDB* db = nullptr);
    // The id of a folder being registered: the id its marker file holds when that id is free
    // (a folder moved or reached from another computer is recognised), else a new one.
    void AdoptMarkerOrAssignId(TCvDB* db = nullptr);
    void Assign(const TPicDir& source);

    bool IsForHost(const QString& hostName) const;
    bool IsForThisHost() const;
    bool IsForAllHosts() const { return FHostName.isEmpty(); }
    bool IsDeleted() const;
    bool IsPathMissing() const { return FPath.isEmpty(); }
    QString IdFilename() const;

    // The marker file: never raises (a read-only or unreachable folder has no marker).
    void WriteIdFile();
    // The scan's first look at a folder of this computer: online when it exists; an empty scan
    // host becomes this computer; a marker id that differs from the folder's and that no row
    // of any computer uses is offered as the folder's id (FMarkerPicDirId, FIdChanged); a
    // missing marker is written.
    void CheckFolderAndMarker();

    void AddToDb(TCvDB& db);
    void UpdateInDb(TCvDB& db);

    // FPath with "/" separators and a trailing "/" (the key paths are matched against); empty
    // without a path.
    const QString& MatchKey() const;

private:
    mutable QString FKeySource;
    mutable QString FKey;
};

class TPicDirs {
public:
    TPicDirs();
    ~TPicDirs();
    TPicDirs(const TPicDirs&) = delete;
    TPicDirs& operator=(const TPicDirs&) = delete;

    void Clear();
    void Assign(const TPicDirs& source);
    int GetCount() const { return int(FDirList.size()); }
    TPicDir* GetPicDir(int index) const;
    TPicDir* AddPicDir(const QString& picdirId, const QString& hostName);

    TPicDir* LocatePicDirByIdOnly(const QString& picdirId) const;
    TPicDir* LocateLocalPicDirById(const QString& picdirId) const;
    TPicDir* LocatePicDirById(const QString& picdirId, const QString& hostName) const;
    TPicDir* LocateDeletedPicDir(const QString& picdirId) const;
    // A folder of any computer, removed ones included, has the id.
    bool IsIdInUse(const QString& picdirId) const { return LocatePicDirByIdOnly(picdirId) != nullptr; }
    bool IsPicDirOnline(const QString& picdirId) const;
    int OnlinePicDirCount(const QString& hostName) const;
    QString PicDirIdsAsWhereClause(bool include) const;
    void SaveToDb(TCvDB& db);
    // The group with the GUID in the folders' albums, in list order. The folder albums belong
    // to no collection, so their groups are found by walking each album's tree.
    TCvGroup* FindGroupById(const TGUID& guid) const;

    TPicDir* DeterminePicDirFromPath(const QString& path, const QString& hostName, bool prefixMatch) const;
    QString DeterminePicDirIdFromPath(const QString& path, const QString& hostName, bool prefixMatch) const;
    QString LocateIdByPath(const QString& path) const;
    // DeterminePicDirIdFromPath of the folder of a file, with prefix matching (the file's
    // folder is its text up to the last delimiter; nothing is copied for "/" paths).
    QString FolderPicDirId(const QString& fileName, const QString& hostName) const;
    bool IsPathWithinWatchFolders(const QString& path, bool ignoreOnline) const;
    bool IsWatchFolderPath(const QString& path) const;
    bool DoesPathContainWatchFolders(const QString& path) const;

    // This computer becomes the scanning computer of each of its folders with a path that no
    // computer scans yet. A rescan compares the files with the pictures of the folders this
    // computer scans only, so the folders must be claimed before the first rescan is asked for.
    void ClaimUnclaimedScans();

    int CountToScan() const;
    TPicDir* NextToScan() const;

    std::vector<std::unique_ptr<TPicDir>> FDirList;

private:
    TPicDir* FirstWith(const std::function<bool(const TPicDir&)>& test) const;
    TPicDir* MatchPicDir(QStringView path, const QString& hostName, bool prefixMatch) const;
};

// The folder look-up of one host prepared once, for passes over many pictures: the same answer
// as TPicDirs::DeterminePicDirFromPath with prefix matching. Valid while the list is unchanged.
class TPicDirMatcher {
public:
    TPicDirMatcher(const TPicDirs& dirs, const QString& hostName);
    // The id of the watch folder that holds the file; empty when none.
    QString FolderPicDirId(const QString& fileName) const;

private:
    struct TEntry {
        QString Key;
        TPicDir* Dir;
        bool Own;
    };
    TPicDir* Match(QStringView folder) const;
    std::vector<TEntry> FEntries;
    TPicDir* FPathless = nullptr;
};

// This computer's name for a folder on a local disk; empty for one on a network share, a
// disc or a removable medium (those belong to every computer).
QString GetHostnameForPath(const QString& path);
// The id a marker file holds, upper-cased; empty when the file is missing, unreadable or its
// id is not of the form "P" and a number of up to four digits.
QString GetPicDirIdFromFile(const QString& fileName);
// True for "P0" .. "P9999" written without leading zeros.
bool IsValidPicDirId(const QString& picdirId);
// The path as watch folders are matched: "/" separators and a trailing "/".
QString PicDirMatchPath(const QString& path);
// The ids of every picture_dirs row, whatever its host, removed rows included.
QSet<QString> PicDirIdsInDb(TCvDB& db);
// The where-clause condition that picks the picture_dirs rows of a host name (without regard
// to case; an empty name also matches NULL).
QString PicDirHostCondition(const TCvDB& db, const QString& hostName);
