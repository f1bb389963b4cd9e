// The settings rows and the settings dialog: defaults, saving under the library's id, the
// values shared with the main program's preferences, and the unsaved test show.
#include "SaverFixture.h"
#include "admin/AmPrefs.h"
#include "controls/viewer/PicViewer.h"
#include "screensaver/ScnSaverSetup.h"
#include "screensaver/ScnSaverShow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using saverfixture::TSaverLibrary;

namespace {
// Checks that the dialog's controls, the library's setting rows and the main program's preferences
// agree. Tests that touch rows build a TSaverLibrary first, then a TDialog, which pairs fresh
// settings with a dialog and runs FirstActivate by hand instead of showing the window. They change
// controls, press a button and read the result back as raw rows, through TAmPrefs or from a second
// dialog. Settings is declared before Setup, so the object the dialog was given outlives it.
struct TDialog {
    TScnSaverSettings Settings;
    std::unique_ptr<TSetup> Setup;
    TDialog() {
        Setup = std::make_unique<TSetup>(Settings);
        Setup->FirstActivate();
    }
};
} // namespace

TEST(ScnSaverSettingsTest, ALibraryWithoutSaverRowsShowsTheDefaults) {
    TSaverLibrary lib;
    TDialog dialog;
    TSetup& s = *dialog.Setup;
    EXPECT_TRUE(s.cbRandomize->isChecked());
    EXPECT_EQ(s.EditDelay->value(), 5);
    EXPECT_TRUE(s.cbAvgColors->isChecked());
    EXPECT_FALSE(s.cbUseTrans->isChecked());
    // With transitions off the effect list is disabled, though it still shows its text.
    EXPECT_FALSE(s.cbTransEffect->isEnabled());
    // The stored default 99 lies outside the list.
    EXPECT_EQ(s.cbTransEffect->currentText(), "Random");
    EXPECT_EQ(s.EditTransDelay->value(), 10);
    EXPECT_FALSE(s.cbTransDissolve->isChecked());
    EXPECT_EQ(dialog.Settings.MaxScaling, 200);
    EXPECT_EQ(dialog.Settings.ResizeMethod, 6);
    EXPECT_TRUE(lib.Errors.isEmpty()) << lib.Errors.join('\n').toStdString();
}

TEST(ScnSaverSettingsTest, DissolveIsSavedUnderTheLibrarysIdAndShownAgain) {
    TSaverLibrary lib;
    {
        TDialog dialog;
        dialog.Setup->cbUseTrans->setChecked(true);
        dialog.Setup->cbTransDissolve->setChecked(true);
        QTest::mouseClick(dialog.Setup->BtnOk, Qt::LeftButton);
    }
    EXPECT_EQ(lib.Setting("ScnSaveTransDissolve"), "True@" + GuidToString(lib.Db->DatabaseId));
    // The first dialog is gone by now, and this one has settings of its own, so a ticked box can
    // only come from the saved row.
    TDialog again;
    EXPECT_TRUE(again.Setup->cbTransDissolve->isChecked());
    EXPECT_TRUE(again.Setup->cbTransDissolve->isEnabled());
}

// Both directions are tried: 17 goes from the dialog to the preferences, then 42 from the
// preferences to a new dialog.
TEST(ScnSaverSettingsTest, DelayIsSharedWithThePreferences) {
    TSaverLibrary lib;
    {
        TDialog dialog;
        dialog.Setup->EditDelay->setValue(17);
        dialog.Setup->BtnOkClick();
    }
    TAmPrefs prefs;
    prefs.DatabaseId = lib.Db->DatabaseId;
    prefs.LoadFromDb(lib.Db->GetSettingsDb());
    EXPECT_EQ(prefs.ScnSaveDelay, 17);

    prefs.ScnSaveDelay = 42;
    prefs.Save(lib.Db->GetSettingsDb(), prefs.Store());
    TDialog dialog;
    EXPECT_EQ(dialog.Setup->EditDelay->value(), 42);
}

TEST(ScnSaverSettingsTest, TestShowsUnsavedTransitionsAndCloseKeepsTheStoredValues) {
    TSaverLibrary lib;
    lib.AddPicture("a.jpg", 1);
    TDialog dialog;
    dialog.Setup->cbUseTrans->setChecked(true);
    dialog.Setup->cbTransEffect->setCurrentIndex(3);
    // The checks inside the hook count only if it runs, so the flag proves that it did.
    bool tested = false;
    dialog.Setup->BeforeTestShow = [&](TScrn& show) {
        tested = true;
        EXPECT_TRUE(ScnSaverTesting);
        EXPECT_TRUE(show.Viewer()->UseTransition);
        // Entry 3 of the list reaches the viewer as type 2, one less than its index.
        EXPECT_EQ(show.Viewer()->TransitionType, 2);
        // The Enter that pressed Test goes up inside the show; the next key ends it.
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&show, &up);
        EXPECT_TRUE(show.isVisible());
        // The hook must end the show itself, since nobody is there to press a key while
        // BtnTestClick runs.
        QTest::keyClick(&show, Qt::Key_A);
        EXPECT_FALSE(show.isVisible());
    };
    dialog.Setup->BtnTestClick();
    EXPECT_TRUE(tested);
    EXPECT_FALSE(ScnSaverTesting);
    dialog.Setup->BtnCloseClick();
    // Test handed the changed controls to the show, but Close leaves no row behind for them.
    EXPECT_EQ(lib.Setting("ScnSaveTransEnabled"), "<none>");
    EXPECT_EQ(lib.Setting("ScnSaveTransEffect"), "<none>");
}

TEST(ScnSaverSettingsTest, AMissingLibraryIsReportedAndLeavesZeroValues) {
    TSaverLibrary lib;
    // The folder is changed and saved before the settings are loaded, so that Load meets a folder
    // that does not exist.
    PictureDirectory->SetDbDir(lib.Tmp.path() + "/nowhere");
    PictureDirectory->SaveToRegistry();
    TScnSaverSettings settings;
    settings.Load();
    ASSERT_EQ(lib.Errors.size(), 1);
    EXPECT_TRUE(lib.Errors[0].startsWith("Error: ScnSaverSettings.Load: No photo library in"))
        << lib.Errors[0].toStdString();
    // A failed load must not create the folder it was looking for.
    EXPECT_FALSE(QFile::exists(lib.Tmp.path() + "/nowhere"));
    // A failed load gives 0 and false, not the defaults 5 and true that a library without saver
    // rows gives.
    EXPECT_EQ(settings.Delay, 0);
    EXPECT_FALSE(settings.Random);
    // The show must not spin on a 0 ms timer.
    EXPECT_EQ(settings.ShowDelaySeconds(), 5);
}

namespace {
// Every row of every table but the settings, and the settings rows' names.
QStringList LibraryRows(TSaverLibrary& lib, QStringList& settingNames) {
    QStringList rows;
    for (TCvDB* db : {lib.Db->NdxDb.get(), lib.Db->GetSettingsDb()}) {
        TCvQuery tables(db);
        tables.GetSQL() << "select name from sqlite_master where type = 'table' order by name";
        tables.Open();
        QStringList names;
        for (; !tables.Eof(); tables.Next()) {
            // The names are collected first, so that each table can then be read with a query of
            // its own.
            names << tables.FieldByName("name")->GetAsString();
        }
        for (const QString& table : names) {
            TCvQuery query(db);
            query.GetSQL() << "select * from " + table;
            query.Open();
            for (; !query.Eof(); query.Next()) {
                QStringList values;
                for (int i = 0; i < query.FieldCount(); ++i) {
                    values << query.GetCvField(i)->GetAsString();
                }
                // Settings are expected to change, so only their names are kept; a changed value
                // there does not disturb the comparison of rows.
                if (table == "settings") {
                    settingNames << query.FieldByName("setting_name")->GetAsString();
                } else {
                    // A row of table t with the values 1 and x becomes "t:1|x", so a change in any
                    // column changes the string.
                    rows << table + ":" + values.join("|");
                }
            }
        }
    }
    settingNames.sort();
    settingNames.removeDuplicates();
    return rows;
}
} // namespace

TEST(ScnSaverSettingsTest, TheDialogWritesItsSevenKeysAndNothingElse) {
    TSaverLibrary lib;
    lib.AddPicture("a.jpg", 1);
    lib.AddPicture("doc.pdf", 2);
    QStringList namesBefore;
    const QStringList before = LibraryRows(lib, namesBefore);
    {
        TDialog dialog;
        EXPECT_TRUE(dialog.Setup->DiagnosticsText().contains("\r\nNum Pics: 1 out of 2\r\n"))
            << dialog.Setup->DiagnosticsText().toStdString();
        // The test show is closed at once. It still runs between the two readings of the library,
        // so anything it wrote would be noticed.
        dialog.Setup->BeforeTestShow = [](TScrn& show) { show.close(); };
        dialog.Setup->BtnTestClick();
        // The box starts ticked, so clearing it gives OK one value that differs from what was
        // read.
        dialog.Setup->cbRandomize->setChecked(false);
        dialog.Setup->BtnOkClick();
    }
    QStringList namesAfter;
    EXPECT_EQ(LibraryRows(lib, namesAfter), before);
    // Values equal to what was read are not written again.
    const QStringList seven = {"ScnSaveAvgColors",   "ScnSaveDelay",         "ScnSaveRandom",
                               "ScnSaveTransDelay",  "ScnSaveTransDissolve", "ScnSaveTransEffect",
                               "ScnSaveTransEnabled"};
    for (const QString& name : namesAfter) {
        // A name may be old or one of the seven. Not all seven have to appear, because unchanged
        // values are skipped.
        EXPECT_TRUE(namesBefore.contains(name) || seven.contains(name)) << name.toStdString();
    }
    EXPECT_EQ(lib.Setting("ScnSaveRandom"), "False@" + GuidToString(lib.Db->DatabaseId));
}

TEST(ScnSaverSettingsTest, TheMakerLinkOpensOnlyTheWebSiteOverHttps) {
    // A bare host gets https, and http is raised to https with its path kept. Any other scheme
    // tried here, like the empty text, must give an empty URL, which prints as "".
    const std::pair<QString, QString> cases[] = {
        {"www.corvane.com", "https://www.corvane.com"},
        {"http://www.corvane.com/photo", "https://www.corvane.com/photo"},
        {"https://www.corvane.com", "https://www.corvane.com"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"", ""},
    };
    for (const auto& [site, url] : cases) {
        EXPECT_EQ(ScnSaverMakerUrl(site).toString(), url) << site.toStdString();
    }
}
