#pragma once
// TFormGrpEdit: the modal dialog that names and describes a sub-album, new or existing, and
// gives it its automatic keywords. One instance is made at start-up (FormGrpEdit) and reused
// for every call; each call sets it up afresh, so an earlier read-only use leaves no trace.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TCvGroup;

class TFormGrpEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFormGrpEdit(QWidget* parent = nullptr);
    ~TFormGrpEdit() override;

    // A new sub-album, already placed under its parent: the empty dialog, always writable. True
    // on OK; the caller discards the group on Cancel.
    bool AddNewSubAlbum(TCvGroup* group);
    // The sub-album's values, read-only when asked; true on OK.
    bool EditSubAlbum(TCvGroup* group, bool readOnly);

    // Sets the dialog up for the group (what each call does before it shows the dialog).
    void Prepare(TCvGroup* group, bool isNew, bool readOnly);
    void EditNameChange();
    void BtnOkClick();

    QLabel* LblExplanation = nullptr;
    QLineEdit* EditName = nullptr;
    QPlainTextEdit* MemoDescr = nullptr;
    QLineEdit* EditAutoKeywords = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHelp = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    bool CheckName(const QString& name);

    TCvGroup* FGroup = nullptr;
    bool FReadOnly = false;
};

// The sub-album dialog of the running program (made at start-up; nullptr before and after).
extern TFormGrpEdit* FormGrpEdit;
