#pragma once
// Permission checks cannot fail for root, and CI runs the tests as root. A test that needs a
// refused permission runs that part through RunAsUnprivilegedUser: under root in a child process
// that has dropped to the user "nobody", else directly.
#include <QString>

#include <functional>
#include <string>

namespace testsupport {

struct UnprivilegedRun {
    // The body passed (in the child), or ran directly, when its failures are the test's own.
    bool Passed = false;
    // The child's failures, or why it could not run.
    std::string Failures;
};

// Runs body as an unprivileged user. Under root, folder (with everything below it) belongs to that
// user while the body runs and returns to root afterwards; the folders above it must be open to
// others. The child runs only the body and ends with _exit: no destructor of the test runs twice.
UnprivilegedRun RunAsUnprivilegedUser(const QString& folder, const std::function<void()>& body);

} // namespace testsupport
