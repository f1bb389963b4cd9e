// A day with the program on the real desktop: the album tree stays on the album the user opened
// while pictures are edited, several pictures printed to a file all reach the paper in colour,
// and a library backup restored from the menu brings back the whole album tree.
#include "DesktopFixture.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

using namespace desktop;

namespace {

QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Json(const QJsonObject& report) {
    return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact));
}

class DailyUseDesktopTest : public DesktopTest {
protected:
    // The first window of the report whose title starts with title.
    static QJsonObject WindowTitled(const QJsonObject& report, const QString& title) {
        for (const QJsonValue& w : report["windows"].toArray()) {
            if (w["title"].toString().startsWith(title)) {
                return w.toObject();
            }
        }
        return {};
    }
};

} // namespace

// The tree stayed on the start-up node's path after every metadata write: a watch-folder check
// follows each write, and it chose the last run's node again.
TEST_F(DailyUseDesktopTest, TheTreeKeepsTheOpenedAlbumAndTheSelectionThroughEdits) {
    // The last run ended on Trips: it is the node the next start opens.
    StartMain();
    ASSERT_FALSE(WaitForWholeTree().isEmpty());
    ASSERT_TRUE(OpenNode("Albums/Trips", -1));
    Session.CloseByWindowManager(MainWindow.id);
    ASSERT_TRUE(Main->WaitForExit(30000)) << Main->Errors().toStdString();
    ASSERT_TRUE(StartPlaced());
    ASSERT_FALSE(
        Main->WaitForReport(
                [](const QJsonObject& r) { return r["tree"]["current"].toString() == "Albums/Trips"; }, 30000)
            .isEmpty())
        << Json(Main->Report()).toStdString();

    ASSERT_FALSE(WaitForWholeTree().isEmpty());
    const QString hiking = "Albums/Hiking";
    ASSERT_TRUE(OpenNode(hiking, 1));
    const QJsonObject cell = Main->Report()["grid"]["cells"][0].toObject();
    const QString file = cell["file"].toString();
    Session.Click(Centre(cell));
    ASSERT_FALSE(Main->WaitForReport([](const QJsonObject& r) { return r["grid"]["selected"].toInt() == 1; })
                     .isEmpty());
    const auto stays = [&](const QJsonObject& r) {
        return r["tree"]["current"].toString() == hiking && r["grid"]["selected"].toInt() == 1 &&
               r["grid"]["pictures"].toInt() == 1;
    };
    // Each edit is written into the picture's file; the check of the folder follows.
    for (const char* key : {"alt+3", "ctrl+alt+r"}) {
        SCOPED_TRACE(key);
        const QByteArray before = Bytes(file);
        Session.Key(key);
        EXPECT_TRUE(testsupport::waitFor([&] { return Bytes(file) != before; }, 20000))
            << "the edit did not reach the file";
        EXPECT_TRUE(Main->WaitForReport([&](const QJsonObject& r) { return !stays(r); }, 8000).isEmpty())
            << Json(Main->Report()["tree"].toObject()).toStdString() << " selected "
            << Main->Report()["grid"]["selected"].toInt();
    }
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}

namespace {

// Pixels of the page near the hue that the picture fills most of itself with (see WritePictures),
// strongly coloured: a grey page has none.
int PixelsOfHue(const QImage& page, int hue) {
    int count = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y).toHsv();
            const int off = std::abs(c.hue() - hue);
            count += c.saturation() > 100 && c.value() > 150 && std::min(off, 360 - off) <= 8 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

// Without a printer queue Print was disabled and nothing could be printed; printed pages were grey.
TEST_F(DailyUseDesktopTest, SeveralPicturesPrintedToAFileAllReachThePaperInColour) {
    StartMain();
    SelectAllPictures();

    ASSERT_TRUE(ClickMenu({"File", "Print", "Print Pictures..."}));
    const auto preview = Main->WaitForWindow("Print Preview");
    ASSERT_TRUE(preview) << Main->Errors().toStdString();
    // The window manager places the window once it is mapped; its controls are where the
    // report says only once it is the active window.
    ASSERT_TRUE(testsupport::waitFor([&] { return Session.ActiveWindow() == preview->id; }, 20000));
    const QJsonObject shown = Main->WaitForReport([](const QJsonObject& r) {
        const QJsonObject w = WindowTitled(r, "Print Preview");
        return !w.isEmpty() && w["active"].toBool();
    });
    ASSERT_FALSE(shown.isEmpty());
    // A layout with a place for each picture, chosen in the layout list by typing its name.
    QJsonObject layouts;
    for (const QJsonValue& c : WindowTitled(shown, "Print Preview")["toolbars"].toArray()) {
        if (c["class"].toString() == "QComboBox") {
            layouts = c.toObject();
        }
    }
    ASSERT_FALSE(layouts.isEmpty()) << Json(shown).toStdString();
    const auto listOpen = [](const QJsonObject& r) {
        for (const QJsonValue& w : r["windows"].toArray()) {
            if (w["class"].toString() == "QComboBoxPrivateContainer") {
                return true;
            }
        }
        return false;
    };
    Session.Click(Centre(layouts["rect"].toObject()));
    ASSERT_FALSE(Main->WaitForReport(listOpen).isEmpty()) << "the layout list did not open";
    Session.Type("Eight");
    Session.Key("Return");
    ASSERT_FALSE(Main->WaitForReport([&](const QJsonObject& r) { return !listOpen(r); }).isEmpty());

    const QJsonObject print = ToolBarControl(WindowTitled(Main->Report(), "Print Preview"), "Print");
    ASSERT_TRUE(print["enabled"].toBool()) << "nothing to print to: " << Json(Main->Report()).toStdString();
    Session.Click(Centre(print["rect"].toObject()));
    // The file printer asks for the file; its name field has the keys.
    ASSERT_FALSE(Main->WaitForReport([](const QJsonObject& r) {
                         const QJsonObject dialog = WindowTitled(r, "Print to File");
                         return dialog["active"].toBool() &&
                                dialog["focus"].toString().endsWith("fileNameEdit");
                     })
                     .isEmpty())
        << Json(Main->Report()).toStdString();
    const QString pdf = Session.Home() + "/family.pdf";
    Session.Key("ctrl+a");
    Session.Type(pdf);
    Session.Key("Return");
    ASSERT_TRUE(testsupport::waitFor([&] { return QFileInfo(pdf).size() > 0; }, 30000)) << "nothing printed";
    ASSERT_FALSE(Main->WaitForReport([](const QJsonObject& r) {
                         return WindowTitled(r, "Please wait...").isEmpty() &&
                                WindowTitled(r, "Print Preview")["active"].toBool();
                     })
                     .isEmpty());

    const QString pages = Session.Home() + "/pages";
    ASSERT_EQ(QProcess::execute("pdftoppm", {"-r", "36", "-png", pdf, pages}), 0);
    QList<QImage> printed;
    for (const QString& name : QDir(Session.Home()).entryList({"pages*.png"}, QDir::Files, QDir::Name)) {
        printed << QImage(Session.Home() + "/" + name);
    }
    ASSERT_FALSE(printed.isEmpty());
    for (int i = 1; i <= 6; ++i) {
        int pixels = 0;
        for (const QImage& page : printed) {
            pixels += PixelsOfHue(page, (i * 47) % 360);
        }
        EXPECT_GT(pixels, 1000) << "picture " << i << " is not on the paper in colour";
    }
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}

// After a restore the tree lost the folder nodes and the groups filled from the pictures until
// the next start, and then the nodes the user had open. The test removes an album after the
// backup: the tree is the one from before only once the restore has brought it back, so a look at
// the screen before the restore has run cannot pass.
TEST_F(DailyUseDesktopTest, ARestoreFromTheMenuBringsBackTheWholeTree) {
    StartMain();
    const QJsonObject whole = WaitForWholeTree();
    ASSERT_FALSE(whole.isEmpty());
    // The groups filled from the pictures opened, so their nodes are on the screen too.
    for (const char* group : {"Keywords", "Dates"}) {
        ASSERT_TRUE(OpenNode(group, -1));
        Session.Key("Right");
        ASSERT_FALSE(Main->WaitForReport([&](const QJsonObject& r) {
                             return r["tree"]["expanded"].toArray().contains(QJsonValue(group));
                         })
                         .isEmpty());
    }
    const QString hiking = "Albums/Hiking";
    ASSERT_TRUE(OpenNode(hiking, 1));
    const QJsonObject open = Main->WaitForReport([&](const QJsonObject& r) {
        const QStringList paths = NodePaths(r);
        return paths.contains("Keywords/Snow") && !paths.filter(QRegularExpression("^Dates/.")).isEmpty() &&
               paths.contains(hiking);
    });
    ASSERT_FALSE(open.isEmpty()) << NodePaths(Main->Report()).join('\n').toStdString();
    const QStringList before = NodePaths(open);

    // By keys, as the dialog's buttons are not in the report: Tab to the list, then Tab along
    // the buttons that are enabled.
    const auto focusIs = [&](const QString& name) {
        return !Main->WaitForReport(
                        [&](const QJsonObject& r) {
                            return WindowTitled(r, "Photo Library Backups")["focus"].toString() == name;
                        },
                        1000)
                    .isEmpty();
    };
    const auto tabTo = [&](const QString& name) {
        for (int i = 0; i < 20 && !focusIs(name); ++i) {
            Session.Key("Tab");
        }
        return focusIs(name);
    };
    const auto openBackups = [&] {
        EXPECT_TRUE(ClickMenu({"File", "Maintenance Tasks", "Photo Library Backups..."}));
        const auto dialog = Main->WaitForWindow("Photo Library Backups");
        EXPECT_TRUE(dialog);
        EXPECT_TRUE(tabTo("QTreeWidget:lvBackups")) << Json(Main->Report()).toStdString();
        return dialog;
    };
    const auto closed = [&](const std::optional<XWindow>& dialog) {
        return Session.WaitForNoWindow([&](const XWindow& w) { return w.id == dialog->id && w.mapped; });
    };
    auto dialog = openBackups();
    ASSERT_TRUE(dialog);
    // With no backup yet, the next enabled button is Create now.
    Session.Key("Tab");
    ASSERT_TRUE(focusIs("QPushButton:"));
    Session.Key("space");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return QDir(Session.Home() + "/lib/NdxBackups").entryList({"*.bak"}, QDir::Files).size() == 1;
        },
        30000))
        << "no backup was made";
    Session.Key("Escape");
    ASSERT_TRUE(closed(dialog));

    // Work done after the backup, which the restore undoes: the album Hiking removed.
    ASSERT_TRUE(OpenNode(hiking, 1));
    Session.Key("Delete");
    ASSERT_TRUE(Main->WaitForWindow("Warning"));
    Session.Key("Return");
    ASSERT_FALSE(Main->WaitForReport([&](const QJsonObject& r) {
                         return WindowTitled(r, "Warning").isEmpty() && NodePaths(r).contains("Albums") &&
                                !NodePaths(r).contains(hiking);
                     })
                     .isEmpty())
        << NodePaths(Main->Report()).join('\n').toStdString();

    // The backup is the list's first row; with it selected, Restore follows the list.
    dialog = openBackups();
    ASSERT_TRUE(dialog);
    Session.Key("space");
    Session.Key("Tab");
    ASSERT_TRUE(focusIs("QPushButton:"));
    Session.Key("space");
    const auto question = Main->WaitForWindow("Restore from backup");
    ASSERT_TRUE(question) << Json(Main->Report()).toStdString();
    Session.Key("Return");
    EXPECT_TRUE(closed(dialog));
    const QJsonObject restored =
        Main->WaitForReport([&](const QJsonObject& r) { return NodePaths(r) == before; }, 30000);
    EXPECT_FALSE(restored.isEmpty()) << "before:\n"
                                     << before.join('\n').toStdString() << "\nafter:\n"
                                     << NodePaths(Main->Report()).join('\n').toStdString();
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}

// A video opened in the viewer with the properties pane open once ended the program without a
// word. The path a person takes: the clip added to the watch folder, opened with a double
// click, the pane shown with Ctrl+Return, stepping away from the clip and back to it while it
// plays, then the viewer closed.
TEST_F(DailyUseDesktopTest, AVideoInTheViewerWithThePropertiesPaneOpenKeepsTheProgramRunning) {
    if (!QFileInfo::exists("/usr/bin/ffmpeg")) {
        GTEST_SKIP() << "ffmpeg makes the clip";
    }
    StartMain();
    // Made beside the folder and moved in whole: the folder never holds half a clip.
    const QString made = Session.Home() + "/clip.mp4";
    ASSERT_EQ(
        QProcess::execute("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                              "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                              "sine=frequency=440", "-t", "4", "-pix_fmt", "yuv420p", made}),
        0);
    ASSERT_TRUE(QFile::rename(made, Library.Folder + "/clip.mp4"));
    // The folder's watch adds the clip to the grid.
    QJsonObject cell;
    const QJsonObject shown = Main->WaitForReport(
        [&](const QJsonObject& r) {
            for (const QJsonValue& c : r["grid"]["cells"].toArray()) {
                if (c["file"].toString().endsWith("clip.mp4")) {
                    cell = c.toObject();
                }
            }
            return !cell.isEmpty() && r["status"][0].toString() == "Ready";
        },
        60000);
    ASSERT_FALSE(shown.isEmpty()) << "the clip did not reach the grid: "
                                  << Json(Main->Report()["grid"].toObject()).toStdString();
    Session.DoubleClick(Centre(cell));
    const auto viewer = Main->WaitForWindow("Display Picture");
    ASSERT_TRUE(viewer.has_value()) << "a double click on the clip opened no viewer";
    Session.Activate(viewer->id);
    const auto toggle = [](const QJsonObject& r) {
        for (const QJsonValue& c : WindowTitled(r, "Display Picture")["toolbars"].toArray()) {
            if (c["text"].toString() == "Hide Properties" || c["text"].toString() == "Show Properties") {
                return c["text"].toString();
            }
        }
        return QString();
    };
    ASSERT_FALSE(Main->WaitForReport([&](const QJsonObject& r) { return !toggle(r).isEmpty(); }).isEmpty())
        << Json(WindowTitled(Main->Report(), "Display Picture")).toStdString();
    if (toggle(Main->Report()) == "Show Properties") {
        Session.Key("ctrl+Return");
    }
    ASSERT_FALSE(
        Main->WaitForReport([&](const QJsonObject& r) { return toggle(r) == "Hide Properties"; }).isEmpty())
        << "Ctrl+Return did not show the properties pane";
    // Away from the clip and back, each time once the viewer shows the other file: the zoom
    // tools are there for a picture and not for a video.
    const auto zoomShown = [&](bool shown) {
        return !Main->WaitForReport([&](const QJsonObject& r) {
                        for (const QJsonValue& c : WindowTitled(r, "Display Picture")["toolbars"].toArray()) {
                            if (c["text"].toString() == "Zoom In") {
                                return c["visible"].toBool() == shown;
                            }
                        }
                        return false;
                    })
                    .isEmpty();
    };
    ASSERT_TRUE(zoomShown(false)) << "the viewer does not show the clip";
    for (int round = 0; round < 3; ++round) {
        Session.Key("Left");
        EXPECT_TRUE(zoomShown(true)) << "Left did not leave the clip";
        Session.Key("Right");
        EXPECT_TRUE(zoomShown(false)) << "Right did not come back to the clip";
        ASSERT_TRUE(Main->Running()) << Main->Errors().toStdString();
    }
    Session.Key("Escape");
    EXPECT_TRUE(Session.WaitForNoWindow([&](const XWindow& w) { return w.id == viewer->id && w.mapped; }));
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}

// The viewer's docked properties pane once took the clicks but had none of the dialogs the main
// window's pane has: its keyword link, calendar and location link were dead, and "Public" on a
// picture in no album jumped back at once. A person opens the pane with its tool bar button and
// uses each of them.
TEST_F(DailyUseDesktopTest, TheViewersPropertiesPaneOpensItsDialogsAndKeepsPublicOnAPictureInNoAlbum) {
    StartMain();
    // walk-5.jpg is in no album. The grid drawn anew after the start can drop a click: the
    // picture is chosen first.
    const auto cellOf = [](const QJsonObject& r) {
        const QJsonArray cells = r["grid"]["cells"].toArray();
        for (int i = 0; i < cells.size(); ++i) {
            if (cells[i]["file"].toString().endsWith("/walk-5.jpg")) {
                return i;
            }
        }
        return -1;
    };
    const QJsonObject listed = Main->WaitForReport([&](const QJsonObject& r) { return cellOf(r) >= 0; });
    ASSERT_FALSE(listed.isEmpty()) << Json(Main->Report()["grid"].toObject()).toStdString();
    // The grid is drawn anew when the picture joins an album: the picture is awaited in it. The
    // main window hidden behind the viewer is shown again when the viewer closes, and the window
    // manager maps it a moment later: the picture is clicked where the report shows it once the
    // report shows the window where X shows it.
    const auto openViewer = [&] {
        return OpenViewer(cellOf(Main->WaitForReport([&](const QJsonObject& r) {
            return cellOf(r) >= 0 && Placed(r, [&](const XWindow& w) { return w.id == MainWindow.id; });
        })));
    };
    QRect placed;
    for (const XWindow& w : Session.Windows()) {
        placed = w.id == MainWindow.id ? w.rect : placed;
    }
    const auto viewer = openViewer();
    ASSERT_TRUE(viewer.has_value()) << "a double click on the picture opened no viewer";
    Session.Activate(viewer->id);
    const auto control = [](const QJsonObject& r, const QString& name) {
        for (const QJsonValue& c : WindowTitled(r, "Display Picture")["buttons"].toArray()) {
            if (c["name"].toString() == name || c["text"].toString() == name) {
                return c.toObject();
            }
        }
        return QJsonObject();
    };
    const QJsonObject bar = Main->WaitForReport([](const QJsonObject& r) {
        return !ToolBarControl(WindowTitled(r, "Display Picture"), "Show Properties").isEmpty();
    });
    ASSERT_FALSE(bar.isEmpty()) << Json(WindowTitled(Main->Report(), "Display Picture")).toStdString();
    Session.Click(
        Centre(ToolBarControl(WindowTitled(bar, "Display Picture"), "Show Properties")["rect"].toObject()));
    const QJsonObject pane = Main->WaitForReport(
        [&](const QJsonObject& r) { return !control(r, "LinkSelectKeywords").isEmpty(); });
    ASSERT_FALSE(pane.isEmpty()) << "Show Properties showed no pane: "
                                 << Json(WindowTitled(Main->Report(), "Display Picture")).toStdString();
    for (const char* name : {"LinkSelectKeywords", "BtnCalendar", "LinkLocation"}) {
        EXPECT_TRUE(control(pane, name)["enabled"].toBool()) << name << " is disabled";
    }

    // A link's words sit at the left of its caption.
    const auto clickAt = [&](const QJsonObject& c) {
        const QRect rect = RectOf(c["rect"].toObject());
        Session.Click(c["class"].toString() == "QLabel" ? QPoint(rect.left() + 8, rect.center().y())
                                                        : rect.center());
    };
    const std::pair<const char*, const char*> dialogs[] = {{"LinkSelectKeywords", "Keyword Selection"},
                                                           {"BtnCalendar", "Picture Date"}};
    for (const auto& [name, title] : dialogs) {
        clickAt(control(Main->Report(), name));
        const auto dialog = Main->WaitForWindow(title);
        EXPECT_TRUE(dialog.has_value()) << name << " opened no " << title;
        if (dialog) {
            EXPECT_TRUE(Session.OnScreen(dialog->rect)) << title;
            Session.Key("Escape");
            EXPECT_TRUE(Session.WaitForNoWindow([&](const XWindow& w) {
                return w.id == dialog->id && w.mapped;
            })) << title
                << " stays after Escape";
        }
    }

    // "Public" holds: the picture goes into the album that takes new pictures, and the choice is
    // still there when the viewer is closed and opened again on the picture.
    const auto isPublic = [&](const QJsonObject& r) { return control(r, "Public")["checked"].toBool(); };
    ASSERT_FALSE(control(Main->Report(), "Public").isEmpty());
    ASSERT_FALSE(isPublic(Main->Report()));
    Session.Activate(viewer->id);
    clickAt(control(Main->Report(), "Public"));
    // The program asks which album takes the picture, the first one chosen.
    const auto ask = Main->WaitForWindow("Add Picture(s) to Album ?", 10000);
    ASSERT_TRUE(ask.has_value()) << "Public asked for no album: " << Json(Main->Report()).toStdString();
    QJsonObject add;
    const QJsonObject asked = WaitForPlaced(*ask);
    ASSERT_FALSE(asked.isEmpty()) << "the album question was not placed: "
                                  << Json(Main->Report()).toStdString();
    for (const QJsonValue& c : WindowTitled(asked, ask->title)["buttons"].toArray()) {
        if (c["text"].toString().remove(u'&') == "Add To Album") {
            add = c.toObject();
        }
    }
    ASSERT_FALSE(add.isEmpty());
    Session.Click(Centre(add["rect"].toObject()));
    ASSERT_TRUE(Session.WaitForNoWindow([&](const XWindow& w) { return w.id == ask->id && w.mapped; }));
    EXPECT_FALSE(Main->WaitForReport(isPublic, 5000).isEmpty()) << "Public jumped back";
    Session.Click(
        Centre(ToolBarControl(WindowTitled(Main->Report(), "Display Picture"), "Close")["rect"].toObject()));
    ASSERT_TRUE(Session.WaitForNoWindow([&](const XWindow& w) { return w.id == viewer->id && w.mapped; }))
        << "Close left the viewer open: " << Json(Main->Report()).toStdString();
    // The main window, hidden while the viewer showed, once came back in the screen's corner.
    EXPECT_TRUE(Session.WaitForWindow([&](const XWindow& w) {
        return w.id == MainWindow.id && w.mapped && w.rect == placed;
    })) << "the main window did not come back where it was";
    ASSERT_TRUE(openViewer().has_value()) << "the viewer did not open again";
    if (Main->WaitForReport([&](const QJsonObject& r) { return !control(r, "Public").isEmpty(); }, 3000)
            .isEmpty()) {
        const QJsonObject shown = Main->WaitForReport([](const QJsonObject& r) {
            return !ToolBarControl(WindowTitled(r, "Display Picture"), "Show Properties").isEmpty();
        });
        Session.Click(Centre(
            ToolBarControl(WindowTitled(shown, "Display Picture"), "Show Properties")["rect"].toObject()));
    }
    EXPECT_FALSE(Main->WaitForReport(isPublic, 10000).isEmpty())
        << "the picture is no longer public: "
        << Json(WindowTitled(Main->Report(), "Display Picture")).toStdString();
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}
