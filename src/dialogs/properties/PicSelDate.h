#pragma once
// TFormPicDate: the modal picture date dialog. The user picks a day from a calendar or types a
// partial date ("1999", "1/1999" or a full date, in the locale's order); the text of a date edit
// box is edited in place. Made once at start-up (FormPicDate) and reused by the property panes,
// the other-fields panel and the filter editor.
#include <QDialog>

class QCalendarWidget;
class QLineEdit;
class QPushButton;

class TFormPicDate : public QDialog {
    Q_OBJECT
public:
    explicit TFormPicDate(QWidget* parent = nullptr);
    ~TFormPicDate() override;

    // Shows the dialog for the control's text; on OK the control gets the chosen date.
    bool EditControlDate(QLineEdit* control);
    // The same for a text: true on OK, text then the chosen date.
    bool EditDateText(QString& text);

    // Sets the dialog up for a starting text (what each call does before it shows the dialog).
    void Prepare(const QString& text);
    void EditDateChange();
    void CalendarClick(const QDate& date);
    void BtnOkClick();
    // The edit's text in its normal form when it is a valid, non-empty partial date.
    QString ResultText() const;

    QLineEdit* EditDate = nullptr;
    QCalendarWidget* Calendar = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CenterOnScreen();
};

// The date dialog of the running program (made at start-up; nullptr before and after).
extern TFormPicDate* FormPicDate;

// The date text in its normal form (by its accuracy, without time) when it is a valid,
// non-empty partial date; any other text as it is.
QString NormalDateText(const QString& text);
// Through the program's dialog, or one made for the call when there is none yet.
bool EditControlDate(QLineEdit* control);
bool EditDateText(QString& text);
