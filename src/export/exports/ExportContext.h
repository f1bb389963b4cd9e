#pragma once
// TExportContext: what an export step needs of the wizard that runs it: the status line, the
// task list, the progress bar, error boxes, the message pump and the cancel flag, and the
// counter of pictures exported. The steps work on the export set only; the wizard owns both.
#include <QString>

#include <functional>

struct TExportContext {
    std::function<void(const QString&)> Status;
    std::function<void(const QString&)> Task;
    std::function<void(int)> Progress;
    // Shows an error to the user (a message box in the wizard).
    std::function<void(const QString&)> Error;
    std::function<void()> Pump;
    std::function<bool()> Cancelled;
    int Exported = 0;

    void SetStatus(const QString& text) const {
        if (Status) {
            Status(text);
        }
    }
    void AddTask(const QString& text) const {
        if (Task) {
            Task(text);
        }
    }
    void SetProgress(int percent) const {
        if (Progress) {
            Progress(percent);
        }
    }
    void ShowError(const QString& text) const {
        if (Error) {
            Error(text);
        }
    }
    // The error box and the same text on the task list.
    void Fail(const QString& text) const {
        ShowError(text);
        AddTask(text);
    }
    void PumpMessages() const {
        if (Pump) {
            Pump();
        }
    }
    bool IsCancelled() const { return Cancelled && Cancelled(); }
};
