#pragma once
// TScnSaverSettings: the screen saver's settings, rows of the current library's settings table
// shared with the main program's preferences. It finds the library through the registry's
// DbDir and keeps it open read-only. Only the settings dialog saves: its seven keys, under the
// library's id, through a connection of their own to the settings database, so that opening a
// library never creates, upgrades or cleans anything in it.
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/StaticSaver.h"
#include "Library/Utils/pict/PictTypes.h"

#include <QString>

#include <functional>
#include <memory>

class TScnSaverSettings {
public:
    TScnSaverSettings();
    ~TScnSaverSettings();
    TScnSaverSettings(const TScnSaverSettings&) = delete;
    TScnSaverSettings& operator=(const TScnSaverSettings&) = delete;

    // Reads every value. A library that cannot be opened is reported and leaves the values at
    // zero.
    void Load();
    void Save();

    // Delay as the show uses it: 1 to 999 seconds, 5 for anything else (a failed load gives 0,
    // and a timer of 0 ms would spin).
    int ShowDelaySeconds() const;

    bool Random = false;
    int Delay = 0;
    int MaxScaling = 0;
    bool TransEnabled = false;
    int TransEffect = 0;
    bool AvgColors = false;
    int TransDelay = 0;
    bool TransDissolve = false;
    int ResizeMethod = 0;
    TGUID GroupId;
    QString SmartValues;
    TPictAttrType SortAttribute = atPicDate;
    bool SortDirection = true;

    // The library folder Load used (with a trailing delimiter).
    QString DbDir;
    // The open library; null when Load could not open it.
    TAmDB* Db() const { return FDb && FDb->Connected ? FDb.get() : nullptr; }

    // Error boxes (caption, text); a message box by default, tests replace it.
    static std::function<void(const QString&, const QString&)>& ErrorBox();

private:
    void ZeroValues();
    std::unique_ptr<TAmDB> FDb;
    TStaticSaver FStore;
};

// The program-wide settings object of the screen saver (set by its start-up).
extern TScnSaverSettings* ScnSaverSettings;
