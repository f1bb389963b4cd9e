/*
 * Answers, per kind, whether the shared stamp has moved, by keeping two stamps of each: the latest
 * read and the one before. LoadCurTimes shifts the latest back and fills in the new one, and
 * WasTypeChanged compares the pair, so ask it after a load and before the next. ChangeWasMade sets
 * both stamps to one value, so a computer's own save is not reported to itself.
 */
#include "Library/Utils/db/LastMods.h"

#include "Library/Utils/core/LibUtilsSystem.h"

#include <cmath>

namespace {
// Two stamps closer than this (about 0.86 ms) are the same stamp.
constexpr double kSameStamp = 0.00000001;
} // namespace

TLastMods::TLastMods() : Clock(NowLocal) {}

TLastMods::~TLastMods() = default;

TLastMod* TLastMods::LocateMod(const QString& kind) const {
    return CvGuard("TLastMods.LocateMod failed: ", [&]() -> TLastMod* {
        for (const auto& mod : Mods) {
            if (mod->ModType == kind) {
                return mod.get();
            }
        }
        return nullptr;
    });
}

void TLastMods::ChangeWasMade(TCvDB* db, const QString& kind) {
    CvGuard("TLastMods.ChangeWasMade failed: ", [&] {
        TDateTime now = Clock();
        // SQL Server keeps 1/300 s: remember the stamp as the server will give it back, or the
        // next check would take this computer's own change for another's.
        if (db->DbType == dbADO) {
            now = RoundToSqlServerTicks(now);
        }
        const QString when = db->DateForDbSQL(now);
        const QString host = db->QuotedString(ComputerName);
        db->ExecSQL("update last_mods set mod_dt = " + when + ", hostname=" + host +
                    " where mod_type = " + QuotedString(kind));
        // No row updated means the kind has no row yet, so it is inserted. The count must be read
        // before another statement runs.
        if (db->LastNumChanges() <= 0) {
            db->ExecSQL("insert into last_mods (mod_type, mod_dt, hostname) values (" +
                        db->QuotedString(kind) + "," + when + "," + host + ")");
        }
        ResetModTime(kind, now);
    });
}

// A kind not yet loaded is left alone: its first load adds it with PrevModTime 0, which reports
// nothing. A change already loaded but not yet asked about is dropped here, as both stamps become
// equal.
void TLastMods::ResetModTime(const QString& kind, TDateTime time) {
    CvGuard("TLastMods.ResetModTime failed: ", [&] {
        if (TLastMod* mod = LocateMod(kind)) {
            mod->ModTime = time;
            mod->PrevModTime = time;
            mod->HostName = ComputerName;
        }
    });
}

void TLastMods::ResetAllMods() {
    CvGuard("TLastMods.ResetAllMods failed: ", [&] { Mods.clear(); });
}

void TLastMods::LoadCurTimes(TCvDB* db) {
    CvGuard("TLastMods.LoadCurTimes failed: ", [&] {
        TCvQuery query(db);
        query.GetSQL() << "select * from last_mods";
        query.Open();
        while (!query.Eof()) {
            const QString kind = query.FieldByName("mod_type")->GetAsString();
            const TDateTime time = query.FieldByName("mod_dt")->GetAsDateTime();
            const QString host = query.FieldByName("hostname")->GetAsString();
            if (TLastMod* mod = LocateMod(kind)) {
                // If three loads read 10.5, 10.5 and 10.7, the pairs of previous and latest are
                // (0, 10.5), (10.5, 10.5) and (10.5, 10.7), so only the third reports a change.
                mod->PrevModTime = mod->ModTime;
                mod->PrevHostName = mod->HostName;
                mod->ModTime = time;
                mod->HostName = host;
            } else {
                auto added = std::make_unique<TLastMod>();
                added->ModType = kind;
                added->ModTime = time;
                added->HostName = host;
                Mods.push_back(std::move(added));
            }
            query.Next();
        }
    });
}

bool TLastMods::WasTypeChanged(const QString& kind) const {
    return CvGuard("TLastMods.WasTypeChanged failed: ", [&] {
        const TLastMod* mod = LocateMod(kind);
        return mod && mod->PrevModTime != 0 && std::fabs(mod->ModTime - mod->PrevModTime) > kSameStamp;
    });
}
