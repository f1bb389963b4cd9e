#pragma once
// What the disc and archive tests share: the program started on a small library (three pictures
// in the watch folder Dir/pics, one in a sub-folder, one with a long non-ASCII name; the album
// "Holidays" with a sub-album "Beach"), a way to act on a wizard once it runs modally, and the
// sqlite3 command line to look into the libraries written.
#include "DialogFixtures.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/pict/list/PictList.h"
#include "ProgramFeatures.h"
#include "StartedProgram.h"
#include "dialogs/DialogServices.h"
#include "export/burning/ISODisc.h"
#include "export/discs/DiscWizard.h"
#include "main/frame/MainActions.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace discfixtures {

// Acts on the modal dialog of class T once it runs; the act may wait for the run to finish.
template <class T> void WhenRuns(std::function<void(T&)> act) {
    dialogfixtures::WhenModalRuns<T>(std::move(act));
}

// The rows of a query run by the sqlite3 program, columns joined by "|".
inline QStringList Sqlite(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

inline QByteArray FileBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The writing operations of the export base, open to the tests.
class Writer : public TFormExportBase {
public:
    using TFormExportBase::FDisc;
    using TFormExportBase::FJpegQuality;
    using TFormExportBase::FResize;
    using TFormExportBase::FResizeMax;
    using TFormExportBase::FSkipSmartAttrs;
    using TFormExportBase::FToFolder;
    using TFormExportBase::FWorkFolder;
    // Only these pictures, when given.
    QStringList Only;
    void SetupModFilter() override {
        FModFilter->ClearCriteria();
        if (!Only.isEmpty()) {
            TFilterCriteria* ids = FModFilter->AddCriteria();
            ids->FldType = fdcPicId;
            for (const auto& pict : FSourceIndex->GetPictList().Picts()) {
                if (Only.contains(pict->FileName())) {
                    ids->AddIdOperand(pict->GetId());
                }
            }
        }
    }
    void ToFolder(const QString& folder) {
        FToFolder = true;
        FWorkFolder = folder + "/";
    }
    void ToDisc() {
        FToFolder = false;
        FDisc = std::make_unique<TISODisc>(0);
        FWorkFolder = MakePrivateWorkFolder();
    }
};

class DiscProgramTest : public StartedProgramTest {
protected:
    const QString LongName =
        QStringLiteral("Zürich Sommer, a picture name well beyond the eight-three limit.jpg");

    void BuildDiscLibrary(std::function<void(TCvIndexFile&)> more = {}) {
        QDir().mkpath(Pics + "Holidays 2024");
        A = fixtures::WriteJpeg(Pics + "Holidays 2024/a.jpg", Qt::red);
        B = fixtures::WriteJpeg(Pics + "b.jpg", Qt::blue);
        Long = fixtures::WriteJpeg(Pics + LongName, Qt::green);
        BuildLibraryWith({.pictures = [this, more](TCvIndexFile& index) {
            TCvAlbum* album = index.GetAlbums().Add();
            album->SetName(QStringLiteral("Holidays"));
            TCvGroup* all = album->AddRootGroup(QStringLiteral("Holidays"), gtAll, -1);
            TCvGroup* beach = all->CreateChildGroup(QStringLiteral("Beach"), -1);
            index.AddAndFixAlbumContainerNodes();
            for (const QString& file : {A, B, Long}) {
                TPict& pict = fixtures::AddPicture(index, file, true, true);
                pict.SetFilesize(QFileInfo(file).size());
                if (file != Long) {
                    pict.AddToAlbum(album->AlbumId(), 1);
                }
                if (file == A) {
                    pict.AddToGroup(beach->Id);
                }
            }
            if (more) {
                more(index);
            }
        }});
    }

    TFormMainFrm& StartDiscProgram() {
        AddProgramFeatures();
        TFormMainFrm& frm = Start();
        SetDialogPrompter(Prompter.get());
        return frm;
    }
    void TearDown() override {
        SetDialogPrompter(nullptr);
        StartedProgramTest::TearDown();
    }

    void Trigger(TFormMainFrm& frm, const char* action) {
        frm.MainActions->UpdateActions();
        QAction* a = frm.MainActions->Action(action);
        ASSERT_TRUE(a && a->isEnabled()) << action;
        a->trigger();
    }

    TCvIndexFile& Library() { return *Program->AlbumView()->IndexFile(); }

    // Next until the page of that name shows (at most ten presses).
    static void NextUntil(TDiscWizard& wizard, const QString& page) {
        for (int i = 0; i < 10 && wizard.CurrentPage() != wizard.Page(page); ++i) {
            wizard.BtnNextClick();
        }
        EXPECT_EQ(wizard.CurrentPage()->objectName(), page);
    }
    static bool WaitForPage(TDiscWizard& wizard, const QString& page) {
        return testsupport::waitFor([&] { return wizard.CurrentPage() == wizard.Page(page); }, 60000);
    }

    QString A, B, Long;
};

} // namespace discfixtures
