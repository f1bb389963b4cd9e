// The online import's requests run off the window thread: against a server that takes the
// connection and never answers, the wizard keeps painting and a click on Cancel ends the
// request within a second.
#include "ImportFixture.h"

#include "Library/Utils/system/LibRegistry.h"
#include "common/DeadServers.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

using namespace importtest;

class RequestCancelTest : public ImportProgramTest {};

TEST_F(RequestCancelTest, CancelEndsARequestToASilentServerWithinASecond) {
    deadservers::SilentListener silent;
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer",
                        QStringLiteral("http://127.0.0.1:%1").arg(silent.Port));
    TFormMainFrm& frm = StartLibrary();

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    QElapsedTimer sinceCancel;
    qint64 cancelToEnd = -1;
    QString status;
    QString page;
    WhenWizardRuns([&](TFormImportWizard& form) {
        QTest::mouseClick(form.rbWebAccount, Qt::LeftButton);
        QTest::mouseClick(form.BtnNext, Qt::LeftButton);
        QTest::mouseClick(form.rbImportGuest, Qt::LeftButton);
        form.EditGuestEmail->setFocus();
        QTest::keyClicks(form.EditGuestEmail, "guest@example.com");
        // Cancel once the request has waited for a while on the silent server. A busy machine
        // may take a while to send it: the wait counts from when the wizard began to load.
        QElapsedTimer sinceLoading;
        QTimer cancelWhenWaited;
        cancelWhenWaited.setInterval(10);
        QObject::connect(&cancelWhenWaited, &QTimer::timeout, [&] {
            if (!form.LoadingWeb) {
                return;
            }
            if (!sinceLoading.isValid()) {
                sinceLoading.start();
            }
            if (sinceLoading.elapsed() >= 300) {
                cancelWhenWaited.stop();
                sinceCancel.start();
                QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
            }
        });
        cancelWhenWaited.start();
        sinceTick.start();
        ticker.start();
        QTest::mouseClick(form.BtnNext, Qt::LeftButton);
        cancelToEnd = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        ticker.stop();
        page = form.NoteWizard->currentWidget()->objectName();
        status = form.LbLoadStatus->text();
        QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
    });
    Trigger(frm, "ActionImportCorvane");
    EXPECT_GE(cancelToEnd, 0) << "the request ended before Cancel was clicked";
    EXPECT_LT(cancelToEnd, 1000);
    // A request waiting on the window's thread holds it until the silent server's time-out
    // (Cancel cannot be clicked meanwhile); the bound leaves room for a machine under load,
    // where the page's own set-up alone was seen to take up to half a second.
    EXPECT_LT(longestGap, 1000) << "the window stopped answering while the request ran";
    EXPECT_EQ(page, "tsLoadingWebNdx");
    // A cancelled load has nothing to tell.
    EXPECT_EQ(status, "Errors occurred when loading import data.");
    EXPECT_TRUE(Prompter->Shown.isEmpty()) << Prompter->Shown.join(" | ").toStdString();
}
