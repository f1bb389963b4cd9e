// The pictures popup as a person opens it: a right click on a thumbnail, or the keyboard's menu
// key on the grid, brings it up with the commands only it holds.
#include "DesktopFixture.h"

using namespace desktop;

namespace {

// The item of the shown menu whose text is text.
QJsonObject PopupMenuItem(const QJsonObject& report, const QString& text) {
    for (const QJsonValue& menu : report["menus"].toArray()) {
        for (const QJsonValue& item : menu["items"].toArray()) {
            if (item["text"].toString().remove(u'&') == text) {
                return item.toObject();
            }
        }
    }
    return {};
}

// The popup shows Hidden ready to use and Locate in Explorer (for one picture only).
bool Holds(const QJsonObject& report) {
    const QJsonObject hidden = PopupMenuItem(report, "Hidden");
    const QJsonObject locate = PopupMenuItem(report, "Locate in Explorer");
    return hidden["enabled"].toBool() && hidden["visible"].toBool() && locate["visible"].toBool();
}

} // namespace

TEST_F(DesktopTest, RightClickAndTheMenuKeyOpenThePicturesPopup) {
    StartMain();
    // Every picture chosen (the commands on pictures apply), then the right click on one.
    SelectAllPictures();
    const QJsonObject cell = Main->Report()["grid"]["cells"].toArray().first().toObject();
    Session.RightClick(Centre(cell));
    QJsonObject report = Main->WaitForReport([](const QJsonObject& r) { return Holds(r); }, 10000);
    ASSERT_FALSE(report.isEmpty()) << "a right click on a thumbnail opened no pictures popup";
    Session.Key("Escape");
    ASSERT_FALSE(
        Main->WaitForReport([](const QJsonObject& r) { return r["menus"].toArray().isEmpty(); }, 5000)
            .isEmpty());

    Session.Key("Menu");
    report = Main->WaitForReport([](const QJsonObject& r) { return Holds(r); }, 10000);
    ASSERT_FALSE(report.isEmpty()) << "the menu key opened no pictures popup";

    // Its item is reached by a click: Hidden hides the chosen pictures.
    Session.Click(Centre(PopupMenuItem(report, "Hidden")["rect"].toObject()));
    EXPECT_FALSE(Main->WaitForReport(
                         [](const QJsonObject& r) {
                             return r["checked"].toArray().contains("Hidden") ||
                                    r["grid"]["pictures"].toInt() < 6;
                         },
                         10000)
                     .isEmpty())
        << "Hidden did not hide the pictures";
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}
