#pragma once
// Change stamps of a library shared by several computers: one row per kind of change in the
// table last_mods (kind, time, computer). A computer that saves a change writes the stamp of its
// kind; every computer reads all stamps periodically and reports the kinds whose stamp moved
// since the read before. The library's index object owns one TLastMods.
#include "Library/Utils/db/LibDB.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TLastMod {
public:
    QString ModType;
    TDateTime ModTime = 0;
    TDateTime PrevModTime = 0;
    QString HostName;
    QString PrevHostName;
};

class TLastMods {
public:
    TLastMods();
    ~TLastMods();
    TLastMods(const TLastMods&) = delete;
    TLastMods& operator=(const TLastMods&) = delete;

    // Kinds compare exactly: "albums" is not "Albums".
    TLastMod* LocateMod(const QString& kind) const;
    void ChangeWasMade(TCvDB* db, const QString& kind);
    void ResetModTime(const QString& kind, TDateTime time);
    void ResetAllMods();
    void LoadCurTimes(TCvDB* db);
    bool WasTypeChanged(const QString& kind) const;

    std::vector<std::unique_ptr<TLastMod>> Mods;
    // The time of a change (local); tests fix it.
    std::function<TDateTime()> Clock;
};
