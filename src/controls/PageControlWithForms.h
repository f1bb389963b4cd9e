#pragma once
// TPageControlWithForms: shows one of several whole windows at a time in one place, without
// tabs. The main window switches its three views, and its property panes, with one each. The
// forms belong to the application; the control only lists them.
#include <QWidget>

#include <vector>

class TPageControlWithForms : public QWidget {
    Q_OBJECT
public:
    explicit TPageControlWithForms(QWidget* parent = nullptr);
    ~TPageControlWithForms() override;

    int LocateFormPos(QWidget* form) const;
    // Lists the form, places it over the control's container without a border, filling it, and
    // makes it current; its visibility is left alone. A form listed already is not changed.
    void AddForm(QWidget* form);
    // Hides the current form, shows the given one and makes it current.
    void SetActiveForm(QWidget* form);
    QWidget* CurForm() const { return FCurForm; }
    int FormCount() const { return int(FForms.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitForm(QWidget* form) const;

    std::vector<QWidget*> FForms;
    QWidget* FCurForm = nullptr;
};
