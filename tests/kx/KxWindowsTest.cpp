// The device finder and the parameter browser, driven as the operator would.
#include "kx/KxDeviceFinderWnd.h"
#include "kx/KxDeviceInfoGEV.h"
#include "kx/KxGenBrowserWnd.h"
#include "kx/KxMemoryParameterArray.h"
#include "support/QtWait.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

std::unique_ptr<KxDeviceInfo> Camera(const char* address, bool reachable, const char* info)
{
    auto camera = std::make_unique<KxDeviceInfoGEV>(KxString(address));
    camera->address = address;
    camera->vendor = "Vendor";
    camera->model = "Model";
    camera->manufacturerInfo = info;
    camera->reachable = reachable;
    camera->interfaceAddress = reachable ? "192.168.1.1" : "";
    return camera;
}

// Runs `operate` on the finder's dialog once it is showing, then returns ShowModal's result.
KxResult RunFinder(KxDeviceFinderWnd& finder, std::function<void(QDialog*, QTreeWidget*)> operate)
{
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        operate(dialog, dialog->findChild<QTreeWidget*>("devices"));
    });
    return finder.ShowModal();
}

class Finder : public ::testing::Test {
protected:
    void SetUp() override
    {
        finder.SetTitle("GEV Device Selection");
        finder.SetDiscovery([this] {
            ++discoveries;
            std::vector<std::unique_ptr<KxDeviceInfo>> found;
            found.push_back(Camera("192.168.1.20", true, "thermal core A"));
            found.push_back(Camera("10.0.0.7", false, "thermal core B"));
            return found;
        });
    }
    KxDeviceFinderWnd finder;
    int discoveries = 0;
};

TEST_F(Finder, ListsTheCamerasAndReturnsTheReachableOneChosen)
{
    const KxResult r = RunFinder(finder, [](QDialog* dialog, QTreeWidget* list) {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "GEV Device Selection");
        ASSERT_EQ(list->topLevelItemCount(), 2);
        QTreeWidgetItem* first = list->topLevelItem(0);
        EXPECT_EQ(first->text(0), "GigE Vision");
        EXPECT_EQ(first->text(1), "192.168.1.20");
        EXPECT_EQ(first->text(2), "Vendor");
        EXPECT_EQ(first->text(3), "Model");
        EXPECT_EQ(first->text(4), "thermal core A");
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        EXPECT_FALSE(ok->isEnabled()); // nothing chosen yet
        list->setCurrentItem(first);
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    EXPECT_TRUE(r.IsOK());
    ASSERT_NE(finder.GetSelected(), nullptr);
    EXPECT_EQ(finder.GetSelected()->GetConnectionID().GetUnicode(), "192.168.1.20");
    EXPECT_EQ(finder.GetSelected()->GetManufacturerInfo().GetUnicode(), "thermal core A");
    EXPECT_EQ(discoveries, 1);
}

TEST_F(Finder, ACameraNoAdapterReachesIsAnInvalidSelection)
{
    const KxResult r = RunFinder(finder, [](QDialog* dialog, QTreeWidget* list) {
        list->setCurrentItem(list->topLevelItem(1));
        dialog->accept();
    });
    EXPECT_EQ(r.GetCode(), 1);
}

TEST_F(Finder, RefreshDiscoversAgainAndCancelChoosesNothing)
{
    const KxResult r = RunFinder(finder, [](QDialog* dialog, QTreeWidget* list) {
        dialog->findChild<QPushButton*>("refresh")->click();
        EXPECT_EQ(list->topLevelItemCount(), 2);
        list->setCurrentItem(list->topLevelItem(0));
        dialog->reject();
    });
    EXPECT_EQ(r.GetCode(), KxResult::Cancelled);
    EXPECT_EQ(finder.GetSelected(), nullptr);
    EXPECT_EQ(discoveries, 2);
}

TEST(FinderWithOneCamera, SelectsItAndShowsEveryColumnWhole)
{
    KxDeviceFinderWnd finder;
    finder.SetDiscovery([] {
        std::vector<std::unique_ptr<KxDeviceInfo>> found;
        // What the simulated camera reports.
        auto camera = Camera("127.0.0.1", true, "Simulated thermal core QP9W rev 2");
        camera->vendor = "Quorvis Simulated Optics";
        camera->model = "QP9W-1024 Thermal";
        camera->serial = "QSIM30001";
        camera->interfaceAddress = "127.0.0.1";
        found.push_back(std::move(camera));
        return found;
    });
    const KxResult r = RunFinder(finder, [](QDialog* dialog, QTreeWidget* list) {
        ASSERT_EQ(list->topLevelItemCount(), 1);
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_TRUE(list->topLevelItem(0)->isSelected());
        // Each column is as wide as its contents and the last one, the interface, ends inside the view.
        const QAbstractItemView* view = list;
        for (int column = 0; column < list->columnCount(); ++column) {
            SCOPED_TRACE(list->headerItem()->text(column).toStdString());
            EXPECT_GE(list->columnWidth(column), view->sizeHintForColumn(column));
        }
        const int last = list->columnCount() - 1;
        EXPECT_LE(
            list->header()->sectionViewportPosition(last) + view->sizeHintForColumn(last), list->viewport()->width());
        ok->click();
    });
    EXPECT_TRUE(r.IsOK());
    ASSERT_NE(finder.GetSelected(), nullptr);
    EXPECT_EQ(finder.GetSelected()->GetSerialNumber().GetUnicode(), "QSIM30001");
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& name)
{
    const auto items = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return items.isEmpty() ? nullptr : items.front();
}

TEST(KxGenBrowserWnd, ShowsCategoriesWithLiveValuesAndWritesEdits)
{
    constexpr int kValue = 2; // the value column
    KxMemoryParameterArray map;
    map.BeginCategory("ImageFormatControl");
    map.AddInteger("Width", 640, 16, 1024);
    map.BeginCategory("Radiometry");
    map.AddFloat("Emissivity", 0.95, 0.01, 1.0);
    int resets = 0;
    map.AddCommand("Reset", [&] { ++resets; });
    // A category inside another, and one that holds nothing (not shown).
    map.BeginCategory("Gain", "Radiometry");
    map.AddEnum("GainMode", {{"Low", 1}, {"High", 2}}, 2);
    map.AddString("Label", "lab");
    map.SetAccess("Label", true, false);
    map.BeginCategory("Empty", "Radiometry");

    KxGenBrowserWnd browser;
    browser.SetTitle("GEV Device Control");
    ASSERT_TRUE(browser.SetGenParameterArray(&map).IsOK());
    ASSERT_TRUE(browser.ShowModeless(nullptr).IsOK());
    QWidget* window = browser.GetHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "GEV Device Control");
    auto* tree = window->findChild<QTreeWidget*>("nodes");
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "ImageFormatControl");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Radiometry");
    QTreeWidgetItem* radiometry = tree->topLevelItem(1);
    ASSERT_EQ(radiometry->childCount(), 3); // Emissivity, Reset, Gain
    QTreeWidgetItem* gain = radiometry->child(2);
    EXPECT_EQ(gain->text(0), "Gain");
    ASSERT_EQ(gain->childCount(), 2);
    EXPECT_EQ(gain->child(0)->text(0), "GainMode");
    EXPECT_EQ(FindItem(tree, "Empty"), nullptr);

    // Each feature with its type, value, access and range.
    struct Row {
        const char* name;
        const char* type;
        const char* value;
        const char* access;
        const char* range;
    };
    for (const Row& row : std::vector<Row>{
             {"Width", "Integer", "640", "RW", "16 .. 1024"},
             {"Emissivity", "Float", "0.95", "RW", "0.01 .. 1"},
             {"GainMode", "Enumeration", "High", "RW", "Low, High"},
             {"Label", "String", "lab", "RO", ""},
             {"Reset", "Command", "", "RW", ""},
         }) {
        SCOPED_TRACE(row.name);
        QTreeWidgetItem* item = FindItem(tree, row.name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(1), row.type);
        EXPECT_EQ(item->text(kValue), row.value);
        EXPECT_EQ(item->text(3), row.access);
        EXPECT_EQ(item->text(4), row.range);
    }
    QTreeWidgetItem* width = FindItem(tree, "Width");
    ASSERT_NE(width, nullptr);

    // A value changed elsewhere shows up without any action of the operator.
    map.ChangeInteger("Width", 320);
    EXPECT_TRUE(support::WaitForEvents([&] { return width->text(kValue) == "320"; }));

    // An accepted edit is written; a refused one is reported and leaves the value.
    auto edit = [&](const QString& text) {
        emit tree->itemDoubleClicked(width, kValue);
        auto* editor = qobject_cast<QLineEdit*>(tree->itemWidget(width, kValue));
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        emit editor->editingFinished();
    };
    edit("512");
    std::int64_t value = 0;
    ASSERT_TRUE(map.GetIntegerValue("Width", value).IsOK());
    EXPECT_EQ(value, 512);
    EXPECT_EQ(width->text(kValue), "512");
    auto* status = window->findChild<QLabel*>("status");
    EXPECT_TRUE(status->text().isEmpty());
    edit("5000");
    ASSERT_TRUE(map.GetIntegerValue("Width", value).IsOK());
    EXPECT_EQ(value, 512);
    EXPECT_TRUE(status->text().startsWith("Width")) << status->text().toStdString();

    // A value that cannot be read now opens no editor, and the status line says why.
    QTreeWidgetItem* emissivity = FindItem(tree, "Emissivity");
    map.SetAccess("Emissivity", false, true);
    emit tree->itemDoubleClicked(emissivity, kValue);
    EXPECT_EQ(tree->itemWidget(emissivity, kValue), nullptr);
    EXPECT_TRUE(status->text().startsWith("Emissivity")) << status->text().toStdString();

    window->findChild<QPushButton*>("execute:Reset")->click();
    EXPECT_EQ(resets, 1);

    // Closed by the operator: the window is gone.
    window->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(browser.GetHandle(), nullptr);
}

} // namespace
