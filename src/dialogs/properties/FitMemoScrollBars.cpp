#include "dialogs/properties/FitMemoScrollBars.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace {

// The height the memo's text takes at the width its lines wrap to, laid out line by line as
// the plain-text edit lays it out (each line its font's height, no spacing between blocks).
qreal WrappedTextHeight(const QPlainTextEdit& memo, const QString& text, qreal width) {
    QTextDocument document;
    document.setDefaultFont(memo.font());
    document.setDocumentMargin(0);
    document.setPlainText(text);
    QTextOption option = memo.document()->defaultTextOption();
    option.setWrapMode(memo.wordWrapMode());
    qreal height = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), memo.font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            height += line.height();
        }
        layout.endLayout();
    }
    return height;
}

} // namespace

void FitMemoScrollBars(QPlainTextEdit& memo) {
    try {
        const QTextCursor selection = memo.textCursor();
        const qreal margin = memo.document()->documentMargin();
        // The formatting rectangle: the viewport less the document's margins; a scroll bar
        // already shown has taken its width from the viewport, so it is added back.
        const int barWidth = memo.verticalScrollBar()->isVisible() ? memo.verticalScrollBar()->width() : 0;
        const qreal width = memo.viewport()->width() + barWidth - 2 * margin;
        const qreal height = memo.viewport()->height() - 2 * margin;
        const qreal needed = WrappedTextHeight(memo, memo.toPlainText() + QLatin1Char(' '), width);
        memo.setVerticalScrollBarPolicy(std::ceil(needed) > std::ceil(height) ? Qt::ScrollBarAlwaysOn
                                                                              : Qt::ScrollBarAlwaysOff);
        memo.setTextCursor(selection);
    } catch (const std::exception& e) {
        // The scroll bar keeps its state; the memo itself is unchanged.
        AddToLog("FitMemoScrollBars: " + ExceptionMessage(e));
    }
}

namespace {

// Refits its memo when the memo is resized; owned by the memo.
class TMemoFitter : public QObject {
public:
    explicit TMemoFitter(QPlainTextEdit& memo) : QObject(&memo), FMemo(memo) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &FMemo && event->type() == QEvent::Resize) {
            FitMemoScrollBars(FMemo);
        }
        return false;
    }

private:
    QPlainTextEdit& FMemo;
};

} // namespace

void KeepMemoScrollBarsFitted(QPlainTextEdit& memo) {
    memo.installEventFilter(new TMemoFitter(memo));
    QObject::connect(&memo, &QPlainTextEdit::textChanged, &memo, [&memo] { FitMemoScrollBars(memo); });
    FitMemoScrollBars(memo);
}
