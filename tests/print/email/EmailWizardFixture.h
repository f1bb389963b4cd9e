#pragma once
// What the e-mail wizard's tests share: the program state with an open library, generated
// pictures in two folders, the desktop's mail program answered by a recording runner, and the
// wizard on records of the pictures.
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/PictureTool.h"
#include "common/PersonClick.h"
#include "dialogs/DialogFixtures.h"
#include "main/LibraryFixtures.h"
#include "platform/mail/CvMapi.h"
#include "platform/mail/SmtpClient.h"
#include "print/email/EMailInfo.h"
#include "print/email/EmailCopies.h"
#include "print/email/FormSendEMail.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace emailtest {

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
        EMailInfo().Clear();
        ProgramTools().Clear();
        UseMailHandler(true);
    }
    void TearDown() override {
        Wizard.reset();
        EMailInfo().Clear();
        ProgramTools().Clear();
        SetMailToolRunner(nullptr);
        SetSmtpCaFile({});
        CleanupEmailFiles(GetEmailTempFolder());
        fixtures::TearDownProgramState();
    }

    // The desktop's mailto handler (or none); xdg-email calls are recorded and end with the
    // given status.
    void UseMailHandler(bool present, int sendStatus = 0) {
        SetMailToolRunner([this, present, sendStatus](const QString& program, const QStringList& args) {
            TMailToolResult r;
            r.Started = true;
            r.ExitCode = program == "xdg-mime" ? 0 : sendStatus;
            r.Output = program == "xdg-mime" && present ? "recorder.desktop\n" : "";
            r.Errors = sendStatus ? "xdg-email: no method available" : "";
            if (program == "xdg-email") {
                Sent << args;
            }
            return r;
        });
    }
    QString Jpeg(const QString& name, int w, int h, int quality = 95) {
        const QString path = Dir.filePath("pics/" + name);
        QDir().mkpath(QFileInfo(path).path());
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(200, 80, 30));
        EXPECT_TRUE(image.save(path, nullptr, quality)) << path.toStdString();
        return path;
    }
    QString Bytes(const QString& name, const QByteArray& data) {
        const QString path = Dir.filePath("pics/" + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return path;
    }
    TSMTPServer& AddAccount(const QString& server, bool auth, const QString& password = {}) {
        auto s = std::make_unique<TSMTPServer>();
        s->Name = "Sam";
        s->EMailAddress = "sam@example.org";
        s->SMTPServer = server;
        s->RequiresAuth = auth;
        s->LoginId = "ann";
        s->Password = password;
        return EMailInfo().Add(std::move(s));
    }
    // A tool that writes each argument on a line of its own.
    void AddRecordingTool() {
        const QString script = Dir.filePath("bin/record-tool");
        QDir().mkpath(Dir.filePath("bin"));
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + Dir.filePath("tool-args.txt").toUtf8() + "\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        TPictureTool tool;
        tool.Name = "Recorder";
        tool.Program = script;
        ProgramTools().Add(tool);
    }
    QStringList ToolArgs() {
        QFile f(Dir.filePath("tool-args.txt"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The wizard on the files, shown (which fills its lists), on its first page.
    TFormSendEMail& Open(const QStringList& files) {
        Records.clear();
        for (const QString& file : files) {
            Records.push_back(TPict::CreateWithInit(file));
        }
        Wizard = std::make_unique<TFormSendEMail>();
        for (const auto& record : Records) {
            Wizard->AddPicture(*record);
        }
        Wizard->show();
        return *Wizard;
    }
    // From the first page to the method page with the size index.
    void ToMethodPage(int size, const QString& custom = {}) {
        Wizard->CbSize->setCurrentIndex(size);
        Wizard->EdtMaxDim->setText(custom);
        EXPECT_TRUE(testsupport::clickOn(Wizard->BtnNext));
    }
    QStringList CopyNames() const { return QDir(GetEmailTempFolder()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir Dir;
    TPictureModule Module;
    dialogfixtures::ScriptedBoxes Boxes;
    QList<QStringList> Sent;
    std::vector<std::unique_ptr<TPict>> Records;
    std::unique_ptr<TFormSendEMail> Wizard;
};

} // namespace emailtest
