#pragma once
// The one way the window thread waits for work that runs on another thread (a request, a long
// file job): a local event loop that keeps the windows painting and serves their input, so a
// Cancel button works while the caller's flow stays a plain call that returns the result.
#include <QThread>

#include <functional>

// Waits for a started thread in a local event loop. cancelRequested is read every pollMs; the
// first time it reads true, cancel runs (once). Joins the thread before it returns.
void WaitForThreadEnd(QThread& thread, const std::function<bool()>& cancelRequested,
                      const std::function<void()>& cancel, int pollMs = 20);

// Runs work on a thread of its own and waits for it as above; an exception of work is raised
// again here. Called off the window thread (or without an application) it runs work directly,
// as that thread may wait.
void RunOffWindowThread(const std::function<void()>& work, const std::function<bool()>& cancelRequested = {},
                        const std::function<void()>& cancel = {});

// True on the application's main thread.
bool OnWindowThread();
