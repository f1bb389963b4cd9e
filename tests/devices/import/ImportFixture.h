#pragma once
// The program started on a small library with the import features joined, generated camera
// pictures outside the watch folder, a folder-backed test device, and a way to act on the
// import wizard once it runs modally.
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "ProgramFeatures.h"
#include "StartedProgram.h"
#include "admin/AmPrefs.h"
#include "common/PersonClick.h"
#include "devices/import/ImportDevice.h"
#include "devices/import/ImportFileCopy.h"
#include "devices/import/ImportWizard.h"
#include "main/frame/MainActions.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <set>

namespace importtest {

// A JPEG of its own content (so that every file has its own CRC).
inline QString WriteJpeg(const QString& path, int seed, int width = 320, int height = 240) {
    QDir().mkpath(ExtractFilePath(path));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 160, 200));
    QPainter p(&image);
    p.fillRect(QRect(seed % 50, seed % 40, width / 3, height / 4), QColor::fromHsv(seed * 91 % 360, 200, 90));
    p.drawText(20, 40, QString::number(seed));
    p.end();
    image.save(path, "JPEG", 85);
    return path;
}

// Clicks the tick box of a tree's item where the style draws it, as a person ticks it.
inline bool ClickTick(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualRect(tree->indexFromItem(item));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    const QRect tick = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    return testsupport::clickOn(tree->viewport(), Qt::LeftButton, tick.center());
}

// Runs act on the wizard as soon as it shows; act leaves it open or closes it.
inline void WhenWizardRuns(std::function<void(TFormImportWizard&)> act) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        TFormImportWizard* form = FormImportWizard();
        if (!form || !form->isVisible()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        act(*form);
    });
    poll->start();
}

// A device over a folder: its pictures are the folder's files; selection and new marks by name.
class TFolderDevice : public TImportDevice {
public:
    TFolderDevice(const QString& folder, bool remote) : Folder(folder), Remote(remote) {
        for (const TSearchRec& entry : ListFolderEntries(folder)) {
            if (!entry.Directory) {
                Picts.AddPictToLists(
                    TPict::CreateWithInit(IncludeTrailingPathDelimiter(folder) + entry.Name));
            }
        }
    }
    QString Description() const override { return "Test card"; }
    QString DevTypeName() const override { return "Removable"; }
    QString DevLocation() const override { return Folder; }
    bool IsRemote() const override { return Remote; }
    std::vector<TPict*> FilteredPicts() override {
        std::vector<TPict*> list;
        for (const auto& pict : Picts.Picts()) {
            list.push_back(pict.get());
        }
        return list;
    }
    bool IsSelected(const TPict& pict) const override {
        return Selected.count(ExtractFileName(pict.FileName()));
    }
    QString ImportFolder() const override { return Dest; }
    QString ImportFilename() const override { return QString(); }
    bool ImportAutoRotate() const override { return true; }
    bool ImportUseFileDates() const override { return true; }
    bool ImportRemoveSrc() const override { return true; }
    void OnPicImported(const QString& fileName) override { Imported << fileName; }

    QString Folder;
    bool Remote = false;
    QString Dest;
    TPictList Picts;
    std::set<QString> Selected;
    QStringList Imported;
};

class ImportProgramTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        AddProgramFeatures();
        ImportDestMemory() = {};
        SetBeforeImportCopyForTesting(nullptr);
    }
    void TearDown() override {
        SetBeforeImportCopyForTesting(nullptr);
        ImportDestMemory() = {};
        StartedProgramTest::TearDown();
    }

    // The library with the import destination Dir/pics/Imported, started.
    TFormMainFrm& StartLibrary(const std::function<void(TCvIndexFile&)>& pictures = {}) {
        LibraryContent content;
        content.pictures = pictures;
        content.prefs = [this](TAmPrefs& prefs) {
            prefs.ImportFixedPart = Dest;
            prefs.ImportDynamicFilename = QString();
            prefs.ImportAutoRotate = false;
            prefs.ImportRemoveSrc = false;
            prefs.ImportUseFileDates = false;
        };
        BuildLibraryWith(content);
        TFormMainFrm& frm = Start();
        return frm;
    }

    TFormAlbumView& View(TFormMainFrm& frm) { return *dynamic_cast<TFormAlbumView*>(frm.AlbumView()); }

    void Trigger(TFormMainFrm& frm, const char* action) {
        frm.MainActions->UpdateActions();
        QAction* a = frm.MainActions->Action(action);
        ASSERT_TRUE(a && a->isEnabled()) << action;
        a->trigger();
    }

    // Pictures In/p0.jpg .. of their own content.
    QStringList MakeIn(int count, const QString& sub = QString()) {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names << WriteJpeg(In + sub + QString("p%1.jpg").arg(i), i + 100 * sub.size());
        }
        return names;
    }

    QString In = Dir.path() + "/In/";
    QString Dest = Dir.path() + "/pics/Imported";
};

} // namespace importtest
