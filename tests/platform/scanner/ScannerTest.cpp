// The scanner object's protocol against a scripted source manager: what it sends and when it
// stops.
#include "platform/scanner/Scanner.h"

#include <gtest/gtest.h>

#include <deque>

using namespace twain;

namespace {

// Records the capabilities set and answers with a script: the messages the source posts, the
// pages it has, and how often image information fails.
class ScriptedManager : public TScanSourceManager {
public:
    // Held by the fixture and shared by reference, so a test can load it before a scan and see
    // afterwards what the manager was asked to do.
    struct Script {
        // Taken from the front, one for each NextMessage call. A list that ends too early fails
        // the test, so each scan that waits for messages needs one that ends it.
        std::deque<int> Messages;
        // Pages pending after each XFERREADY, in order.
        std::deque<int> Batches;
        // Counts down with each failed request; once it is 0 the requests succeed.
        int InfoFailures = 0;
        int InfoAsked = 0;
        // Keeps the last value for each capability, so setting one twice leaves a single entry.
        std::map<uint16_t, int32_t> Caps;
        bool Opened = false;
        bool Closed = false;
    };
    explicit ScriptedManager(Script& s) : S(s) {}
    // Answers by data type. Status, parent and identity requests are handled before the check of
    // dest, since they can come while no source is open; what follows them must name the opened
    // source.
    uint16_t Entry(const TW_IDENTITY&, TW_IDENTITY* dest, uint32_t dg, uint16_t dat, uint16_t msg,
                   void* data) override {
        if (dat == DAT_STATUS) {
            static_cast<TW_STATUS*>(data)->ConditionCode = TWCC_BUMMER;
            return TWRC_SUCCESS;
        }
        if (dat == DAT_PARENT) {
            return TWRC_SUCCESS;
        }
        if (dat == DAT_IDENTITY) {
            auto* id = static_cast<TW_IDENTITY*>(data);
            // The list holds exactly one source: the first request gives it and the next one
            // reports the end.
            switch (msg) {
            case MSG_GETFIRST:
                id->ProductName = QStringLiteral("Scripted");
                return TWRC_SUCCESS;
            case MSG_GETNEXT:
                return TWRC_ENDOFLIST;
            case MSG_OPENDS:
                // An arbitrary mark of the opened source; the check further down expects it on
                // later requests.
                id->Id = 7;
                S.Opened = true;
                return TWRC_SUCCESS;
            case MSG_CLOSEDS:
                S.Closed = true;
                return TWRC_SUCCESS;
            }
            return TWRC_FAILURE;
        }
        EXPECT_TRUE(dest && dest->Id == 7);
        if (dat == DAT_CAPABILITY) {
            auto* cap = static_cast<TW_CAPABILITY*>(data);
            S.Caps[cap->Cap] = cap->Item;
            return TWRC_SUCCESS;
        }
        if (dat == DAT_EVENT) {
            auto* e = static_cast<TW_EVENT*>(data);
            // Here pEvent holds the message number itself instead of a pointer to an event, so it
            // can be copied straight into TWMessage.
            e->TWMessage = uint16_t(e->pEvent);
            // Each XFERREADY loads the next batch as the number of waiting pages. With no batch
            // left the count stays as it was.
            if (e->pEvent == MSG_XFERREADY && !S.Batches.empty()) {
                FPending = S.Batches.front();
                S.Batches.pop_front();
            }
            return TWRC_DSEVENT;
        }
        if (dat == DAT_IMAGEINFO) {
            ++S.InfoAsked;
            if (S.InfoFailures > 0) {
                --S.InfoFailures;
                return TWRC_FAILURE;
            }
            // The fraction is deliberate: the callback must receive 300, so a resolution is cut to
            // a whole number and not rounded to 301.
            static_cast<TW_IMAGEINFO*>(data)->XResolution = 300.7;
            static_cast<TW_IMAGEINFO*>(data)->YResolution = 150;
            return TWRC_SUCCESS;
        }
        if (dat == DAT_IMAGENATIVEXFER) {
            static_cast<TW_NATIVEXFER*>(data)->Bitmap = QImage(4, 4, QImage::Format_RGB888);
            // An image is filled in either way; the return code alone tells whether a page was
            // there.
            return FPending > 0 ? TWRC_XFERDONE : TWRC_FAILURE;
        }
        if (dat == DAT_PENDINGXFERS) {
            // Ending a transfer takes one page off, never going below zero, and another message
            // drops the rest. A batch of 3 thus reports 2, 1 and 0 after its pages.
            FPending = msg == MSG_ENDXFER ? std::max(0, FPending - 1) : 0;
            static_cast<TW_PENDINGXFERS*>(data)->Count = int16_t(FPending);
            return TWRC_SUCCESS;
        }
        (void)dg;
        return TWRC_SUCCESS;
    }
    int NextMessage() override {
        // A real manager would wait here; failing at once keeps a wrong script from hanging the
        // test run.
        if (S.Messages.empty()) {
            ADD_FAILURE() << "the scanner waited for a message the source never posts";
            return 0;
        }
        const int m = S.Messages.front();
        S.Messages.pop_front();
        return m;
    }

private:
    Script& S;
    int FPending = 0;
};

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each manager made starts with no pending pages but works on the same S, so S can be
        // replaced between scans.
        SetScanSourceManagerFactory([this] { return std::make_unique<ScriptedManager>(S); });
    }
    void TearDown() override { SetScanSourceManagerFactory(nullptr); }
    int Scan(TScanner& scanner) {
        int pages = 0;
        scanner.Acquire([&](const QImage&, int x, int y) {
            EXPECT_EQ(x, 300);
            EXPECT_EQ(y, 150);
            ++pages;
        });
        return pages;
    }
    ScriptedManager::Script S;
};

TEST_F(ScannerTest, OnlyOneScannerAtATime) {
    TScanner first;
    // Caught by hand because the message is checked too, which EXPECT_THROW cannot do.
    try {
        TScanner second;
        FAIL();
    } catch (const EScannerError& e) {
        EXPECT_STREQ(e.what(), "Only one scanner object is permitted");
    }
    // The failed second object left the first one's flag alone.
    EXPECT_THROW(TScanner(), EScannerError);
}

TEST_F(ScannerTest, WithoutASourceManagerNothingIsListedOrScanned) {
    // Replaces the factory from SetUp with one that gives no manager. Acquire then returns without
    // an error and without calling back.
    SetScanSourceManagerFactory([] { return std::unique_ptr<TScanSourceManager>(); });
    TScanner scanner;
    QStringList names{QStringLiteral("x")};
    scanner.GetSourceNames(names);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(Scan(scanner), 0);
}

TEST_F(ScannerTest, CapabilitiesSentDependOnTheDialog) {
    // The close request comes before any page, so the scan does nothing but open, send its
    // capabilities and close.
    S.Messages = {MSG_CLOSEDSREQ};
    {
        // The inner scope destroys this scanner before the next is made, as two cannot exist
        // together.
        TScanner scanner;
        scanner.SetImageType(5);
        scanner.SetXResolution(300);
        scanner.SetYResolution(300);
        Scan(scanner);
    }
    // With the source's dialog only the transfer settings go out.
    EXPECT_EQ(S.Caps,
              (std::map<uint16_t, int32_t>{{CAP_XFERCOUNT, -1}, {ICAP_XFERMECH, 0}, {ICAP_UNITS, 0}}));

    // Without clearing, values left by the first scan would mix with those of the second.
    S.Caps.clear();
    S.Messages = {MSG_CLOSEDSREQ};
    TScanner scanner;
    scanner.SetShowUI(false);
    scanner.SetImageType(5);
    scanner.SetXResolution(300);
    scanner.SetYResolution(300);
    Scan(scanner);
    // Image type 5 is sent as RGB with 24 bits, beside the resolution set above; none of these
    // went out while the dialog was shown.
    EXPECT_EQ(S.Caps[ICAP_PIXELTYPE], TWPT_RGB);
    EXPECT_EQ(S.Caps[ICAP_BITDEPTH], 24);
    EXPECT_EQ(S.Caps[ICAP_XRESOLUTION], 300);
    EXPECT_EQ(S.Caps[ICAP_YRESOLUTION], 300);

    scanner.SetImageType(6);
    S.Messages = {MSG_CLOSEDSREQ};
    // The scan before has already set Closed, so it is reset to prove that the failing scan closes
    // the source itself.
    S.Closed = false;
    EXPECT_THROW(Scan(scanner), ETwainError);
    EXPECT_TRUE(S.Closed) << "an error after opening still closes the source";
}

TEST_F(ScannerTest, TransfersEndAsTheSourceSays) {
    // Pages is the number of callbacks expected. Two failures of the image information are
    // followed by a third request that succeeds, giving 1 page; three failures give 0, although
    // the batch holds 2.
    struct Case {
        const char* Name;
        std::deque<int> Messages;
        std::deque<int> Batches;
        bool KeepOpen;
        int InfoFailures;
        int Pages;
    } cases[] = {
        {"close request before any page", {MSG_CLOSEDSREQ}, {}, false, 0, 0},
        {"three pending pages", {MSG_XFERREADY, MSG_CLOSEDSREQ}, {3}, false, 0, 3},
        {"two scans in one dialog", {MSG_XFERREADY, MSG_XFERREADY, MSG_CLOSEDSREQ}, {1, 2}, false, 0, 3},
        {"keep open waits for the later page",
         {MSG_XFERREADY, MSG_XFERREADY, MSG_CLOSEDSREQ},
         {1, 1},
         true,
         0,
         2},
        {"keep open ends on the close request", {MSG_XFERREADY, MSG_CLOSEDSREQ}, {1}, true, 0, 1},
        {"image information failing twice is asked again", {MSG_XFERREADY, MSG_CLOSEDSREQ}, {1}, false, 2, 1},
        {"image information failing three times ends it", {MSG_XFERREADY, MSG_CLOSEDSREQ}, {2}, false, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh script also clears Opened and Closed, which would otherwise still be true from
        // the case before.
        S = ScriptedManager::Script();
        S.Messages = c.Messages;
        S.Batches = c.Batches;
        S.InfoFailures = c.InfoFailures;
        TScanner scanner;
        scanner.SetKeepOpen(c.KeepOpen);
        EXPECT_EQ(Scan(scanner), c.Pages);
        // An empty queue shows that the scanner read on to the close request instead of stopping
        // after the last page.
        EXPECT_TRUE(S.Messages.empty());
        EXPECT_TRUE(S.Opened && S.Closed);
    }
}

} // namespace
