#pragma once
// A program-wide list of named entries, each owning an object; made when first used and
// emptied at program end. Nothing in the suite adds entries today.
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

struct TLibTimerEntry {
    QString Text;
    std::unique_ptr<QObject> Object;
};

std::vector<TLibTimerEntry>& LibTimerList();

// Frees every owned object and empties the list; a failure is raised again as
// "Error with LibTimer.Finalization: " + message.
void LibTimerFinalize();
