#pragma once
// Guards like CvGuard and PlainGuard whose prefix is built only when the body fails, for
// routines that run often and name their arguments in the prefix.
#include "Library/Utils/core/errors/CvException.h"

#include <QString>

#include <exception>
#include <utility>

// Runs body; a standard exception is raised again as ECvException with prefix() + message.
template <class P, class F> decltype(auto) LazyCvGuard(P&& prefix, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        throw ECvException::CreateFromException(e, QString(prefix()) + ExceptionMessage(e));
    }
}

// Same, raising the plain exception class.
template <class P, class F> decltype(auto) LazyPlainGuard(P&& prefix, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        throw ECvPlainError(QString(prefix()) + ExceptionMessage(e));
    }
}

// body, then cleanup whatever happens; a failing cleanup replaces the body's failure.
template <class F, class C> void RunFinally(F&& body, C&& cleanup) {
    try {
        std::forward<F>(body)();
    } catch (...) {
        std::forward<C>(cleanup)();
        throw;
    }
    std::forward<C>(cleanup)();
}

// Arguments shown in error prefixes are cut, so a failing 50 MB document does not become a
// 50 MB message box.
inline QString ShortArgText(const QString& text, qsizetype limit = 200) {
    return text.size() <= limit ? text : text.left(limit) + QStringLiteral("...");
}
