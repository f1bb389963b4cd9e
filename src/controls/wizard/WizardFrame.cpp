/*
 * Builds a wizard dialog's widgets from its layout options, then switches pages and passes button
 * presses to the wizard's callbacks. Pages are found by their object names, which also key the
 * headings and tell OnNext and OnBack where the user is. Cancel takes a longer path: RunStep
 * counts the steps in progress, RequestCancel holds the cancel back while that count is above
 * zero, and EndStep delivers it when the outermost step ends.
 */
#include "controls/wizard/WizardFrame.h"

#include "Library/Utils/core/LibUtilsNumbers.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QLabel* BoldLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

TWizardFrame::TWizardFrame(QDialog& dialog, const TWizardFrameLayout& layout) : QObject(&dialog) {
    auto* outer = new QVBoxLayout(&dialog);
    // `outer` holds the whole dialog and `root` the heading and pages. They part only when there
    // is a side picture: `root` becomes the column beside it, while the button row still goes to
    // `outer` and spans the full width below.
    QVBoxLayout* root = outer;
    if (layout.SidePicture) {
        auto* body = new QHBoxLayout;
        SidePicture = new QLabel(&dialog);
        SidePicture->setObjectName(QStringLiteral("SidePicture"));
        SidePicture->setPixmap(WizardSidePicture());
        SidePicture->setAlignment(Qt::AlignTop);
        body->addWidget(SidePicture, 0, Qt::AlignTop);
        root = new QVBoxLayout;
        body->addLayout(root, 1);
        outer->addLayout(body, 1);
    }
    if (layout.Heading == TWizardFrameLayout::hdPanel) {
        PanelHdg = new QWidget(&dialog);
        PanelHdg->setObjectName(QStringLiteral("PanelHdg"));
        PanelHdg->setAutoFillBackground(true);
        // The #PanelHdg selector keeps the white background rule to the panel itself, so the
        // labels inside don't take it on.
        PanelHdg->setStyleSheet(QStringLiteral("#PanelHdg { background: white; }"));
        auto* heading = new QVBoxLayout(PanelHdg);
        lbHdg = BoldLabel("lbHdg", PanelHdg);
        heading->addWidget(lbHdg);
        if (layout.HeadingText) {
            lbHdgText = new QLabel(PanelHdg);
            lbHdgText->setObjectName(QStringLiteral("lbHdgText"));
            lbHdgText->setWordWrap(true);
            heading->addWidget(lbHdgText);
        }
        root->addWidget(PanelHdg);
    } else if (layout.Heading == TWizardFrameLayout::hdLabel) {
        lbHdg = BoldLabel("lbHdg", &dialog);
        root->addWidget(lbHdg);
    }
    Pages = new QStackedWidget(&dialog);
    Pages->setObjectName(layout.StackName);
    root->addWidget(Pages, 1);

    QWidget* rowParent = &dialog;
    auto* buttons = new QHBoxLayout;
    FRow = buttons;
    if (layout.ButtonPanel) {
        PanelButtons = new QWidget(&dialog);
        PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
        PanelButtons->setLayout(buttons);
        buttons->setContentsMargins(0, 0, 0, 0);
        rowParent = PanelButtons;
    }
    if (layout.HelpButton) {
        BtnHelp = Button(QStringLiteral("Help"), "BtnHelp", rowParent);
        buttons->addWidget(BtnHelp);
    }
    BtnBack = Button(QStringLiteral("< Back"), "BtnBack", rowParent);
    BtnNext = Button(QStringLiteral("Next >"), "BtnNext", rowParent);
    BtnCancel = Button(QStringLiteral("Cancel"), "BtnCancel", rowParent);
    BtnNext->setDefault(true);
    BtnBack->setVisible(layout.BackButton);
    buttons->addStretch(1);
    buttons->addWidget(BtnBack);
    buttons->addWidget(BtnNext);
    if (layout.CancelGap > 0) {
        buttons->addSpacing(layout.CancelGap);
    }
    buttons->addWidget(BtnCancel);
    if (PanelButtons) {
        outer->addWidget(PanelButtons);
    } else {
        outer->addLayout(buttons);
    }
    // The callbacks are looked up at each click, so the wizard can set or change them after
    // construction; an unset one makes the button do nothing.
    connect(BtnNext, &QPushButton::clicked, this, [this] {
        if (OnNext) {
            OnNext(CurrentPageName());
        }
    });
    connect(BtnBack, &QPushButton::clicked, this, [this] {
        if (OnBack) {
            OnBack(CurrentPageName());
        }
    });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { RequestCancel(); });
}

QWidget* TWizardFrame::AddPage(const QString& name, QWidget* page) {
    page->setObjectName(name);
    Pages->addWidget(page);
    return page;
}

QWidget* TWizardFrame::AddPage(const QString& name, QVBoxLayout*& layout) {
    QWidget* page = AddPage(name, new QWidget(Pages));
    layout = new QVBoxLayout(page);
    return page;
}

QWidget* TWizardFrame::AddPictPage(const QString& name, QVBoxLayout*& layout) {
    QWidget* page = AddPage(name, new QWidget(Pages));
    auto* row = new QHBoxLayout(page);
    auto* picture = new QLabel(page);
    picture->setPixmap(WizardSidePicture());
    row->addWidget(picture, 0, Qt::AlignTop);
    layout = new QVBoxLayout;
    row->addLayout(layout, 1);
    return page;
}

QWidget* TWizardFrame::Page(const QString& name) const {
    // Adding a page to the stack makes it a direct child, so this finds pages without matching a
    // control of the same name inside one.
    return Pages->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

QWidget* TWizardFrame::CurrentPage() const {
    return Pages->currentWidget();
}

QString TWizardFrame::CurrentPageName() const {
    return Pages->currentWidget() ? Pages->currentWidget()->objectName() : QString();
}

void TWizardFrame::ShowPage(const QString& name) {
    if (QWidget* page = Page(name)) {
        Pages->setCurrentWidget(page);
        // A page with no heading of its own keeps the text already shown.
        if (lbHdg && FPageHeadings.contains(name)) {
            lbHdg->setText(FPageHeadings.value(name));
        }
    }
}

void TWizardFrame::SetPageHeading(const QString& page, const QString& text) {
    // A second call for the same page replaces its text, but the label changes only at the next
    // ShowPage.
    FPageHeadings.insert(page, text);
}

QPushButton* TWizardFrame::AddButton(const QString& text, const char* name, QPushButton* before) {
    QWidget* parent = before->parentWidget();
    QPushButton* button = Button(text, name, parent);
    // `before` must be in the row: for any other widget indexOf gives -1, and the new button would
    // land at the end.
    FRow->insertWidget(FRow->indexOf(before), button);
    return button;
}

void TWizardFrame::SetHeading(const QString& text, bool visible) {
    // Needs a frame built with a heading, as lbHdg stays null under hdNone.
    lbHdg->setText(text);
    lbHdg->setVisible(visible);
}

void TWizardFrame::SetButtons(bool nextOn, bool backOn, const QString& next, const QString& back) {
    BtnNext->setEnabled(nextOn);
    BtnBack->setEnabled(backOn);
    // Captions don't carry over between calls: leaving one out brings the standard text back.
    BtnNext->setText(next.isEmpty() ? QStringLiteral("Next >") : next);
    BtnBack->setText(back.isEmpty() ? QStringLiteral("< Back") : back);
}

void TWizardFrame::RunStep(const std::function<void()>& step) {
    ++FStepDepth;
    try {
        step();
    } catch (...) {
        // A step that throws must still lower the count, or every later Cancel would be held back.
        // A pending OnCancel therefore runs before the exception travels on.
        EndStep();
        throw;
    }
    EndStep();
}

void TWizardFrame::EndStep() {
    // Steps may nest: when an inner one ends, the count goes from 2 to 1 and the cancel keeps
    // waiting. The pending flag is cleared before the call, so a step started from OnCancel
    // doesn't deliver the same cancel again.
    if (--FStepDepth == 0 && FCancelPending) {
        FCancelPending = false;
        if (OnCancel) {
            OnCancel();
        }
    }
}

void TWizardFrame::RequestCancel() {
    // Stays set until ClearCancel, even after OnCancel has run. Repeated presses during a step
    // call OnStepCancel each time but leave a single OnCancel for the end.
    FCancelRequested = true;
    if (StepRunning()) {
        FCancelPending = true;
        if (OnStepCancel) {
            OnStepCancel();
        }
        return;
    }
    if (OnCancel) {
        OnCancel();
    }
}

QPixmap WizardSidePicture() {
    QPixmap pixmap(164, 314);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, 314);
    gradient.setColorAt(0, QColor(40, 70, 140));
    gradient.setColorAt(1, QColor(120, 170, 230));
    // A new pixmap's contents are undefined, so the gradient covers all of it first.
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(QColor(60, 60, 60));
    painter.setBrush(Qt::white);
    painter.drawRect(22, 60, 120, 160);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Columns start at 32, 68 and 104 and rows at 70 to 178, so the last tile ends at 132
            // by 206, inside the white sheet.
            painter.fillRect(32 + col * 36, 70 + row * 36, 28, 28,
                             QColor(90 + 40 * col, 120 + 25 * row, 160));
        }
    }
    return pixmap;
}

int GaugeColour(int positionMB, int maximumMB) {
    if (maximumMB <= 0) {
        return 0;
    }
    // Both limits are exclusive: with a maximum of 100, 90 gives 0, 91 and 95 give 1, and 96 gives
    // 2.
    if (positionMB > maximumMB * 0.95) {
        return 2;
    }
    return positionMB > maximumMB * 0.9 ? 1 : 0;
}

void ShowSizeGauge(QProgressBar& gauge, QLabel& caption, int count, qint64 required, qint64 capacity,
                   const QString& suffix) {
    const auto roundMB = [](qint64 bytes) { return int(qRound64(double(bytes) / 1024 / 1024)); };
    const int position = roundMB(required);
    // Without a capacity the required size is its own maximum: 300 MB gives a range of 0 to 300
    // filled to 300. If that rounds to 0, the range becomes 0 to 1 with the value 1, so the bar is
    // still full.
    const int maximum = capacity > 0 ? roundMB(capacity) : position;
    gauge.setRange(0, qMax(maximum, 1));
    // QProgressBar ignores a value outside its range, hence the cap. The colour below uses the
    // uncapped position, so 120 MB against 100 shows a full red bar.
    gauge.setValue(maximum > 0 ? qMin(position, maximum) : 1);
    static const char* const kColours[] = {"navy", "yellow", "red"};
    gauge.setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }")
                            .arg(QLatin1String(kColours[GaugeColour(position, capacity > 0 ? maximum : 0)])));
    caption.setText(AddThousandsSeparators(count) + " pictures (" + FormattedSizeInt(true, required) +
                    suffix);
}
