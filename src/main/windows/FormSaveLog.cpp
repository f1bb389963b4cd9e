/*
 * Shows a list of debug lines that the window points to but does not own. The text is loaded from
 * that list at showing time, and AddLine then adds to the view alone.
 */
#include "main/windows/FormSaveLog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

TFormSaveLog::TFormSaveLog(QStringList* lines, QWidget* parent) : QDialog(parent), FLines(lines) {
    setWindowTitle(QStringLiteral("Debug Log"));
    MemoLog = new QPlainTextEdit(this);
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BtnClear = new QPushButton(QStringLiteral("Clear"), this);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    CbFollow = new QCheckBox(QStringLiteral("Follow"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MemoLog);
    auto* bar = new QHBoxLayout;
    bar->addWidget(CbFollow);
    bar->addStretch();
    bar->addWidget(BtnClear);
    bar->addWidget(BtnClose);
    layout->addLayout(bar);
    resize(640, 400);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::hide);
    // The shared list is emptied along with the view, or the next showing would bring the old
    // lines back.
    connect(BtnClear, &QPushButton::clicked, this, [this] {
        MemoLog->clear();
        FLines->clear();
    });
}

void TFormSaveLog::showEvent(QShowEvent* event) {
    // Replaces the whole text, so lines that reached the list while the window was hidden appear
    // too.
    MemoLog->setPlainText(FLines->join(u'\n'));
    QDialog::showEvent(event);
}

void TFormSaveLog::AddLine(const QString& line) {
    QScrollBar* bar = MemoLog->verticalScrollBar();
    // Taken before the append, which can scroll a view that stands at its end.
    const int kept = bar->value();
    MemoLog->appendPlainText(line);
    if (CbFollow->isChecked()) {
        bar->setValue(bar->maximum());
    } else {
        bar->setValue(kept);
    }
}
