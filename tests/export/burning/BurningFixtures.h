#pragma once
// What the burning tests share: the scripted drive installed for every new library, a clock that
// the erase loops advance instead of sleeping, the message boxes noted instead of shown, and a
// disc tree of real files (nested folders, a long and a non-ASCII name).
#include "dialogs/DialogServices.h"
#include "export/burning/CDDVDBurners.h"
#include "export/burning/ISODisc.h"
#include "platform/burner/ScriptedBurnBoundary.h"

#include <QFile>
#include <QTemporaryDir>

namespace burnfixtures {

class NotedPrompter : public TMessagePrompter {
public:
    bool ShowMessage(const QString&, const QString& text, bool, bool) override {
        Shown << text;
        return true;
    }
    bool AskYesNo(const QString&, const QString& text) override {
        Shown << text;
        return true;
    }
    QStringList Shown;
};

// The scripted drive, the fake clock (each wait of the erase loops moves it on by StepMs) and
// the noted message boxes, for the life of the object.
class ScriptedBurning {
public:
    ScriptedBurning() {
        SetDialogPrompter(&Prompter);
        TCDBurnBase::ElapsedClockMs = [this] { return NowMs; };
        TCDBurnBase::WaitMs = [this](int ms) {
            NowMs += StepMs > 0 ? StepMs : ms;
            if (OnWait) {
                OnWait();
            }
        };
    }
    ~ScriptedBurning() {
        SetDialogPrompter(nullptr);
        TCDBurnBase::ElapsedClockMs = nullptr;
        TCDBurnBase::WaitMs = nullptr;
    }
    TScriptedBurnerInstall Install;
    NotedPrompter Prompter;
    qint64 NowMs = 0;
    qint64 StepMs = 0;
    std::function<void()> OnWait;
};

inline void WriteBytes(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(data);
    }
}

// Files under dir/src and a tree that puts them on a disc.
struct SampleDisc {
    explicit SampleDisc(const QString& dir) : Disc(0) {
        QDir(dir).mkpath(QStringLiteral("src"));
        Data = QByteArray(150000, '\0');
        for (int i = 0; i < Data.size(); ++i) {
            Data[i] = char((i * 31) ^ (i >> 7));
        }
        Index = dir + QStringLiteral("/src/index.sq3");
        Photo = dir + QStringLiteral("/src/photo.jpg");
        WriteBytes(Index, "index data\n");
        WriteBytes(Photo, Data);
        Disc.FindOrAddDirectory(QStringLiteral("\\ndx"))->AddFile(QStringLiteral("Am_Ndx.sq3"), Index);
        Disc.FindOrAddDirectory(QStringLiteral("pictures\\2024\\Zürich Sommer"))->AddFile(LongName, Photo);
        Disc.AddFile(QStringLiteral("autorun.inf"), Index);
    }
    const QString LongName =
        QStringLiteral("a picture name that is well beyond the old eight-three limit.jpg");
    QString Index, Photo;
    QByteArray Data;
    TISODisc Disc;
};

} // namespace burnfixtures
