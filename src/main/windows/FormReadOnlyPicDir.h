#pragma once
// The "Read Only Photo Library" prompt, shown after a read-only library was loaded (outside
// disc mode, while the WarnReadOnly registry value is on): the user either makes the library
// writable, which opens it again, or goes on read-only and may turn the prompt off.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class TFormMainFrm;

class TFormReadOnlyPicDir : public QDialog {
    Q_OBJECT
public:
    enum TChoice { choiceReadOnly, choiceMakeWritable };

    TFormReadOnlyPicDir(const QString& libraryFolder, QWidget* parent = nullptr);

    static QString MessageText(const QString& libraryFolder);

    QLabel* ImageWarning;
    QLabel* LblMsg;
    QCheckBox* cbDoNotShow;
    QPushButton* BtnMakeWritable;
    QPushButton* BtnReadOnly;
    TChoice Choice = choiceReadOnly;
};

// Shows the prompt for the open library and does what the user chose: "Make Writable" clears
// the read-only mode of both library databases and opens the library again; "Open read-only"
// with "Do not show this warning again." ticked turns WarnReadOnly off in the registry.
void ShowReadOnlyPicDirPrompt(TFormMainFrm& mainFrm);
