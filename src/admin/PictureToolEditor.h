#pragma once
// The tool editor ("Picture Tool Editor"): name, program, working folder, parameters, shortcut
// and backup of one external tool, checked against the other tools of its list on OK. Made and
// freed by EditTool.
#include "admin/PictureTool.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TFormEditTool : public QDialog {
    Q_OBJECT
public:
    TFormEditTool(TPictureTool& tool, const TPictureTools& tools, QWidget* parent = nullptr);

    // The checks of OK in their order; each failing one sets the focus. Empty when all pass.
    QStringList Validate();
    void BtnOkClick();

    QLineEdit* EditName;
    QLineEdit* EditProgram;
    QPushButton* BtnBrowseProgram;
    QLineEdit* EditFolder;
    QPushButton* BtnBrowseFolder;
    QLineEdit* EditParms;
    QComboBox* CbShortcut;
    QCheckBox* ChkBackup;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

private:
    void BrowseProgram();
    void BrowseFolder();

    TPictureTool& FTool;
    const TPictureTools& FTools;
};

// Shows the editor on the tool; true on OK (the tool then holds the edited values).
bool EditTool(TPictureTool& tool, const TPictureTools& tools, QWidget* parent = nullptr);
