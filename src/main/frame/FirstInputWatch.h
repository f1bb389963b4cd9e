#pragma once
// Notes whether a person pressed a key or a mouse button anywhere in the program since it was
// made, so that work the start leaves for a moment after the window shows does not take the
// focus from where a person has already put it. Owned by the main window; it stops listening
// after the first press.
#include <QObject>

class TFirstInputWatch : public QObject {
public:
    explicit TFirstInputWatch(QObject* parent);
    ~TFirstInputWatch() override;
    bool InputSeen() const { return FSeen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FSeen = false;
};
