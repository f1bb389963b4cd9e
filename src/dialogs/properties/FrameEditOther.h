#pragma once
// TFormAssignOtherFields: the other-fields panel, which sets the caption, comment, date, author
// and copyright of the selected pictures in one step. A field in which the pictures differ shows
// "<Multiple values>" and is written only when its "Change all" box is ticked. The date can be
// set to a (partial) date and time, to each picture's file date, or shifted by an offset. Made
// once at start-up and reused; the receiver of OK writes the fields into the pictures through
// CopyFieldsToPict.
#include "dialogs/properties/QuickEditPanel.h"

#include "Library/Utils/core/LibUtilsDates.h"

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class TPict;

class TFormAssignOtherFields : public TQuickEditPanel {
    Q_OBJECT
public:
    explicit TFormAssignOtherFields(QWidget* parent = nullptr);
    ~TFormAssignOtherFields() override;

    // The texts of a field whose pictures differ.
    static const QString MultipleValues;

    // Places the panel at the position (kept on the screen), fills it for the pictures and shows it.
    void DisplayOtherProperties(const QPoint& position, const std::vector<TPict*>& picts);
    // Whether the field is to be written: its box is hidden (the pictures agree) or ticked.
    bool ChangeAllDates() const;
    bool ChangeAllCaptions() const;
    bool ChangeAllComments() const;
    bool ChangeAllAuthors() const;
    bool ChangeAllCopyrights() const;
    // Writes the panel's fields into the picture, each as its ChangeAll function allows.
    void CopyFieldsToPict(TPict& pict) const;
    // The date and time texts as OK checks them; false after the error box.
    bool CheckDateFields();
    void SetupDateFields();
    void BtnCalendarClick();
    int PictureCount() const { return FCount; }

    // What the panel needs of the program: whether the library is read-only, and the receiver of
    // OK (it writes the fields into the pictures it shows).
    std::function<bool()> IsReadOnly;
    std::function<void()> FinishedEditingOther;

    // One text field: its label, its "Change all" box and its editor (a memo or an edit).
    struct TTextField {
        QLabel* Label = nullptr;
        QCheckBox* ChangeAll = nullptr;
        QWidget* Editor = nullptr;
    };
    enum { fCaption, fComment, fAuthor, fCopyright };
    std::array<TTextField, 4> Fields;
    QPlainTextEdit* MemoCaption = nullptr;
    QPlainTextEdit* MemoComment = nullptr;
    QLineEdit* EditAuthor = nullptr;
    QLineEdit* EditCopyright = nullptr;

    QLabel* LblDate = nullptr;
    QCheckBox* ChkChangeDates = nullptr;
    QRadioButton* rbDateOffset = nullptr;
    QRadioButton* rbFileDate = nullptr;
    QRadioButton* rbExactDate = nullptr;
    QWidget* PanelOffset = nullptr;
    QWidget* PanelFileDate = nullptr;
    QWidget* PanelExact = nullptr;
    QRadioButton* rbAddToDate = nullptr;
    QRadioButton* rbSubFromDate = nullptr;
    QSpinBox* EditAddYrs = nullptr;
    QSpinBox* EditAddMos = nullptr;
    QSpinBox* EditAddDays = nullptr;
    QSpinBox* EditAddHrs = nullptr;
    QSpinBox* EditAddMins = nullptr;
    QSpinBox* EditAddSecs = nullptr;
    QLineEdit* EditDate = nullptr;
    QLineEdit* EditTime = nullptr;
    QPushButton* BtnCalendar = nullptr;

protected:
    void OkClick() override;

private:
    void BuildForm();
    void AddTextField(int index, const QString& label, const QString& box, QWidget* editor);
    static QString EditorText(const QWidget* editor);
    static void SetEditorText(QWidget* editor, const QString& text);
    void ChangeAllClick(int index);
    void DateEditsEdited();
    // The first picture's values into the editors.
    void SetupFields(const TPict& pict);
    void CompareFields(const TPict& pict);

    int FCount = 0;
    std::array<bool, 4> FDiffers{};
    bool FDatesDiffer = false;
    TDateTime FFirstDate = 0;
    int FFirstAccuracy = 0;
    std::vector<QWidget*> FDateControls;
};
