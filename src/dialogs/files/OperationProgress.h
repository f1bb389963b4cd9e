#pragma once
// TFormOperationProgress ("Image operation progress"): runs a bulk image operation over its
// pictures in list order, asks about each picture that fails, and ends with a summary. The
// pixel work of up to four pictures runs ahead on worker threads; files are put in place, and
// results, questions and the bar follow list order here. Made and freed by ShowOperationProgress.
#include "imaging/BulkImageOp.h"

#include <QDialog>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TCvIndexFile;
class TPict;

// Runs the operation over the pictures; index names their backups in overwrite mode.
void ShowOperationProgress(const std::vector<TPict*>& pictures, const TBulkImageOptions& options,
                           TCvIndexFile* index);

class TFormOperationProgress : public QDialog {
    Q_OBJECT
public:
    TFormOperationProgress(const std::vector<TPict*>& pictures, const TBulkImageOptions& options,
                           TCvIndexFile* index, QWidget* parent = nullptr);

    void DoOperations();
    int Successes() const { return FSuccesses; }
    int Errors() const { return FErrors; }
    bool Cancelled() const { return FCancel; }
    // How many pictures are worked on at once (4; 1 keeps everything on this thread's order).
    int Parallelism = 4;

    QLabel* Label1;
    QLabel* LblStatus;
    QProgressBar* ProgressBar;
    QPushButton* Button1;
    QTimer* Timer;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Button1Click();

    std::vector<TPict*> FPictures;
    TBulkImageOptions FOptions;
    TCvIndexFile* FIndex;
    bool FCancel = false;
    bool FRunning = false;
    int FSuccesses = 0;
    int FErrors = 0;
};
