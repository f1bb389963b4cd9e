#pragma once
// The program's own loadable modules (lib<name>.so beside the program file), opened on first
// use. Each module exports one entry, looked up by name; a module is opened once per process
// and stays open.
#include <QString>

// The entry of the module, or null with the reason in *error (the file is missing, the loader
// refused it, or it lacks the entry). Safe from any thread.
void* ProgramModuleEntry(const QString& fileName, const char* entry, QString* error = nullptr);

// The folder modules are looked for in: the running program's own.
QString ProgramModuleFolder();
