#pragma once
// The program's message boxes and start-up questions answered from a script; what was asked and
// shown is noted.
#include "main/frame/FormMainFrm.h"

#include <QStringList>

class ScriptedPrompter : public TLibraryPrompter {
public:
    bool ShowMessage(const QString& caption, const QString& text, bool, bool) override {
        Shown << caption + ": " + text;
        return Ok;
    }
    bool AskYesNo(const QString& caption, const QString& text) override {
        Shown << caption + ": " + text;
        return Yes;
    }
    // Answers from the front of YesNoCancel, then Yes.
    TYesNoCancel AskYesNoCancel(const QString& caption, const QString& text) override {
        Shown << caption + ": " + text;
        return YesNoCancel.isEmpty() ? ynYes : YesNoCancel.takeFirst();
    }
    QList<TYesNoCancel> YesNoCancel;
    bool AskLocateAnother(const QString&) override {
        Asked << "locate";
        return Locate;
    }
    std::optional<QString> SelectFolder(const QString&) override {
        Asked << "folder";
        return Folder;
    }
    bool AskCreateHere(const QString&) override {
        Asked << "create";
        return Create;
    }
    bool Ok = true;
    bool Yes = true;
    bool Locate = true;
    std::optional<QString> Folder;
    bool Create = true;
    QStringList Asked;
    QStringList Shown;
};
