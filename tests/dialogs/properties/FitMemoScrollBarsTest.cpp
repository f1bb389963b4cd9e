// The memo's vertical scroll bar appears exactly when its wrapped text outgrows it.
#include "dialogs/properties/FitMemoScrollBars.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <cmath>

namespace {

// A memo whose text area is exactly lines lines of its font high.
void SizeForLines(QPlainTextEdit& memo, int lines) {
    const int frame = memo.height() - memo.viewport()->height();
    const qreal margin = memo.document()->documentMargin();
    const int text = int(std::ceil(lines * memo.fontMetrics().height() + 2 * margin));
    memo.setFixedHeight(text + frame);
}

TEST(FitMemoScrollBarsTest, AnExactFitShowsNoBarAndOneMoreLineShowsIt) {
    QPlainTextEdit memo;
    memo.resize(240, 120);
    memo.show();
    QApplication::processEvents();
    SizeForLines(memo, 3);
    QApplication::processEvents();
    // Short words that wrap: the lines the memo shows depend on its width, not on line breaks.
    const QString twoLines = "alpha beta gamma\ndelta";
    struct Case {
        QString Text;
        Qt::ScrollBarPolicy Bar;
    };
    for (const Case& c :
         {Case{"", Qt::ScrollBarAlwaysOff}, Case{twoLines + "\nthree", Qt::ScrollBarAlwaysOff},
          Case{twoLines + "\nthree\nfour", Qt::ScrollBarAlwaysOn},
          Case{twoLines + "\nthree", Qt::ScrollBarAlwaysOff},
          Case{QString("word ").repeated(40), Qt::ScrollBarAlwaysOn}}) {
        // The memo's own layout is the judge: where its last line ends, unscrolled, against the
        // bottom of its text area.
        memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo.setPlainText(c.Text);
        QApplication::processEvents();
        QTextCursor end(memo.document());
        end.movePosition(QTextCursor::End);
        const int lastBottom = memo.cursorRect(end).bottom() + 1;
        const int areaBottom = memo.viewport()->height() - int(memo.document()->documentMargin());
        EXPECT_EQ(lastBottom > areaBottom, c.Bar == Qt::ScrollBarAlwaysOn) << c.Text.toStdString();
        if (c.Text.count('\n') == 2) {
            EXPECT_EQ(lastBottom, areaBottom) << "three lines fill the memo exactly";
        }
        FitMemoScrollBars(memo);
        QApplication::processEvents();
        EXPECT_EQ(memo.verticalScrollBarPolicy(), c.Bar) << c.Text.toStdString();
    }
}

TEST(FitMemoScrollBarsTest, TheSelectionStaysWhereItWas) {
    QPlainTextEdit memo;
    memo.resize(200, 60);
    memo.setPlainText("one two three four five six seven eight nine ten eleven twelve");
    QTextCursor cursor = memo.textCursor();
    cursor.setPosition(4);
    cursor.setPosition(13, QTextCursor::KeepAnchor);
    memo.setTextCursor(cursor);
    FitMemoScrollBars(memo);
    EXPECT_EQ(memo.textCursor().selectionStart(), 4);
    EXPECT_EQ(memo.textCursor().selectionEnd(), 13);
    EXPECT_EQ(memo.textCursor().selectedText(), "two three");
}

} // namespace
