#include "kx/KxDeviceFinderWnd.h"

#include "kx/KxDeviceInfoGEV.h"
#include "kx/KxDeviceInfoU3V.h"
#include "kx/KxSystem.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

std::unique_ptr<KxDeviceInfo> Copy(const KxDeviceInfo& info)
{
    if (auto* u3v = dynamic_cast<const KxDeviceInfoU3V*>(&info))
        return std::make_unique<KxDeviceInfoU3V>(*u3v);
    if (auto* gev = dynamic_cast<const KxDeviceInfoGEV*>(&info))
        return std::make_unique<KxDeviceInfoGEV>(*gev);
    return std::make_unique<KxDeviceInfo>(info);
}

std::vector<std::unique_ptr<KxDeviceInfo>> Discover()
{
    std::vector<std::unique_ptr<KxDeviceInfo>> found;
    KxSystem system;
    if (system.Find().IsOK())
        for (const KxDeviceInfo* info : system.GetDevices())
            found.push_back(Copy(*info));
    return found;
}

QString Q(const KxString& s)
{
    return QString::fromStdString(s.GetUnicode());
}

} // namespace

struct KxDeviceFinderWnd::Impl {
    Discovery discovery = Discover;
    std::vector<std::unique_ptr<KxDeviceInfo>> found;
    std::unique_ptr<KxDeviceInfo> selected;
    QTreeWidget* list = nullptr;
    QLabel* status = nullptr;
    QPushButton* ok = nullptr;

    void Refresh()
    {
        if (!list)
            return;
        status->setText(QObject::tr("Searching for cameras..."));
        list->clear();
        found = discovery();
        for (std::size_t i = 0; i < found.size(); ++i) {
            const KxDeviceInfo& info = *found[i];
            auto* item = new QTreeWidgetItem(list);
            item->setText(0, info.GetType() == KxDeviceInfo::U3V ? "USB3 Vision" : "GigE Vision");
            item->setText(1,
                info.GetType() == KxDeviceInfo::U3V
                    ? Q(static_cast<const KxDeviceInfoU3V&>(info).GetDeviceGUID())
                    : Q(info.GetAddress().IsEmpty() ? info.GetConnectionID() : info.GetAddress()));
            item->setText(2, Q(info.GetVendor()));
            item->setText(3, Q(info.GetModel()));
            item->setText(4, Q(info.GetManufacturerInfo()));
            item->setText(5, Q(info.GetSerialNumber()));
            item->setText(6, info.IsReachable() ? Q(info.GetInterfaceAddress()) : QObject::tr("not reachable"));
            item->setData(0, Qt::UserRole, qulonglong(i));
        }
        status->setText(QObject::tr("%n camera(s) found", nullptr, int(found.size())));
        ok->setEnabled(false);
        FitColumns();
        // With a single camera there is nothing to choose: it is selected, so OK works at once.
        if (found.size() == 1)
            list->setCurrentItem(list->topLevelItem(0));
    }

    // Widens the window so that every column shows its whole header and contents, up to the
    // width of the screen.
    void FitColumns()
    {
        QWidget* window = list->window();
        const QAbstractItemView* view = list;
        int columns = 0;
        for (int i = 0; i < list->columnCount(); ++i)
            columns += std::max(view->sizeHintForColumn(i), list->header()->sectionSizeHint(i));
        // Room beside the columns: the window's margins, the list's frame and a vertical scroll bar.
        const QMargins margins = window->layout() ? window->layout()->contentsMargins() : QMargins();
        const int chrome =
            margins.left() + margins.right() + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
        int wanted = columns + chrome;
        if (const QScreen* screen = window->screen())
            wanted = std::min(wanted, screen->availableGeometry().width() * 9 / 10);
        if (wanted > window->width())
            window->resize(wanted, window->height());
    }
};

KxDeviceFinderWnd::KxDeviceFinderWnd() : impl(std::make_unique<Impl>())
{
}

KxDeviceFinderWnd::~KxDeviceFinderWnd()
{
    delete widget.data();
}

void KxDeviceFinderWnd::SetDiscovery(Discovery discovery)
{
    impl->discovery = discovery ? std::move(discovery) : Discovery(Discover);
}

const KxDeviceInfo* KxDeviceFinderWnd::GetSelected() const
{
    return impl->selected.get();
}

QWidget* KxDeviceFinderWnd::CreateWidget(QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName("KxDeviceFinder");
    dialog->resize(760, 320);
    auto* layout = new QVBoxLayout(dialog);
    impl->list = new QTreeWidget(dialog);
    impl->list->setObjectName("devices");
    impl->list->setRootIsDecorated(false);
    impl->list->setHeaderLabels(
        {QObject::tr("Kind"), QObject::tr("Address"), QObject::tr("Vendor"), QObject::tr("Model"),
            QObject::tr("Manufacturer information"), QObject::tr("Serial number"), QObject::tr("Interface")});
    impl->list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(impl->list);
    impl->status = new QLabel(dialog);
    layout->addWidget(impl->status);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    auto* refresh = buttons->addButton(QObject::tr("Refresh"), QDialogButtonBox::ActionRole);
    refresh->setObjectName("refresh");
    impl->ok = buttons->button(QDialogButtonBox::Ok);
    impl->ok->setEnabled(false);
    layout->addWidget(buttons);

    Impl* d = impl.get();
    QObject::connect(refresh, &QPushButton::clicked, dialog, [d] { d->Refresh(); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(impl->list, &QTreeWidget::itemSelectionChanged, dialog,
        [d] { d->ok->setEnabled(!d->list->selectedItems().isEmpty()); });
    QObject::connect(
        impl->list, &QTreeWidget::itemDoubleClicked, dialog, [dialog](QTreeWidgetItem*, int) { dialog->accept(); });
    QObject::connect(dialog, &QObject::destroyed, dialog, [d] {
        d->list = nullptr;
        d->status = nullptr;
        d->ok = nullptr;
    });
    return dialog;
}

KxResult KxDeviceFinderWnd::ShowModal(QWidget* owner)
{
    impl->selected.reset();
    delete widget.data();
    auto* dialog = static_cast<QDialog*>(CreateWidget(owner));
    widget = dialog;
    dialog->setWindowTitle(QString::fromStdString(title.GetUnicode()));
    impl->Refresh();
    const int code = dialog->exec();
    std::unique_ptr<KxDeviceInfo> chosen;
    if (code == QDialog::Accepted && impl->list) {
        const auto items = impl->list->selectedItems();
        if (!items.isEmpty()) {
            const auto index = items.front()->data(0, Qt::UserRole).toULongLong();
            if (index < impl->found.size())
                chosen = Copy(*impl->found[index]);
        }
    }
    delete widget.data();
    if (!chosen)
        return {KxResult::Cancelled, "No camera chosen"};
    const bool reachable = chosen->IsReachable();
    impl->selected = std::move(chosen);
    if (!reachable)
        return {
            KxResult::InvalidSelection, "The camera is on a subnet that no network adapter of this computer reaches"};
    return KxResult::OK();
}
