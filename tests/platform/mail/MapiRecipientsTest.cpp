// Typed recipient lists: names and addresses, separators, and the text they give back.
#include "platform/mail/MapiRecipients.h"

#include <gtest/gtest.h>

namespace {

struct Parsed {
    QString name;
    QString email;
};

TEST(MapiRecipientsTest, TypedListsParseIntoNamesAndAddresses) {
    struct Case {
        const char* text;
        std::vector<Parsed> expected;
    };
    const Case cases[] = {
        {"Ann <a@x.org>; b@y.org", {{"Ann", "a@x.org"}, {"", "b@y.org"}}},
        {"  b@y.org  ", {{"", "b@y.org"}}},
        {"Ann Lee <a@x.org", {{"Ann Lee", "a@x.org"}}},
        {"<SMTP:a@x.org> trailing", {{"", "a@x.org"}}},
        // An empty part before a separator is a recipient; a final empty part is not.
        {"a@x.org,,b@y.org;", {{"", "a@x.org"}, {"", ""}, {"", "b@y.org"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        TMapiRecipients list;
        list.SetToString(c.text);
        ASSERT_EQ(list.Count(), int(c.expected.size())) << c.text;
        for (int i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.GetRecipient(i)->Name(), c.expected[size_t(i)].name) << c.text;
            EXPECT_EQ(list.GetRecipient(i)->Email(), c.expected[size_t(i)].email) << c.text;
            EXPECT_EQ(list.GetRecipient(i)->Kind, mrkTo);
        }
    }
}

TEST(MapiRecipientsTest, TextRoundTripsAndKindsStayApart) {
    TMapiRecipients list;
    list.SetToString("Ann <a@x.org>; b@y.org");
    list.SetCCString("Cy <c@z.org>");
    EXPECT_EQ(list.GetToString(), "Ann <a@x.org>, b@y.org");
    EXPECT_EQ(list.GetCCString(), "Cy <c@z.org>");

    TMapiRecipients again;
    again.SetToString(list.GetToString());
    EXPECT_EQ(again.GetToString(), list.GetToString());
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.GetRecipient(1)->Email(), "b@y.org");

    // Setting the To text again replaces the To recipients only.
    list.SetToString("d@w.org");
    EXPECT_EQ(list.GetToString(), "d@w.org");
    EXPECT_EQ(list.GetCCString(), "Cy <c@z.org>");
}

} // namespace
