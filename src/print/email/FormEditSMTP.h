#pragma once
// "SMTP Server Information": edits one account. The fields are copied back only when the user
// confirms valid values.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TSMTPServer;

class TFormEditSMTP : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditSMTP(QWidget* parent = nullptr);

    void LoadFrom(const TSMTPServer& server);
    void SaveTo(TSMTPServer& server) const;
    // Trims the first three fields; shows the first failure and focuses its field.
    bool ValidateFields();
    void SetupLoginFields();

    QLineEdit* EdtFullName;
    QLineEdit* EdtEmail;
    QLineEdit* EdtSMTPServer;
    QCheckBox* ChkRequiresAuth;
    QLabel* LblUserId;
    QLineEdit* EdtUserId;
    QLabel* LblPassword;
    QLineEdit* EdtPassword;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
};

// True when the user confirmed; the account then holds the fields.
bool EditSMTPServer(TSMTPServer& server, QWidget* parent = nullptr);
