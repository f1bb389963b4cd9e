#pragma once
// TFormPicRename: asks for a new file name for one picture, in the picture's own folder. It
// refuses a name that would leave the folder or is no file name, an extension other than the
// picture's, and a name another file (or folder) already has; a change of letter case alone
// is accepted. Modal; made for one question and freed when it closes.
#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormPicRename : public QDialog {
    Q_OBJECT
public:
    explicit TFormPicRename(const QString& oldFileName, QWidget* parent = nullptr);

    // The full name the edit's text gives: the folder, the text and, when the text has none,
    // the old file's extension.
    QString NewFileName() const;
    // "OK": closes with OK, or shows why the name is refused and stays open.
    void BtnOKClick();

    // The error box; the default reaches the main window.
    std::function<void(const QString& text)> ShowError;

    QLineEdit* EditFilename;
    QLabel* LblFolder;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString FOldFileName;
    QString FFolder;
};

// The new full name on OK; the old name otherwise.
QString GetNewPicName(const QString& oldFileName);
