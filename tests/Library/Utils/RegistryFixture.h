#pragma once
// Points the process-wide registry store at files of a temporary folder for one test.
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override { RegistryStore::SetDefaultFiles(UserFile(), MachineFile()); }
    void TearDown() override { RegistryStore::SetDefaultFiles({}, {}); }
    QString UserFile() const { return FDir.path() + "/user/registry.ini"; }
    QString MachineFile() const { return FDir.path() + "/machine/registry.ini"; }

private:
    QTemporaryDir FDir;
};
