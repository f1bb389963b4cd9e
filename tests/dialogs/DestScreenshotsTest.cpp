// Screenshots of the destination editor, the folder and file replace questions and the copy
// window in the middle of a run, for people to look at (docs/screenshots). Taken when
// AMBRELIS_DEST_SCREENSHOTS names a folder; run under Xvfb (1280x800) with QT_QPA_PLATFORM=xcb.
#include "common/TestSupport.h"
#include "dialogs/files/ConfirmReplace.h"
#include "dialogs/files/CopyMoveFiles.h"
#include "dialogs/files/EditFileDest.h"
#include "dialogs/files/FileTransfer.h"
#include "dialogs/files/OverwriteFolderWarning.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

namespace {

// Handling one event can post others, such as a layout request followed by a paint, so several
// passes are made. It does not wait for timers that are not yet due.
void Settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
    }
}

// The ellipse spans x -100 to 800 and y 300 to 700, more than the 640x480 image, so only its top
// shows, as a hill under the sky. Callers pass different sky colours to tell two pictures apart.
QString WritePicture(const QString& path, QColor sky) {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(sky);
    QPainter p(&image);
    p.setBrush(QColor(40, 90, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(-100, 300, 900, 400));
    p.end();
    image.save(path, "JPEG", 90);
    return path;
}

} // namespace

TEST(DestScreenshotsTest, EditorQuestionsAndCopyWindow) {
    const QString folder = qEnvironmentVariable("AMBRELIS_DEST_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_DEST_SCREENSHOTS names no folder";
    }
    QDir().mkpath(folder);
    QTemporaryDir dir;
    // Events are handled between showing and grabbing, so the layout is done before the picture is
    // taken. The widget stays visible afterwards.
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        widget.raise();
        Settle();
        EXPECT_TRUE(widget.grab().save(folder + "/" + name, "PNG")) << name.toStdString();
    };

    QStandardItemModel tree;
    auto* root = new QStandardItem("Watch Folders");
    auto* pics = new QStandardItem("/home/anna/Pictures");
    auto* trips = new QStandardItem("Trips");
    trips->appendRow(new QStandardItem("2023 Alps"));
    trips->appendRow(new QStandardItem("2024 Coast"));
    pics->appendRow(trips);
    pics->appendRow(new QStandardItem("Family"));
    root->appendRow(pics);
    tree.appendRow(root);
    // The source hands out root, which the local model owns. It is therefore replaced with an
    // empty one once the editor is hidden, before the model goes away at the end of the test.
    SetDestinationTreeSource({[root] { return root; }, {}, {}});
    TFormEditFileDest& editor = *FormEditFileDest();
    editor.Prepare("/home/anna/Pictures/Trips/", "<Date fmt=(yyyy)>\\<Album>\\<Filename>", "");
    editor.show();
    Settle();
    editor.OpenTree();
    editor.tvSelectPath->expandAll();
    save(editor, "dialog-file-destination.png");
    editor.hide();
    SetDestinationTreeSource({});

    TFormOverwriteFolderWarning question("/home/anna/Pictures/Trips/2023 Alps/");
    save(question, "dialog-confirm-folder-replace.png");

    const QString source = WritePicture(dir.filePath("IMG_0412.jpg"), QColor(90, 140, 210));
    // Saving an image does not create folders, so this one is made first. It lets both pictures
    // carry the same file name, as in a real replace question.
    QDir().mkpath(dir.filePath("old"));
    const QString target = WritePicture(dir.filePath("old/IMG_0412.jpg"), QColor(230, 160, 90));
    TFormConfirmReplace replace(source, target);
    replace.show();
    // The images arrive after the window shows, so the grab waits until the timer has stopped and
    // the target's picture is in place.
    testsupport::waitFor(
        [&] { return !replace.TimerGetImages->isActive() && !replace.ImageTarget->pixmap().isNull(); }, 3000);
    save(replace, "dialog-replace-file.png");

    // The copy window grabbed from inside its run, while the second of three files is written.
    QStringList sources;
    for (const char* name : {"IMG_0410.jpg", "IMG_0411.mov", "IMG_0413.jpg"}) {
        QFile file(dir.filePath(QString("src/") + name));
        QDir().mkpath(dir.filePath("src"));
        file.open(QIODevice::WriteOnly);
        // Twelve chunks per file leave the copy well short of its end when the hook fires after
        // two. Each file is closed as its loop pass ends, before the copy starts.
        file.write(QByteArray(int(12 * kTransferChunk), 'x'));
        sources << file.fileName();
    }
    TFormCopyMoveFiles* copy = FormCopyMoveFiles();
    bool grabbed = false;
    copy->Progress().ChunkHook = [&](qint64 done) {
        if (!grabbed && copy->LabelCopying->text() == "IMG_0411.mov" && done >= 2 * kTransferChunk) {
            // Set before the grab, so later chunks of the same file do not take the picture again.
            grabbed = true;
            // The hook runs on the copying thread, while widgets may only be grabbed on their own.
            // The blocking call holds the copy still until the picture is saved; made from the
            // window's own thread, it would deadlock.
            QMetaObject::invokeMethod(
                copy, [&] { save(*copy, "dialog-copying-files.png"); }, Qt::BlockingQueuedConnection);
        }
    };
    QStringList targets;
    QStringList done;
    copy->StartCopyMove(sources, dir.filePath("dst"), &targets, &done, 0, true, QString());
    // The hook refers to locals of this test, so it is removed from the window before they go out
    // of scope.
    copy->Progress().ChunkHook = {};
    EXPECT_TRUE(grabbed);
}
