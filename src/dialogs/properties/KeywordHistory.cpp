/*
 * Lets the user tick keywords in a list made of the library's keywords and the caller's own.
 * ShowKeywordHIstory creates the dialog on the stack, sizes it and runs it; the first show event
 * fills the list through FormShow, and BtnOkClick writes the ticked texts back. The dialog works
 * on the caller's list by reference: it reads it when filling and changes it on OK alone, so
 * Cancel leaves it untouched. FAllKeywords and the list widget run in parallel, with the same
 * keyword at the same row.
 */
#include "dialogs/properties/KeywordHistory.h"

#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/list/PictList.h"
#include "dialogs/DialogServices.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* MakeHistoryLink(const QString& text) {
    // The "#" target is a dummy: a QLabel that does not open external links reports the click
    // through linkActivated, which the constructor connects to the handlers.
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text));
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// The program's main window, whose height the dialog grows to match.
const QMainWindow* MainWindow() {
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (const auto* main = qobject_cast<const QMainWindow*>(widget)) {
            return main;
        }
    }
    return nullptr;
}

} // namespace

// Both arguments are kept as references, so the library and the keyword list must outlive the
// dialog.
TFormKeywordHistory::TFormKeywordHistory(TCvIndexFile& library, QStringList& keywords, QWidget* parent)
    : QDialog(parent), FLibrary(library), FKeywords(keywords) {
    setObjectName(QStringLiteral("FormKeywordHistory"));
    setWindowTitle(QStringLiteral("Keyword Selection"));
    resize(332, 328);
    auto* top = new QVBoxLayout(this);
    LblSelectBelow = new QLabel(QStringLiteral("Select the keywords below"));
    top->addWidget(LblSelectBelow);
    ListKeywords = new QListWidget;
    ListKeywords->setObjectName(QStringLiteral("ListKeywords"));
    top->addWidget(ListKeywords, 1);
    auto* links = new QHBoxLayout;
    LblSelectAll = MakeHistoryLink(QStringLiteral("Select all"));
    LblUnselectAll = MakeHistoryLink(QStringLiteral("Unselect all"));
    links->addWidget(LblSelectAll);
    links->addWidget(LblUnselectAll);
    links->addStretch();
    top->addLayout(links);
    AddOkCancelRow(*top, BtnOk, BtnCancel);
    connect(LblSelectAll, &QLabel::linkActivated, this, [this] { SelectAllClick(); });
    connect(LblUnselectAll, &QLabel::linkActivated, this, [this] { UnselectAllClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormKeywordHistory::~TFormKeywordHistory() = default;

void TFormKeywordHistory::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A widget can get further show events, for example when its window is restored. Filling the
    // list again would throw away the ticks made since the first one.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFormKeywordHistory::FormShow() {
    CvGuard("FormKeywordHistory.FormShow: ", [&] {
        TPicFilter filter;
        BuildSystemFilter(filter);
        ListKeywords->clear();
        // Fills FAllKeywords, whose order becomes the order of the rows.
        FLibrary.GetPictList().GetAllKeywords(FAllKeywords, &filter);
        for (const QString& keyword : std::as_const(FAllKeywords)) {
            auto* item = new QListWidgetItem(keyword, ListKeywords);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        for (const QString& keyword : std::as_const(FKeywords)) {
            // The index in FAllKeywords serves directly as the row number, so the widget must not
            // be sorted or filtered on its own. With "beach" and "dog" from the library and "dog"
            // and "sunset" from the caller, "dog" ticks row 1, while "sunset" is not found and is
            // appended as row 2.
            int row = IndexOfText(FAllKeywords, keyword);
            if (row < 0) {
                // Added to both lists to keep their rows in step. It also means that a keyword the
                // caller gives twice is found the second time and gets one row.
                FAllKeywords << keyword;
                auto* item = new QListWidgetItem(keyword, ListKeywords);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                row = ListKeywords->count() - 1;
            }
            ListKeywords->item(row)->setCheckState(Qt::Checked);
        }
    });
}

// Sets the state on the rows alone; the caller's list does not change until OK.
void TFormKeywordHistory::SetAllChecks(Qt::CheckState state) {
    for (int row = 0; row < ListKeywords->count(); ++row) {
        ListKeywords->item(row)->setCheckState(state);
    }
}

void TFormKeywordHistory::SelectAllClick() {
    CvGuard("FormKeywordHistory.SpeedButton2Click: ", [&] { SetAllChecks(Qt::Checked); });
}

void TFormKeywordHistory::UnselectAllClick() {
    CvGuard("FormKeywordHistory.SpeedButton1Click: ", [&] { SetAllChecks(Qt::Unchecked); });
}

void TFormKeywordHistory::BtnOkClick() {
    CvGuard("FormKeywordHistory.BtnOkClick: ", [&] {
        // The list is rebuilt from nothing, so the result follows the row order and not the order
        // the caller passed in. OK with no row ticked returns an empty list and still counts as
        // accepted.
        FKeywords.clear();
        for (int row = 0; row < ListKeywords->count(); ++row) {
            if (ListKeywords->item(row)->checkState() == Qt::Checked) {
                FKeywords << ListKeywords->item(row)->text();
            }
        }
        accept();
    });
}

bool ShowKeywordHIstory(TCvIndexFile* library, QStringList& keywords) {
    return PlainGuard("ShowKeywordHIstory: ", [&] {
        if (!library) {
            throw ECvPlainError(QStringLiteral("Ndx=nil"));
        }
        TFormKeywordHistory dialog(*library, keywords);
        // Without a main window the dialog keeps the size from its constructor.
        if (const QMainWindow* main = MainWindow()) {
            // Two thirds of the main window's height, rounded up. A height of 900 gives 600, so
            // the dialog grows from 328; a height of 400 gives 267, and the dialog stays as it is.
            const int least = main->height() - main->height() / 3;
            if (dialog.height() < least) {
                dialog.resize(dialog.width(), least);
            }
        }
        return dialog.exec() == QDialog::Accepted;
    });
}
