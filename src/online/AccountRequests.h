#pragma once
// The account requests of the account wizard: their form bodies, in the order the service reads
// the keys, and the checks of the typed fields before anything is sent. Passwords travel
// scrambled with the default key; "usec" is the stored, scrambled security id.
#include <QString>
#include <QStringList>

struct TNewAccount {
    QString Email, FirstName, LastName, Password, Confirm;
};

QString AddNewBody(const TNewAccount& account, bool orderMode);
QString ModifyEmailBody(const QString& userId, const QString& newEmail, const QString& usec);
QString ModifyPersonalBody(const QString& userId, const QString& firstName, const QString& lastName,
                           const QString& usec);
QString ModifyPasswordBody(const QString& userId, const QString& newPassword, const QString& usec);
QString RequestEvalBody(const QString& userId, const QString& usec, int evalType);

// One failed check: the message and the field to focus (by the order the check lists them).
struct TFieldProblem {
    QString Message;
    int Field = -1;
};
// The problems in the order they are shown; empty when the fields may be sent. Texts are
// trimmed before testing. The e-mail change reports an invalid address besides the first problem.
QList<TFieldProblem> AddNewCheckReq(const TNewAccount& account);
QList<TFieldProblem> UseExistCheckReq(const QString& email, const QString& password);
QList<TFieldProblem> ModifyEmailCheckReq(const QString& newEmail, const QString& confirm);
QList<TFieldProblem> ModifyPersonalCheckReq(const QString& firstName, const QString& lastName);
QList<TFieldProblem> ModifyPasswordCheckReq(const QString& password, const QString& confirm);
