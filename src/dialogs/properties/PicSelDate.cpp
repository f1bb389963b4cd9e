/*
 * Lets the user enter a full or partial date in a modal dialog and returns it as normalised text.
 * The free functions use the shared FormPicDate if there is one, otherwise a dialog that lives for
 * the call. Prepare fills the edit box and the calendar, exec runs the dialog, BtnOkClick holds it
 * open while the text is invalid, and ResultText reads the answer. The edit box holds the value
 * throughout: a calendar click merely writes into it.
 */
#include "dialogs/properties/PicSelDate.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/CvException.h"
#include "dialogs/DialogServices.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFormPicDate* FormPicDate = nullptr;

namespace {

// The box every date check shows.
const char* const kIncorrectDate =
    "Incorrect date format.\nValid formats include: mm/dd/yyyy, mm/yyyy and yyyy";

} // namespace

QString NormalDateText(const QString& text) {
    if (text.trimmed().isEmpty() || !IsValidPartialDate(text)) {
        return text;
    }
    // The parser reports how exact the text was, and the formatter uses that, so "1999" does not
    // turn into a full day. A parsed value of 0 counts as no date and the text is returned
    // unchanged.
    int precision = 0;
    const TDateTime date = StrToPartialDate(text, precision);
    return date != 0 ? PartialDateToStr(precision, false, date) : text;
}

TFormPicDate::TFormPicDate(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormPicDate"));
    setWindowTitle(QStringLiteral("Picture Date"));
    auto* top = new QVBoxLayout(this);
    auto* entry = new QHBoxLayout;
    entry->addWidget(new QLabel(QStringLiteral("Picture Date")));
    EditDate = new QLineEdit;
    EditDate->setObjectName(QStringLiteral("EditDate"));
    entry->addWidget(EditDate, 1);
    top->addLayout(entry);
    top->addWidget(new QLabel(QStringLiteral("Examples  (1999 = Sometime in 1999)")));
    top->addWidget(new QLabel(QStringLiteral("(1/1999 = Sometime in January of 1999)")));
    Calendar = new QCalendarWidget;
    Calendar->setObjectName(QStringLiteral("Calendar"));
    top->addWidget(Calendar, 1);
    AddOkCancelRow(*top, BtnOk, BtnCancel);
    connect(EditDate, &QLineEdit::textChanged, this, [this] { EditDateChange(); });
    // clicked comes from the user's mouse, not from setSelectedDate. Prepare can thus move the
    // calendar without replacing a partial date in the edit box by a full one.
    connect(Calendar, &QCalendarWidget::clicked, this, [this](const QDate& date) { CalendarClick(date); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The first dialog becomes the shared one. A dialog made for a single call takes the place too
    // if it is free, and its destructor gives it up again.
    if (!FormPicDate) {
        FormPicDate = this;
    }
}

TFormPicDate::~TFormPicDate() {
    if (FormPicDate == this) {
        FormPicDate = nullptr;
    }
}

void TFormPicDate::CenterOnScreen() {
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        // rect() is in the dialog's own coordinates, so its centre is half the size. A 400 x 300
        // dialog in a 1920 x 1040 area at the origin moves to 959 - 199 = 760 and 519 - 149 = 370.
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TFormPicDate::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    CenterOnScreen();
}

void TFormPicDate::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnScreen();
    EditDate->setFocus();
}

void TFormPicDate::Prepare(const QString& text) {
    CvGuard("FormPicDate.FormShow: ", [&] {
        // Empty text starts at today. Invalid text is kept for the user to correct, and the
        // calendar then keeps its earlier selection.
        const QString start = text.isEmpty() ? DateToStr(NowLocal()) : NormalDateText(text);
        EditDate->setText(start);
        int precision = 0;
        if (!start.trimmed().isEmpty() && IsValidPartialDate(start)) {
            Calendar->setSelectedDate(DateTimeToQDateTime(StrToPartialDate(start, precision)).date());
        }
        EditDate->setFocus();
    });
}

void TFormPicDate::EditDateChange() {
    QPalette palette = EditDate->palette();
    // The normal colour comes from the application's palette because the edit's own may still be
    // red.
    palette.setColor(QPalette::Text, IsValidPartialDate(EditDate->text())
                                         ? QApplication::palette().color(QPalette::Text)
                                         : QColor(Qt::red));
    EditDate->setPalette(palette);
}

void TFormPicDate::CalendarClick(const QDate& date) {
    EditDate->setText(DateToStr(EncodeDate(date.year(), date.month(), date.day())));
}

void TFormPicDate::BtnOkClick() {
    CvGuard("FormPicDate.BtnOkClick: ", [&] {
        if (!IsValidPartialDate(EditDate->text())) {
            ShowDialogError(QLatin1String(kIncorrectDate));
            // The dialog stays open with the text selected, so typing replaces it.
            EditDate->selectAll();
            EditDate->setFocus();
            return;
        }
        accept();
    });
}

QString TFormPicDate::ResultText() const {
    return NormalDateText(EditDate->text());
}

bool TFormPicDate::EditDateText(QString& text) {
    Prepare(text);
    if (exec() != QDialog::Accepted) {
        return false;
    }
    // The caller's text changes on OK alone; after a cancel it is as it was.
    text = ResultText();
    return true;
}

bool TFormPicDate::EditControlDate(QLineEdit* control) {
    if (!control) {
        return false;
    }
    QString text = control->text();
    if (!EditDateText(text)) {
        return false;
    }
    control->setText(text);
    return true;
}

bool EditControlDate(QLineEdit* control) {
    if (FormPicDate) {
        return FormPicDate->EditControlDate(control);
    }
    TFormPicDate dialog;
    return dialog.EditControlDate(control);
}

bool EditDateText(QString& text) {
    if (FormPicDate) {
        return FormPicDate->EditDateText(text);
    }
    TFormPicDate dialog;
    return dialog.EditDateText(text);
}
