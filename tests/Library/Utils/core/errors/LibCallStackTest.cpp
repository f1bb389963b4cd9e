/*
 * Checks call stacks in two ways. Real captures come from small probe functions, and their text is
 * only searched for names, because addresses differ between runs. The layout is checked with
 * hand-made frames passed to LoadFrames, where the exact output line can be stated. Lines turns a
 * stack of either kind into text.
 */
#include "Library/Utils/core/errors/LibCallStack.h"

#include "CallStackProbe.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

// Exported, never inlined: the captured stacks must name them.
__attribute__((noinline)) std::unique_ptr<TCvCallStack> GrabFromProbeFunction() {
    auto stack = std::make_unique<TCvCallStack>(true);
    asm volatile("" ::: "memory"); // keeps the call from becoming a tail call
    return stack;
}

__attribute__((noinline)) void RaiseFromProbeFunction() {
    throw ECvException("probe failure");
}

namespace {

// Parameters follow the order of the printed columns, while the braces fill the item in its own
// order, with the function ahead of both numbers.
TCvStackItem Frame(quintptr address, const char* module, const char* unit, qint32 line, qint32 relative,
                   const char* function) {
    return {address, module, unit, function, line, relative};
}

QStringList Lines(TCvCallStack& stack, const QString& prefix = QString()) {
    QStringList lines;
    stack.OutputToStrings(prefix, lines);
    return lines;
}

} // namespace

TEST(LibCallStack, GrabTraceNamesTheCallerAndHidesItsOwnFrames) {
    auto stack = GrabFromProbeFunction();
    ASSERT_FALSE(stack->IsEmpty());
    const QString text = Lines(*stack).join('\n');
    EXPECT_TRUE(text.contains("GrabFromProbeFunction")) << qPrintable(text);
    EXPECT_FALSE(text.contains("TCvCallStack::")) << qPrintable(text);
    EXPECT_FALSE(text.contains("CurrentThreadFrames")) << qPrintable(text);
}

TEST(LibCallStack, LinesShowWhereTheCodeHasDebugInformationAndStayEmptyElsewhere) {
#if !defined(__GNUC__) || defined(__clang__)
    // Clang defines __GNUC__ too, hence the second half of the condition.
    GTEST_SKIP() << "line numbers come from GCC's libbacktrace";
#endif
    int line = 0;
    // The probe reports its own line through the pointer, so no number has to be kept in step with
    // its source.
    auto withDebugInfo = GrabWithDebugInfo(&line);
    auto without = GrabFromProbeFunction(); // this file is built without debug information
    const auto lineOf = [](const TCvCallStack& stack, const char* function) {
        for (int i = 0; i < stack.EntryCount(); ++i) {
            if (stack.Entry(i)->FunctionName.contains(QLatin1String(function))) {
                return stack.Entry(i)->LineNumber;
            }
        }
        return -1;
    };
    EXPECT_EQ(lineOf(*withDebugInfo, "GrabWithDebugInfo"), line);
    EXPECT_EQ(lineOf(*without, "GrabFromProbeFunction"), 0);
    QStringList lines;
    withDebugInfo->OutputToStrings(QString(), lines);
    // If no line matches, value(0) gives an empty string and the check fails without a bad index.
    // The blanks around the number keep 12 from matching inside 120.
    EXPECT_TRUE(lines.filter("GrabWithDebugInfo").value(0).contains(" " + QString::number(line) + " "))
        << qPrintable(lines.join('\n'));
}

TEST(LibCallStack, IsEmptyWithoutCaptureOrWithoutFrames) {
    TCvCallStack notGrabbed(false);
    EXPECT_TRUE(notGrabbed.IsEmpty());
    EXPECT_FALSE(notGrabbed.HasEntryList());
    notGrabbed.Clear(); // nothing to clear yet
    TCvCallStack noFrames(false);
    // Loading nothing still creates the list, so HasEntryList and IsEmpty are both true.
    noFrames.LoadFrames({});
    EXPECT_TRUE(noFrames.HasEntryList());
    EXPECT_TRUE(noFrames.IsEmpty());
}

TEST(LibCallStack, ColumnsAreAlignedAndInternalFramesNeitherShowNorWiden) {
    TCvCallStack stack(false);
    stack.LoadFrames({
        Frame(0xABC, "ambrelis", "TPict", 120, 0, "TPict::SetCaption"),
        Frame(0x12345678, "libQt6Core.so.6", "", 0, 7, "QString::append"),
        Frame(0x1, "m", "u", 0, 0, "f"),
        Frame(0x1234567890, "a-very-long-module-name", "libCALLstack", 99999, 0, "LibCallStack::Internal"),
    });
    const QStringList lines = Lines(stack, "> ");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "> 00000ABC ambrelis        TPict 120 TPict::SetCaption");
    // The function column is padded too.
    EXPECT_EQ(lines[1], "> 12345678 libQt6Core.so.6         7 QString::append  ");
    // Both line numbers 0: an empty column, yet the width counts one character for it.
    EXPECT_EQ(lines[2], "> 00000001 m               u         f                ");
    EXPECT_EQ(stack.ColumnWidths().Line, 3);
}

TEST(LibCallStack, WithoutTheAddressColumnItsTextAndBlankAreGone) {
    TCvCallStack stack(false);
    stack.LoadFrames({Frame(0xABC, "mod", "Unit", 5, 0, "Fn")});
    stack.IncludeAddressColumnInOutput = false;
    // A single row sets the column widths itself, so no padding appears, only the blanks between
    // columns.
    EXPECT_EQ(Lines(stack), QStringList{"mod Unit 5 Fn"});
}

TEST(LibCallStack, OutputDebugWritesTheSameLines) {
    TCvCallStack stack(false);
    stack.LoadFrames({Frame(0xABC, "mod", "Unit", 5, 0, "Fn")});
    QStringList seen;
    // The list is declared before the capture, so it outlives the callback that refers to it.
    TDebugOutputCapture capture([&](const QString& line) { seen << line; });
    stack.OutputDebug("  ");
    EXPECT_EQ(seen, Lines(stack, "  "));
}

TEST(LibCallStack, JustifyCutsOrPads) {
    struct Case {
        const char* text;
        int width;
        const char* left;
        const char* right;
    } cases[] = {
        {"abc", 5, "abc  ", "  abc"}, {"abcdef", 3, "abc", "abc"}, {"", 2, "  ", "  "}, {"x", 0, "", ""}};
    // Text that is too long loses its end in both functions: RightJustify of "abcdef" to 3 gives
    // "abc", not "def".
    for (const Case& c : cases) {
        EXPECT_EQ(TCvCallStackEntry::LeftJustify(c.text, c.width), c.left) << c.text;
        EXPECT_EQ(TCvCallStackEntry::RightJustify(c.text, c.width), c.right) << c.text;
    }
    // Zero becomes empty text, as in the blank number column of a frame without lines.
    EXPECT_EQ(TCvCallStackEntry::IntToStrEx(0), "");
    EXPECT_EQ(TCvCallStackEntry::IntToStrEx(-12), "-12");
}

TEST(LibCallStack, ExceptionStackTextNamesTheRaisingRoutine) {
    try {
        RaiseFromProbeFunction();
        FAIL();
    } catch (const ECvException& e) {
        EXPECT_TRUE(e.StackText.contains("RaiseFromProbeFunction")) << qPrintable(e.StackText);
        EXPECT_FALSE(e.StackText.contains("CurrentStackText")) << qPrintable(e.StackText);
    }
}

TEST(LibCallStack, EntriesKnowTheirOwnClass) {
    auto stack = GrabFromProbeFunction();
    EXPECT_TRUE(stack->HasOwnClassInfo());
    // Index 0 is valid because a real capture holds at least the probe's frame.
    EXPECT_TRUE(stack->Entry(0)->HasOwnClassInfo());
    EXPECT_EQ(stack->ChildObject()->ClassName(), "TList");
}
