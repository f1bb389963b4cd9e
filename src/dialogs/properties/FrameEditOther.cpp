#include "dialogs/properties/FrameEditOther.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/Pict.h"
#include "dialogs/DialogServices.h"
#include "dialogs/properties/PicSelDate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

const QString TFormAssignOtherFields::MultipleValues = QStringLiteral("<Multiple values>");

namespace {

// Offsets are not negative; the Add and Sub. buttons carry the direction for all six.
QSpinBox* MakeOffset() {
    auto* spin = new QSpinBox;
    spin->setRange(0, 99);
    return spin;
}

QButtonGroup* Exclusive(QObject* owner, std::initializer_list<QRadioButton*> buttons) {
    auto* group = new QButtonGroup(owner);
    for (QRadioButton* button : buttons) {
        group->addButton(button);
    }
    return group;
}

} // namespace

TFormAssignOtherFields::TFormAssignOtherFields(QWidget* parent)
    : TQuickEditPanel(QStringLiteral("Edit Other Properties"), QSize(376, 425), parent) {
    setObjectName(QStringLiteral("FormAssignOtherFields"));
    setWindowTitle(QStringLiteral("Edit Other Properties"));
    BtnOk->setText(QStringLiteral("Ok"));
    BuildForm();
}

TFormAssignOtherFields::~TFormAssignOtherFields() = default;

void TFormAssignOtherFields::AddTextField(int index, const QString& label, const QString& box,
                                          QWidget* editor) {
    TTextField& field = Fields[std::size_t(index)];
    field.Label = new QLabel(label);
    field.ChangeAll = new QCheckBox(box);
    // Hiding it explicitly matters because the ChangeAll queries read a hidden box as permission
    // to write the field.
    field.ChangeAll->hide();
    field.Editor = editor;
    auto* head = new QHBoxLayout;
    head->addWidget(field.Label);
    head->addWidget(field.ChangeAll);
    head->addStretch();
    Body()->addLayout(head);
    Body()->addWidget(editor);
    connect(field.ChangeAll, &QCheckBox::clicked, this, [this, index] { ChangeAllClick(index); });
}

void TFormAssignOtherFields::BuildForm() {
    MemoCaption = new QPlainTextEdit;
    MemoComment = new QPlainTextEdit;
    EditAuthor = new QLineEdit;
    EditCopyright = new QLineEdit;
    for (QPlainTextEdit* memo : {MemoCaption, MemoComment}) {
        memo->setTabChangesFocus(true);
        memo->setMaximumHeight(56);
    }
    AddTextField(fCaption, QStringLiteral("Caption"), QStringLiteral("Change all captions"), MemoCaption);
    AddTextField(fComment, QStringLiteral("Comment"), QStringLiteral("Change all comments"), MemoComment);

    // The date: three kinds, each with its own panel.
    LblDate = new QLabel(QStringLiteral("Date"));
    ChkChangeDates = new QCheckBox(QStringLiteral("Change all dates"));
    ChkChangeDates->hide();
    rbDateOffset = new QRadioButton(QStringLiteral("Offset"));
    rbFileDate = new QRadioButton(QStringLiteral("File date"));
    rbExactDate = new QRadioButton(QStringLiteral("Exact"));
    Exclusive(this, {rbDateOffset, rbFileDate, rbExactDate});
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(LblDate);
    kinds->addWidget(ChkChangeDates);
    kinds->addStretch();
    for (QRadioButton* kind : {rbDateOffset, rbFileDate, rbExactDate}) {
        kinds->addWidget(kind);
        connect(kind, &QRadioButton::clicked, this, [this] { SetupDateFields(); });
    }
    Body()->addLayout(kinds);

    PanelOffset = new QWidget;
    auto* offset = new QGridLayout(PanelOffset);
    offset->setContentsMargins(0, 0, 0, 0);
    rbAddToDate = new QRadioButton(QStringLiteral("Add"));
    rbSubFromDate = new QRadioButton(QStringLiteral("Sub."));
    Exclusive(this, {rbAddToDate, rbSubFromDate});
    offset->addWidget(rbAddToDate, 0, 0);
    offset->addWidget(rbSubFromDate, 1, 0);
    EditAddYrs = MakeOffset();
    EditAddMos = MakeOffset();
    EditAddDays = MakeOffset();
    EditAddHrs = MakeOffset();
    EditAddMins = MakeOffset();
    EditAddSecs = MakeOffset();
    const std::pair<const char*, QSpinBox*> spins[] = {{"Yrs", EditAddYrs},   {"Mos", EditAddMos},
                                                       {"Days", EditAddDays}, {"Hrs", EditAddHrs},
                                                       {"Mins", EditAddMins}, {"Secs", EditAddSecs}};
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QLatin1String(spins[i].first));
        // Labels and spin boxes share a grid of two row pairs with three columns, beside column 0,
        // which holds Add and Sub. For i = 4 (Mins) the label goes to row 2, column 2, and its
        // spin box to row 3 below it.
        offset->addWidget(label, (i / 3) * 2, 1 + i % 3);
        offset->addWidget(spins[i].second, (i / 3) * 2 + 1, 1 + i % 3);
        FDateControls.push_back(label);
        FDateControls.push_back(spins[i].second);
    }
    Body()->addWidget(PanelOffset);

    PanelFileDate = new QWidget;
    auto* fileDate = new QHBoxLayout(PanelFileDate);
    fileDate->setContentsMargins(0, 0, 0, 0);
    fileDate->addWidget(new QLabel(QStringLiteral("Set picture date = file date")));
    Body()->addWidget(PanelFileDate);

    PanelExact = new QWidget;
    auto* exact = new QHBoxLayout(PanelExact);
    exact->setContentsMargins(0, 0, 0, 0);
    auto* dateLabel = new QLabel(QStringLiteral("Date"));
    EditDate = new QLineEdit;
    EditDate->setObjectName(QStringLiteral("EditDate"));
    BtnCalendar = new QPushButton(QStringLiteral("..."));
    BtnCalendar->setToolTip(QStringLiteral("Choose the date from a calendar"));
    BtnCalendar->setMaximumWidth(28);
    auto* timeLabel = new QLabel(QStringLiteral("Time"));
    EditTime = new QLineEdit;
    EditTime->setObjectName(QStringLiteral("EditTime"));
    exact->addWidget(dateLabel);
    exact->addWidget(EditDate, 2);
    exact->addWidget(BtnCalendar);
    exact->addWidget(timeLabel);
    exact->addWidget(EditTime, 1);
    Body()->addWidget(PanelExact);
    connect(BtnCalendar, &QPushButton::clicked, this, [this] { BtnCalendarClick(); });
    // textEdited reports the user's typing only, so texts set by code, here or in DateEditsEdited
    // itself, do not call back into it.
    connect(EditDate, &QLineEdit::textEdited, this, [this] { DateEditsEdited(); });
    connect(EditTime, &QLineEdit::textEdited, this, [this] { DateEditsEdited(); });
    for (QWidget* control : std::initializer_list<QWidget*>{
             rbDateOffset, rbFileDate, rbExactDate, rbAddToDate, rbSubFromDate, dateLabel, EditDate,
             BtnCalendar, timeLabel, EditTime, PanelFileDate}) {
        // SetupDateFields enables or disables everything in this list together, so a new date
        // control must be added here to follow the check box.
        FDateControls.push_back(control);
    }
    connect(ChkChangeDates, &QCheckBox::clicked, this, [this] { SetupDateFields(); });

    AddTextField(fAuthor, QStringLiteral("Author"), QStringLiteral("Change all authors"), EditAuthor);
    AddTextField(fCopyright, QStringLiteral("Copyright"), QStringLiteral("Change all copyrights"),
                 EditCopyright);
    Body()->addStretch();
}

// Editors are either QPlainTextEdit or QLineEdit. The static_cast after the failed test relies on
// that, so a third kind of editor needs its own branch here, in SetEditorText and in the read-only
// loop of DisplayOtherProperties.
QString TFormAssignOtherFields::EditorText(const QWidget* editor) {
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(editor)) {
        return memo->toPlainText();
    }
    return static_cast<const QLineEdit*>(editor)->text();
}

void TFormAssignOtherFields::SetEditorText(QWidget* editor, const QString& text) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        memo->setPlainText(text);
    } else {
        static_cast<QLineEdit*>(editor)->setText(text);
    }
}

// Loads the first picture, which is the reference for CompareFields. The date and accuracy are
// also kept as values, so later pictures are compared on the stored numbers rather than on
// formatted text. A date of 0 leaves both date editors empty.
void TFormAssignOtherFields::SetupFields(const TPict& pict) {
    const TDateTime date = pict.Data.pict_date;
    FFirstDate = date;
    FFirstAccuracy = pict.Data.date_accuracy;
    EditDate->setText(date != 0 ? PartialDateToStr(FFirstAccuracy, false, date) : QString());
    EditTime->setText(date != 0 ? TimeOfDayText(date) : QString());
    SetEditorText(MemoComment, pict.comment);
    SetEditorText(MemoCaption, pict.caption);
    SetEditorText(EditAuthor, pict.author);
    SetEditorText(EditCopyright, pict.copyright);
}

// Can only turn the flags on, so one differing picture is enough whatever follows. It compares
// with the editors' texts, which must therefore still hold the first picture's values.
void TFormAssignOtherFields::CompareFields(const TPict& pict) {
    const QString* values[] = {&pict.caption, &pict.comment, &pict.author, &pict.copyright};
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        FDiffers[i] = FDiffers[i] || EditorText(Fields[i].Editor) != *values[i];
    }
    FDatesDiffer = FDatesDiffer || !DateTimesEqual(pict.Data.pict_date, FFirstDate) ||
                   pict.Data.date_accuracy != FFirstAccuracy;
}

void TFormAssignOtherFields::DisplayOtherProperties(const QPoint& position,
                                                    const std::vector<TPict*>& picts) {
    CvGuard("FormAssignOtherFields.DisplayOtherProperties: ", [&] {
        PlaceAt(position);
        for (TTextField& field : Fields) {
            SetEditorText(field.Editor, QString());
            field.ChangeAll->setChecked(false);
        }
        EditDate->clear();
        EditTime->clear();
        rbAddToDate->setChecked(true);
        for (QSpinBox* spin : {EditAddYrs, EditAddMos, EditAddDays, EditAddHrs, EditAddMins, EditAddSecs}) {
            spin->setValue(0);
        }
        FDiffers.fill(false);
        FDatesDiffer = false;
        rbExactDate->setChecked(true);
        ChkChangeDates->setChecked(false);
        FCount = int(picts.size());
        if (!picts.empty() && picts.front()) {
            SetupFields(*picts.front());
        }
        for (std::size_t i = 1; i < picts.size(); ++i) {
            if (picts[i]) {
                CompareFields(*picts[i]);
            }
        }
        // The placeholders go in only after the pictures are compared, since CompareFields reads
        // the editors. A field that differs shows its check box in place of the label and stays
        // locked until the box is ticked.
        for (std::size_t i = 0; i < Fields.size(); ++i) {
            TTextField& field = Fields[i];
            field.Label->setVisible(!FDiffers[i]);
            field.ChangeAll->setVisible(FDiffers[i]);
            field.Editor->setEnabled(!FDiffers[i]);
            if (FDiffers[i]) {
                SetEditorText(field.Editor, MultipleValues);
            }
        }
        LblDate->setVisible(!FDatesDiffer);
        ChkChangeDates->setVisible(FDatesDiffer);
        if (FDatesDiffer) {
            EditDate->setText(MultipleValues);
            EditTime->clear();
        }
        // This runs after the visibility of ChkChangeDates is set, because ChangeAllDates reads
        // it. It has to be called here, as setChecked does not emit clicked.
        SetupDateFields();
        const bool editable = !(IsReadOnly && IsReadOnly());
        for (const TTextField& field : Fields) {
            if (auto* memo = qobject_cast<QPlainTextEdit*>(field.Editor)) {
                memo->setReadOnly(!editable);
            } else {
                static_cast<QLineEdit*>(field.Editor)->setReadOnly(!editable);
            }
            field.ChangeAll->setEnabled(editable);
        }
        ChkChangeDates->setEnabled(editable);
        EditDate->setReadOnly(!editable);
        EditTime->setReadOnly(!editable);
        // SetupDateFields has just disabled the button if the dates differ; the second condition
        // keeps that.
        BtnCalendar->setEnabled(editable && BtnCalendar->isEnabled());
        BtnOk->setEnabled(editable);
        show();
        raise();
        activateWindow();
        SetupCancelButton(editable);
        if (editable) {
            BtnOk->setFocus();
        }
    });
}

void TFormAssignOtherFields::ChangeAllClick(int index) {
    CvGuard("FormAssignOtherFields.cbChangeAllClick: ", [&] {
        TTextField& field = Fields[std::size_t(index)];
        const bool on = field.ChangeAll->isChecked();
        // The editor is enabled first, as a disabled widget does not take focus.
        field.Editor->setEnabled(on);
        if (on) {
            field.Editor->setFocus();
            if (EditorText(field.Editor) == MultipleValues) {
                SetEditorText(field.Editor, QString());
            }
        } else if (EditorText(field.Editor).isEmpty() && FCount > 1) {
            // Unticking restores the placeholder only in an empty editor. Text already typed stays
            // visible but is not written, because the query for this field then answers false, and
            // ticking again brings it back into use.
            SetEditorText(field.Editor, MultipleValues);
        }
    });
}

void TFormAssignOtherFields::SetupDateFields() {
    CvGuard("FormAssignOtherFields.SetupDateFields: ", [&] {
        if (ChkChangeDates->isChecked()) {
            EditDate->setFocus();
            if (EditDate->text() == MultipleValues) {
                EditDate->clear();
            }
        } else if (EditDate->text().isEmpty() && EditTime->text().isEmpty() && FCount > 1) {
            EditDate->setText(MultipleValues);
        }
        // The date controls are usable when the dates agree or the box is ticked. The panels below
        // do not depend on this: the chosen kind alone decides which one shows.
        const bool usable = ChangeAllDates();
        for (QWidget* control : FDateControls) {
            control->setEnabled(usable);
        }
        PanelOffset->setVisible(rbDateOffset->isChecked());
        PanelFileDate->setVisible(rbFileDate->isChecked());
        PanelExact->setVisible(rbExactDate->isChecked());
    });
}

void TFormAssignOtherFields::DateEditsEdited() {
    if (ChkChangeDates->isChecked()) {
        if (EditDate->text() == MultipleValues) {
            EditDate->clear();
        }
    } else if (EditDate->text().isEmpty() && EditTime->text().isEmpty() && FCount > 1) {
        EditDate->setText(MultipleValues);
    }
}

void TFormAssignOtherFields::BtnCalendarClick() {
    CvGuard("FormAssignOtherFields.BtnCalendarClick: ",
            [&] { RunOwnDialog([this] { EditControlDate(EditDate); }); });
}

// A hidden box means the dates agree and may be written; a visible one must be ticked. isHidden
// looks at the box's own hide state, so the answer stays the same when the whole panel is closed,
// where isVisible would turn false.
bool TFormAssignOtherFields::ChangeAllDates() const {
    return ChkChangeDates->isHidden() || ChkChangeDates->isChecked();
}

// The four text queries follow the rule of ChangeAllDates, each with the box of its own field.
bool TFormAssignOtherFields::ChangeAllCaptions() const {
    return Fields[fCaption].ChangeAll->isHidden() || Fields[fCaption].ChangeAll->isChecked();
}

bool TFormAssignOtherFields::ChangeAllComments() const {
    return Fields[fComment].ChangeAll->isHidden() || Fields[fComment].ChangeAll->isChecked();
}

bool TFormAssignOtherFields::ChangeAllAuthors() const {
    return Fields[fAuthor].ChangeAll->isHidden() || Fields[fAuthor].ChangeAll->isChecked();
}

bool TFormAssignOtherFields::ChangeAllCopyrights() const {
    return Fields[fCopyright].ChangeAll->isHidden() || Fields[fCopyright].ChangeAll->isChecked();
}

// Tells OkClick whether to go on. Dates that are not changed and dates moved by an offset pass at
// once, because neither reads the two texts.
bool TFormAssignOtherFields::CheckDateFields() {
    try {
        if (!ChangeAllDates() || rbDateOffset->isChecked()) {
            return true;
        }
        QLineEdit* refused = nullptr;
        QString text;
        if (!IsValidPartialDate(EditDate->text())) {
            refused = EditDate;
            text =
                QStringLiteral("Incorrect date format.\nValid formats include: mm/dd/yyyy, mm/yyyy and yyyy");
        } else if (!IsValidTimeText(EditTime->text())) {
            refused = EditTime;
            text = QStringLiteral("Incorrect time format.");
        } else if (!EditTime->text().trimmed().isEmpty() && EditDate->text().trimmed().isEmpty()) {
            // Each text has passed on its own by now; this refuses the pair, since
            // CopyFieldsToPict ignores the time when the date is 0.
            refused = EditTime;
            text = QStringLiteral("You can not specify a time without a date.");
        }
        if (!refused) {
            return true;
        }
        ShowDialogError(text);
        refused->selectAll();
        refused->setFocus();
        return false;
    } catch (const std::exception&) {
        // The check only guards the user's input: a check that cannot run lets OK go on, and the
        // setters then store what the texts give.
        return true;
    }
}

// Writes the editors' contents to one picture and leaves alone each field whose query answers
// false. A field on which the pictures agree is written even if the user did not touch it.
void TFormAssignOtherFields::CopyFieldsToPict(TPict& pict) const {
    if (ChangeAllDates()) {
        if (rbDateOffset->isChecked()) {
            // The offset starts from this picture's own date, not from the one displayed, so a
            // second call for the same picture shifts it again.
            pict.SetPictDate(ComputeDateOffset(
                rbAddToDate->isChecked(), EditAddYrs->value(), EditAddMos->value(), EditAddDays->value(),
                EditAddHrs->value(), EditAddMins->value(), EditAddSecs->value(), pict.Data.pict_date));
        } else if (rbFileDate->isChecked()) {
            pict.SetPictDate(pict.GetLocalFileDate());
            pict.SetDateAccuracy(0);
        } else {
            int precision = 0;
            TDateTime date = StrToPartialDate(EditDate->text(), precision);
            if (date != 0) {
                // A negative result from GetTimeValue counts as 0. The time then moves the number
                // away from zero, since in a TDateTime the size of the fraction is the time of day
                // for negative dates too: with a time of 0.25, date 2 becomes 2.25 and date -2
                // becomes -2.25.
                const TDateTime time = std::max<TDateTime>(GetTimeValue(EditTime->text()), 0);
                date = date > 0 ? date + time : date - time;
            }
            pict.SetPictDate(date);
            pict.SetDateAccuracy(quint8(precision));
        }
    }
    // An editor that shows the placeholder has a visible, unticked box, so this is skipped and the
    // picture keeps its own caption.
    if (ChangeAllCaptions()) {
        pict.SetCaption(MemoCaption->toPlainText());
    }
    if (ChangeAllAuthors()) {
        pict.SetAuthor(EditAuthor->text());
    }
    if (ChangeAllComments()) {
        pict.SetComment(MemoComment->toPlainText());
    }
    if (ChangeAllCopyrights()) {
        pict.SetCopyright(EditCopyright->text());
    }
}

void TFormAssignOtherFields::OkClick() {
    CvGuard("FormAssignOtherFields.BtnOkClick: ", [&] {
        // A refused date returns before the callback and CancelClick, so the panel stays open with
        // the user's input.
        if (!CheckDateFields()) {
            return;
        }
        if (FinishedEditingOther) {
            FinishedEditingOther();
        }
        CancelClick();
    });
}
