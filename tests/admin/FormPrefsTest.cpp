// The preferences dialog on a library's settings database: start pages, the value each control
// shows and the value Apply stores, the enabling rules, the date-field lists, the tools page,
// validation, Cancel, the live colour scheme and Apply's pass over the pictures.
#include "admin/FormPrefs.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/PictureToolEditor.h"
#include "common/PackedField.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "dialogs/DialogFixtures.h"
#include "dialogs/files/EditFileDest.h"
#include "dialogs/files/FilenameFormatPreview.h"
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBox>
#include <QTreeView>

namespace {

// Runs the preferences dialog on a fresh settings database in a temporary directory, with
// callbacks that record what it asks of the program. AmPrefs, PicSettings and ProgramTools() are
// shared by the whole process, so SetUp prepares them and TearDown puts them away for the next
// test. A test usually sets preferences, builds the dialog with Shown(), changes controls, and
// calls Apply() or reject(). It then compares the shared objects, or the table rows that Rows()
// reads.
class FormPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the preferences are created, so the registry store already points at this
        // test's own two files.
        RegistryStore::SetDefaultFiles(Dir.path() + "/user.ini", Dir.path() + "/machine.ini");
        InitializeAmPrefs();
        // A global that outlives a single test, so it is reset for the test that counts WIC
        // messages.
        WicRestartNoticeShown = false;
        // Fixed answers replace those of the machine, so the results don't depend on where the
        // tests run. Burning type 1 is the one supported, which is why the dialog greys choices 0
        // and 2.
        AmPrefs->PhysicalMemoryMB = [] { return 4096; };
        AmPrefs->SupportsBurningLibrary = [](int type) { return type == 1; };
        AmPrefs->DefaultBurningLibrary = [] { return 1; };
        Db.SetFilename(Dir.path() + "/am_settings.sq3");
        Db.SetConnected(true);
        // The tables have to exist on the open connection before LoadFromDb reads from them.
        TAmDB::CreateSettingsSchemaSqlite(&Db);
        TAmDB::CreateExtToolsSchemaSqlite(&Db);
        AmPrefs->LoadFromDb(&Db);
        ProgramTools().Clear();
        // These callbacks capture the fixture, so they may not stay installed after it is gone;
        // TearDown replaces them with an empty host.
        TPrefsHost host;
        host.SettingsDb = [this] { return &Db; };
        host.Library = [this] { return &Library; };
        host.ApplyScheme = [this](int scheme) { Schemes << scheme; };
        host.RebuildAllThumbnails = [this] { ++Rebuilds; };
        host.ExtraFileTypes = [this] { return ExtraTypes; };
        SetPrefsHost(host);
    }
    void TearDown() override {
        // The callbacks go first, while the fixture members they refer to still exist.
        SetPrefsHost({});
        ProgramTools().Clear();
        FinalizeAmPrefs();
        RegistryStore::SetDefaultFiles({}, {});
    }
    // The dialog as DisplayEditPrefs prepares it.
    std::unique_ptr<TFormPrefs> Shown(const QString& page = "tsDisplayGeneral") {
        auto form = std::make_unique<TFormPrefs>();
        // The controls take their values from the preferences here, so a test sets AmPrefs and
        // PicSettings before it calls Shown(). Initialize then opens the requested page.
        form->FormPrefsShow();
        form->Initialize(page);
        return form;
    }
    // Opens a page as a person does: its group's bar in the tool box, then its item in the list.
    static void Pick(TFormPrefs& form, int tag) {
        for (int group = 0; group < 4; ++group) {
            QListWidget* list = form.GroupLists[group];
            for (int row = 0; row < list->count(); ++row) {
                // The page is found by the tag in the item's user data, so the order of the rows
                // may change without breaking the tests.
                if (list->item(row)->data(Qt::UserRole).toInt() != tag) {
                    continue;
                }
                // QToolBox has no accessor for its header buttons, so the bar is looked up among
                // the child buttons by its caption. It is clicked just when the group's list is
                // hidden, since an open group needs no click.
                for (auto* bar : form.GroupBar->findChildren<QAbstractButton*>()) {
                    if (bar->text() == form.GroupBar->itemText(group) && !list->isVisible()) {
                        EXPECT_TRUE(testsupport::clickOn(bar));
                    }
                }
                // visualItemRect answers in viewport coordinates, so the click must go to the
                // viewport and not to the list itself.
                const QPoint spot = list->visualItemRect(list->item(row)).center();
                EXPECT_TRUE(testsupport::clickOn(list->viewport(), Qt::LeftButton, spot));
            }
        }
        // Also catches a tag that no list holds: nothing is clicked then, and the page stays what
        // it was.
        EXPECT_EQ(form.CurrentPage(), tag);
    }
    static TPictureTool Tool(const QString& name) {
        TPictureTool tool;
        // A new ID for each call lets a test follow one tool while its index changes.
        NewGuid(tool.ToolId);
        tool.Name = name;
        tool.Program = "/bin/true";
        return tool;
    }
    // Takes a snapshot of both tables, one string for each row, such as host|2|Mailer|true for a
    // tool. Tests compare a snapshot from before an action with one from after it to show that
    // nothing was written.
    QStringList Rows() {
        QStringList rows;
        for (const char* sql :
             {"select setting_name || '|' || subkey || '|' || database_id || '=' || value from settings",
              "select hostname || '|' || seq || '|' || name || '|' || pgm from ext_tools"}) {
            TCvQuery query(&Db);
            query.GetSQL() << sql;
            for (query.Open(); !query.Eof(); query.Next()) {
                rows << query.GetCvField(0)->GetAsString();
            }
        }
        // The queries give no order, so the rows are sorted to make two snapshots comparable.
        rows.sort();
        return rows;
    }

    // Declared before Db and therefore destroyed after it, so the database object is gone before
    // the directory with its file is removed.
    QTemporaryDir Dir;
    TPictureModule Module;
    TCvDB Db{dbSQLite};
    TCvIndexFile Library;
    // Answers message boxes in place of a person: Ok is the answer given, and Shown collects the
    // texts.
    dialogfixtures::ScriptedBoxes Boxes;
    // Schemes lists the colour schemes the dialog asked for, in order, and Rebuilds counts its
    // requests for new thumbnails.
    QList<int> Schemes;
    int Rebuilds = 0;
    QString ExtraTypes;
};

TEST_F(FormPrefsTest, StartPagesSelectTheirItemAndHeader) {
    // Page names are matched without regard to case, as "TSTOOLS" and "tssync" show. "TsFiles"
    // leads to the import settings, and an unknown name falls back to the General page.
    const struct {
        const char* Page;
        int Tag;
        const char* Header;
    } cases[] = {
        {"TsFiles", TFormPrefs::tsImportSettings, "  Import Settings"},
        {"tsDisplayGeneral", TFormPrefs::tsDisplayGeneral, "  General"},
        {"tsFullScn", TFormPrefs::tsFullScn, "  Full Screen"},
        {"TSTOOLS", TFormPrefs::tsTools, "  Tools"},
        {"tssync", TFormPrefs::tsSync, "  Tidewell"},
        {"tsCaptions", TFormPrefs::tsCaptions, "  Captions"},
        {"nothing", TFormPrefs::tsDisplayGeneral, "  General"},
    };
    for (const auto& c : cases) {
        auto form = Shown(c.Page);
        EXPECT_EQ(form->CurrentPage(), c.Tag) << c.Page;
        EXPECT_EQ(form->HeaderText(), c.Header) << c.Page;
        // The widget's own name is compared in upper case. "TsFiles" has no page of that name, and
        // the test for tag 0 covers both the General page and the unknown name that ends up there.
        EXPECT_EQ(form->Pages->currentWidget()->objectName().toUpper(),
                  QString(c.Page).toUpper() == "TSFILES" ? "TSIMPORTSETTINGS"
                  : c.Tag == 0                           ? "TSDISPLAYGENERAL"
                                                         : QString(c.Page).toUpper())
            << c.Page;
    }
    auto form = Shown();
    EXPECT_EQ(form->windowTitle(), "Preferences");
    EXPECT_EQ(form->GroupLists[0]->count(), 6);
    EXPECT_EQ(form->GroupLists[0]->item(5)->text(), "Captions");
}

// Each case sets preferences, shows the dialog, checks the controls, may change them, applies
// and checks what was stored.
TEST_F(FormPrefsTest, ShownValuesAndAppliedValues) {
    // Stored runs twice, first on the live preferences and then on a second object loaded from the
    // database, so it has to check the object it is given and not AmPrefs.
    struct Case {
        const char* Name;
        std::function<void(TAmPrefs&)> Set;
        std::function<void(TFormPrefs&)> ShowsAndChanges;
        std::function<void(const TAmPrefs&)> Stored;
    } cases[] = {
        {"MaxVideoThumbSecs 0: unticked, 15 greyed; ticked stores 15",
         [](TAmPrefs& p) { p.MaxVideoThumbSecs = 0; },
         [](TFormPrefs& f) {
             EXPECT_FALSE(f.ChkExternalThumbs->isChecked());
             // Zero means off and is no useful number of seconds, so 15 is offered instead.
             // Ticking the box is then enough to store 15.
             EXPECT_EQ(f.SpinVideoSecs->value(), 15);
             EXPECT_FALSE(f.SpinVideoSecs->isEnabled());
             f.ChkExternalThumbs->setChecked(true);
             EXPECT_TRUE(f.SpinVideoSecs->isEnabled());
         },
         [](const TAmPrefs& p) { EXPECT_EQ(p.MaxVideoThumbSecs, 15); }},
        {"MaxVideoThumbSecs unticked stores 0", [](TAmPrefs& p) { p.MaxVideoThumbSecs = 40; },
         [](TFormPrefs& f) {
             EXPECT_EQ(f.SpinVideoSecs->value(), 40);
             // The 40 is not kept beside the tick: off is stored as 0, in the same field.
             f.ChkExternalThumbs->setChecked(false);
         },
         [](const TAmPrefs& p) { EXPECT_EQ(p.MaxVideoThumbSecs, 0); }},
        {"FSStartupSize 60 shows Fit to screen and stores 0", [](TAmPrefs& p) { p.FSStartupSize = 60; },
         [](TFormPrefs& f) { EXPECT_EQ(f.CbInitialSize->currentText(), "Fit to screen"); },
         [](const TAmPrefs& p) { EXPECT_EQ(p.FSStartupSize, 0); }},
        {"FSStartupSize -1 is Last viewed; 400% stores 400", [](TAmPrefs& p) { p.FSStartupSize = -1; },
         [](TFormPrefs& f) {
             EXPECT_EQ(f.CbInitialSize->currentText(), "Last viewed");
             // The entry's text is stored as a plain number, 400% as 400.
             f.CbInitialSize->setCurrentText("400%");
         },
         [](const TAmPrefs& p) { EXPECT_EQ(p.FSStartupSize, 400); }},
        {"Last viewed stores -1", [](TAmPrefs& p) { p.FSStartupSize = 75; },
         [](TFormPrefs& f) {
             EXPECT_EQ(f.CbInitialSize->currentText(), "75%");
             // Entry 1 is the one stored as -1, the value that the case before shows as "Last
             // viewed".
             f.CbInitialSize->setCurrentIndex(1);
         },
         [](const TAmPrefs& p) { EXPECT_EQ(p.FSStartupSize, -1); }},
        {"ShrinkType 3 shows 800x600 ticked; WebCompress 70",
         [](TAmPrefs& p) {
             p.ShrinkType = 3;
             p.WebCompress = 70;
         },
         [](TFormPrefs& f) {
             EXPECT_TRUE(f.ChkReduceWeb->isChecked());
             // While the box is ticked, the stored type is the entry's index plus one: type 1 is
             // "No reduction" and type 3 is "800x600". Type 0 is kept for the unticked box.
             EXPECT_EQ(f.CbReduceTo->currentText(), "800x600");
             EXPECT_EQ(f.CbWebCompress->currentText(), "70");
             EXPECT_TRUE(f.CbReduceTo->isEnabled());
         },
         [](const TAmPrefs& p) {
             EXPECT_EQ(p.ShrinkType, 3);
             EXPECT_EQ(p.WebCompress, 70);
         }},
        {"a web quality off the list shows 80",
         [](TAmPrefs& p) {
             p.ShrinkType = 1;
             p.WebCompress = 12;
         },
         [](TFormPrefs& f) {
             EXPECT_EQ(f.CbReduceTo->currentText(), "No reduction");
             // The list has no 12, so 80 is shown and then stored. Opening the dialog and applying
             // it without a change therefore replaces a quality that isn't on the list.
             EXPECT_EQ(f.CbWebCompress->currentText(), "80");
         },
         [](const TAmPrefs& p) {
             EXPECT_EQ(p.ShrinkType, 1);
             EXPECT_EQ(p.WebCompress, 80);
         }},
        {"ShrinkType 0: unticked, No reduction, 65; unticking stores both 0",
         [](TAmPrefs& p) {
             p.ShrinkType = 0;
             p.WebCompress = 0;
         },
         [](TFormPrefs& f) {
             EXPECT_FALSE(f.ChkReduceWeb->isChecked());
             EXPECT_EQ(f.CbReduceTo->currentText(), "No reduction");
             EXPECT_EQ(f.CbWebCompress->currentText(), "65 = High compression");
             EXPECT_FALSE(f.CbWebCompress->isEnabled());
             // A quality picked while the box is unticked must not get through: Apply stores 0 for
             // both fields, whatever the lists show.
             f.CbWebCompress->setCurrentIndex(8);
         },
         [](const TAmPrefs& p) {
             EXPECT_EQ(p.ShrinkType, 0);
             EXPECT_EQ(p.WebCompress, 0);
         }},
        {"FixCompress off the list shows 65; no entry stores 75", [](TAmPrefs& p) { p.FixCompress = 12; },
         [](TFormPrefs& f) {
             EXPECT_EQ(f.CbFixCompress->currentText(), "65 = High compression");
             // Two fallbacks are at work here: a stored value that isn't on the list is shown as
             // 65, while a list with no entry chosen is stored as 75.
             f.CbFixCompress->setCurrentIndex(-1);
         },
         [](const TAmPrefs& p) { EXPECT_EQ(p.FixCompress, 75); }},
        {"FixCompress 90", [](TAmPrefs& p) { p.FixCompress = 90; },
         [](TFormPrefs& f) { EXPECT_EQ(f.CbFixCompress->currentText(), "90"); },
         [](const TAmPrefs& p) { EXPECT_EQ(p.FixCompress, 90); }},
        {"ThumbSize off the list shows none and is kept", [](TAmPrefs& p) { p.ThumbSize = 170; },
         [](TFormPrefs& f) { EXPECT_EQ(f.CbThumbSize->currentIndex(), -1); },
         [](const TAmPrefs& p) {
             // With no entry chosen there is no number to take, so the old 170 stays. The build
             // size is still set from it.
             EXPECT_EQ(p.ThumbSize, 170);
             EXPECT_EQ(ThumbnailBuildSize, 170);
         }},
        {"ThumbSize takes the entry's number and becomes the build size",
         [](TAmPrefs& p) { p.ThumbSize = 200; },
         [](TFormPrefs& f) {
             EXPECT_EQ(f.CbThumbSize->currentText(), "200");
             f.CbThumbSize->setCurrentText("250");
         },
         [](const TAmPrefs& p) {
             EXPECT_EQ(p.ThumbSize, 250);
             EXPECT_EQ(ThumbnailBuildSize, 250);
         }},
        {"BatchMaxDisplay off the list shows none and is kept", [](TAmPrefs& p) { p.BatchMaxDisplay = 7; },
         [](TFormPrefs& f) { EXPECT_EQ(f.CbBatchMax->currentIndex(), -1); },
         [](const TAmPrefs& p) { EXPECT_EQ(p.BatchMaxDisplay, 7); }},
        {"BatchMaxDisplay All Batches stores 0", [](TAmPrefs& p) { p.BatchMaxDisplay = 25; },
         [](TFormPrefs& f) {
             EXPECT_EQ(f.CbBatchMax->currentText(), "25 Batches");
             // The first entry has no count of its own and is stored as 0, unlike "25 Batches",
             // which stands for 25.
             f.CbBatchMax->setCurrentIndex(0);
         },
         [](const TAmPrefs& p) { EXPECT_EQ(p.BatchMaxDisplay, 0); }},
        {"ProxyPort 0 shows empty; text not a number stores 0", [](TAmPrefs& p) { p.ProxyPort = 0; },
         [](TFormPrefs& f) {
             EXPECT_EQ(f.EditProxyPort->text(), "");
             EXPECT_TRUE(f.RbProxyAuto->isChecked());
             // Apply accepts this text and stores 0. The check of the port belongs to the OK
             // button and to the manual proxy, as AManualProxyNeedsAHostAndAPort shows.
             f.EditProxyPort->setText("abc");
         },
         [](const TAmPrefs& p) { EXPECT_EQ(p.ProxyPort, 0); }},
        {"manual proxy with its port",
         [](TAmPrefs& p) {
             p.ProxyAuto = false;
             p.ProxyPort = 3128;
             p.ProxyHost = "h";
         },
         [](TFormPrefs& f) {
             EXPECT_TRUE(f.RbProxyManual->isChecked());
             EXPECT_EQ(f.EditProxyPort->text(), "3128");
             f.EditProxyPort->setText("8080");
         },
         [](const TAmPrefs& p) {
             EXPECT_EQ(p.ProxyPort, 8080);
             EXPECT_FALSE(p.ProxyAuto || p.ProxyDisable);
         }},
        {"RecursiveMode shows inverted", [](TAmPrefs& p) { p.RecursiveMode = true; },
         [](TFormPrefs& f) {
             // The box says the opposite of the preference: recursive true leaves it unticked, and
             // ticking it stores false. ChkThumbSubs is enabled with the tick, so it starts greyed
             // here.
             EXPECT_FALSE(f.ChkOnlySelected->isChecked());
             EXPECT_FALSE(f.ChkThumbSubs->isEnabled());
             f.ChkOnlySelected->setChecked(true);
         },
         [](const TAmPrefs& p) { EXPECT_FALSE(p.RecursiveMode); }},
        {"schemes, effects and filters out of range",
         [](TAmPrefs& p) {
             p.DisplayScheme = 12;
             p.SSTransEffect = 20;
             p.SSResizeMethod = 9;
         },
         [](TFormPrefs& f) {
             EXPECT_EQ(f.CbScheme->currentText(), "Default (Grey)");
             EXPECT_EQ(f.CbSSEffect->currentText(), "Random");
             EXPECT_EQ(f.CbSSFilter->currentIndex(), -1);
         },
         [](const TAmPrefs& p) {
             // The three values are treated differently. Scheme 12 and effect 20 fall back to
             // entry 0 and are stored as 0, while filter 9 shows no entry and is kept as 9.
             EXPECT_EQ(p.DisplayScheme, 0);
             EXPECT_EQ(p.SSTransEffect, 0);
             EXPECT_EQ(p.SSResizeMethod, 9);
         }},
        {"the back ends the system refuses are greyed", [](TAmPrefs& p) { p.BurningLibrary = 1; },
         [](TFormPrefs& f) {
             EXPECT_TRUE(f.RbBurn1->isChecked());
             EXPECT_FALSE(f.RbBurn0->isEnabled());
             EXPECT_FALSE(f.RbBurn2->isEnabled());
         },
         [](const TAmPrefs& p) { EXPECT_EQ(p.BurningLibrary, 1); }},
        {"fields and picture settings pass through",
         [](TAmPrefs& p) {
             p.ShowStatusBar = true;
             p.SSDelay = 9;
             p.CopyMoveMode = 2;
             p.FSBackgroundColor = 0x123456;
             PicSettings->psUseICC = false;
         },
         [](TFormPrefs& f) {
             EXPECT_EQ(f.SpinSSDelay->value(), 9);
             EXPECT_EQ(f.CbCopyMove->currentText(), "Skip");
             f.ChkShowStatusBar->setChecked(false);
             f.ChkUseICC->setChecked(true);
             f.SetBackgroundColor(0x654321);
             // The change is made in the form's caption data, and Apply stores entry 1 as ADFont.
             f.Captions[1].Font.Name = "Serif";
         },
         [](const TAmPrefs& p) {
             EXPECT_FALSE(p.ShowStatusBar);
             EXPECT_EQ(p.SSDelay, 9);
             EXPECT_EQ(p.CopyMoveMode, 2);
             EXPECT_TRUE(PicSettings->psUseICC);
             EXPECT_EQ(p.FSBackgroundColor, TColor(0x654321));
             EXPECT_EQ(p.ADFont.Name, "Serif");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Reads back what the earlier cases stored, not the defaults, so a new case should set the
        // values it depends on.
        AmPrefs->LoadFromDb(&Db);
        c.Set(*AmPrefs);
        auto form = Shown();
        c.ShowsAndChanges(*form);
        form->Apply();
        c.Stored(*AmPrefs);
        // What Apply stored is what the table now holds.
        TAmPrefs reread;
        reread.PhysicalMemoryMB = [] { return 4096; };
        // Settings rows carry a database ID, so the second object needs the same one before it
        // loads, or it would look for other rows.
        reread.DatabaseId = AmPrefs->DatabaseId;
        reread.LoadFromDb(&Db);
        c.Stored(reread);
    }
}

TEST_F(FormPrefsTest, EnablingRulesFollowTheirControls) {
    auto form = Shown();
    TFormPrefs& f = *form;
    struct Rule {
        const char* Name;
        // The common base class lets check boxes and radio buttons share one table.
        QAbstractButton* Governing;
        std::vector<QWidget*> Followers;
    } rules[] = {
        {"tooltip filename", f.ChkToolFilename, {f.ChkToolExt}},
        {"only selected album", f.ChkOnlySelected, {f.ChkThumbSubs}},
        {"slide-show filter", f.ChkSSUseFilter, {f.CbSSFilter}},
        {"slide-show transitions", f.ChkSSUseTrans, {f.CbSSEffect, f.LblSSEffect, f.SpinSSTransDelay}},
        {"screen saver transitions", f.ChkScnTrans, {f.CbScnEffect, f.SpinScnTransDelay, f.LblScnTransDelay}},
        {"external video thumbnails", f.ChkExternalThumbs, {f.SpinVideoSecs}},
        {"import dates", f.ChkImpDates, {f.ListImportDates, f.BtnImportDateUp, f.BtnImportDateDown}},
        {"export dates", f.ChkExpDates, {f.ListExportDates}},
        {"built-in editor", f.RbBuiltInEditor, {f.CbFixCompress, f.LblCompression}},
        {"web reduction", f.ChkReduceWeb, {f.CbReduceTo, f.CbWebCompress, f.LblReduceTo}},
        {"WIC", f.ChkWic, {f.EditWicExt}},
    };
    for (const Rule& rule : rules) {
        // Starting with on, then off, then on again makes the state change in both directions,
        // even if the control was already ticked when the dialog opened.
        for (bool on : {true, false, true}) {
            // A checked radio button in an exclusive group can't be unchecked directly. Choosing
            // the external editor is what turns the built-in one off.
            if (auto* radio = qobject_cast<QRadioButton*>(rule.Governing); radio && !on) {
                f.RbExternalEditor->setChecked(true);
            } else {
                rule.Governing->setChecked(on);
            }
            for (QWidget* follower : rule.Followers) {
                EXPECT_EQ(follower->isEnabled(), on) << rule.Name;
            }
        }
    }
    // Unticking the tooltip file name also unticks the extension.
    f.ChkToolExt->setChecked(true);
    f.ChkToolFilename->setChecked(false);
    EXPECT_FALSE(f.ChkToolExt->isChecked());
    // The full-screen filter follows either filter box.
    f.ChkSSUseFilter->setChecked(false);
    f.ChkFSFilter->setChecked(false);
    EXPECT_FALSE(f.CbFSFilter->isEnabled());
    f.ChkSSUseFilter->setChecked(true);
    EXPECT_TRUE(f.CbFSFilter->isEnabled() && f.LblFSFilter->isEnabled());
    // Proxy host and port only with manual settings; the external tool list only when chosen.
    f.RbProxyDisable->setChecked(true);
    EXPECT_FALSE(f.EditProxyHost->isEnabled() || f.EditProxyPort->isEnabled());
    f.RbProxyManual->setChecked(true);
    EXPECT_TRUE(f.EditProxyHost->isEnabled() && f.EditProxyPort->isEnabled());
    f.RbExternalEditor->setChecked(true);
    EXPECT_TRUE(f.CbEditorTool->isEnabled() && !f.CbFixCompress->isEnabled());
    // The time field, enabled with a value below 5, is set to 5; the mail amount and slider follow each
    // other.
    f.ChkExternalThumbs->setChecked(false);
    // The minimum is lowered first, because a spin box would otherwise raise the 2 to its own
    // minimum and the rule under test would not be reached.
    f.SpinVideoSecs->setMinimum(0);
    f.SpinVideoSecs->setValue(2);
    f.ChkExternalThumbs->setChecked(true);
    EXPECT_EQ(f.SpinVideoSecs->value(), 5);
    // Linking the two in both directions doesn't loop: setting a Qt control to the value it
    // already has sends no change signal, so the echo ends after one step.
    f.SliderEmail->setValue(35);
    EXPECT_EQ(f.SpinEmailCompress->value(), 35);
    f.SpinEmailCompress->setValue(80);
    EXPECT_EQ(f.SliderEmail->value(), 80);
    // The import destination's editor is part of the program; features it lacks are greyed.
    EXPECT_TRUE(f.BtnEditDest->isEnabled());
    EXPECT_FALSE(f.BtnEditServers->isEnabled());
    EXPECT_FALSE(f.ChkNikonSdk->isEnabled());
    EXPECT_TRUE(f.ChkResolveNames->isHidden());
}

TEST_F(FormPrefsTest, DateListsShowTheChosenFieldsFirstAndReadBackTicksInOrder) {
    // These are field numbers in order of preference. The lists show them first and ticked,
    // followed by the remaining fields in the list's own order, which isn't numeric: 5 3 8 10 for
    // the import list.
    PicSettings->psImportDateFlds = {9, 12, 4};
    PicSettings->psExportDateFlds = {3};
    auto form = Shown();
    form->show();
    // The arrow buttons are clicked for real further down, so the dialog has to be visible with
    // this page open.
    Pick(*form, TFormPrefs::tsEXIFImport);
    // Writes a list as field numbers with a plus sign for a tick, so order and ticks are checked
    // in one comparison.
    const auto state = [](const QListWidget& list) {
        QStringList items;
        for (int row = 0; row < list.count(); ++row) {
            items << QString::number(list.item(row)->data(Qt::UserRole).toInt()) +
                         (list.item(row)->checkState() == Qt::Checked ? "+" : "");
        }
        return items.join(u' ');
    };
    EXPECT_EQ(state(*form->ListImportDates), "9+ 12+ 4+ 5 3 8 10");
    EXPECT_EQ(state(*form->ListExportDates), "3+ 4 5 8 9 10");
    EXPECT_EQ(form->ListImportDates->item(1)->text(), "XMP  - EXIF DateTimeOriginal");
    // Moving 5 up to the top and ticking it; unticking 12.
    form->ListImportDates->setCurrentRow(3);
    // Field 5 goes from row 3 to row 0, which takes three clicks. The selection has to travel with
    // the item, or the second click would move another field. The list then reads 5 9 12 4, which
    // puts 12 in row 2.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(testsupport::clickOn(form->BtnImportDateUp));
    }
    form->ListImportDates->item(0)->setCheckState(Qt::Checked);
    form->ListImportDates->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(testsupport::clickOn(form->BtnImportDateUp)); // at the top already: nothing moves
    EXPECT_EQ(state(*form->ListImportDates), "5+ 9+ 12 4+ 3 8 10");
    form->Apply();
    // Apply collects the ticked fields from top to bottom: 5+ 9+ 12 4+ gives 5, 9, 4.
    EXPECT_EQ(PicSettings->psImportDateFlds, QList<int>({5, 9, 4}));
    EXPECT_EQ(PicSettings->psExportDateFlds, QList<int>({3}));
    // Showing again keeps the lists and puts the stored order back.
    form->FormPrefsShow();
    // The place of an unticked field isn't stored, so 12 drops from between 9 and 4 to behind the
    // ticked ones.
    EXPECT_EQ(state(*form->ListImportDates), "5+ 9+ 4+ 12 3 8 10");
}

TEST_F(FormPrefsTest, MemorySliderRangeFollowsPhysicalMemory) {
    // The expected maximum is half the memory rounded to the nearest ten: half of 2049 is about
    // 1024, which gives 1020, and half of 513 is about 256, which gives 260. The minimum is 50 for
    // the smallest machine and 64 for the other two.
    const struct { int Memory, Min, Max; } cases[] = {{2049, 64, 1020}, {513, 50, 260}, {16384, 64, 8190}};
    for (const auto& c : cases) {
        AmPrefs->PhysicalMemoryMB = [&c] { return c.Memory; };
        AmPrefs->ThumbnailMaxMB = 100;
        auto form = Shown();
        EXPECT_EQ(form->SliderMemory->minimum(), c.Min) << c.Memory;
        EXPECT_EQ(form->SliderMemory->maximum(), c.Max) << c.Memory;
        EXPECT_EQ(form->LblMemMax->text(), QString::number(c.Max) + " MB");
        EXPECT_EQ(form->LblMemPos->text(), "100 MB");
        // Moving the slider must change the label at once, without Apply.
        form->SliderMemory->setValue(c.Min + 10);
        EXPECT_EQ(form->LblMemPos->text(), QString::number(c.Min + 10) + " MB");
    }
}

TEST_F(FormPrefsTest, AManualProxyNeedsAHostAndAPort) {
    // Text that isn't a number, a zero and an empty field are refused alike, with the same
    // message.
    for (const char* port : {"abc", "0", ""}) {
        auto form = Shown();
        form->show();
        form->RbProxyManual->setChecked(true);
        form->EditProxyHost->setText("proxy");
        form->EditProxyPort->setText(port);
        // The box list grows over the whole test, so it is emptied to see just the message of this
        // round.
        Boxes.Shown.clear();
        // The click goes to OK and not to Apply(), because the refusal is part of closing the
        // dialog.
        EXPECT_TRUE(testsupport::clickOn(form->BtnOk));
        EXPECT_EQ(Boxes.Shown, QStringList({"Error: \nA proxy host and valid port # are required !"}))
            << port;
        // The form was opened on the General page, so the failed check itself has brought up the
        // page with the proxy fields.
        EXPECT_EQ(form->CurrentPage(), TFormPrefs::tsSync);
        EXPECT_TRUE(form->isVisible());
        // Navigation is held as well.
        form->SelectPage(TFormPrefs::tsVideos);
        EXPECT_EQ(form->CurrentPage(), TFormPrefs::tsSync);
    }
    // The same entries with a usable port close the dialog and are stored, which shows that the
    // port was the cause of the refusals.
    auto form = Shown();
    form->show();
    form->RbProxyManual->setChecked(true);
    form->EditProxyHost->setText("proxy");
    form->EditProxyPort->setText("8080");
    EXPECT_TRUE(testsupport::clickOn(form->BtnOk));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(AmPrefs->ProxyPort, 8080);
    EXPECT_EQ(AmPrefs->ProxyHost, "proxy");
}

TEST_F(FormPrefsTest, RemovingAndMovingToolsKeepsTheEditorOnItsTool) {
    for (const char* name : {"A", "B", "C", "D"}) {
        ProgramTools().Add(Tool(name));
    }
    // The preference holds an index into the tool list, and the moves below shift it. The ID is
    // what shows at the end that the index still leads to C.
    const TGUID c = ProgramTools().GetTool(2)->ToolId;
    AmPrefs->ExternalEditor = 2;
    auto form = Shown("tsTools");
    form->show();
    EXPECT_TRUE(form->RbExternalEditor->isChecked());
    EXPECT_EQ(form->CbEditorTool->currentText(), "C");
    form->ListTools->setCurrentRow(0); // above the editor
    // Removing A turns the list into B C D, so the editor's index has to drop from 2 to 1 for C to
    // stay chosen.
    EXPECT_TRUE(testsupport::clickOn(form->BtnRemoveTool));
    EXPECT_EQ(form->CbEditorTool->currentText(), "C");
    form->ListTools->setCurrentRow(1); // the editor itself, moved up and down
    // C trades places with B, giving C B D. Both the selected row and the editor's index go from 1
    // to 0.
    form->MoveTool(-1);
    EXPECT_EQ(form->ListTools->currentRow(), 0);
    EXPECT_EQ(form->CbEditorTool->currentIndex(), 0);
    form->MoveTool(1);
    // The list is B C D again. Moving D up pushes C down to index 2, so the editor's index must
    // change even though another tool was moved.
    form->ListTools->setCurrentRow(2); // D swaps with C
    form->MoveTool(-1);
    EXPECT_EQ(form->CbEditorTool->currentText(), "C");
    EXPECT_EQ(form->CbEditorTool->currentIndex(), 2);
    form->Apply();
    EXPECT_EQ(ProgramTools().GetTool(AmPrefs->ExternalEditor)->ToolId, c);
    // Removing the editor's tool chooses the built-in editor.
    form->ListTools->setCurrentRow(2);
    // B and D remain, and neither may take over as editor by sliding into the freed index. The
    // choice goes to the built-in editor, which is stored as -1.
    EXPECT_TRUE(testsupport::clickOn(form->BtnRemoveTool));
    EXPECT_TRUE(form->RbBuiltInEditor->isChecked());
    form->Apply();
    EXPECT_EQ(AmPrefs->ExternalEditor, -1);
    EXPECT_EQ(ProgramTools().GetCount(), 2);
}

TEST_F(FormPrefsTest, TheImportDestinationIsShownAsTheWizardShowsItAndEditedInItsEditor) {
    AmPrefs->ImportFixedPart = "/home/u/Pictures/Imports";
    AmPrefs->ImportDynamicFilename = "<FileName>";
    auto form = Shown("TsFiles");
    form->show();
    EXPECT_EQ(form->CurrentPage(), TFormPrefs::tsImportSettings);
    EXPECT_TRUE(form->DestPreview->isVisibleTo(form.get()));
    EXPECT_EQ(form->DestPreview->FixedPart(), "/home/u/Pictures/Imports");
    EXPECT_EQ(form->DestPreview->DynamicPart(), "<FileName>");
    ASSERT_TRUE(form->BtnEditDest->isEnabled());
    // Set inside the reply, because the checks in there would pass unnoticed if the editor never
    // opened.
    bool edited = false;
    dialogfixtures::WhenShown<TFormEditFileDest>([&](TFormEditFileDest& editor) {
        edited = true;
        EXPECT_EQ(editor.GetFixed(), "/home/u/Pictures/Imports");
        editor.EditFixedPart->setText("/home/u/Pictures/New");
        // The doubled backslash is a single one in the text, between the album folder and the file
        // name.
        editor.EditDynamic->setText("<Album>\\<FileName>");
        for (QPushButton* button : editor.findChildren<QPushButton*>()) {
            if (button->text() == "OK") {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    });
    QTest::mouseClick(form->BtnEditDest, Qt::LeftButton);
    EXPECT_TRUE(edited);
    // The editor's result goes to the preview first, and Apply then stores both parts in the
    // preferences.
    EXPECT_EQ(form->DestPreview->FixedPart(), "/home/u/Pictures/New");
    form->Apply();
    EXPECT_EQ(AmPrefs->ImportFixedPart, "/home/u/Pictures/New");
    EXPECT_EQ(AmPrefs->ImportDynamicFilename, "<Album>\\<FileName>");
}

TEST_F(FormPrefsTest, ToolButtonsWorkOnlyOnAChosenToolAndWhereItCanMove) {
    // Gives the four states in the order edit, remove, up, down, so that one comparison covers a
    // whole situation.
    const auto buttons = [](TFormPrefs& form) {
        return QList<bool>{form.BtnEditTool->isEnabled(), form.BtnRemoveTool->isEnabled(),
                           form.BtnToolUp->isEnabled(), form.BtnToolDown->isEnabled()};
    };
    auto empty = Shown("tsTools");
    EXPECT_EQ(buttons(*empty), (QList<bool>{false, false, false, false}));
    empty->reject();

    for (const char* name : {"A", "B"}) {
        ProgramTools().Add(Tool(name));
    }
    auto form = Shown("tsTools");
    form->show();
    const struct {
        int row;
        // With two tools the first can't go up and the second can't go down; editing and removing
        // work on either.
        QList<bool> enabled;
    } cases[] = {{0, {true, true, false, true}}, {1, {true, true, true, false}}};
    for (const auto& c : cases) {
        QTest::mouseClick(form->ListTools->viewport(), Qt::LeftButton, {},
                          form->ListTools->visualItemRect(form->ListTools->item(c.row)).center());
        EXPECT_EQ(form->ListTools->currentRow(), c.row);
        EXPECT_EQ(buttons(*form), c.enabled) << c.row;
    }
    // The second click comes without a new selection, so after the first removal the remaining
    // tool must be the chosen one. With the list empty, the four buttons go grey again.
    QTest::mouseClick(form->BtnRemoveTool, Qt::LeftButton);
    QTest::mouseClick(form->BtnRemoveTool, Qt::LeftButton);
    EXPECT_EQ(form->Tools.GetCount(), 0);
    EXPECT_EQ(buttons(*form), (QList<bool>{false, false, false, false}));
}

TEST_F(FormPrefsTest, AddAndEditGoThroughTheEditorAndCountAsConfirmedOnApply) {
    auto form = Shown("tsTools");
    form->show();
    // Cancelling the editor for a new tool must leave the list without an entry.
    dialogfixtures::WhenShown<TFormEditTool>([](TFormEditTool& editor) { editor.reject(); });
    EXPECT_TRUE(testsupport::clickOn(form->BtnAddTool));
    EXPECT_EQ(form->Tools.GetCount(), 0);
    for (const char* name : {"View", "Mail"}) {
        dialogfixtures::WhenShown<TFormEditTool>([name](TFormEditTool& editor) {
            editor.EditName->setText(name);
            editor.EditProgram->setText("true");
            // Shortcut entry 1 appears behind the name as "<CTRL> 1". Entry 0 adds nothing, so the
            // other tool is listed by its bare name.
            editor.CbShortcut->setCurrentIndex(QString(name) == "View" ? 1 : 0);
            EXPECT_TRUE(testsupport::clickOn(editor.BtnOk));
        });
        EXPECT_TRUE(testsupport::clickOn(form->BtnAddTool));
    }
    ASSERT_EQ(form->Tools.GetCount(), 2);
    EXPECT_EQ(form->ListTools->item(0)->text(), "View   <CTRL> 1");
    EXPECT_EQ(form->CbEditorTool->itemText(1), "Mail");
    EXPECT_NE(form->Tools.GetTool(0)->ToolId, NullGuid);
    form->ListTools->setCurrentRow(1);
    dialogfixtures::WhenShown<TFormEditTool>([](TFormEditTool& editor) {
        editor.EditName->setText("Mailer");
        EXPECT_TRUE(testsupport::clickOn(editor.BtnOk));
    });
    EXPECT_TRUE(testsupport::clickOn(form->BtnEditTool));
    EXPECT_EQ(form->ListTools->item(1)->text(), "Mailer");
    // The dialog works on its own list in form->Tools. The program's list stays empty until Apply
    // copies the tools over.
    EXPECT_EQ(ProgramTools().GetCount(), 0);
    // ToolIsTrusted answers false for the tool in the dialog's list and true for the one that
    // Apply has put into the program's list.
    EXPECT_FALSE(ToolIsTrusted(*form->Tools.GetTool(0)));
    form->Apply();
    ASSERT_EQ(ProgramTools().GetCount(), 2);
    EXPECT_TRUE(ToolIsTrusted(*ProgramTools().GetTool(0)));
    // The sequence number in the table starts at 1, so the second tool has 2. The changed name
    // shows that the edit was stored, not the first entry.
    EXPECT_TRUE(Rows().contains(ComputerName + "|2|Mailer|true"));
}

TEST_F(FormPrefsTest, CancelAfterChangingEveryPageSavesNothing) {
    // A tool and the preferences are saved first, so the snapshot holds rows that a faulty Cancel
    // could change or remove.
    ProgramTools().Add(Tool("Kept"));
    ProgramTools().SaveToDb(&Db);
    AmPrefs->Save(&Db, AmPrefs->Store());
    const QStringList before = Rows();
    // A copy, because PicSettings points at the live object and would show any change on both
    // sides of the comparison.
    const TPicSettings settingsBefore = *PicSettings;
    const bool statusBefore = AmPrefs->ShowStatusBar;
    auto form = Shown();
    form->show();
    for (QCheckBox* box : form->findChildren<QCheckBox*>()) {
        // Turning this box on asks a question first, which OrientationWarningAndCodecScan covers.
        if (box != form->ChkUseAutoRotate) {
            box->setChecked(!box->isChecked());
        }
    }
    for (QComboBox* combo : form->findChildren<QComboBox*>()) {
        // For an empty list this gives -1, which Qt takes as no choice.
        combo->setCurrentIndex(combo->count() - 1);
    }
    for (QSpinBox* spin : form->findChildren<QSpinBox*>()) {
        spin->setValue(spin->minimum() + 1);
    }
    form->RbProxyDisable->setChecked(true);
    form->RbFit->setChecked(true);
    form->SliderMemory->setValue(form->SliderMemory->minimum());
    form->MemoIgnore->setPlainText("draft");
    Pick(*form, TFormPrefs::tsTools);
    form->ListTools->setCurrentRow(0);
    EXPECT_TRUE(testsupport::clickOn(form->BtnRemoveTool));
    form->Tools.Add(Tool("Added"));
    // Visits the pages by tag, so that merely opening a page is also shown to save nothing.
    for (int tag = 0; tag < TFormPrefs::PageCount; ++tag) {
        form->SelectPage(tag);
    }
    form->reject();
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(AmPrefs->ShowStatusBar, statusBefore);
    EXPECT_EQ(PicSettings->psImportDateFlds, settingsBefore.psImportDateFlds);
    EXPECT_EQ(PicSettings->psUseICC, settingsBefore.psUseICC);
    // One tool was removed and another added in the dialog, so the count alone would not tell the
    // lists apart; the name does.
    ASSERT_EQ(ProgramTools().GetCount(), 1);
    EXPECT_EQ(ProgramTools().GetTool(0)->Name, "Kept");
}

TEST_F(FormPrefsTest, ASchemeTriedOutIsPutBackOnCancel) {
    AmPrefs->DisplayScheme = 2;
    auto form = Shown();
    form->CbScheme->setCurrentIndex(6);
    // setCurrentIndex doesn't send activated, which Qt keeps for a choice made by the user, so the
    // test sends it to set off the live change.
    Q_EMIT form->CbScheme->activated(6);
    EXPECT_EQ(form->CbScheme->currentText(), "Mac OSX");
    form->reject();
    // Scheme 6 is applied as soon as it is picked, and Cancel applies 2 again. The preference
    // itself stays at 2 throughout.
    EXPECT_EQ(Schemes, QList<int>({6, 2}));
    EXPECT_EQ(AmPrefs->DisplayScheme, 2);
    // Cancel without a change applies nothing.
    Schemes.clear();
    Shown()->reject();
    EXPECT_TRUE(Schemes.isEmpty());
}

TEST_F(FormPrefsTest, OrientationWarningAndCodecScan) {
    auto form = Shown();
    form->show();
    Pick(*form, TFormPrefs::tsThumbnails);
    // The first question is answered with no, and the tick that the click has just set must come
    // off again.
    Boxes.Ok = false;
    EXPECT_TRUE(testsupport::clickOn(form->ChkUseAutoRotate));
    EXPECT_FALSE(form->ChkUseAutoRotate->isChecked());
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_TRUE(Boxes.Shown[0].startsWith(
        "Warning: Are you sure you want to turn on the auto orientation feature ?"));
    Boxes.Ok = true;
    EXPECT_TRUE(testsupport::clickOn(form->ChkUseAutoRotate));
    EXPECT_TRUE(form->ChkUseAutoRotate->isChecked());
    EXPECT_TRUE(testsupport::clickOn(form->ChkUseAutoRotate)); // turning it off asks nothing
    // Three clicks after the refusal would be too many to count by eye: the two attempts to turn
    // the box on asked, and turning it off added no message.
    EXPECT_EQ(Boxes.Shown.size(), 2);

    Boxes.Shown.clear();
    Pick(*form, TFormPrefs::tsRawSettings);
    form->ChkWic->setChecked(false);
    form->EditWicExt->clear();
    // With no file types reported by the host, the scan has nothing to enter and says so.
    ExtraTypes.clear();
    EXPECT_TRUE(testsupport::clickOn(form->BtnScanCodecs));
    EXPECT_EQ(Boxes.Shown,
              QStringList({"WIC Message: Your system does not seem to have WIC support or does not have "
                           "any WIC codecs installed"}));
    ExtraTypes = "cr3,arw";
    EXPECT_TRUE(testsupport::clickOn(form->ChkWic)); // ticked with an empty field: the scan fills it
    EXPECT_EQ(form->EditWicExt->text(), "cr3,arw");
    // Unticks the box, so that the scan below has to tick it again by itself.
    EXPECT_TRUE(testsupport::clickOn(form->ChkWic));
    EXPECT_TRUE(testsupport::clickOn(form->BtnScanCodecs));
    EXPECT_TRUE(form->ChkWic->isChecked());
    // WIC was turned on twice here, by the tick and by the scan, yet one message with this title
    // is expected.
    EXPECT_EQ(Boxes.Shown.filter("WIC Settings").size(), 1);
}

TEST_F(FormPrefsTest, ApplyMarksPdfsAndUpdatesWebValues) {
    TPict* pdf = Library.AddNewPic(TPict::CreateWithInit("/pics/manual.pdf"), true);
    TPict* jpeg = Library.AddNewPic(TPict::CreateWithInit("/pics/photo.jpg"), true);
    jpeg->Data.published = 1;
    jpeg->exif_upd_req = true;
    QList<TPict*> queued;
    // PrefsHost() gives access to the installed host, so this adds to the callbacks from SetUp. It
    // refers to a local list, and TearDown drops it with the rest.
    PrefsHost().QueueMetadataUpdate = [&](TPict* pict) { queued << pict; };
    PicSettings->psAutoUpdateMetadata = true;
    auto form = Shown();
    form->ChkShowPDF->setChecked(false);
    form->ChkReduceWeb->setChecked(true);
    // Entry 2 becomes reduction 3 and entry 3 becomes quality 70 in the picture's own data,
    // because ChkChangeAll asks for the existing pictures to be changed too.
    form->CbReduceTo->setCurrentIndex(2);
    form->CbWebCompress->setCurrentIndex(3);
    form->ChkChangeAll->setChecked(true);
    form->ChkRebuildThumbs->setChecked(true);
    form->Apply();
    // Hiding PDFs marks them as deleted in the index, and showing them again clears the mark
    // further down. The jpeg goes through the same pass and must stay unmarked.
    EXPECT_EQ(Unpacked(pdf->Data.deleted), 1);
    EXPECT_EQ(Unpacked(jpeg->Data.deleted), 0);
    EXPECT_EQ(Unpacked(jpeg->Data.web_reduce), 3);
    EXPECT_EQ(Unpacked(jpeg->Data.web_compression), 70);
    // The jpeg is the picture with exif_upd_req set, and it must be queued once.
    EXPECT_EQ(queued, QList<TPict*>({jpeg}));
    EXPECT_EQ(Rebuilds, 1);
    form = Shown();
    // A rebuild is a single request and not a stored preference: the box starts unticked in the
    // new dialog, so the second Apply leaves the count at 1.
    EXPECT_FALSE(form->ChkRebuildThumbs->isChecked());
    form->ChkShowPDF->setChecked(true);
    form->Apply();
    EXPECT_EQ(Unpacked(pdf->Data.deleted), 0);
    EXPECT_EQ(Rebuilds, 1);
}

} // namespace

namespace {

TEST_F(FormPrefsTest, ScreenSaverTreeShowsAndTakesTheChosenAlbum) {
    Library.AddAndFixAlbumContainerNodes();
    // Returns the ID of the album's root group, since the screen saver preference names a group
    // and not an album.
    const auto add = [&](const QString& name) {
        TCvAlbum* album = Library.GetAlbums().Add();
        album->SetName(name);
        return album->AddRootGroup(name, gtAll, -1)->Id;
    };
    const TGUID trips = add("Trips");
    const TGUID family = add("Family");
    Library.AddAndFixAlbumContainerNodes();
    AmPrefs->ScnSaveGroupId = trips;
    auto form = Shown("tsScreenSaver");
    // Looks up the current item anew at each call, so it also follows the later selection. It
    // gives null when the tree has no current index, hence the assertion before its text is read.
    const auto current = [&] { return form->TreeModel->itemFromIndex(form->TreeAlbums->currentIndex()); };
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->text(), "Trips");
    QStandardItem* other = FindTreeItem(form->TreeModel->invisibleRootItem(),
                                        [](const QStandardItem& item) { return item.text() == "Family"; });
    ASSERT_TRUE(other);
    form->TreeAlbums->setCurrentIndex(other->index());
    form->Apply();
    EXPECT_EQ(AmPrefs->ScnSaveGroupId, family);
    EXPECT_TRUE(AmPrefs->ScnSaveSmartValues.isEmpty());
    // Without a group the first node is chosen.
    AmPrefs->ScnSaveGroupId = NullGuid;
    form = Shown("tsScreenSaver");
    EXPECT_EQ(form->TreeAlbums->currentIndex().row(), 0);
    // Row 0 alone could be the first child of any node; an invalid parent shows that it is at the
    // top level.
    EXPECT_FALSE(form->TreeAlbums->currentIndex().parent().isValid());
}

} // namespace

namespace {

TEST_F(FormPrefsTest, OnAReadOnlyLibraryApplyChangesMemoryOnly) {
    // Set before the dialog is built, so it holds from the start and through Apply.
    AmPrefs->IsLibraryReadOnly = [] { return true; };
    const QStringList before = Rows();
    auto form = Shown("tsTools");
    form->Tools.Add(Tool("In memory"));
    form->ChkShowStatusBar->setChecked(!form->ChkShowStatusBar->isChecked());
    form->Apply();
    EXPECT_EQ(Rows(), before);
    // The tool and the changed box still reach the program's own objects, so they count for the
    // running session although the tables stay as they were.
    ASSERT_EQ(ProgramTools().GetCount(), 1);
    EXPECT_EQ(ProgramTools().GetTool(0)->Name, "In memory");
    EXPECT_EQ(AmPrefs->ShowStatusBar, form->ChkShowStatusBar->isChecked());
}

} // namespace

namespace {

TEST_F(FormPrefsTest, TheButtonsKeepTheirSpacingFromTheRightEdge) {
    auto form = Shown();
    form->show();
    // One narrower and one wider size show that the buttons move with the right edge and don't
    // keep a fixed place.
    for (int width : {700, 1000}) {
        form->resize(width, 600);
        // The new size reaches the buttons through events, so these have to be handled before the
        // positions are read.
        QApplication::processEvents();
        // QRect::right() is the last pixel inside the button, one less than its left plus its
        // width, so one more is taken off. At width 700 a right() of 689 gives 700 - 689 - 1 = 10.
        EXPECT_EQ(form->width() - form->BtnHelp->geometry().right() - 1, 10) << width;
        EXPECT_EQ(form->BtnHelp->geometry().left() - form->BtnCancel->geometry().right() - 1, 10);
        EXPECT_EQ(form->BtnCancel->geometry().left() - form->BtnOk->geometry().right() - 1, 10);
    }
}

} // namespace
