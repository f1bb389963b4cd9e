// The album tree's view takes the focus without choosing a node: the node is what the grid shows.
#include "main/albumview/NodeKeepingTreeView.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

TEST(NodeKeepingTreeView, TakesTheFocusByTabOrByTheProgramWithoutChoosingANodeAndAClickStillChoosesOne) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* tree = new TNodeKeepingTreeView(&window);
    QStandardItemModel model;
    for (const char* name : {"Albums", "Dates", "Folders"}) {
        model.appendRow(new QStandardItem(QString::fromLatin1(name)));
    }
    tree->setModel(&model);
    layout->addWidget(field);
    layout->addWidget(tree);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int changes = 0;
    // setModel gives the view a new selection model, so the connection has to come after it.
    // Counting starts once the window is active, so a change made by the activation itself would
    // not show up here.
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, [&] { ++changes; });

    field->setFocus();
    ASSERT_TRUE(testsupport::waitFor([&] { return field->hasFocus(); }, 5000));
    // Tab follows the order in which the widgets were created under the window, field before tree,
    // so the key leaves the field and lands in the tree.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(testsupport::waitFor([&] { return tree->hasFocus(); }, 5000));
    EXPECT_FALSE(tree->currentIndex().isValid());
    field->setFocus();
    // A call to setFocus carries another focus reason than the Tab key, so this way in needs its
    // own check.
    tree->setFocus();
    ASSERT_TRUE(testsupport::waitFor([&] { return tree->hasFocus(); }, 5000));
    EXPECT_FALSE(tree->currentIndex().isValid());
    EXPECT_EQ(changes, 0);

    const QModelIndex dates = model.index(1, 0);
    // An item view takes its mouse events on the viewport, and visualRect gives the row in
    // viewport coordinates.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(dates).center());
    EXPECT_EQ(tree->currentIndex(), dates);
    // With a node current, the focus keeps it.
    field->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(testsupport::waitFor([&] { return tree->hasFocus(); }, 5000));
    EXPECT_EQ(tree->currentIndex(), dates);
    // The single change is the click; none of the focus moves added to it.
    EXPECT_EQ(changes, 1);
}
