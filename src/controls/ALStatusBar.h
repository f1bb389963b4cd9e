#pragma once
// TALStatusBar: the status bar that holds child controls as well as panels; the main window
// puts its progress gauge over the first panel.
#include <QStatusBar>

class TALStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TALStatusBar(QWidget* parent = nullptr);

    // Places a child control over the panel area from x, as wide as given (the gauge).
    void PlaceControl(QWidget* control, int x, int width);
};
