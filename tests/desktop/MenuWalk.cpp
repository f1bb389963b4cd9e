#include "MenuWalk.h"

#include "common/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

namespace desktop {

namespace {

QString WalkPlain(QString text) {
    text.remove(u'&');
    return text.section(u'\t', 0, 0).trimmed();
}

// The report's windows that match title.
QJsonObject ReportWindow(const QJsonObject& report, const QString& title) {
    for (const QJsonValue& w : report["windows"].toArray()) {
        if (w["title"].toString() == title) {
            return w.toObject();
        }
    }
    return {};
}

QString Cell(QString text) {
    return text.replace(u'|', u'/').replace(u'\n', u' ');
}

} // namespace

MenuWalk::MenuWalk(DesktopSession& session, DesktopProgram& program, QString group)
    : FSession(session), FProgram(program), FGroup(std::move(group)), FDir(DesktopShotsDir()),
      FMainTitle(program
                     .WaitForReport(
                         [](const QJsonObject& r) { return !r["caption"].toString().isEmpty(); })["caption"]
                     .toString()) {
    QDir().mkpath(FDir);
    FRowClock.start();
}

QString MenuWalk::Slug(const QString& text) const {
    QString slug;
    for (const QChar c : WalkPlain(text).toLower()) {
        slug += c.isLetterOrNumber() ? c : u'-';
    }
    while (slug.contains("--")) {
        slug.replace("--", "-");
    }
    return slug.left(48);
}

void MenuWalk::ClosePanels() {
    // A floating panel (keywords, albums, other fields) closes on Escape; left open it would
    // take the next click.
    const auto panel = [&](const XWindow& w) { return w.mapped && w.popup && w.pid == FProgram.Pid(); };
    for (int i = 0; i < 3 && FSession.WaitForWindow(panel, 300); ++i) {
        FSession.Key("Escape");
        FSession.WaitForNoWindow(panel, 2000);
    }
}

QString MenuWalk::DescribeScene() const {
    QStringList mapped;
    for (const XWindow& w : FSession.Windows()) {
        if (w.mapped) {
            mapped << QString("\"%1\"%2 %3x%4+%5+%6")
                          .arg(w.title, w.pid == FProgram.Pid() ? "" : " (not ours)")
                          .arg(w.rect.width())
                          .arg(w.rect.height())
                          .arg(w.rect.x())
                          .arg(w.rect.y());
        }
    }
    const QJsonObject report = FProgram.Report();
    QStringList ours;
    for (const QJsonValue& w : report["windows"].toArray()) {
        ours << "\"" + w["title"].toString() + "\"";
    }
    return QString("mapped: %1; the program shows: %2, focus %3 in \"%4\"")
        .arg(mapped.join(", "), ours.join(", "), report["focus"].toString(),
             report["focusWindow"].toString());
}

void MenuWalk::CloseMenus() {
    for (int i = 0; i < 4 && !FProgram.Report()["menus"].toArray().isEmpty(); ++i) {
        FSession.Key("Escape");
        FProgram.WaitForReport([](const QJsonObject& r) { return r["menus"].toArray().isEmpty(); }, 2000);
    }
}

QJsonArray MenuWalk::OpenMenu(const Opener& open, const QStringList& path) {
    CloseMenus();
    open();
    QJsonObject report =
        FProgram.WaitForReport([](const QJsonObject& r) { return !r["menus"].toArray().isEmpty(); }, 60000);
    FMenuMissing = report.isEmpty();
    if (report.isEmpty()) {
        FMenuMissingScene = DescribeScene();
        return {};
    }
    QJsonArray menus = report["menus"].toArray();
    QJsonObject menu = menus.first().toObject();
    for (const QString& step : path) {
        QJsonObject entry;
        for (const QJsonValue& item : menu["items"].toArray()) {
            if (WalkPlain(item["text"].toString()) == step) {
                entry = item.toObject();
            }
        }
        if (entry.isEmpty()) {
            return {};
        }
        QSet<QString> known;
        for (const QJsonValue& m : menus) {
            known << QJsonDocument(m["rect"].toObject()).toJson();
        }
        FSession.Click(Centre(entry["rect"].toObject()));
        const int count = menus.size();
        report = FProgram.WaitForReport(
            [&](const QJsonObject& r) { return r["menus"].toArray().size() > count; }, 60000);
        FMenuMissing = report.isEmpty();
        if (report.isEmpty()) {
            return {};
        }
        menus = report["menus"].toArray();
        for (const QJsonValue& m : menus) {
            if (!known.contains(QJsonDocument(m["rect"].toObject()).toJson())) {
                menu = m.toObject();
            }
        }
    }
    return menu["items"].toArray();
}

bool MenuWalk::Walk(const QString& label, const Opener& open) {
    const QJsonArray items = OpenMenu(open, {});
    CloseMenus();
    if (items.isEmpty()) {
        WalkRow row{label, "(the menu itself)",      "no popup", "no menu came up", {},
                    false, FKnown.value(label + "/")};
        Add(row);
        return false;
    }
    WalkItems(label, open, {});
    return true;
}

void MenuWalk::WalkItems(const QString& label, const Opener& open, const QStringList& path) {
    const QString menuName = QStringList(QStringList{label} + path).join(" > ");
    const QJsonArray items = OpenMenu(open, path);
    CloseMenus();
    if (FMenuMissing) {
        Add({menuName,
             "(the menu itself)",
             "no popup",
             "it did not come up again; " + FMenuMissingScene,
             {},
             false,
             {}});
    }
    for (int i = 0; i < items.size(); ++i) {
        if (path.isEmpty() && i % FShareCount != FShareIndex) {
            continue;
        }
        const QJsonObject item = items[i].toObject();
        const QString text = WalkPlain(item["text"].toString());
        if (item["separator"].toBool() || !item["visible"].toBool() || text.isEmpty()) {
            continue;
        }
        const QString key = menuName + "/" + text;
        if (FSkipped.contains(key)) {
            Add({menuName, text, "skipped", FSkipped[key], {}, true, {}});
            continue;
        }
        if (!item["enabled"].toBool()) {
            Add({menuName, text, "disabled", {}, {}, true, {}});
            continue;
        }
        if (item["submenu"].toBool()) {
            WalkItems(label, open, path + QStringList{text});
            continue;
        }
        TryItem(label, open, path, text);
    }
}

WalkRow MenuWalk::TryItem(const QString& label, const Opener& open, const QStringList& path,
                          const QString& text) {
    const QString menu = QStringList(QStringList{label} + path).join(" > ");
    RunBefore(menu + "/" + text);
    QJsonObject item;
    return Try(
        menu, text, [&] { FSession.Click(Centre(item["rect"].toObject())); },
        [&] {
            for (const QJsonValue& v : OpenMenu(open, path)) {
                if (WalkPlain(v["text"].toString()) == text) {
                    item = v.toObject();
                }
            }
            // What an earlier item did may have disabled this one or taken it away.
            if (item.isEmpty() || !item["enabled"].toBool()) {
                CloseMenus();
                return false;
            }
            FCheckedBefore = item["checked"].toBool();
            return true;
        });
}

QSet<uint32_t> MenuWalk::Shown() {
    // The main window made anew (a map or a web page placed in it, or shown again after a
    // show) is no new window.
    QSet<uint32_t> ids;
    for (const XWindow& w : FSession.Windows()) {
        if (w.mapped && !w.popup && (FMainTitle.isEmpty() || w.title != FMainTitle)) {
            ids << w.id;
        }
    }
    return ids;
}

QByteArray MenuWalk::WatchedPicture() {
    if (FWatchTitle.isEmpty()) {
        return {};
    }
    for (const XWindow& w : FSession.Windows()) {
        if (w.mapped && !w.popup && w.title.contains(FWatchTitle)) {
            const QImage image = FSession.Shot(FSession.Home() + "/watched.png", w.rect);
            return QCryptographicHash::hash(
                QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()),
                QCryptographicHash::Sha1);
        }
    }
    return {};
}

QString MenuWalk::FilesSignature(const QString& folder) const {
    QStringList parts;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        parts << info.filePath() + u'\t' + QString::number(info.size()) + u'\t' +
                     QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    parts.sort();
    return parts.join(u';');
}

QString MenuWalk::PictureShapes() const {
    // Each picture's name and its size as shown (its orientation tag applied): a turn of a
    // picture shows here whether or not its progress window was up long enough to be seen.
    QStringList shapes;
    QDirIterator it(FSession.Home() + "/Pictures", {"*.jpg", "*.jpeg", "*.png", "*.tif"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && shapes.size() < 200) {
        QImageReader reader(it.next());
        QSize size = reader.size();
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
            size.transpose();
        }
        shapes << QString("%1 %2x%3")
                      .arg(QFileInfo(reader.fileName()).fileName())
                      .arg(size.width())
                      .arg(size.height());
    }
    shapes.sort();
    return shapes.join(u';');
}

QJsonObject MenuWalk::Snapshot() {
    const QJsonObject r = FProgram.Report();
    QJsonObject grid = r["grid"].toObject();
    grid.remove("cells");
    grid.remove("thumbnails");
    // The tree's nodes in the order shown, without their places: a node moved up or down
    // shows here.
    QJsonObject tree = r["tree"].toObject();
    QStringList order;
    for (const QJsonValue& node : tree["nodes"].toArray()) {
        order << node["path"].toString();
    }
    tree.remove("nodes");
    tree["order"] = order.join(u'|');
    // What the program's windows show in their titles (the viewer names its picture), and the
    // state a window's own commands change: its mode, toggles, panes and tool bar values.
    QStringList titles;
    QJsonArray windows;
    for (const QJsonValue& w : r["windows"].toArray()) {
        titles << w["title"].toString();
        QJsonArray values;
        for (const QJsonValue& control : w["toolbars"].toArray()) {
            values.append(control["value"]);
        }
        windows.append(QJsonObject{{"mode", w["mode"]},
                                   {"rect", w["rect"]},
                                   {"checked", w["checked"]},
                                   {"panes", w["panes"]},
                                   {"values", values}});
    }
    return {{"caption", r["caption"]},
            {"titles", titles.join(u'|')},
            {"window state", windows},
            {"view", r["view"]},
            {"grid", grid},
            {"tree", tree},
            {"checked", r["checked"]},
            {"clipboard", r["clipboard"]},
            {"library files", FilesSignature(FSession.Home() + "/lib")},
            {"hand-off files", FilesSignature(FSession.Home() + "/handoffs")},
            {"pictures", PictureShapes()},
            {"focus", r["focus"]},
            {"windows", int(Shown().size())}};
}

namespace {
// What changes beside any item: the library's own background writes (signatures, thumbnails,
// settings saved on a clock) and the focus, which comes back a moment after a window closed.
const char* const kIncidental[] = {"library files", "focus"};
} // namespace

QJsonObject MenuWalk::Judged(QJsonObject snapshot, const QString& key) const {
    const QString expected = FExpected.value(key);
    for (const char* incidental : kIncidental) {
        if (!expected.contains(QLatin1String("changed:") + QLatin1String(incidental))) {
            snapshot.remove(QLatin1String(incidental));
        }
    }
    return snapshot;
}

void MenuWalk::RunBefore(const QString& key) {
    if (BeforeEach && FProgram.Running()) {
        BeforeEach(key);
    }
    if (const auto setup = FBefore.constFind(key); setup != FBefore.constEnd() && FProgram.Running()) {
        (*setup)();
    }
}

namespace {
// The files of the library and hand-off folders written between two signatures, by name.
QString ChangedFiles(const QString& before, const QString& after) {
    const QStringList was = before.split(u';');
    QStringList names;
    for (const QString& entry : after.split(u';')) {
        if (!was.contains(entry)) {
            names << QFileInfo(entry.section(u'\t', 0, 0)).fileName();
        }
    }
    return names.join(u' ');
}

QString DescribeChange(const QJsonObject& before, const QJsonObject& after) {
    QStringList changed;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before[it.key()] != it.value()) {
            if (it.key().endsWith(" files")) {
                changed << it.key() + " (" +
                               ChangedFiles(before[it.key()].toString(), it.value().toString()) + ")";
            } else if (it.key() == "pictures") {
                changed << "the pictures' shapes (" +
                               ChangedFiles(before["pictures"].toString(), it.value().toString()) + ")";
            } else {
                changed << it.key();
            }
        }
    }
    return changed.join(", ");
}
} // namespace

namespace {
// The watched window's picture looked at while an item's outcome is awaited: a change the
// report cannot show (a picture turned, another picture) ends the wait once the picture has
// held still for a second, so that the next item starts from a settled picture. Each look is a
// screenshot, so it looks only every 400 ms.
class PictureWatch {
public:
    PictureWatch(QByteArray before, std::function<QByteArray()> look)
        : FBefore(std::move(before)), FLook(std::move(look)) {
        FSinceLook.start();
    }

    bool ChangedAndSettled() {
        if (FBefore.isEmpty() || FSinceLook.elapsed() < 400) {
            return false;
        }
        FSinceLook.restart();
        const QByteArray now = FLook();
        // A window gone (the viewer closed) is no settled picture: what replaces it is awaited.
        if (now.isEmpty() || now == FBefore) {
            FSinceChange.invalidate();
            FLast.clear();
            return false;
        }
        if (now != FLast) {
            FLast = now;
            FSinceChange.start();
            return false;
        }
        return FSinceChange.elapsed() >= 1000;
    }

private:
    QByteArray FBefore;
    std::function<QByteArray()> FLook;
    QByteArray FLast;
    QElapsedTimer FSinceLook;
    QElapsedTimer FSinceChange;
};

QSet<QString> MenuPlaces(const QJsonObject& report) {
    QSet<QString> places;
    for (const QJsonValue& m : report["menus"].toArray()) {
        places << QJsonDocument(m["rect"].toObject()).toJson();
    }
    return places;
}
} // namespace

WalkRow MenuWalk::Try(const QString& menu, const QString& item, const std::function<void()>& act,
                      const std::function<bool()>& prepare) {
    const QString key = menu + "/" + item;
    WalkRow row{menu, item, {}, {}, {}, false, FKnown.value(key)};
    FCheckedBefore = false;
    FMenuMissing = false;
    if (prepare && !prepare()) {
        // The menu that holds the item not coming up is no disabled item.
        row.outcome = FMenuMissing ? "no popup" : "disabled";
        row.detail = FMenuMissing ? "its menu did not come up; " + FMenuMissingScene
                                  : "disabled (or gone) by the time it was reached";
        row.passed = !FMenuMissing;
        Add(row);
        return row;
    }
    const QSet<uint32_t> before = Shown();
    const QJsonObject state = Judged(Snapshot(), key);
    const QByteArray pictureBefore = WatchedPicture();
    const QSet<QString> menusBefore = MenuPlaces(FProgram.Report());
    act();
    QJsonObject now;
    bool windowCame = false;
    bool menuCame = false;
    const bool ends = FEnding.contains(key);
    // A change of what the item is expected to change beside the rest (the library's files,
    // the focus) waits a moment more for what else the item shows. So does a hand-off to another
    // program, which may come before the item's own window (a query of the desktop's settings
    // that the window shows).
    QElapsedTimer sinceIncidental;
    const auto withoutIncidental = [](QJsonObject snapshot) {
        for (const char* incidental : kIncidental) {
            snapshot.remove(QLatin1String(incidental));
        }
        snapshot.remove(QStringLiteral("hand-off files"));
        return snapshot;
    };
    PictureWatch picture(pictureBefore, [this] { return WatchedPicture(); });
    // An item declared idle, or a radio item already chosen, passes whether or not it shows a
    // change: its wait only keeps what it may still bring up (a window, the program's end) out
    // of the next row, and it ends once the program is at rest. The report is written every
    // quarter second until nothing has been drawn, moved or shown for two seconds: a serial
    // that stands still longer than a few beats tells that.
    const bool decided = (FIdle.contains(key) || FCheckedBefore) && !FExpected.contains(key);
    QJsonValue serial;
    QElapsedTimer sinceSerial;
    sinceSerial.start();
    testsupport::waitFor(
        [&] {
            if (!FProgram.Running()) {
                return true;
            }
            if (ends) {
                return false;
            }
            windowCame = !(Shown() - before).isEmpty();
            const QJsonObject report = FProgram.Report();
            if (!report.isEmpty() && report["serial"] != serial) {
                serial = report["serial"];
                sinceSerial.restart();
            }
            menuCame = !(MenuPlaces(report) - menusBefore).isEmpty();
            now = Judged(Snapshot(), key);
            if (windowCame || menuCame || withoutIncidental(now) != withoutIncidental(state)) {
                return true;
            }
            if (now != state && !sinceIncidental.isValid()) {
                sinceIncidental.start();
            }
            return (sinceIncidental.isValid() && sinceIncidental.elapsed() > FilesGraceMs) ||
                   picture.ChangedAndSettled() || (decided && sinceSerial.elapsed() > 1000);
        },
        ends ? EndMs : QuietMs);
    if (!windowCame && FProgram.Running() && now != state) {
        // A command that changes something may still bring up a window (progress, result).
        windowCame = testsupport::waitFor([&] { return !(Shown() - before).isEmpty(); }, 600);
    }
    if (!FProgram.Running()) {
        row.outcome = "ended";
        row.detail = QString("the program ended (exit code %1%2)")
                         .arg(FProgram.ExitCode())
                         .arg(FProgram.Crashed() ? ", crashed" : "");
        row.passed = ends && FProgram.ExitCode() == 0 && !FProgram.Crashed();
    } else if (windowCame) {
        row.outcome = "window";
        row.detail = HandleWindows(before, row);
    } else if (menuCame) {
        row.outcome = "menu";
        row.detail = "a menu came up";
        row.passed = true;
        CloseMenus();
    } else if (now != state) {
        row.outcome = "changed";
        row.detail = DescribeChange(state, Judged(Snapshot(), key));
        if (!pictureBefore.isEmpty() && WatchedPicture() != pictureBefore) {
            row.detail += ", the picture " + FWatchTitle + " shows";
        }
        row.passed = true;
    } else if (ends) {
        row.outcome = "still running";
        row.detail = QString("the program still ran %1 s later").arg(EndMs / 1000.0);
    } else if (!pictureBefore.isEmpty() && WatchedPicture() != pictureBefore) {
        row.outcome = "changed";
        row.detail = "the picture " + FWatchTitle + " shows";
        row.passed = true;
    } else if (FIdle.contains(key)) {
        row.outcome = "nothing";
        row.detail = "as expected: " + FIdle[key];
        row.passed = true;
    } else if (FCheckedBefore) {
        // A radio item already chosen: choosing it again has nothing to change.
        row.outcome = "chosen";
        row.detail = "already the chosen one";
        row.passed = true;
    } else {
        row.outcome = "nothing";
        row.detail = QString("nothing seen within %1 s").arg(QuietMs / 1000.0);
    }
    if (const QString expected = FExpected.value(key); !expected.isEmpty()) {
        bool met = false;
        for (const QString& one : expected.split(u'|')) {
            met =
                met || (one.section(u':', 0, 0) == row.outcome && row.detail.contains(one.section(u':', 1)));
        }
        if (!met) {
            row.passed = false;
            row.detail += "; expected: " + expected;
        }
    }
    Add(row);
    return row;
}

bool MenuWalk::ShotWhenPainted(const QString& file, const XWindow& w) {
    // A window just mapped shows one flat colour until it first paints: shot again until its
    // face holds more than that, within a bound.
    const QRect frame = w.rect.adjusted(-4, -26, 4, 4);
    const QRect face = w.rect.translated(-frame.topLeft());
    const auto painted = [&](const QImage& image) {
        const QRect inside = face.intersected(image.rect());
        if (inside.isEmpty()) {
            return false;
        }
        const QRgb first = image.pixel(inside.topLeft());
        for (int y = inside.top(); y <= inside.bottom(); y += 2) {
            for (int x = inside.left(); x <= inside.right(); x += 2) {
                if (image.pixel(x, y) != first) {
                    return true;
                }
            }
        }
        return false;
    };
    return testsupport::waitFor([&] { return painted(FSession.Shot(file, frame)); }, 3000);
}

QString MenuWalk::HandleWindows(const QSet<uint32_t>& before, WalkRow& row) {
    QStringList details;
    bool allGood = true;
    // The highest of the windows the item brought up, of those listed.
    const auto newest = [&](const QList<XWindow>& listed) {
        std::optional<XWindow> top;
        for (const XWindow& w : listed) {
            if (w.mapped && !w.popup && !before.contains(w.id) && w.title != FMainTitle) {
                top = w;
            }
        }
        return top;
    };
    for (int round = 0; round < 6; ++round) {
        std::optional<XWindow> top = newest(FSession.Windows());
        if (!top) {
            break;
        }
        // The window manager raises a new window a moment after it maps it. A window that came
        // over it meanwhile (a message over a progress window that just failed) is the one
        // looked at: the one beneath closes with it. A progress window may end its work and
        // close before it is looked at.
        bool wentAway = false;
        const bool onTop = testsupport::waitFor(
            [&] {
                const QList<XWindow> listed = FSession.Windows();
                const uint32_t raised = FSession.TopWindow();
                const std::optional<XWindow> later = newest(listed);
                const bool stillShown = std::ranges::any_of(
                    listed, [&](const XWindow& x) { return x.id == top->id && x.mapped; });
                if (later && later->id != top->id && (!stillShown || raised == later->id)) {
                    top = later;
                } else if (!stillShown) {
                    wentAway = true;
                    return true;
                }
                return raised == top->id;
            },
            2000);
        if (wentAway) {
            details << QString("\"%1\" came and went by itself").arg(top->title);
            continue;
        }
        const XWindow w = *top;
        QStringList notes;
        const bool onScreen = FSession.OnScreen(w.rect);
        notes << QString("\"%1\" %2x%3 at %4,%5")
                     .arg(w.title)
                     .arg(w.rect.width())
                     .arg(w.rect.height())
                     .arg(w.rect.x())
                     .arg(w.rect.y());
        if (!onScreen) {
            notes << "NOT INSIDE THE SCREEN";
        }
        if (!onTop) {
            notes << "NOT ON TOP";
        }
        const bool ours = w.pid == FProgram.Pid();
        if (ours) {
            // Until the window has had its first paint its face shows the window beneath.
            FProgram.WaitForReport(
                [&](const QJsonObject& r) { return ReportWindow(r, w.title)["exposed"].toBool(); }, 3000);
        }
        if (round == 0 || row.shot.isEmpty()) {
            const QString file =
                QString("%1-%2-%3.png").arg(FGroup, Slug(row.menu + "-" + row.item)).arg(++FShots);
            if (!ShotWhenPainted(FDir + "/" + file, w)) {
                notes << "blank when shot";
            }
            row.shot = file;
        }
        // A key reaches it: Tab moves its focus, or Escape closes it.
        bool keyReached = false;
        if (ours) {
            const QString focus = ReportWindow(FProgram.Report(), w.title)["focus"].toString();
            FSession.Key("Tab");
            keyReached = !FProgram
                              .WaitForReport(
                                  [&](const QJsonObject& r) {
                                      const QJsonObject rw = ReportWindow(r, w.title);
                                      return !rw.isEmpty() && rw["focus"].toString() != focus;
                                  },
                                  1200)
                              .isEmpty();
        }
        const auto gone = [&](int ms) {
            return FSession.WaitForNoWindow([&](const XWindow& x) { return x.id == w.id && x.mapped; }, ms);
        };
        const QSet<uint32_t> beforeEscape = Shown();
        FSession.Key("Escape");
        bool closed = gone(3000);
        if (closed) {
            keyReached = true;
            notes << "closed by Escape";
        } else if (!(Shown() - beforeEscape).isEmpty()) {
            notes << "Escape brought up another window";
            continue;
        } else {
            FSession.CloseByWindowManager(w.id);
            closed = gone(5000);
            notes << (closed ? "closed by the window manager" : "DOES NOT CLOSE");
        }
        if (!keyReached && ours) {
            notes << "NO KEY REACHED IT";
        }
        allGood = allGood && onScreen && onTop && closed && (keyReached || !ours);
        details << notes.join("; ");
        if (!closed) {
            break;
        }
    }
    row.passed = allGood && FProgram.Running();
    return details.isEmpty() ? QString("a window came and went by itself") : details.join(" / then ");
}

void MenuWalk::WalkToolbars(const QString& label, const QString& window) {
    const auto controls = [&](const QJsonObject& report) {
        QJsonArray found;
        for (const QJsonValue& w : report["windows"].toArray()) {
            if ((window.isEmpty() && w["class"].toString() == "TFormMainFrm") ||
                (!window.isEmpty() && w["title"].toString().contains(window))) {
                found = w["toolbars"].toArray();
            }
        }
        return found;
    };
    const auto caption = [](const QJsonObject& control) {
        for (const char* field : {"text", "tooltip", "class"}) {
            if (const QString text = WalkPlain(control[QLatin1String(field)].toString()); !text.isEmpty()) {
                return text;
            }
        }
        return QString();
    };
    const QJsonObject report = FProgram.WaitForReport([](const QJsonObject&) { return true; }, 5000);
    const QJsonArray listed = controls(report);
    for (int i = FShareIndex; i < listed.size(); i += FShareCount) {
        // Before the control is placed: what it readies may move the bars.
        RunBefore(label + " (" + listed[i]["bar"].toString() + ")/" + caption(listed[i].toObject()));
        // Where the control is now: an earlier control may have changed the bars (a longer
        // caption, a view of its own), which moves the ones after it.
        // The bars an earlier control hid (the map mode) show again and are laid out a moment
        // after what the walk waited for: the control is taken once it sits still in two reports
        // in a row.
        QJsonObject control = listed[i].toObject();
        const auto same = [&](const QJsonArray& now) {
            return i < now.size() && now[i]["text"] == control["text"] &&
                   now[i]["class"] == control["class"] && now[i]["bar"] == control["bar"];
        };
        // A program at rest writes no new report: a place unchanged for longer than its report
        // clock's beat (250 ms) counts as still too.
        QJsonObject last;
        QElapsedTimer samePlace;
        const QJsonObject settled = FProgram.WaitForReport(
            [&](const QJsonObject& r) {
                const QJsonArray now = controls(r);
                if (!same(now)) {
                    return false;
                }
                const bool placed = last["rect"] == now[i]["rect"];
                const bool still = placed && (last["serial"] != r["serial"] || samePlace.elapsed() > 400);
                if (!placed || !samePlace.isValid()) {
                    samePlace.start();
                }
                last = now[i].toObject();
                last["serial"] = r["serial"];
                return still;
            },
            5000);
        bool barShown = true;
        if (const QJsonArray now = controls(settled.isEmpty() ? FProgram.Report() : settled); same(now)) {
            control = now[i].toObject();
        } else {
            // Not where it was listed: found by its bar and caption, or its bar is gone (a mode
            // an earlier control left on hides it), where a click would land on something else.
            barShown = false;
            for (const QJsonValue& c : now) {
                barShown = barShown || c["bar"] == control["bar"];
                if (c["bar"] == control["bar"] && c["text"] == control["text"] &&
                    c["class"] == control["class"]) {
                    control = c.toObject();
                }
            }
        }
        const QString text = caption(control);
        const QString menu = label + " (" + control["bar"].toString() + ")";
        const QString key = menu + "/" + text;
        const QRect rect = RectOf(control["rect"].toObject());
        if (FSkipped.contains(key)) {
            Add({menu, text, "skipped", FSkipped[key], {}, true, {}});
        } else if (!barShown) {
            Add({menu, text, "bar hidden", "its tool bar was not shown when its turn came", {}, false, {}});
        } else if (!control["visible"].toBool()) {
            Add({menu, text, "hidden", "the program hides it in this state", {}, true, {}});
        } else if (control["inert"].toBool()) {
            Add({menu,
                 text,
                 "skipped",
                 "an empty gap the bar keeps between its controls: nothing to click",
                 {},
                 true,
                 {}});
        } else if (!control["shown"].toBool() && control["enabled"].toBool() &&
                   control.contains("overflow")) {
            // Out of the bar's room: a person opens the bar's overflow and picks it there.
            const QRect more = RectOf(control["overflow"].toObject());
            Try(menu, text, [&] { ClickInOverflow(more, text); });
            CloseMenus();
            ClosePanels();
            if (Restore && FProgram.Running()) {
                Restore();
            }
        } else if (!control["shown"].toBool() || rect.width() < 4 || rect.height() < 4) {
            Add({menu,
                 text,
                 "no room",
                 "the bar gives the control no room on the screen",
                 {},
                 false,
                 FKnown.value(key)});
        } else if (!control["enabled"].toBool()) {
            Add({menu, text, "disabled", {}, {}, true, {}});
        } else if (control["class"].toString() == "QLabel") {
            Add({menu, text, "label", "a caption, no control", {}, true, {}});
        } else {
            Try(
                menu, text, [&] { FSession.Click(rect.center()); },
                [&] {
                    FCheckedBefore = control["checked"].toBool();
                    return true;
                });
            CloseMenus();
            ClosePanels();
            if (Restore && FProgram.Running()) {
                Restore();
            }
        }
    }
}

void MenuWalk::ClickInOverflow(const QRect& more, const QString& text) {
    FSession.Click(more.center());
    const QJsonObject report =
        FProgram.WaitForReport([](const QJsonObject& r) { return !r["menus"].toArray().isEmpty(); }, 60000);
    for (const QJsonValue& menu : report["menus"].toArray()) {
        for (const QJsonValue& item : menu["items"].toArray()) {
            if (WalkPlain(item["text"].toString()) == text) {
                FSession.Click(Centre(item["rect"].toObject()));
                // The overflow closing is no menu the item brought up.
                FProgram.WaitForReport([](const QJsonObject& r) { return r["menus"].toArray().isEmpty(); },
                                       3000);
                return;
            }
        }
    }
    // Not in the overflow: the menu is closed, so that the row shows the control did nothing.
    CloseMenus();
}

void MenuWalk::Add(WalkRow row) {
    if (row.known.isEmpty()) {
        row.known = FKnown.value(row.menu + "/" + row.item);
    }
    // Where a walk's time goes, in the test's output: the rows that wait longest.
    row.ms = FRowClock.restart();
    std::printf("walk %6lld ms  %s / %s: %s\n", row.ms, qPrintable(row.menu), qPrintable(row.item),
                qPrintable(row.outcome));
    std::fflush(stdout);
    Rows << row;
}

QStringList MenuWalk::Failures() const {
    QStringList failures;
    for (const WalkRow& row : Rows) {
        if (!row.passed && row.known.isEmpty()) {
            failures << row.menu + " / " + row.item + ": " + row.outcome + " (" + row.detail + ")";
        }
    }
    return failures;
}

void MenuWalk::WriteTable() const {
    QString table = "## " + FGroup +
                    "\n\n| Menu | Item | Outcome | Passed | What was seen | Screenshot |\n"
                    "| --- | --- | --- | --- | --- | --- |\n";
    for (const WalkRow& row : Rows) {
        const QString passed =
            row.passed ? "yes" : (row.known.isEmpty() ? "**NO**" : "known fault: " + row.known);
        table += QString("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
                     .arg(Cell(row.menu), Cell(row.item), row.outcome, Cell(passed), Cell(row.detail),
                          row.shot.isEmpty() ? QString() : "[" + row.shot + "](" + row.shot + ")");
    }
    testsupport::writeFile(FDir + "/menu-walk-" + FGroup + ".md", table.toUtf8());
    // The index gathers every group's table present, in name order.
    QString index =
        "# Menu walk on the real desktop\n\nWritten by the desktop tests (tests/desktop): each item clicked "
        "with real X input under Xvfb and openbox, and what it did.\n\n";
    const QStringList groups = QDir(FDir).entryList({"menu-walk-*.md"}, QDir::Files, QDir::Name);
    for (const QString& group : groups) {
        index += QString::fromUtf8(testsupport::readFile(FDir + "/" + group)) + "\n";
    }
    QSaveFile out(FDir + "/menu-walk.md");
    if (out.open(QIODevice::WriteOnly)) {
        out.write(index.toUtf8());
        out.commit();
    }
}

} // namespace desktop
