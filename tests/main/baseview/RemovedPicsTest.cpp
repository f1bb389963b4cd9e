/*
 * Runs the real dialog that asks what to do with published pictures whose files are gone, and
 * checks its answer, its guard against a second prompt and its margins.
 */
#include "main/baseview/RemovedPics.h"
#include "common/PersonClick.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Finds a button by its exact caption; null when the dialog has none.
QPushButton* Button(QWidget& dialog, const QString& caption) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == caption) {
            return button;
        }
    }
    return nullptr;
}

TEST(RemovedPicsTest, SecondPromptWhileOneIsOpenAnswersFalseAtOnceAndTheFirstTakesTheUsersChoice) {
    struct Case {
        const char* button;
        bool retrieve;
    };
    for (const Case& c : {Case{"Retrieve pictures", true}, Case{"Remove from website", false}}) {
        // Starts as true so that the false checked later has to come from the nested prompt.
        bool second = true;
        QStringList listed;
        // Queued before the prompt opens, because PromptForRemovedPics returns only after an
        // answer. The lambda then runs in the dialog's own event loop, with FormRemovedPics set.
        QTimer::singleShot(0, [&] {
            ASSERT_NE(FormRemovedPics, nullptr);
            for (int i = 0; i < FormRemovedPics->lbFiles->count(); ++i) {
                listed << FormRemovedPics->lbFiles->item(i)->text();
            }
            second = PromptForRemovedPics({"/p/other.jpg"});
            EXPECT_TRUE(testsupport::clickOn(Button(*FormRemovedPics, c.button)));
        });
        EXPECT_EQ(PromptForRemovedPics({"/p/a.jpg", "/p/b.jpg"}), c.retrieve) << c.button;
        EXPECT_FALSE(second);
        EXPECT_EQ(listed, QStringList({"/p/a.jpg", "/p/b.jpg"}));
        EXPECT_EQ(FormRemovedPics, nullptr);
    }
}

TEST(RemovedPicsTest, RetrieveKeepsFifteenPixelsAndTheListTwentyFromTheRightEdgeAtEverySize) {
    TFormRemovedPics dialog({"/p/a.jpg"});
    dialog.show();
    QPushButton* retrieve = Button(dialog, "Retrieve pictures");
    ASSERT_NE(retrieve, nullptr);
    for (const QSize size : {QSize(480, 360), QSize(760, 520)}) {
        dialog.resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(dialog.width(), size.width());
        // mapTo gives the position in the dialog even if the button sits in a nested widget.
        // QRect::right() is the last pixel inside, hence the + 1: at a width of 480 it must be
        // 464, which leaves 15.
        const QRect button(retrieve->mapTo(&dialog, QPoint(0, 0)), retrieve->size());
        const QRect list(dialog.lbFiles->mapTo(&dialog, QPoint(0, 0)), dialog.lbFiles->size());
        EXPECT_EQ(dialog.width() - (button.right() + 1), 15) << size.width();
        EXPECT_EQ(dialog.width() - (list.right() + 1), 20) << size.width();
    }
}

} // namespace
