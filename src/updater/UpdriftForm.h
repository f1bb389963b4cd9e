#pragma once
// The updater's window: it waits two seconds (Cancel still ends everything), ends the running
// copies of the program, puts the new file in place of the old one and starts the program.
// A failed replacement keeps the old file, says so and starts the old program.
#include "updater/UpdriftProcesses.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace updrift {

struct TUpdriftArgs {
    QString Source;
    QString Destination;
    QString ProgramToStart;
    // "-CR" from Windows (installer keys); read and ignored here.
    QString Flag;
};

// Fewer than three arguments leave everything empty.
TUpdriftArgs ReadUpdriftArgs(const QStringList& args);

class TFormMainFrm : public QWidget {
    Q_OBJECT
public:
    explicit TFormMainFrm(const QStringList& args, QWidget* parent = nullptr);

    const TUpdriftArgs& Args() const { return FArgs; }
    // The one pass, two seconds after the window shows.
    void Timer1Timer();
    void BtnCloseClick();

    // Waits between the checks whether the old program has ended; tests count them.
    std::function<void(int ms)> Wait;
    // Boxes (caption, text); a message box by default.
    std::function<void(const QString&, const QString&)> MessageBox;
    // Starts the program without arguments in its own folder.
    std::function<bool(const QString& program)> StartProgram;
    // Ends the updater (quits the event loop by default).
    std::function<void()> EndApplication;
    TProcessTable Processes;

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* BtnClose;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString CheckArguments() const;
    // Empty when the new file is in place, else the error.
    QString ReplaceDestination();

    TUpdriftArgs FArgs;
};

} // namespace updrift
