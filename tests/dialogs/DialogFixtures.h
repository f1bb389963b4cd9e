#pragma once
// What the tests of the album, keyword and date dialogs share: a library in memory with its
// "Albums" node, boxes answered from a script, and a way to act on a modal dialog once its
// event loop runs.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "common/TestSupport.h"
#include "dialogs/DialogServices.h"

#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace dialogfixtures {

// Records every box and question; OK and Yes as the script says.
class ScriptedBoxes : public TMessagePrompter {
public:
    ScriptedBoxes() { SetDialogPrompter(this); }
    ~ScriptedBoxes() override { SetDialogPrompter(nullptr); }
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
    QStringList Shown;
    bool Ok = true;
    bool Yes = true;
};

// A library in memory: the "Albums" and "Smart Albums" nodes with their system albums.
class AlbumLibrary {
public:
    AlbumLibrary() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Library.AddAndFixAlbumContainerNodes();
    }
    ~AlbumLibrary() { QLocale::setDefault(QLocale::c()); }

    TCvAlbums& Albums() { return Library.GetAlbums(); }
    TCvAlbum* AddAlbum(const QString& name, bool smart = false) {
        TCvAlbum* album = Albums().Add();
        album->SetName(name);
        album->is_smart = smart;
        album->AddRootGroup(name, gtAll, -1);
        Library.AddAndFixAlbumContainerNodes();
        return album;
    }
    TPict& AddPicture(const QString& name, const QStringList& keywords = {}) {
        TPict* pict = Library.AddNewPic(TPict::CreateWithInit("/pics/" + name), true);
        pict->FOnline = true;
        pict->FKeywordList = keywords;
        return *pict;
    }
    // The user albums' names, in collection order.
    QStringList AlbumNames() {
        QStringList names;
        for (int i = 0; i < Albums().GetCount(); ++i) {
            if (!Albums().GetAlbum(i)->IsSystemAlbum) {
                names << Albums().GetAlbum(i)->album_name;
            }
        }
        return names;
    }

    TPictureModule Module;
    TCvIndexFile Library;
};

// Runs act on the modal dialog of class T once its event loop runs; a dialog act leaves open is
// cancelled, so a test never waits for a user.
template <class T> void WhenShown(std::function<void(T&)> act) {
    QTimer::singleShot(0, [act] {
        QPointer<T> dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className();
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                other->reject();
            }
            return;
        }
        act(*dialog);
        if (dialog && dialog->isVisible()) {
            dialog->reject();
        }
    });
}

// Runs act on the modal dialog of class T once it runs, looking every 10 ms: a command may process
// events before it opens the dialog. act may wait for the dialog's work; it closes the dialog or
// leaves it open.
template <class T> void WhenModalRuns(std::function<void(T&)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* form = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!form) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        act(*form);
    });
    poll->start();
}

} // namespace dialogfixtures
