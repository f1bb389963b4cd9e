#pragma once
// The replace question of the copy window: the file that would be written and the file it would
// replace side by side, each with its size, date and a preview, loaded one side per timer tick
// so that the question shows at once.
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

class TFormConfirmReplace : public QDialog {
    Q_OBJECT
public:
    // The answers of OkToOverwrite.
    enum { crReplace = 0, crReplaceAll = 1, crSkip = 3, crCancel = 4 };
    TFormConfirmReplace(const QString& source, const QString& target, QWidget* parent = nullptr);
    int Answer() const { return FAnswer; }
    // Size, " bytes,  ", the short date and the time of the file's last write.
    static QString FileInfoLine(const QString& file);

    QLabel* LabelSourceName = nullptr;
    QLabel* LabelSourceInfo = nullptr;
    QLabel* ImageSource = nullptr;
    QLabel* LabelTargetName = nullptr;
    QLabel* LabelTargetInfo = nullptr;
    QLabel* ImageTarget = nullptr;
    QPushButton* ButtonReplace = nullptr;
    QTimer* TimerGetImages = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TimerGetImagesTimer();
    void LoadPreview(const QString& file, QLabel& view);
    QString FSource;
    QString FTarget;
    bool FSourceToLoad = true;
    bool FTargetToLoad = true;
    int FAnswer = crCancel;
};

// 0 replace, 1 replace all, 3 skip, 4 cancel.
int OkToOverwrite(const QString& source, const QString& target);
// Tests answer in place of the window (nullptr restores it).
void SetOkToOverwriteAnswerer(std::function<int(const QString& source, const QString& target)> answerer);
