// The show window on a library: which pictures show, in which order, what ends the show.
#include "screensaver/ScnSaverShow.h"
#include "SaverFixture.h"
#include "controls/viewer/PicViewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

using saverfixture::TSaverLibrary;

namespace {
// Drives the show window without waiting for its timer. Tests that need a library fill it with
// pictures and rows first, load the settings from it and then build TScrn from them. Ticks calls
// the timer handler directly and turns the PictureShown signals into file names, so order,
// wrapping and skipping can be compared as plain lists. The later tests send mouse and key events
// and check whether the window is still visible.
std::unique_ptr<TScnSaverSettings> LoadedSettings() {
    auto settings = std::make_unique<TScnSaverSettings>();
    settings->Load();
    return settings;
}

// The files shown by the next ticks.
QStringList Ticks(TScrn& show, int count) {
    // The spy lives for one call, so earlier pictures are not counted. A tick that shows nothing
    // adds no name, which can make the list shorter than count.
    QSignalSpy shown(&show, &TScrn::PictureShown);
    for (int i = 0; i < count; ++i) {
        show.Timer1Timer();
    }
    QStringList names;
    for (const QList<QVariant>& call : shown) {
        names << QFileInfo(call[0].toString()).fileName();
    }
    return names;
}
} // namespace

TEST(ScnSaverShowTest, ASinglePictureInRandomOrderShowsAtEveryTick) {
    TSaverLibrary lib;
    lib.AddPicture("only.jpg", 1);
    TScnSaverSettings settings;
    settings.Load();
    // Random order is the default, and the test means nothing without it. With one picture the
    // rule against repeats has to give way, as there is no other picture to draw.
    ASSERT_TRUE(settings.Random);
    TScrn show(settings, TScnSaverMode::Run, false);
    EXPECT_EQ(Ticks(show, 4), QStringList({"only.jpg", "only.jpg", "only.jpg", "only.jpg"}));
    // The window is never shown here, so isVisible would be false in any case; isVisibleTo tells
    // whether the label would appear along with its window.
    EXPECT_FALSE(show.LblError()->isVisibleTo(&show));
}

TEST(ScnSaverShowTest, RandomOrderNeverRepeatsAPicture) {
    TSaverLibrary lib;
    lib.AddPicture("a.jpg", 1);
    lib.AddPicture("b.jpg", 2);
    TScnSaverSettings settings;
    settings.Load();
    // A generator that keeps drawing the same number: the chooser must draw again.
    int draws = 0;
    // The draws run 0, 0, 0, 1, 1, 1, 0 and so on. A chooser that accepted each draw as it came
    // would show the same picture several times in a row.
    TScrn show(settings, TScnSaverMode::Run, false, [&](int bound) {
        EXPECT_EQ(bound, 2);
        return (draws++ / 3) % 2;
    });
    const QStringList names = Ticks(show, 4);
    for (int i = 1; i < names.size(); ++i) {
        EXPECT_NE(names[i], names[i - 1]);
    }
}

TEST(ScnSaverShowTest, LibraryOrderWrapsAndSkipsMissingFiles) {
    TSaverLibrary lib;
    lib.AddPicture("c.jpg", 3);
    lib.AddPicture("a.jpg", 1);
    // The last argument leaves the file itself unwritten, so the library lists a picture that is
    // not on disk.
    lib.AddPicture("gone.jpg", 2, false);
    lib.SetSetting("ScnSaveRandom", "False");
    auto loaded = LoadedSettings();
    TScnSaverSettings& settings = *loaded;
    TScrn show(settings, TScnSaverMode::Run, false);
    // The missing file keeps its place in the list; it is passed over only when its turn comes.
    ASSERT_EQ(show.PictureFiles().size(), 3);
    // Five ticks give three names because two of them fall on gone.jpg, and each uses up a tick.
    // The second c.jpg shows that the list starts over.
    EXPECT_EQ(Ticks(show, 5), QStringList({"c.jpg", "a.jpg", "c.jpg"}));
    // Only the missing file's tick shows nothing, and no error either.
    EXPECT_FALSE(show.LblError()->isVisibleTo(&show));
}

TEST(ScnSaverShowTest, ADamagedFileShowsItsNameAndTheError) {
    TSaverLibrary lib;
    // The library entry is made without a file, then the test writes unreadable content to the
    // path it got back. The file exists, so it is not passed over as missing.
    const QString bad = lib.AddPicture("bad.jpg", 1, false);
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xFF\xD8\xFF\xE0 this is not a picture", 27));
    file.close();
    auto loaded = LoadedSettings();
    TScnSaverSettings& settings = *loaded;
    TScrn show(settings, TScnSaverMode::Run, false);
    show.Timer1Timer();
    EXPECT_TRUE(show.LblError()->isVisibleTo(&show));
    EXPECT_TRUE(show.LblError()->text().startsWith(bad + "\r\n")) << show.LblError()->text().toStdString();
    // Beyond the path and the two characters of the line break there must be some reason, whatever
    // its wording.
    EXPECT_GT(show.LblError()->text().size(), bad.size() + 2);
}

TEST(ScnSaverShowTest, OnlyPicturesOfTheWholeLibraryWhenTheAlbumIsUnknown) {
    TSaverLibrary lib;
    lib.AddPicture("a.jpg", 1);
    lib.AddPicture("b.jpg", 2);
    lib.AddPicture("doc.pdf", 3);
    lib.AddPicture("clip.mp4", 4);
    // A newly made id matches no album, so the show falls back to the whole library. The PDF and
    // the video must still be left out.
    lib.SetSetting("ScnSaveGroupId", NewGuidString());
    auto loaded = LoadedSettings();
    TScnSaverSettings& settings = *loaded;
    TScrn show(settings, TScnSaverMode::Run, false);
    QStringList names;
    for (const QString& file : show.PictureFiles()) {
        names << QFileInfo(file).fileName();
    }
    EXPECT_EQ(names, QStringList({"a.jpg", "b.jpg"}));
}

TEST(ScnSaverShowTest, AnEmptyLibraryShowsWhyAndTicksSafely) {
    TSaverLibrary lib;
    lib.SetSetting("ScnSaveDelay", "0");
    auto loaded = LoadedSettings();
    TScnSaverSettings& settings = *loaded;
    TScrn show(settings, TScnSaverMode::Hack, false);
    show.show();
    // The stored 0 has become five seconds, which the timer holds as 5000 ms.
    EXPECT_EQ(show.Timer()->interval(), 5000);
    // A tick with no pictures must neither draw from the empty list nor clear the explanation.
    show.Timer1Timer();
    EXPECT_TRUE(show.LblError()->isVisible());
    EXPECT_TRUE(
        show.LblError()->text().startsWith("No pics in: " + settings.DbDir + "\r\nNone in initial load."))
        << show.LblError()->text().toStdString();
}

TEST(ScnSaverShowTest, DelayOutsideItsRangeBecomesFiveSeconds) {
    TScnSaverSettings settings;
    // The range is 1 to 999: both ends are kept, while their neighbours 0 and 1000 turn into 5, as
    // a negative value does.
    const std::pair<int, int> cases[] = {{0, 5}, {-3, 5}, {1000, 5}, {1, 1}, {999, 999}, {7, 7}};
    for (const auto& [stored, used] : cases) {
        settings.Delay = stored;
        EXPECT_EQ(settings.ShowDelaySeconds(), used) << stored;
    }
}

TEST(ScnSaverShowTest, AMoveOfFivePixelsKeepsTheShowAndSixEndIt) {
    TSaverLibrary lib;
    lib.AddPicture("a.jpg", 1);
    auto loaded = LoadedSettings();
    TScnSaverSettings& settings = *loaded;
    // Each axis is measured by itself from 100,100. The move to 95,105 is five pixels on both axes
    // and still keeps the show, though the straight distance is about seven.
    const std::pair<QPoint, bool> cases[] = {
        {{105, 100}, true}, {{95, 105}, true}, {{106, 100}, false}, {{100, 94}, false}};
    for (const auto& [to, keeps] : cases) {
        TScrn show(settings, TScnSaverMode::Run, false);
        // The real cursor could be anywhere, so the starting point is fixed before the window is
        // shown.
        show.CursorPos = [] { return QPoint(100, 100); };
        show.show();
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(to), QPointF(to), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // The event goes to the viewer, not to the window, so the show must also notice what
        // reaches its child.
        QApplication::sendEvent(show.Viewer(), &move);
        EXPECT_EQ(show.isVisible(), keeps) << to.x() << "," << to.y();
    }
}

TEST(ScnSaverShowTest, KeysAndClicksEndTheShowButNotAHack) {
    TSaverLibrary lib;
    auto loaded = LoadedSettings();
    TScnSaverSettings& settings = *loaded;
    // A show in Hack mode has to stay up through both the key and the click; in Run mode it must
    // be gone after them.
    for (const TScnSaverMode mode : {TScnSaverMode::Run, TScnSaverMode::Hack}) {
        TScrn show(settings, mode, false);
        show.show();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(show.Viewer(), &key);
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), QPointF(100, 100),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&show, &click);
        EXPECT_EQ(show.isVisible(), mode == TScnSaverMode::Hack);
    }
}
