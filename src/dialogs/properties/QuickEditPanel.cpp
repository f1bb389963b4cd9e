/*
 * Builds the frame shared by small pop-up editing panels and decides when they close. The
 * constructor lays out a header, a body for the derived panel to fill and the two buttons; OK is
 * left to the derived class. Cancel, Escape and a loss of activation lead to CloseRequest if the
 * host has set it. FOwnDialogs links RunOwnDialog to the deactivation test, so a dialog opened by
 * the panel does not close it.
 */
#include "dialogs/properties/QuickEditPanel.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TQuickEditPanel::TQuickEditPanel(const QString& header, QSize size, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    resize(size);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    HeaderPanel = new QFrame;
    HeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));
    auto* headerLayout = new QHBoxLayout(HeaderPanel);
    LblHeader = new QLabel(header);
    QFont bold = LblHeader->font();
    bold.setBold(true);
    LblHeader->setFont(bold);
    headerLayout->addWidget(LblHeader);
    outer->addWidget(HeaderPanel);
    FBody = new QVBoxLayout;
    FBody->setContentsMargins(6, 0, 6, 0);
    outer->addLayout(FBody, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 0, 6, 6);
    BtnOk = new QPushButton(QStringLiteral("OK"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    outer->addLayout(buttons);
    setStyleSheet(QStringLiteral("TQuickEditPanel { border: 1px solid palette(dark); }"));
    // Default header colours, in use until FixScheme is called again with others.
    FixScheme({QColor(0xDF, 0xE8, 0xF6), QColor(0xB7, 0xCB, 0xEA), QColor(0x7F, 0x9D, 0xB9),
               QColor(0xFF, 0xFF, 0xFF)});
    // OkClick is pure virtual here. The lambda calls it at the click, when the derived panel is
    // complete.
    connect(BtnOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
}

TQuickEditPanel::~TQuickEditPanel() = default;

QPoint TQuickEditPanel::KeepInside(const QPoint& position, const QSize& size, const QRect& available) {
    QPoint corner = position;
    // Uses x plus width because QRect::right() is one less. In a 1920 x 1040 area at the origin, a
    // 300 x 400 panel asked for at (1800, 900) goes to (1620, 640).
    if (corner.x() + size.width() > available.x() + available.width()) {
        corner.setX(available.x() + available.width() - size.width());
    }
    if (corner.y() + size.height() > available.y() + available.height()) {
        corner.setY(available.y() + available.height() - size.height());
    }
    // The left and top limits come last, so a panel larger than the area keeps its header in view
    // and runs over at the right and bottom.
    corner.setX(std::max(corner.x(), available.x()));
    corner.setY(std::max(corner.y(), available.y()));
    return corner;
}

void TQuickEditPanel::PlaceAt(const QPoint& position) {
    const QScreen* screen = QGuiApplication::screenAt(position);
    // A position outside all screens falls back to the primary one, and KeepInside then pulls the
    // panel onto it.
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    move(screen ? KeepInside(position, size(), screen->availableGeometry()) : position);
}

void TQuickEditPanel::FixScheme(const TPanelScheme& scheme) {
    // The selector matches the object name set in the constructor; change both together.
    // border-top-color must follow border, which sets all four sides.
    HeaderPanel->setStyleSheet(QStringLiteral("#HeaderPanel { background: qlineargradient(x1:0, y1:0, x2:0, "
                                              "y2:1, stop:0 %1, stop:1 %2); border: 1px solid %3; "
                                              "border-top-color: %4; }")
                                   .arg(scheme.GradientStart.name(), scheme.GradientStop.name(),
                                        scheme.Border.name(), scheme.BorderHighlight.name()));
}

void TQuickEditPanel::SetupCancelButton(bool editable) {
    BtnCancel->setText(editable ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    if (!editable) {
        BtnCancel->setFocus();
    }
}

void TQuickEditPanel::CancelClick() {
    // Hidden first, so the host finds the panel already gone when it is asked to close its
    // display.
    hide();
    if (CloseRequest) {
        CloseRequest();
    }
}

void TQuickEditPanel::RunOwnDialog(const std::function<void()>& dialog) {
    // A counter rather than a flag, so that one dialog may open another: 0, 1, 2, 1, 0. The panel
    // is free to close again only at 0.
    ++FOwnDialogs;
    try {
        dialog();
    } catch (...) {
        // Without this, a dialog that threw would leave the count above 0 and the panel would no
        // longer close on losing activation.
        --FOwnDialogs;
        throw;
    }
    --FOwnDialogs;
}

bool TQuickEditPanel::ClosesOnDeactivation() const {
    // A modal box or dialog the panel's own handlers opened (an error box, the calendar) takes
    // the activation for a moment and gives it back; only a deactivation to another window closes.
    // The deactivation comes while the box is shown, before it counts as the modal widget.
    const QWidget* modal = QApplication::activeModalWidget();
    const QWidget* active = QApplication::activeWindow();
    const bool toModal = (modal && modal != this) || (active && active != this && active->isModal());
    // Hiding the panel (OK, Cancel) deactivates it while it still counts as visible; the hiding
    // has asked the host itself, and a second request would close the display twice.
    return isVisible() && !isHidden() && !InOwnDialog() && !toModal;
}

bool TQuickEditPanel::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && ClosesOnDeactivation()) {
        if (CloseRequest) {
            // The panel does not hide itself here, which leaves the host free to keep it open.
            CloseRequest();
        } else {
            hide();
        }
    }
    return QWidget::event(event);
}

QPushButton* TQuickEditPanel::DefaultButton() const {
    return BtnOk;
}

void TQuickEditPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        CancelClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter takes the same path as a mouse click. With a disabled button, or none from an
        // override, the key is swallowed and does nothing.
        if (QPushButton* button = DefaultButton(); button && button->isEnabled()) {
            button->click();
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
