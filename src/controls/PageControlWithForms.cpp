/*
 * Stacks several forms over the container that holds the control and swaps which one is current.
 * AddForm moves a form into that container and starts watching the container's resizes through
 * eventFilter, which refits the listed forms with FitForm. SetActiveForm then does the switching,
 * using FCurForm to know what to hide.
 */
#include "controls/PageControlWithForms.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QEvent>
#include <QPainter>

TPageControlWithForms::TPageControlWithForms(QWidget* parent) : QWidget(parent) {
    PlainGuard("Problem in PCWithForms.Create: ", [&] { setAttribute(Qt::WA_OpaquePaintEvent); });
}

TPageControlWithForms::~TPageControlWithForms() {
    if (parentWidget()) {
        parentWidget()->removeEventFilter(this);
    }
}

// Gives the form's position in the order of adding, or -1 when it is not listed.
int TPageControlWithForms::LocateFormPos(QWidget* form) const {
    return PlainGuard("Problem in PCWithForms.LocateFormPos: ", [&] {
        const auto it = std::find(FForms.begin(), FForms.end(), form);
        return it == FForms.end() ? -1 : int(it - FForms.begin());
    });
}

void TPageControlWithForms::AddForm(QWidget* form) {
    PlainGuard("Problem in PCWithForms.AddForm: ", [&] {
        if (!form || LocateFormPos(form) >= 0) {
            return;
        }
        FForms.push_back(form);
        // Read before setParent, which hides the widget; setVisible then puts the form's own state
        // back, even if its old parent was hidden.
        const bool visible = form->isVisibleTo(form->parentWidget() ? form->parentWidget() : form);
        form->setParent(parentWidget(), Qt::Widget);
        form->setVisible(visible);
        if (parentWidget()) {
            // Qt keeps a filter only once per object, so installing it again for each added form
            // does not multiply the resize handling.
            parentWidget()->installEventFilter(this);
        }
        FitForm(form);
        FCurForm = form;
    });
}

// Null hides the current form and leaves none current. The form is fitted before it is shown, so
// it does not appear at its old size first.
void TPageControlWithForms::SetActiveForm(QWidget* form) {
    PlainGuard("Problem in PCWithForms.SetActiveForm: ", [&] {
        if (FCurForm) {
            FCurForm->hide();
        }
        if (form) {
            FitForm(form);
            form->show();
            form->raise();
        }
        FCurForm = form;
    });
}

void TPageControlWithForms::FitForm(QWidget* form) const {
    // Client alignment: the form fills the container the control lies in.
    if (QWidget* container = parentWidget()) {
        form->setGeometry(container->rect());
    }
}

bool TPageControlWithForms::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        for (QWidget* form : FForms) {
            // A listed form that has since been moved to another parent keeps its own geometry.
            if (form->parentWidget() == parentWidget()) {
                FitForm(form);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TPageControlWithForms::paintEvent(QPaintEvent*) {
    // At run time the forms cover the control; there is no design time here.
    PlainGuard("Problem in PCWithForms.Paint: ", [&] {
        QPainter painter(this);
        painter.setFont(font());
        painter.fillRect(rect(), palette().color(QPalette::Window));
    });
}
