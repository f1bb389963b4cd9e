#pragma once
// The "QuickTime Warning": shown once per run when a movie file joins the library and the movie
// layer reports no QuickTime of version 6 or later, unless the library's IgnoreQuickTime
// preference is set. Its download link stays hidden: there is nothing to install here.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

class TFormQuickTimeWarning : public QDialog {
    Q_OBJECT
public:
    explicit TFormQuickTimeWarning(double version, QWidget* parent = nullptr);

    // What LblMsg says of the version (0: none installed).
    static QString VersionText(double version);

    QLabel* LblMsg;
    QLabel* LblInfo;
    QLabel* LblLink;
    QCheckBox* cbDoNotShow;
    QPushButton* BtnClose;
};

// Called by the album view when a newly added picture is a ".MOV" file.
void CheckQuickTime();
// Tests: the version the movie layer reports (unset: GetQuickTimeVersion), and a new run.
void SetQuickTimeVersionForTesting(std::function<double()> version);
void ResetQuickTimeCheckForTesting();
