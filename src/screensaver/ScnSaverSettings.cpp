/*
 * Reads the show's settings from the library's settings table and writes the dialog's part of them
 * back. Load opens the library and keeps it in FDb, which Save and the picture load reach through
 * Db(), so Load has to come first. FStore holds the rows, and its DatabaseId is switched between
 * the null id and the library's id as the steps need it. Both Load and Save catch standard
 * exceptions and report them through ErrorBox instead of passing them on.
 */
#include "screensaver/ScnSaverSettings.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/PictureDirectory.h"

#include <QMessageBox>

TScnSaverSettings* ScnSaverSettings = nullptr;

TScnSaverSettings::TScnSaverSettings() = default;
TScnSaverSettings::~TScnSaverSettings() = default;

std::function<void(const QString&, const QString&)>& TScnSaverSettings::ErrorBox() {
    // The one static object is returned by reference, so assigning to the result changes the box
    // for the whole program.
    static std::function<void(const QString&, const QString&)> box =
        [](const QString& caption, const QString& text) { QMessageBox::critical(nullptr, caption, text); };
    return box;
}

void TScnSaverSettings::ZeroValues() {
    Random = TransEnabled = AvgColors = TransDissolve = false;
    Delay = MaxScaling = TransEffect = TransDelay = ResizeMethod = 0;
    GroupId = NullGuid;
    SmartValues.clear();
    SortAttribute = atPicDate;
    SortDirection = true;
}

void TScnSaverSettings::Load() {
    // The old state goes first: from here until the new library is stored, Db() gives null.
    ZeroValues();
    FStore.Clear();
    FDb.reset();
    try {
        if (!PictureDirectory) {
            InitializePictureDirectory();
        }
        PictureDirectory->LoadFromRegistry();
        DbDir = PictureDirectory->GetDbDir();
        auto db = std::make_unique<TAmDB>();
        // A missing SQLite file is reported here, before any connection is tried.
        if (db->DbType == dbSQLite && !QFile::exists(TAmDB::GetNdxFilename(DbDir))) {
            throw ECvPlainError("No photo library in " + DbDir);
        }
        db->ConnectToDatabases(DbDir, true);
        if (IsNullGuid(db->DatabaseId)) {
            db->LoadSchemaInfo();
        }
        // Stored only after connecting worked, so an error before this line leaves FDb null.
        FDb = std::move(db);
        // The rows are loaded and the picture settings read under the null id; the id of the
        // library is set only before the screen saver's own keys are read.
        FStore.DatabaseId = NullGuid;
        FStore.LoadAllFromDb(FDb->GetSettingsDb());
        // The picture settings carry the pixel limit of every decode the show makes.
        if (PicSettings) {
            PicSettings->LoadFromRegistry(FStore);
        }
        FStore.DatabaseId = FDb->DatabaseId;
        // The defaults here differ from ZeroValues: a library without these rows gives random
        // order and 5 seconds, a failed load gives false and 0.
        Random = FStore.LoadBoolean(QStringLiteral("ScnSaveRandom"), true);
        Delay = FStore.LoadInteger(QStringLiteral("ScnSaveDelay"), 5);
        MaxScaling = FStore.LoadInteger(QStringLiteral("MaxScaling"), 200);
        TransEnabled = FStore.LoadBoolean(QStringLiteral("ScnSaveTransEnabled"), false);
        TransEffect = FStore.LoadInteger(QStringLiteral("ScnSaveTransEffect"), 99);
        AvgColors = FStore.LoadBoolean(QStringLiteral("ScnSaveAvgColors"), true);
        TransDelay = FStore.LoadInteger(QStringLiteral("ScnSaveTransDelay"), 10);
        TransDissolve = FStore.LoadBoolean(QStringLiteral("ScnSaveTransDissolve"), false);
        ResizeMethod = FStore.LoadInteger(QStringLiteral("SSResizeMethod"), 6);
        TGUID group;
        // Text that is no GUID, such as the empty default, becomes the null id, which selects the
        // whole library.
        GroupId = TryStringToGuid(FStore.LoadString(QStringLiteral("ScnSaveGroupId"), QString()), group)
                      ? group
                      : NullGuid;
        SmartValues = FStore.LoadString(QStringLiteral("ScnSaveSmartValues"), QString());
        SortAttribute = atPicDate;
        SortDirection = true;
    } catch (const std::exception& e) {
        // An error halfway would leave some values read and others not, so all go back to zero.
        ZeroValues();
        ErrorBox()(QStringLiteral("Error"), "ScnSaverSettings.Load: " + ExceptionMessage(e));
    }
}

void TScnSaverSettings::Save() {
    try {
        TAmDB* amdb = Db();
        if (!amdb) {
            throw ECvPlainError("No photo library is open");
        }
        // The library stays read-only; the rows go through a connection of their own.
        std::unique_ptr<TCvDB> own;
        TCvDB* db = amdb->GetSettingsDb();
        // SQLite gets a second connection to the same file. Other databases write through the
        // shared one, which is why its read-only flag has to be put back afterwards.
        if (amdb->DbType == dbSQLite) {
            own = std::make_unique<TCvDB>(dbSQLite);
            own->SetFilename(db->GetFilename());
            own->SetConnected(true);
            db = own.get();
        }
        const bool wasReadOnly = db->ReadOnly;
        db->SetReadOnly(false);
        // Restores the flag on every way out, exceptions included. It is declared after own and so
        // destroyed before it, while the connection still exists.
        struct TRestore {
            TCvDB* Db;
            bool ReadOnly;
            ~TRestore() { Db->SetReadOnly(ReadOnly); }
        } restore{db, wasReadOnly};
        FStore.DatabaseId = amdb->DatabaseId;
        FStore.StartSave(db);
        try {
            FStore.SaveBoolean(db, QStringLiteral("ScnSaveTransEnabled"), TransEnabled);
            FStore.SaveBoolean(db, QStringLiteral("ScnSaveTransDissolve"), TransDissolve);
            FStore.SaveInteger(db, QStringLiteral("ScnSaveTransEffect"), TransEffect);
            FStore.SaveInteger(db, QStringLiteral("ScnSaveTransDelay"), TransDelay);
            FStore.SaveBoolean(db, QStringLiteral("ScnSaveRandom"), Random);
            FStore.SaveInteger(db, QStringLiteral("ScnSaveDelay"), Delay);
            FStore.SaveBoolean(db, QStringLiteral("ScnSaveAvgColors"), AvgColors);
            FStore.FinishSave(db);
        } catch (...) {
            // The rollback runs before the exception leaves this block, so the connection is still
            // writable then. The outer handler shows the error.
            db->Rollback();
            throw;
        }
    } catch (const std::exception& e) {
        ErrorBox()(QStringLiteral("Error"), "ScnSaverSettings.Save: " + ExceptionMessage(e));
    }
}

int TScnSaverSettings::ShowDelaySeconds() const {
    // Examples: 0 and 1000 give 5, while 1 and 999 stay as they are.
    return Delay >= 1 && Delay <= 999 ? Delay : 5;
}
