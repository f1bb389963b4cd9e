/*
 * Offers the known picture extensions as a checkable list and hands the ticked ones back through
 * the caller's own string list. The constructor makes one item per FileTypeItems entry, showing
 * the text and keeping the bare extension under Qt::UserRole, which ticking and collecting both
 * read. The first show event ticks what the caller's list already holds, and OK rewrites that list
 * from the ticks. FTypes is a reference, so the list must outlive the dialog; Cancel leaves it
 * untouched.
 */
#include "dialogs/filters/SelectFileTypes.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "Library/Utils/pict/PictureModule.h"
#include "dialogs/DialogServices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The anchor is what makes a QLabel emit linkActivated; the handlers ignore its target.
QLabel* MakeTypesLink(const QString& text) {
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text));
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

// Empty while there is no format table. An extension listed by several formats goes to the first
// one in table order, whose description it shows. Comparing in upper case makes "jpg" and "JPG"
// one entry, ("JPG", "(*.JPG)  " plus the description).
QList<QPair<QString, QString>> FileTypeItems() {
    QList<QPair<QString, QString>> items;
    if (!PicFormatList) {
        return items;
    }
    QSet<QString> offered;
    for (int i = 0; i < PicFormatList->Count(); ++i) {
        const TPicFormatInfo& format = *PicFormatList->Items(i);
        for (const QString& extension : format.Extensions) {
            const QString ext = extension.toUpper();
            const bool tiff = ext == QLatin1String("TIF") || ext == QLatin1String("TIFF");
            // The camera format that reads TIFF files would offer them a second time.
            if ((tiff && format.Format == pfmt_DCS) || ext.isEmpty() || offered.contains(ext)) {
                continue;
            }
            offered.insert(ext);
            items.append({ext, QStringLiteral("(*.") + ext + QStringLiteral(")  ") +
                                   (tiff ? QStringLiteral("Tagged Image File Format") : format.Description)});
        }
    }
    // Each text starts with the extension, so this in effect sorts by extension; "(*.TIF)" comes
    // before "(*.TIFF)" because ")" sorts below "F".
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return items;
}

TFormSelectFileTypes::TFormSelectFileTypes(QStringList& types, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FTypes(types) {
    setObjectName(QStringLiteral("FormSelectFileTypes"));
    setWindowTitle(QStringLiteral("Select file types"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Select the file type(s) you wish to display")));
    clbFileTypes = new QListWidget;
    clbFileTypes->setMinimumSize(380, 300);
    for (const auto& [ext, text] : FileTypeItems()) {
        auto* item = new QListWidgetItem(text, clbFileTypes);
        item->setData(Qt::UserRole, ext);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    top->addWidget(clbFileTypes, 1);
    auto* links = new QHBoxLayout;
    LblSelectAll = MakeTypesLink(QStringLiteral("Select all"));
    LblUnselectAll = MakeTypesLink(QStringLiteral("Unselect all"));
    links->addWidget(LblSelectAll);
    links->addWidget(LblUnselectAll);
    links->addStretch();
    top->addLayout(links);
    AddOkCancelRow(*top, BtnOk, BtnCancel);
    connect(LblSelectAll, &QLabel::linkActivated, this, [this] { SetAllChecks(true); });
    connect(LblUnselectAll, &QLabel::linkActivated, this, [this] { SetAllChecks(false); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A dialog can get more than one show event; FShown keeps a later one from resetting the user's
// ticks to the caller's list.
void TFormSelectFileTypes::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// The items carry upper-case extensions, so the caller's are raised to match.
void TFormSelectFileTypes::FormShow() {
    QSet<QString> chosen;
    for (const QString& type : FTypes) {
        chosen.insert(type.toUpper());
    }
    for (int i = 0; i < clbFileTypes->count(); ++i) {
        QListWidgetItem* item = clbFileTypes->item(i);
        item->setCheckState(chosen.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                                 : Qt::Unchecked);
    }
    // Brings the first ticked item to the top, since it may lie far down the list.
    for (int i = 0; i < clbFileTypes->count(); ++i) {
        if (clbFileTypes->item(i)->checkState() == Qt::Checked) {
            clbFileTypes->scrollToItem(clbFileTypes->item(i), QAbstractItemView::PositionAtTop);
            break;
        }
    }
}

void TFormSelectFileTypes::SetAllChecks(bool checked) {
    for (int i = 0; i < clbFileTypes->count(); ++i) {
        clbFileTypes->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Rebuilds the list from the items alone: an extension that has no item is dropped, and with
// nothing ticked the list ends up empty while the dialog still reports OK.
void TFormSelectFileTypes::Button1Click() {
    FTypes.clear();
    for (int i = 0; i < clbFileTypes->count(); ++i) {
        if (clbFileTypes->item(i)->checkState() == Qt::Checked) {
            FTypes << clbFileTypes->item(i)->data(Qt::UserRole).toString();
        }
    }
    accept();
}

bool SelectFileTypes(QStringList& types) {
    return CvGuard("FormFilterProperties.SelectFileTypes: ", [&] {
        TFormSelectFileTypes dialog(types);
        return dialog.exec() == QDialog::Accepted;
    });
}
