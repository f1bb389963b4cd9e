// The system's end signals close the program as its own Exit does: SIGTERM at logout, at
// shutdown and from kill, SIGINT from Ctrl+C in the terminal that started it, SIGHUP when that
// terminal goes. A caption typed a moment before is in the library on disk, the library is whole,
// and the program's private temporary folder is gone.
#include "DesktopFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <csignal>
#include <iostream>

using namespace desktop;

namespace {

struct EndSignal {
    int Number;
    const char* Name;
    // A modal window (the About box) is open over the main window when the signal comes.
    bool OverDialog = false;
};

// A caption typed into a picture of a library that has none.
constexpr const char* kCaption = "Evening light over the lake";

// The captions the library's index at folder holds, one for each picture that has one; empty
// with an error line when the index cannot be read.
QStringList CaptionsOnDisk(const QString& folder) {
    QProcess query;
    query.start("sqlite3", {"-readonly", "-cmd", ".timeout 10000", folder + "/am_ndx.sq3",
                            "select caption from pictures where caption <> ''"});
    query.waitForFinished(60000);
    if (query.exitCode() != 0) {
        return {"sqlite3: " + QString::fromUtf8(query.readAllStandardError())};
    }
    return QString::fromUtf8(query.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The entries the program made in the temporary folder (its own folders are "ambrelis-...").
QStringList ProgramTempEntries(const QString& temp) {
    return QDir(temp).entryList({"ambrelis*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The named text field of the report's main window; empty when it does not show.
QJsonObject MainWindowEdit(const QJsonObject& report, const QString& name) {
    for (const QJsonValue& w : report["windows"].toArray()) {
        if (w["class"].toString() != "TFormMainFrm") {
            continue;
        }
        for (const QJsonValue& e : w["edits"].toArray()) {
            if (e["name"].toString() == name && RectOf(e["rect"].toObject()).isValid()) {
                return e.toObject();
            }
        }
    }
    return {};
}

void PrintTo(const EndSignal& end, std::ostream* out) {
    *out << end.Name << (end.OverDialog ? " over a modal box" : "");
}

} // namespace

class EndSignalsDesktopTest : public DesktopTest, public ::testing::WithParamInterface<EndSignal> {
protected:
    // Help's About item, clicked as a person does; returns once its modal box shows.
    void OpenAboutBox() {
        for (const QJsonValue& entry : Main->Report()["menubar"].toArray()) {
            if (entry["text"].toString().remove(u'&') == "Help") {
                Session.Click(Centre(entry["rect"].toObject()));
            }
        }
        const QJsonObject menu =
            Main->WaitForReport([](const QJsonObject& r) { return !r["menus"].toArray().isEmpty(); }, 60000);
        ASSERT_FALSE(menu.isEmpty()) << QJsonDocument(Main->Report()).toJson().toStdString();
        QJsonObject about;
        for (const QJsonValue& item : menu["menus"][0]["items"].toArray()) {
            if (item["text"].toString().remove(u'&').startsWith("About")) {
                about = item.toObject();
            }
        }
        ASSERT_FALSE(about.isEmpty()) << QJsonDocument(menu).toJson().toStdString();
        Session.Click(Centre(about["rect"].toObject()));
        const auto modalShown = [](const QJsonObject& r) {
            for (const QJsonValue& w : r["windows"].toArray()) {
                if (w["modal"].toBool() && w["exposed"].toBool()) {
                    return true;
                }
            }
            return false;
        };
        ASSERT_FALSE(Main->WaitForReport(modalShown, 60000).isEmpty())
            << QJsonDocument(Main->Report()).toJson().toStdString();
    }
};

TEST_P(EndSignalsDesktopTest, AnEndSignalSavesTheLastEditAndLeavesNoTemporaryFolder) {
    const EndSignal end = GetParam();
    // The program's temporary folder in the session's home, where the test sees what it leaves.
    const QString temp = Session.Home() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(temp));
    QProcessEnvironment env = Session.Environment();
    env.insert("TMPDIR", temp);
    Library = BuildDesktopLibrary(Session, 6);
    LaunchMain({}, 6, env);
    if (HasFailure()) {
        return;
    }
    // A clip's thumbnail is made through the program's private temporary folder: once the grid
    // shows it built, the folder is there, and the end must remove it.
    ASSERT_FALSE(AddClip(Library.Folder).isEmpty());
    const QJsonObject clipShown = Main->WaitForReport(
        [&](const QJsonObject& r) {
            for (const QJsonValue& c : r["grid"]["cells"].toArray()) {
                if (c["file"].toString().endsWith("clip.mp4")) {
                    return r["status"][0].toString() == "Ready" && !ProgramTempEntries(temp).isEmpty();
                }
            }
            return false;
        },
        60000);
    ASSERT_FALSE(clipShown.isEmpty())
        << "no clip in the grid, or no temporary folder: ["
        << ProgramTempEntries(temp).join(", ").toStdString() << "]\n"
        << QJsonDocument(Main->Report()["grid"].toObject()).toJson().toStdString();
    ASSERT_FALSE(ClickPicture(0).isEmpty());
    // The picture's caption field in the property pane, shown first when the user had hidden it.
    if (MainWindowEdit(Main->Report(), "MemoCaption").isEmpty()) {
        ASSERT_TRUE(ClickMenu({"View", "Show Picture Properties"}));
    }
    const QJsonObject shown = Main->WaitForReport(
        [](const QJsonObject& r) { return MainWindowEdit(r, "MemoCaption")["enabled"].toBool(); }, 60000);
    ASSERT_FALSE(shown.isEmpty()) << QJsonDocument(Main->Report()).toJson().toStdString();
    Session.Click(Centre(MainWindowEdit(shown, "MemoCaption")["rect"].toObject()));
    Session.Key("ctrl+a");
    Session.Type(kCaption);
    // The program has every key, in order: each went to the picture as it was typed, and a refill
    // of the pane from the picture while the keys come leaves the cursor where it was.
    const QJsonObject typed = Main->WaitForReport(
        [](const QJsonObject& r) { return MainWindowEdit(r, "MemoCaption")["text"].toString() == kCaption; });
    ASSERT_FALSE(typed.isEmpty()) << QJsonDocument(Main->Report()).toJson().toStdString();
    const QString caption = MainWindowEdit(typed, "MemoCaption")["text"].toString();
    if (end.OverDialog) {
        OpenAboutBox();
        if (HasFatalFailure()) {
            return;
        }
    }
    // The signal right after the edit, before the library's own save of its last keys (the
    // line printed shows what the disk held then).
    std::cout << "before " << end.Name << ": captions on disk ["
              << CaptionsOnDisk(Session.Home() + "/lib").join(", ").toStdString()
              << "], temporary folder holds [" << ProgramTempEntries(temp).join(", ").toStdString() << "]\n";
    QElapsedTimer ending;
    ending.start();
    ASSERT_EQ(::kill(pid_t(Main->Pid()), end.Number), 0);
    ASSERT_TRUE(Main->WaitForExit(120000)) << Main->Errors().toStdString();
    std::cout << end.Name << ": the program ended " << ending.elapsed() << " ms after the signal\n";
    EXPECT_FALSE(Main->Crashed());
    EXPECT_EQ(Main->ExitCode(), 0);
    EXPECT_EQ(CaptionsOnDisk(Session.Home() + "/lib"), QStringList{caption});
    EXPECT_EQ(DamagedFilesUnder(Session.Home() + "/lib"), QStringList());
    EXPECT_EQ(ProgramTempEntries(temp), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalsDesktopTest,
                         ::testing::Values(EndSignal{SIGTERM, "SIGTERM"}, EndSignal{SIGINT, "SIGINT"},
                                           EndSignal{SIGHUP, "SIGHUP"},
                                           EndSignal{SIGTERM, "SIGTERM_OverAModalBox", true}),
                         [](const ::testing::TestParamInfo<EndSignal>& info) {
                             return std::string(info.param.Name);
                         });
