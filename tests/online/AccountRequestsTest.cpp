// The account requests' bodies and the checks of the typed fields.
#include "online/AccountRequests.h"
#include "Library/Utils/system/LibEncrypt.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Splits the body while it is still percent-encoded, so an & or = inside a value, sent as %26 or
// %3D, can't be taken for a separator. Order and duplicates are kept, and an empty body gives one
// empty key, not an empty list.
QStringList Keys(const QString& body) {
    QStringList keys;
    for (const QString& pair : body.split('&')) {
        keys << pair.section('=', 0, 0);
    }
    return keys;
}

// Undoes the percent-encoding only; a scrambled password still has to be unscrambled by the
// caller. A missing key gives an empty string, the same as a key with an empty value.
QString Value(const QString& body, const QString& key) {
    return QUrlQuery(body).queryItemValue(key, QUrl::FullyDecoded);
}

QStringList Messages(const QList<TFieldProblem>& problems) {
    QStringList texts;
    for (const TFieldProblem& p : problems) {
        texts << p.Message;
    }
    return texts;
}

} // namespace

TEST(AccountRequestsTest, EachActionSendsItsKeysInOrder) {
    // The values go in the order email, first name, last name, password, confirmation, the same
    // order as the field numbers 0 to 4 in the checks below.
    const TNewAccount ann{"ann@example.org", "Mary Ann", "", "pw", "pw"};
    struct Case {
        QString body;
        QStringList keys;
    };
    const Case cases[] = {
        {AddNewBody(ann, false), {"fname", "email", "password"}}, // an empty last name sends no key
        {AddNewBody({"ann@example.org", "Ann", "Lee", "pw", "pw"}, true),
         {"fname", "lname", "email", "password", "noeval"}},
        {ModifyEmailBody("{U}", "new@example.org", "SEC"), {"userid", "new_email", "usec"}},
        {ModifyPersonalBody("{U}", "Ann", "Lee", "SEC"), {"userid", "fname", "lname", "usec"}},
        {ModifyPasswordBody("{U}", "new", "SEC"), {"userid", "new_password", "usec"}},
        {RequestEvalBody("{U}", "SEC", 1), {"userid", "usec", "EvalType"}},
    };
    for (const Case& c : cases) {
        // Comparing whole lists makes a missing, extra or reordered key fail; the values are not
        // looked at here.
        EXPECT_EQ(Keys(c.body), c.keys) << c.body.toStdString();
    }
    // The space, & and = in the names would break the body apart if they were sent unencoded.
    const QString body = AddNewBody({"ann@example.org", "Mary Ann", "Lee & Co=1", "p w", "p w"}, true);
    // The closing & in the prefix proves that the last name ends there and that another pair
    // follows.
    EXPECT_TRUE(body.startsWith("fname=Mary%20Ann&lname=Lee%20%26%20Co%3D1&")) << body.toStdString();
    EXPECT_EQ(Value(body, "noeval"), "1");
    EXPECT_EQ(UnscrambleTextWithDefaultKey(Value(body, "password")), "p w");
    EXPECT_EQ(UnscrambleTextWithDefaultKey(Value(ModifyPasswordBody("{U}", "n", "S"), "new_password")), "n");
}

TEST(AccountRequestsTest, ChecksAsATable) {
    struct Case {
        QList<TFieldProblem> problems;
        QStringList messages;
        // Index of the input that the first problem points to, counted from 0 in the order of the
        // check's arguments; -1 means no problem is expected.
        int field;
    };
    // The new account rows expect one message even when two fields are empty, as with password and
    // confirmation both "". ModifyEmailCheckReq can report several: two empty addresses give two
    // messages, in that order. The row with "p " and "p" expects no problem, so outer spaces must
    // not count as a mismatch.
    const Case cases[] = {
        {AddNewCheckReq({" ", "A", "B", "p", "p"}), {"Please enter your email address."}, 0},
        {AddNewCheckReq({"ann", "A", "B", "p", "p"}),
         {"Please enter a valid email address (name@example.com)."},
         0},
        {AddNewCheckReq({"ann@example.org", "", "B", "p", "p"}), {"Please enter your first name."}, 1},
        {AddNewCheckReq({"ann@example.org", "A", " ", "p", "p"}), {"Please enter your last name."}, 2},
        {AddNewCheckReq({"ann@example.org", "A", "B", "", ""}), {"Please enter a password."}, 3},
        {AddNewCheckReq({"ann@example.org", "A", "B", "p", ""}), {"Please confirm your password."}, 4},
        {AddNewCheckReq({"ann@example.org", "A", "B", "p", "q"}),
         {"The confirmation password and password do not match, please confirm your password again."},
         4},
        {AddNewCheckReq({" ann@example.org ", "A", "B", "p ", "p"}), {}, -1},
        {UseExistCheckReq("ann@example.org", " "), {"Please enter a password."}, 1},
        {ModifyEmailCheckReq("", ""),
         {"Please enter your new e-mail address.", "You must enter a valid email address."},
         0},
        {ModifyEmailCheckReq("new@example.org", ""), {"Please confirm your new e-mail."}, 1},
        {ModifyEmailCheckReq("bad", "bad"), {"You must enter a valid email address."}, 0},
        {ModifyEmailCheckReq("new@example.org", "old@example.org"),
         {"The confirmation email address and new email address do not match, please confirm your email "
          "address "
          "again."},
         1},
        {ModifyPersonalCheckReq("A", ""), {"Please enter your last name."}, 1},
        {ModifyPasswordCheckReq("", ""), {"Please enter your new password."}, 0},
        {ModifyPasswordCheckReq("a", "b"),
         {"Your new password and confirm password do not match, please confirm your password again."},
         1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Messages(c.problems), c.messages);
        // The isEmpty test has to come before first(), which must not be called on an empty list.
        // For the same reason the label uses value(0), which gives an empty string when no message
        // is expected.
        EXPECT_EQ(c.problems.isEmpty() ? -1 : c.problems.first().Field, c.field)
            << c.messages.value(0).toStdString();
    }
}
