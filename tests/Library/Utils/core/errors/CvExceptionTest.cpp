/*
 * Shows how CvGuard and PlainGuard run a callable and rethrow its errors with a prefix naming the
 * place. Nested guards build the message from the inside out, while the innermost message, stack
 * and code survive from the first ECvException. PlainGuard keeps errors outside the ECvException
 * type.
 */
#include "Library/Utils/core/errors/CvException.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

TEST(CvException, WrappingAPlainErrorTakesTheWrapperMessageAsInnermost) {
    try {
        CvGuard("TThing.Do failed: ", []() -> int { throw std::runtime_error("disk full"); });
        FAIL();
    } catch (const ECvException& e) {
        EXPECT_EQ(e.Message(), "TThing.Do failed: disk full");
        // A plain error carries no innermost message, so the already prefixed text is taken.
        EXPECT_EQ(e.InnermostMessage, "TThing.Do failed: disk full");
        EXPECT_EQ(e.ErrorCode, 0);
        EXPECT_FALSE(e.StackText.isEmpty());
    }
}

TEST(CvException, WrappingTwiceKeepsTheFirstInnermostStackAndCode) {
    ECvException first("root cause");
    first.ErrorCode = 42;
    first.StackText = "the first stack";
    try {
        // The inner guard catches first, so its prefix lands next to the root cause and the outer
        // one goes in front.
        CvGuard("A.Outer: ", [&] { CvGuard("B.Inner: ", [&] { throw first; }); });
        FAIL();
    } catch (const ECvException& e) {
        EXPECT_EQ(e.Message(), "A.Outer: B.Inner: root cause");
        EXPECT_EQ(e.InnermostMessage, "root cause");
        EXPECT_EQ(e.StackText, "the first stack");
        EXPECT_EQ(e.ErrorCode, 42);
        EXPECT_STREQ(e.what(), "A.Outer: B.Inner: root cause");
    }
}

TEST(CvException, WrappingAFaultStoresItsAddress) {
    const ECvOSFault fault("Access violation", 0x1234);
    const ECvException e = ECvException::CreateFromException(fault, "X.Y: Access violation");
    // The fault's address is carried in ErrorCode.
    EXPECT_EQ(e.ErrorCode, 0x1234);
}

TEST(CvException, PlainGuardRaisesAPlainErrorWithThePrefix) {
    try {
        PlainGuard("GuidToNullString: ", [] { throw ECvPlainError(QString::fromUtf8("bad ü")); });
        // Handlers are tried in order, so this one must precede the general handler to catch the
        // wrong type.
        FAIL();
    } catch (const ECvException&) {
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(ExceptionMessage(e), QString::fromUtf8("GuidToNullString: bad ü"));
    }
}

TEST(CvException, NonStandardObjectsPassThroughUntouched) {
    // An int has no message to prefix, so it must leave the guard as an int.
    EXPECT_THROW(CvGuard("X.Y: ", [] { throw 7; }), int);
}
