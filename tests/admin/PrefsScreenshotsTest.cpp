// Screenshots of the preferences dialog on each of its pages and of the tool editor, for people
// to look at (docs/screenshots). Taken when AMBRELIS_DIALOG_SCREENSHOTS names a folder; run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real window system.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/FormPrefs.h"
#include "admin/PictureToolEditor.h"
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>

// Builds a small sample setup from temporary registry files, a settings database, three albums and
// two tools, then saves a PNG of each preferences page and of the tool editor. The dialog reaches
// the library and the database through the TPrefsHost callbacks, so these have to be set before
// the form is made. The preferences, the host and the tool list are program-wide, so the end of
// the test puts them back.
TEST(PrefsScreenshotsTest, EveryPageAndTheToolEditor) {
    const QString folder = qEnvironmentVariable("AMBRELIS_DIALOG_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_DIALOG_SCREENSHOTS names no folder";
    }
    QDir().mkpath(folder);
    QTemporaryDir dir;
    RegistryStore::SetDefaultFiles(dir.path() + "/user.ini", dir.path() + "/machine.ini");
    TPictureModule module;
    InitializeAmPrefs();
    // Fixed answers in place of this machine's memory and burning support, so that the pictures do
    // not depend on the computer. AmPrefs must be initialized first.
    AmPrefs->PhysicalMemoryMB = [] { return 8192; };
    AmPrefs->SupportsBurningLibrary = [](int type) { return type == 1; };
    TCvDB db(dbSQLite);
    db.SetFilename(dir.path() + "/am_settings.sq3");
    db.SetConnected(true);
    TAmDB::CreateSettingsSchemaSqlite(&db);
    TAmDB::CreateExtToolsSchemaSqlite(&db);
    AmPrefs->LoadFromDb(&db);
    TCvIndexFile library;
    library.AddAndFixAlbumContainerNodes();
    for (const char* name : {"Trips", "Family", "Garden"}) {
        TCvAlbum* album = library.GetAlbums().Add();
        album->SetName(name);
        album->AddRootGroup(name, gtAll, -1);
    }
    library.AddAndFixAlbumContainerNodes();
    TPrefsHost host;
    // The callbacks capture local variables by reference, so the host has to be reset before this
    // test returns.
    host.Library = [&] { return &library; };
    host.SettingsDb = [&] { return &db; };
    SetPrefsHost(host);
    const char* const tools[][3] = {{"GIMP", "/usr/bin/gimp", "1"}, {"Darktable", "/usr/bin/darktable", "0"}};
    for (const auto& t : tools) {
        TPictureTool tool;
        NewGuid(tool.ToolId);
        tool.Name = t[0];
        tool.Program = t[1];
        tool.Shortcut = QString(t[2]).toInt();
        ProgramTools().Add(tool);
    }
    AmPrefs->ExternalEditor = 0;
    AmPrefs->ImportFixedPart = "/home/ann/Pictures/";
    AmPrefs->ImportDynamicFilename = "%Y/%m/%f";

    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        widget.raise();
        // Handling one event can post further ones, such as layout and paint requests, so several
        // rounds run before the picture is taken.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        EXPECT_TRUE(widget.grab().save(folder + "/" + name, "PNG")) << name.toStdString();
    };
    TFormPrefs form;
    form.FormPrefsShow();
    for (int tag = 0; tag < TFormPrefs::PageCount; ++tag) {
        form.SelectPage(tag);
        // The file name is the page's object name without its first two characters, in lower case.
        // It is read after SelectPage, when the page is the current one.
        const QString page = form.Pages->currentWidget()->objectName().mid(2).toLower();
        save(form, "preferences-" + page + ".png");
    }
    form.reject();
    // A copy, so the parameter added for the picture does not reach the tool in the list.
    TPictureTool tool = *ProgramTools().GetTool(0);
    tool.Parameters = "--new-instance";
    TFormEditTool editor(tool, ProgramTools());
    save(editor, "preferences-tool-editor.png");
    editor.reject();

    SetPrefsHost({});
    ProgramTools().Clear();
    FinalizeAmPrefs();
    RegistryStore::SetDefaultFiles({}, {});
}
