#pragma once
// The updater's window: it waits two seconds (Cancel still ends everything), asks the running
// copies of the program to end and waits until they have, puts the new file in place of the old
// one and starts the program. A failed replacement keeps the old file, says so and starts the
// old program; a copy that does not end within the limit is named and no program is started.
#include "updater/UpdriftProcesses.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace updrift {

class TCopiesEnd;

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

    // How long the running copies may take to close (a copy saves the library first).
    int CopiesEndLimitMs = 120000;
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
    // Once no copy runs any more, or the limit has passed.
    void ReplaceAndStart();
    void Finish(const QString& error, bool startProgram);

    TUpdriftArgs FArgs;
    TCopiesEnd* FCopiesEnd = nullptr;
};

} // namespace updrift
