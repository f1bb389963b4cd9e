/*
 * Builds the pane for an empty selection and keeps its message fitted to the width. The
 * constructor creates the widgets and passes button clicks on as the pane's own signals, so the
 * owner decides what selecting or hiding means. ShowMessage sets the text for the current view,
 * and resizeEvent adjusts the message and the line below it.
 */
#include "main/frame/ObjectPropNone.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The message and the bevel leave this much of the pane's width free.
constexpr int kSideSpace = 15;
} // namespace

// The label stays empty until ShowMessage is called. The child widgets are owned by their Qt
// parents and go with the pane.
TFormObjectPropNone::TFormObjectPropNone(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormObjectPropNone"));
    setWindowTitle(QStringLiteral("No Selected Objects"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("PanelHeader"));
    header->setFrameShape(QFrame::StyledPanel);
    BtnShowProperties = new QPushButton(QStringLiteral("Show Picture Properties"), header);
    (new QVBoxLayout(header))->addWidget(BtnShowProperties);
    layout->addWidget(header);

    LblMessage = new QLabel(this);
    LblMessage->setWordWrap(true);
    LblMessage->setAlignment(Qt::AlignCenter);
    LblMessage->setMargin(8);
    Bevel = new QFrame(this);
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    layout->addSpacing(20);
    layout->addWidget(LblMessage, 0, Qt::AlignHCenter);
    layout->addWidget(Bevel, 0, Qt::AlignHCenter);

    GroupSelect = new QGroupBox(QStringLiteral(" Select images "), this);
    auto* buttons = new QVBoxLayout(GroupSelect);
    BtnSelectAll = new QPushButton(QStringLiteral("Select all images"), GroupSelect);
    BtnSelectNew = new QPushButton(QStringLiteral("Select new images"), GroupSelect);
    buttons->addWidget(BtnSelectAll);
    buttons->addWidget(BtnSelectNew);
    layout->addWidget(GroupSelect);
    // The stretch takes the spare height, which keeps the controls together at the top.
    layout->addStretch();

    // Each click is connected signal to signal, so no slot is needed here and nothing happens
    // unless the owner listens.
    connect(BtnSelectAll, &QPushButton::clicked, this, &TFormObjectPropNone::SelectAllClicked);
    connect(BtnSelectNew, &QPushButton::clicked, this, &TFormObjectPropNone::SelectNewClicked);
    connect(BtnShowProperties, &QPushButton::clicked, this, &TFormObjectPropNone::HidePropertiesClicked);
}

void TFormObjectPropNone::ShowMessage(const QString& message, bool canSelectNew) {
    // The message keeps its Windows line ends; a label shows each "\r\n" as one new line.
    LblMessage->setText(QString(message).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // Set on every call, so a button hidden for one view comes back for the next that allows it.
    BtnSelectNew->setVisible(canSelectNew);
}

void TFormObjectPropNone::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A pane 200 wide gives 185 to both widgets, and the centred layout splits the remaining 15.
    // Below 15 the width stops at 0, since a negative one is not valid for a widget.
    const int width = std::max(0, this->width() - kSideSpace);
    LblMessage->setFixedWidth(width);
    Bevel->setFixedWidth(width);
}
