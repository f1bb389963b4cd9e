#pragma once
// The program started by its start-up routine with every feature, against the fake online service
// over TLS on 127.0.0.1; the account wizard does not wait before it asks for the account status.
#include "ProgramFeatures.h"
#include "StartedProgram.h"
#include "common/FakeOnlineService.h"
#include "online/FormAcctWizard.h"
#include "platform/http/HttpSessionHandle.h"

#include <memory>

class OnlineProgramFixture : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        AddProgramFeatures();
        Service = std::make_unique<FakeOnlineService>(Dir.path() + "/tls");
        SetHttpTestCaFile(Service->CaFile);
        TFormAcctWizard::StatusDelayMs = 0;
    }
    void TearDown() override {
        TFormAcctWizard::StatusDelayMs = 100;
        StartedProgramTest::TearDown();
        SetHttpTestCaFile(QString());
        Service.reset();
    }
    std::unique_ptr<FakeOnlineService> Service;
};
