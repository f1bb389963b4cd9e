/*
 * Covers the text helpers behind web pages and reports, the test for network paths, and text
 * loading through TSafeFileStream. The encoders differ on purpose in the expected strings: one
 * escapes for HTML, one for form-style URLs, and one writes line breaks in decimal. The loading
 * test also replaces the stream's process-wide retry wait and must restore it afterwards.
 */
#include "Library/Utils/core/WebUtilsBase.h"

#include "Library/Utils/core/streams/LibFileStream.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TEST(WebUtilsBase, PointerTextsForObjectReports) {
    // A null pointer gives plain "nil" in all four combinations, without a dollar sign or link.
    for (const bool dollar : {false, true}) {
        for (const bool link : {false, true}) {
            EXPECT_EQ(PointerToString(nullptr, dollar, link), "nil");
        }
    }
    const void* p = reinterpret_cast<const void*>(quintptr(0xABCDEF));
    // Short addresses are padded to eight digits; longer ones, as below, keep all their digits.
    EXPECT_EQ(PointerToString(p, false, false), "00ABCDEF");
    EXPECT_EQ(PointerToString(p, true, false), "$00ABCDEF");
    EXPECT_EQ(PointerToString(p, true, true),
              "<a class=url href=\"/cvweb/bin/cv.dll/stats?objectaddress=$00ABCDEF\">$00ABCDEF</a>");
    EXPECT_EQ(PointerToString(reinterpret_cast<const void*>(quintptr(0x7F0012345678)), false, false),
              "7F0012345678");
}

TEST(WebUtilsBase, DurationsLeaveOutZeroParts) {
    EXPECT_EQ(DurationToStr(1.5), "1 days 12 hrs");
    EXPECT_EQ(DurationToStr(0), "");
    // 123.25 seconds as a fraction of a day: 2 min, 3 sec and 250 ms, with the zero days and hours
    // left out.
    EXPECT_EQ(DurationToStr((2 * 60 + 3.25) / 86400), "2 min 3 sec 250 ms");
}

TEST(WebUtilsBase, TextHelpers) {
    // A comma starts a new word just as a blank does, and letters inside a word are lowered.
    EXPECT_EQ(ProperCase("mY piCTURES,two words"), "My Pictures,Two Words");
    EXPECT_EQ(ProperCase(""), "");
    EXPECT_EQ(WebSafeString("a&b<c>\"d\"'e'", false), "a&amp;b&lt;c&gt;&quot;d&quot;'e'");
    EXPECT_EQ(WebSafeString("'", true), "&#39;");
    EXPECT_EQ(DashString(3), "---");
    EXPECT_EQ(DashString(-1), "");
    EXPECT_EQ(BlankString(2), "  ");
    EXPECT_EQ(JoinLines({"a", "b"}), "a, b");
}

TEST(WebUtilsBase, UrlEncodingKeepsLettersDigitsAndThreeMarks) {
    // A blank becomes a plus sign, while the underscore is encoded although URLs allow it.
    EXPECT_EQ(UrlEncode("a b_c"), "a+b%5Fc");
    EXPECT_EQ(UrlEncode("Az09-.@/~"), "Az09-.@%2F%7E");
    // Encoding works on UTF-8 bytes, so the single letter é gives two escapes.
    EXPECT_EQ(UrlEncode(QString::fromUtf8("caf\xC3\xA9")), "caf%C3%A9");
}

TEST(WebUtilsBase, WebEscapeWritesLineBreaksAsDecimalCodes) {
    // 13 and 10 are the decimal codes of CR and LF; in hex they would be %0D%0A. Other characters
    // below do use hex, such as %26 for the ampersand.
    EXPECT_EQ(WebEscapeString("a\r\nb", false), "a%13%10b");
    EXPECT_EQ(WebEscapeString("\r|\n", false), "%13|%10");
    EXPECT_EQ(WebEscapeString("&<>\" #'", false), "%26%3C%3E%22%20%23'");
    EXPECT_EQ(WebEscapeString("it's", true), "it%27s");
}

TEST(WebUtilsBase, UncPathsAreNetworkPathsLocalFoldersAreNot) {
    QTemporaryDir dir;
    EXPECT_TRUE(IsNetworkPath("\\\\server\\share\\a.jpg"));
    EXPECT_TRUE(IsNetworkPath("//server/share"));
    EXPECT_FALSE(IsNetworkPath(dir.path()));
    // A path that does not exist yet must still get an answer, here that of its local folder.
    EXPECT_FALSE(IsNetworkPath(dir.path() + "/not/yet/made.jpg"));
    EXPECT_FALSE(IsNetworkPath(""));
}

TEST(WebUtilsBase, LoadTextFileTwinReadsThroughTheSafeStream) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/t.txt";
    // The file has not been written yet: a missing file gives empty text, not an exception.
    EXPECT_EQ(wLoadTextFile(file), "");
    testsupport::writeFile(file, QString::fromUtf8("line \xE2\x82\xAC\r\n").toUtf8());
    EXPECT_EQ(wLoadTextFile(file), QString::fromUtf8("line \xE2\x82\xAC\r\n"));

    const int holder = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    // flock belongs to the open file description, so this lock also blocks a second open within
    // the same process. It lasts until the holder is closed.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // An empty wait lets all 40 tries run through without sleeping.
    TSafeFileStream::SetRetryWait([](int) {});
    try {
        wLoadTextFile(file);
        ADD_FAILURE() << "read a held file";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("wLoadTextFile failed:Tried 40 times"))
            << e.what();
    }
    TSafeFileStream::SetRetryWait({});
    ::close(holder);
}
