#include "main/windows/FormAbout.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/system/Branding.h"
#include "main/frame/FormMainFrm.h"
#include "main/startup/AppErrors.h"
#include "main/windows/FormSysInfo.h"

#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPictureWidth = 420;
constexpr int kPictureHeight = 150;
constexpr int kButtonMargin = 10;

// The window's picture: drawn here, as the program carries no image files of its own.
QPixmap AboutPicture(const QString& productName) {
    // A new QPixmap holds undefined pixels, so the gradient has to cover the whole of it before
    // anything else is drawn.
    QPixmap pixmap(kPictureWidth, kPictureHeight);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, kPictureWidth, kPictureHeight);
    gradient.setColorAt(0, QColor(28, 64, 112));
    gradient.setColorAt(1, QColor(96, 160, 200));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 60));
    // The circles step right and down while they shrink: the first has its centre at (330, 40) and
    // radius 60, the last at (390, 85) and radius 20.
    for (int i = 0; i < 6; ++i) {
        painter.drawEllipse(QPoint(330 + 12 * i, 40 + 9 * i), 60 - 8 * i, 60 - 8 * i);
    }
    QFont font = painter.font();
    font.setPointSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(24, 0, kPictureWidth - 48, kPictureHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     productName);
    return pixmap;
}

} // namespace

QString AboutVersionText(const QString& fileVersion) {
    // Padding to four parts keeps the indexing below in range: "7.1" becomes 7, 1, 0, 0 and shows
    // as 7.1.
    QStringList parts = fileVersion.split(u'.');
    while (parts.size() < 4) {
        parts << QStringLiteral("0");
    }
    int shown = 2;
    if (parts[3] != QLatin1String("0")) {
        shown = 4;
    } else if (parts[2] != QLatin1String("0")) {
        shown = 3;
    }
    return QStringLiteral("Version: ") + parts.mid(0, shown).join(u'.');
}

QString AboutCopyrightText(int year) {
    return QStringLiteral("Copyright © %1 2002-%2").arg(BrandingRecord().CompanyName).arg(year);
}

TFormSplash::TFormSplash(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Ambrelis"));
    ImageNormal = new QLabel(this);
    ImageNormal->setPixmap(AboutPicture(BrandingRecord().ProductName));
    LblApplication = new QLabel(this);
    QFont big = LblApplication->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    LblApplication->setFont(big);
    LblRelease = new QLabel(this);
    LabelCopyright = new QLabel(this);
    LabelRights = new QLabel(QStringLiteral("All rights reserved."), this);
    LabelCredits =
        new QLabel(QStringLiteral("Contains libvips, libjpeg-turbo, LibRaw, Exiv2 and FFmpeg."), this);
    LabelCredits->setWordWrap(true);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setDefault(true);
    BtnInfo = new QPushButton(QStringLiteral("Info"), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ImageNormal);
    auto* text = new QVBoxLayout;
    text->setContentsMargins(16, 10, 16, 10);
    for (QLabel* label : {LblApplication, LblRelease, LabelCopyright, LabelRights, LabelCredits}) {
        text->addWidget(label);
    }
    layout->addLayout(text);
    // Room for the two buttons, which are placed by hand to keep their distance to the edge.
    layout->addSpacing(BtnOK->sizeHint().height() + 2 * kButtonMargin);
    // The same width as the picture, which with the layout's zero margins fills the window from
    // edge to edge.
    setFixedWidth(kPictureWidth);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    // The callback is looked up at the click, so it can be set after construction.
    connect(BtnInfo, &QPushButton::clicked, this, [this] {
        if (OnShowInfo) {
            OnShowInfo();
        }
    });
    FormShow();
}

void TFormSplash::FormShow() {
    LblApplication->setText(BrandingRecord().ProductName);
    LblRelease->setText(AboutVersionText(GetProgramVersionText()));
    LabelCopyright->setText(AboutCopyrightText(QDate::currentDate().year()));
}

// Both buttons take OK's size hint, so they match. In a window 420 wide with a hint 80 wide, OK
// starts at 330 and Info at 240.
void TFormSplash::PlaceButtons() {
    const QSize size = BtnOK->sizeHint();
    const int top = height() - size.height() - kButtonMargin;
    BtnOK->setGeometry(width() - kButtonMargin - size.width(), top, size.width(), size.height());
    BtnInfo->setGeometry(BtnOK->x() - kButtonMargin - size.width(), top, size.width(), size.height());
}

void TFormSplash::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceButtons();
}

void TFormSplash::mousePressEvent(QMouseEvent* event) {
    // The labels and the picture pass their clicks on to the window.
    if (event->button() == Qt::RightButton) {
        if (OnShowDebugLog) {
            OnShowDebugLog();
        }
    } else if (event->button() == Qt::LeftButton) {
        accept();
    }
}

// The base handler is not called, so Escape accepts the dialog too instead of rejecting it. Keys
// that the focused button handles itself, such as Space, do not arrive here.
void TFormSplash::keyPressEvent(QKeyEvent* event) {
    Q_UNUSED(event);
    accept();
}

void ShowAbout() {
    CvGuard(" Error in FormMainFrm.About1Click: ", [] {
        TFormSplash about(FormMainFrm);
        // FormMainFrm is tested at the click, not when the callback is set. The dialog stays open
        // after a right click.
        about.OnShowDebugLog = [] {
            if (FormMainFrm) {
                FormMainFrm->ShowDebugLogWindow();
            }
        };
        about.OnShowInfo = [] { ShowSystemInformation(); };
        about.exec();
    });
}
