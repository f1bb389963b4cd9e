// "Setup E-Mail" and "SMTP Server Information": Add, Remove and Cancel on a copy of the
// program's accounts, OK saving them, the validation messages, and the import of Thunderbird's
// accounts.
#include "print/email/FormEmailSetup.h"
#include "common/PersonClick.h"
#include "dialogs/DialogFixtures.h"
#include "main/LibraryFixtures.h"
#include "print/email/EMailInfo.h"
#include "print/email/FormEditSMTP.h"
#include "print/email/ThunderbirdAccounts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using dialogfixtures::WhenShown;

// Drives the two account dialogs by clicks and compares up to three lists: the dialog's own
// Accounts(), the program's EMailInfo(), and what the library database holds. Each test starts
// with the single account Ann, in memory and in the database alike. A dialog opened by a click is
// answered through WhenShown, which has to be set up before that click, while message boxes are
// answered by Boxes, which also keeps their texts.
class FormEmailSetupTest : public ::testing::Test {
protected:
    // The library must be open before the account is saved, as the save goes to its NdxDb.
    // EMailInfo() is shared by the whole program, so it is emptied here and again in TearDown to
    // keep accounts from leaking between tests.
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
        EMailInfo().Clear();
        auto ann = std::make_unique<TSMTPServer>();
        ann->Name = "Ann";
        ann->EMailAddress = "ann@x.org";
        ann->SMTPServer = "smtp.x.org";
        EMailInfo().Add(std::move(ann));
        EMailInfo().SaveToDb(*LibraryDb->NdxDb);
    }
    void TearDown() override {
        EMailInfo().Clear();
        fixtures::TearDownProgramState();
    }
    static QStringList Names(const TEMailInfo& info) {
        QStringList names;
        for (int i = 0; i < info.GetCount(); ++i) {
            names << info.GetSMTPServer(i)->Name;
        }
        return names;
    }
    // Loads into a fresh TEMailInfo, so the answer comes from the database and not from the list
    // in memory.
    QStringList StoredNames() {
        TEMailInfo stored;
        stored.LoadFromDb(*LibraryDb->NdxDb);
        return Names(stored);
    }
    static void FillAndConfirm(TFormEditSMTP& form, const QString& name) {
        form.EdtFullName->setText(name);
        form.EdtEmail->setText(name.toLower() + "@y.org");
        form.EdtSMTPServer->setText("smtp.y.org");
        EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
    }

    QTemporaryDir Dir;
    dialogfixtures::ScriptedBoxes Boxes;
};

TEST_F(FormEmailSetupTest, CancelAfterAddAndRemoveChangesNothingAndOkSavesTheList) {
    // Cancel goes first: it must leave Ann in place, or the second round would not find the list
    // Ann, Bob after its Add.
    for (const bool ok : {false, true}) {
        TFormEmailSetup form(LibraryDb->NdxDb.get());
        form.show();
        WhenShown<TFormEditSMTP>([](TFormEditSMTP& edit) { FillAndConfirm(edit, "Bob"); });
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
        EXPECT_EQ(Names(form.Accounts()), QStringList({"Ann", "Bob"}));
        // Row 0 is Ann, so removing it leaves only the new account.
        form.GridServers->selectRow(0);
        EXPECT_TRUE(testsupport::clickOn(form.BtnRemove));
        EXPECT_EQ(Names(form.Accounts()), QStringList({"Bob"}));
        EXPECT_TRUE(testsupport::clickOn(ok ? form.BtnOk : form.BtnCancel));
        const QStringList expected = ok ? QStringList{"Bob"} : QStringList{"Ann"};
        EXPECT_EQ(Names(EMailInfo()), expected) << ok;
        EXPECT_EQ(StoredNames(), expected) << ok;
    }
}

TEST_F(FormEmailSetupTest, RemoveWithoutAnAccountRowDoesNothingAndAnEmptyListShowsOneEmptyRow) {
    TFormEmailSetup form(LibraryDb->NdxDb.get());
    form.show();
    // Clears the current cell, so Remove finds no row to act on.
    form.GridServers->setCurrentCell(-1, -1);
    EXPECT_TRUE(testsupport::clickOn(form.BtnRemove));
    EXPECT_EQ(form.Accounts().GetCount(), 1);
    form.GridServers->selectRow(0);
    EXPECT_TRUE(testsupport::clickOn(form.BtnRemove));
    EXPECT_EQ(form.Accounts().GetCount(), 0);
    // The grid keeps a blank row when there are no accounts, so its row count cannot stand for the
    // number of accounts. Remove on that row must change nothing.
    EXPECT_EQ(form.GridServers->rowCount(), 1);
    EXPECT_TRUE(testsupport::clickOn(form.BtnRemove));
    EXPECT_EQ(form.Accounts().GetCount(), 0);
    // A dropped Add leaves the list as it was.
    WhenShown<TFormEditSMTP>([](TFormEditSMTP& edit) { EXPECT_TRUE(testsupport::clickOn(edit.BtnCancel)); });
    EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
    EXPECT_EQ(form.Accounts().GetCount(), 0);
}

TEST_F(FormEmailSetupTest, InvalidFieldsAreRefusedWithTheirMessage) {
    struct Case {
        const char* name;
        const char* email;
        const char* server;
        const char* message;
    };
    // The first four cases have one bad field each: a name of blanks, a domain without a dot, a
    // space inside the address, a blank server. The last shows that blanks around a name and a
    // port after the server are accepted; its null message means that no box may appear.
    const Case cases[] = {
        {"  ", "a@x.org", "smtp", "Error: A Full Name is Required (ex: John Smith)"},
        {"Ann", "a@x", "smtp", "Error: A valid E-Mail address must be supplied (ex: john@example.com)"},
        {"Ann", "a b@x.org", "smtp", "Error: A valid E-Mail address must be supplied (ex: john@example.com)"},
        {"Ann", "a@x.org", " ", "Error: A SMTP server must be specified (ex: smtp.example.com)"},
        {" Ann ", "a@x.org", "smtp.x.org:587", nullptr},
    };
    for (const Case& c : cases) {
        // Boxes lives as long as the test, so texts from the previous case are dropped before the
        // exact comparison.
        Boxes.Shown.clear();
        TFormEditSMTP form;
        form.EdtFullName->setText(c.name);
        form.EdtEmail->setText(c.email);
        form.EdtSMTPServer->setText(c.server);
        EXPECT_EQ(form.ValidateFields(), c.message == nullptr) << c.name << c.email;
        EXPECT_EQ(Boxes.Shown, c.message ? QStringList{c.message} : QStringList{});
    }
    TFormEditSMTP form;
    // Both states are set explicitly, so the check does not depend on how the box starts out.
    form.ChkRequiresAuth->setChecked(false);
    EXPECT_FALSE(form.EdtPassword->isEnabled());
    form.ChkRequiresAuth->setChecked(true);
    EXPECT_TRUE(form.EdtPassword->isEnabled());
    EXPECT_EQ(form.EdtPassword->echoMode(), QLineEdit::Password);
}

TEST_F(FormEmailSetupTest, ImportReadsThunderbirdIdentitiesOnce) {
    const QString tb = Dir.filePath("thunderbird");
    QDir().mkpath(tb + "/abc.default");
    QFile ini(tb + "/profiles.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Profile1 names a folder that does not exist; the import has to pass over it and still read
    // Profile0.
    ini.write(
        "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\n\n"
        "[Profile1]\nName=gone\nIsRelative=1\nPath=missing\n");
    ini.close();
    QFile prefs(tb + "/abc.default/prefs.js");
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("// Mozilla User Preferences\n"
                "user_pref(\"mail.identity.id1.fullName\", \"Zo\\u00eb \\\"Z\\\" Lee\");\n"
                "user_pref(\"mail.identity.id1.useremail\", \"zoe@x.org\");\n"
                "user_pref(\"mail.identity.id1.smtpServer\", \"smtp2\");\n"
                "user_pref(\"mail.identity.id2.fullName\", \"Bo\");\n"
                "user_pref(\"mail.identity.id2.useremail\", \"bo@y.org\");\n"
                "user_pref(\"mail.identity.id3.useremail\", \"nobody@y.org\");\n"
                "user_pref(\"mail.identity.id3.smtpServer\", \"smtp9\");\n"
                "user_pref(\"mail.smtp.defaultserver\", \"smtp1\");\n"
                "user_pref(\"mail.smtpserver.smtp1.hostname\", \"mail.y.org\");\n"
                "user_pref(\"mail.smtpserver.smtp2.hostname\", \"smtp.x.org\");\n"
                "user_pref(\"mail.smtpserver.smtp2.port\", 587);\n"
                "user_pref(\"mail.smtpserver.smtp2.username\", \"zoe\");\n");
    prefs.close();

    TFormEmailSetup form(nullptr);
    form.show();
    form.SetThunderbirdFolder(Dir.filePath("none"));
    EXPECT_TRUE(form.BtnImport->isHidden());
    form.SetThunderbirdFolder(tb);
    EXPECT_FALSE(form.BtnImport->isHidden());
    // Declining the question must leave Ann as the only account.
    Boxes.Ok = false;
    EXPECT_TRUE(testsupport::clickOn(form.BtnImport));
    EXPECT_EQ(form.Accounts().GetCount(), 1);
    EXPECT_TRUE(Boxes.Shown.last().startsWith("Continue Import ?: Do you wish to continue"));
    Boxes.Ok = true;
    EXPECT_TRUE(testsupport::clickOn(form.BtnImport));
    // The second import finds the same identities already in the list and adds none of them again.
    EXPECT_TRUE(testsupport::clickOn(form.BtnImport));
    ASSERT_EQ(Names(form.Accounts()), QStringList({"Ann", "Zoë \"Z\" Lee", "Bo"}));
    const TSMTPServer& zoe = *form.Accounts().GetSMTPServer(1);
    EXPECT_EQ(zoe.EMailAddress, "zoe@x.org");
    // Host and port are joined as "smtp.x.org:587"; smtp1 has no port, so Bo's server stays a bare
    // host name. The user name given for smtp2 also turns on the login, which stays off for Bo.
    EXPECT_EQ(zoe.SMTPServer, "smtp.x.org:587");
    EXPECT_TRUE(zoe.RequiresAuth);
    EXPECT_EQ(zoe.LoginId, "zoe");
    EXPECT_EQ(zoe.Password, "");
    const TSMTPServer& bo = *form.Accounts().GetSMTPServer(2);
    EXPECT_EQ(bo.SMTPServer, "mail.y.org");
    EXPECT_FALSE(bo.RequiresAuth);
    EXPECT_EQ(form.GridServers->item(2, 2)->text(), "mail.y.org");
}

} // namespace
