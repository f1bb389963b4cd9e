#pragma once
// TFormSlideShowTaskbar: the small bar of the slide show with previous, pause or play, next and
// close. It only reports which button was pressed; the slide show that holds it (as a child
// window) decides what each command does, and shows and hides the bar with the mouse.
#include <QColor>
#include <QLabel>
#include <QWidget>

#include <functional>

// One 42 x 42 button picture carrying its command number.
class TTaskbarButton : public QLabel {
    Q_OBJECT
public:
    TTaskbarButton(int tag, QWidget* parent);
    int Tag() const { return FTag; }

Q_SIGNALS:
    void Pressed(Qt::MouseButton button, int tag);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int FTag;
};

class TFormSlideShowTaskbar : public QWidget {
    Q_OBJECT
public:
    // The command numbers the buttons carry.
    enum { cmdPrevious = 1, cmdNext = 2, cmdClose = 3, cmdPause = 4, cmdPlay = 5 };

    explicit TFormSlideShowTaskbar(QWidget* parent = nullptr);

    // Play shows in place of pause while paused.
    void SetPaused(bool paused);
    bool IsPaused() const;
    void SetColor(const QColor& color);

    // The buttons' shared handler: the left button passes the tag on.
    void BtnLeftMouseDown(Qt::MouseButton button, int tag);
    // Receives the tag of a left click; set by the slide show.
    std::function<void(int command)> OnCommand;

    TTaskbarButton* BtnLeft;
    TTaskbarButton* BtnPause;
    TTaskbarButton* BtnPlay;
    TTaskbarButton* BtnRight;
    TTaskbarButton* BtnClose;
    QWidget* Bevel;
};
