/*
 * Asks what to do with read-only pictures and returns the choice. AskReadOnlyAction runs the
 * dialog modally with the caller's texts; each button stores its value in FAnswer before closing,
 * and the caller reads that value.
 */
#include "dialogs/viewer/ReadOnlyWarning.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int AskReadOnlyAction(const QString& caption, const QString& actionText) {
    TFormReadOnlyWarning form(QApplication::activeWindow());
    form.setWindowTitle(caption);
    form.BitBtn2->setText(actionText);
    // The result of exec() is not used, because Skip and the action button both end in accept()
    // and only Answer() tells them apart.
    form.exec();
    return form.Answer();
}

TFormReadOnlyWarning::TFormReadOnlyWarning(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormReadOnlyWarning"));
    setWindowTitle(QStringLiteral("Remove Read-Only Pictures ?"));
    // No border icons: the three buttons are the only ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Some of the Picture File(s) are marked read-only.")));
    layout->addWidget(new QLabel(QStringLiteral("What do you want to do with those pictures ?")));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("Skip"));
    BitBtn2 = new QPushButton(QStringLiteral("Delete"));
    BitBtn3 = new QPushButton(QStringLiteral("Cancel"));
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) {
        row->addWidget(b);
    }
    layout->addLayout(row);
    // Builds one click handler per button. Escape reaches reject() without passing here, and
    // FAnswer then keeps its initial roCancel.
    const auto answer = [this](int value) {
        return [this, value] {
            FAnswer = value;
            value == roCancel ? reject() : accept();
        };
    };
    connect(BitBtn1, &QPushButton::clicked, this, answer(roSkip));
    connect(BitBtn2, &QPushButton::clicked, this, answer(roAction));
    connect(BitBtn3, &QPushButton::clicked, this, answer(roCancel));
}
