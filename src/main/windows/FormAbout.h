#pragma once
// The About window ("About Ambrelis"): product, version, copyright and the libraries the
// imaging layer stands on. A left click or a key closes it, a right click opens the debug log,
// Info opens the System Information window. Made by ShowAbout, shown modally and freed.
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

// "Version: " and the file version without its trailing zero parts: all four parts when the
// fourth is not "0", else three when the third is not "0", else two.
QString AboutVersionText(const QString& fileVersion);
// The copyright line, ending with the year given.
QString AboutCopyrightText(int year);

class TFormSplash : public QDialog {
    Q_OBJECT
public:
    explicit TFormSplash(QWidget* parent = nullptr);

    // Fills the labels from the program's version, the branding and today's year.
    void FormShow();

    QLabel* ImageNormal;
    QLabel* LblApplication;
    QLabel* LblRelease;
    QLabel* LabelCopyright;
    QLabel* LabelRights;
    QLabel* LabelCredits;
    QPushButton* BtnOK;
    QPushButton* BtnInfo;
    // What a right click and Info open; ShowAbout sets them.
    std::function<void()> OnShowDebugLog;
    std::function<void()> OnShowInfo;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // OK 10 pixels from the right edge, Info 10 pixels left of OK.
    void PlaceButtons();
};

// The main window's "About Ambrelis..." command.
void ShowAbout();
