/*
 * Builds the form bodies of the account requests and checks the typed fields that go into them.
 * The functions keep no state and send nothing: a caller runs the check first, shows the problems
 * it returns, and builds the body once the list is empty. Checks and bodies trim typed text in the
 * same way, so what was tested is what goes out. Field numbers count within one check and have no
 * meaning across checks.
 */
#include "online/AccountRequests.h"

#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "main/startup/AppErrors.h"

namespace {

// An empty password stays an empty value and is not passed to the scrambler.
QString Scrambled(const QString& password) {
    return password.isEmpty() ? QString() : ScrambleTextWithDefaultKey(password);
}

// The e-mail checks shared by the new and the existing account; field 0 is the address.
bool CheckEmail(const QString& email, QList<TFieldProblem>& problems) {
    // Adds at most one problem. The false result tells the caller to stop, so that a missing or
    // invalid address is reported alone.
    if (email.trimmed().isEmpty()) {
        problems << TFieldProblem{QStringLiteral("Please enter your email address."), 0};
        return false;
    }
    if (!IsValidEmailAddress(email.trimmed())) {
        problems << TFieldProblem{QStringLiteral("Please enter a valid email address (name@example.com)."),
                                  0};
        return false;
    }
    return true;
}

} // namespace

QString AddNewBody(const TNewAccount& account, bool orderMode) {
    QString body;
    AddParm(body, QStringLiteral("fname"), account.FirstName.trimmed());
    AddParm(body, QStringLiteral("lname"), account.LastName.trimmed());
    AddParm(body, QStringLiteral("email"), account.Email.trimmed());
    // Trimmed before scrambling, as AddNewCheckReq compares the trimmed texts: " abc " confirmed
    // by "abc" passes there and is sent as the scrambled "abc".
    AddParm(body, QStringLiteral("password"), Scrambled(account.Password.trimmed()));
    if (!orderMode) {
        return body;
    }
    // Order mode only appends this key; the keys before it are the same in both modes.
    AddParm(body, QStringLiteral("noeval"), QStringLiteral("1"));
    return body;
}

QString ModifyEmailBody(const QString& userId, const QString& newEmail, const QString& usec) {
    QString body;
    AddParm(body, QStringLiteral("userid"), userId);
    AddParm(body, QStringLiteral("new_email"), newEmail.trimmed());
    AddParm(body, QStringLiteral("usec"), usec);
    return body;
}

QString ModifyPersonalBody(const QString& userId, const QString& firstName, const QString& lastName,
                           const QString& usec) {
    QString body;
    AddParm(body, QStringLiteral("userid"), userId);
    AddParm(body, QStringLiteral("fname"), firstName.trimmed());
    AddParm(body, QStringLiteral("lname"), lastName.trimmed());
    AddParm(body, QStringLiteral("usec"), usec);
    return body;
}

QString ModifyPasswordBody(const QString& userId, const QString& newPassword, const QString& usec) {
    QString body;
    AddParm(body, QStringLiteral("userid"), userId);
    // Only the new password is scrambled here. The usec value arrives scrambled already, and a
    // second pass would change it.
    AddParm(body, QStringLiteral("new_password"), Scrambled(newPassword.trimmed()));
    AddParm(body, QStringLiteral("usec"), usec);
    return body;
}

QString RequestEvalBody(const QString& userId, const QString& usec, int evalType) {
    QString body;
    AddParm(body, QStringLiteral("userid"), userId);
    AddParm(body, QStringLiteral("usec"), usec);
    // Sent as decimal text, so 2 goes out as "2"; the value is not checked against a range here.
    AddParm(body, QStringLiteral("EvalType"), QString::number(evalType));
    return body;
}

QList<TFieldProblem> AddNewCheckReq(const TNewAccount& a) {
    QList<TFieldProblem> problems;
    if (!CheckEmail(a.Email, problems)) {
        return problems;
    }
    // The chain stops at the first failure, so the user gets one message at a time. The fields
    // count 0 e-mail, 1 first name, 2 last name, 3 password, 4 confirmation, which is not the
    // order of the keys in AddNewBody.
    if (a.FirstName.trimmed().isEmpty()) {
        problems << TFieldProblem{QStringLiteral("Please enter your first name."), 1};
    } else if (a.LastName.trimmed().isEmpty()) {
        problems << TFieldProblem{QStringLiteral("Please enter your last name."), 2};
    } else if (a.Password.trimmed().isEmpty()) {
        problems << TFieldProblem{QStringLiteral("Please enter a password."), 3};
    } else if (a.Confirm.trimmed().isEmpty()) {
        problems << TFieldProblem{QStringLiteral("Please confirm your password."), 4};
    } else if (a.Confirm.trimmed() != a.Password.trimmed()) {
        // A mismatch points to the confirmation, field 4, and not to the password.
        problems << TFieldProblem{
            QStringLiteral(
                "The confirmation password and password do not match, please confirm your password again."),
            4};
    }
    return problems;
}

QList<TFieldProblem> UseExistCheckReq(const QString& email, const QString& password) {
    QList<TFieldProblem> problems;
    // The password is looked at only when the address passed. It is field 1 here, while the new
    // account's check has it as field 3.
    if (CheckEmail(email, problems) && password.trimmed().isEmpty()) {
        problems << TFieldProblem{QStringLiteral("Please enter a password."), 1};
    }
    return problems;
}

QList<TFieldProblem> ModifyEmailCheckReq(const QString& newEmail, const QString& confirm) {
    QList<TFieldProblem> problems;
    if (newEmail.trimmed().isEmpty()) {
        problems << TFieldProblem{QStringLiteral("Please enter your new e-mail address."), 0};
    } else if (confirm.trimmed().isEmpty()) {
        problems << TFieldProblem{QStringLiteral("Please confirm your new e-mail."), 1};
    } else if (confirm.trimmed() != newEmail.trimmed()) {
        problems << TFieldProblem{
            QStringLiteral("The confirmation email address and new email address do not "
                           "match, please confirm your email address again."),
            1};
    }
    // Stands outside the chain above, so this check can return two problems: an invalid address
    // with an empty confirmation gives field 1 first and then field 0. A caller that focuses one
    // field has to choose between them.
    if (!IsValidEmailAddress(newEmail.trimmed())) {
        problems << TFieldProblem{QStringLiteral("You must enter a valid email address."), 0};
    }
    return problems;
}

QList<TFieldProblem> ModifyPersonalCheckReq(const QString& firstName, const QString& lastName) {
    QList<TFieldProblem> problems;
    if (firstName.trimmed().isEmpty()) {
        problems << TFieldProblem{QStringLiteral("Please enter your first name."), 0};
    } else if (lastName.trimmed().isEmpty()) {
        problems << TFieldProblem{QStringLiteral("Please enter your last name."), 1};
    }
    return problems;
}

QList<TFieldProblem> ModifyPasswordCheckReq(const QString& password, const QString& confirm) {
    QList<TFieldProblem> problems;
    if (password.trimmed().isEmpty()) {
        // An empty confirmation has no message of its own: it differs from the password, which is
        // not empty at that point, and so ends as a mismatch on field 1.
        problems << TFieldProblem{QStringLiteral("Please enter your new password."), 0};
    } else if (confirm.trimmed() != password.trimmed()) {
        problems << TFieldProblem{
            QStringLiteral("Your new password and confirm password do not match, please "
                           "confirm your password again."),
            1};
    }
    return problems;
}
