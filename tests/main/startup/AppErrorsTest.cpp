/*
 * Checks the encoding of form parameters, the exception report in the log, the send button of the
 * error window and the report a fatal signal leaves. The tests that need a log point the global
 * LogFileName at a file in a temporary directory and put the old name back at their end, because
 * the whole process shares it. The window test also swaps the static hooks of TFormGPF, so no real
 * box opens and nothing is sent.
 */
#include "main/startup/AppErrors.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "main/windows/FormGPF.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <QTemporaryDir>
#include <csignal>

TEST(AppErrorsTest, AddParmEncodesEveryValueSafely) {
    struct Case {
        QString form, name, value, expected;
    };
    // An empty value adds nothing, not even "a=". The "&" goes in only when the form already has
    // text, and "&", "=", "%" and "+" inside a value are escaped so that they can't pass for
    // separators. Other text is encoded by its UTF-8 bytes: the two bytes of "é" give %C3%A9.
    const std::vector<Case> cases = {
        {"", "a", "", ""},
        {"x=1", "a", "", "x=1"},
        {"", "a", "b", "a=b"},
        {"", "text", "two words", "text=two%20words"},
        {"x=1", "t", "a&b=c%d+e", "x=1&t=a%26b%3Dc%25d%2Be"},
        {"", "t", QString::fromUtf8("caf\xC3\xA9"), "t=caf%C3%A9"},
    };
    for (const Case& c : cases) {
        // AddParm changes its first argument in place, and the case is const.
        QString form = c.form;
        AddParm(form, c.name, c.value);
        EXPECT_EQ(form, c.expected);
    }
}

TEST(AppErrorsTest, ReportGoesToTheErrorLogWithAlignedLabels) {
    QTemporaryDir dir;
    const QString saved = LogFileName;
    LogFileName = dir.path() + "/ambrelis.log";
    try {
        throw ECvException("FormX.Thing: broken");
    } catch (const ECvException& e) {
        WriteAppExceptionReport(ExceptionClassName(e), e.Message(), e.StackText);
    }
    const QString log = QString::fromUtf8(testsupport::readFile(LogFileName));
    LogFileName = saved;
    EXPECT_TRUE(log.contains("================ "));
    EXPECT_TRUE(log.contains("Application Release: " + GetProgramVersionText()));
    // These labels are padded to 17 characters before the colon: "O/S Release" has 11 and gets six
    // spaces. "Application Release" has 19 and runs past that column.
    EXPECT_TRUE(log.contains("O/S Release      : "));
    EXPECT_TRUE(log.contains("System Memory    : "));
    EXPECT_TRUE(log.contains("Exception type   : ECvException"));
    EXPECT_TRUE(log.contains("Error Text       : FormX.Thing: broken"));
}

TEST(AppErrorsTest, SendingWithoutALogFileSaysSoAndAFailedSendNamesTheFile) {
    QTemporaryDir dir;
    const QString saved = LogFileName;
    LogFileName = dir.path() + "/ambrelis.log";
    std::vector<std::pair<QString, QString>> boxes;
    const auto savedBox = TFormGPF::ShowBox;
    // The replacement refers to the local boxes, so it must not outlive this test.
    TFormGPF::ShowBox = [&](const QString& title, const QString& text, bool) {
        boxes.emplace_back(title, text);
    };
    {
        // Nothing has written the log yet, so the click finds no file.
        TFormGPF form;
        form.show();
        EXPECT_TRUE(testsupport::clickOn(form.BtnSend));
    }
    ASSERT_EQ(boxes.size(), std::size_t(1));
    EXPECT_EQ(boxes[0].first, "Information");
    EXPECT_EQ(boxes[0].second, "There is not an error log file to send !");

    // With a file in place the click gets as far as SendLogFile, which throws as a failed send
    // would.
    testsupport::writeFile(LogFileName, "report");
    TFormGPF::SendLogFile = [](const QString&) { throw ECvPlainError("offline"); };
    {
        TFormGPF form;
        form.show();
        EXPECT_TRUE(testsupport::clickOn(form.BtnSend));
    }
    ASSERT_EQ(boxes.size(), std::size_t(2));
    EXPECT_EQ(boxes[1].first, "Error");
    EXPECT_TRUE(boxes[1].second.startsWith("Error sending log file: offline\r\nYou can e-mail the file \"" +
                                           LogFileName));
    TFormGPF::SendLogFile = nullptr;
    TFormGPF::ShowBox = savedBox;
    LogFileName = saved;
}

TEST(AppErrorsDeathTest, AFatalSignalWritesTheReportToTheLogAndTheStandardErrorFirst) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child writes where this process reads
    QTemporaryDir dir;
    const QString saved = LogFileName;
    LogFileName = dir.path() + "/ambrelis.log";
    // The statement runs in a child process, which inherits the log name set above; this process
    // lives on and reads the file the child wrote.
    EXPECT_DEATH(
        {
            InstallFatalSignalHandler();
            std::raise(SIGSEGV);
        },
        // The standard error gets the report too.
        "Exception type +: SIGSEGV.*Call stack:");
    const QString log = QString::fromUtf8(testsupport::readFile(LogFileName));
    LogFileName = saved;
    EXPECT_TRUE(log.contains("Application Release: "));
    EXPECT_TRUE(log.contains("Exception type   : SIGSEGV"));
    EXPECT_TRUE(log.contains("Call stack:"));
}
