#include "kx/KxGenBrowserWnd.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRefreshMs = 500;
constexpr int kNodeRole = Qt::UserRole;
// Columns of the tree.
constexpr int kTypeColumn = 1;
constexpr int kValueColumn = 2;
constexpr int kAccessColumn = 3;
constexpr int kRangeColumn = 4;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

struct KxGenBrowserWnd::Impl {
    KxGenParameterArray* parameters = nullptr;
    QTreeWidget* tree = nullptr;
    QLabel* status = nullptr;
    QTreeWidgetItem* editing = nullptr; // the item whose value has an editor open
    QWidget* editor = nullptr;          // that editor (an old one may still report as it goes)

    static KxGenParameter* NodeOf(QTreeWidgetItem* item)
    {
        return item ? static_cast<KxGenParameter*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
    }

    void Populate()
    {
        if (!tree)
            return;
        tree->clear();
        editing = nullptr;
        editor = nullptr;
        if (!parameters)
            return;
        // Categories come after their parents; one whose parent is unknown goes to the top level.
        std::map<std::string, QTreeWidgetItem*> categories;
        for (const KxGenParameterArray::Category& category : parameters->GetCategories()) {
            const auto parent = categories.find(category.parent);
            QTreeWidgetItem* holder = parent != categories.end() ? parent->second : tree->invisibleRootItem();
            auto* top = new QTreeWidgetItem(holder, {Q(category.name)});
            top->setFirstColumnSpanned(true);
            categories[category.name] = top;
            for (const std::string& name : category.features) {
                KxGenParameter* node = parameters->Get(KxString(name));
                if (!node)
                    continue;
                auto* item = new QTreeWidgetItem(top, {Q(node->GetDisplayName())});
                item->setText(kTypeColumn, TypeName(node->GetType()));
                item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(node)));
                item->setToolTip(0, Q(node->GetToolTip()));
                item->setText(kRangeColumn, RangeText(node));
                if (node->GetType() == KxGenType::Command) {
                    auto* button = new QPushButton(QObject::tr("Execute"), tree);
                    button->setObjectName(Q("execute:" + name));
                    QObject::connect(button, &QPushButton::clicked, tree,
                        [this, node] { Report(node, static_cast<KxGenCommand*>(node)->Execute()); });
                    tree->setItemWidget(item, kValueColumn, button);
                }
            }
        }
        // Categories that hold no feature, directly or below, are not shown.
        PruneEmpty(tree->invisibleRootItem());
        tree->expandAll();
        RefreshValues();
    }

    // Removes the category items below `item` that hold no feature; true when `item` holds one.
    static bool PruneEmpty(QTreeWidgetItem* item)
    {
        if (NodeOf(item))
            return true;
        bool holds = false;
        for (int i = item->childCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* child = item->child(i);
            if (PruneEmpty(child))
                holds = true;
            else
                delete child;
        }
        return holds;
    }

    static QString TypeName(KxGenType type)
    {
        switch (type) {
        case KxGenType::Integer: return QStringLiteral("Integer");
        case KxGenType::Float: return QStringLiteral("Float");
        case KxGenType::Enum: return QStringLiteral("Enumeration");
        case KxGenType::Boolean: return QStringLiteral("Boolean");
        case KxGenType::String: return QStringLiteral("String");
        case KxGenType::Command: return QStringLiteral("Command");
        default: return QString();
        }
    }

    static QString AccessText(const KxGenParameter* node)
    {
        const bool r = node->IsReadable(), w = node->IsWritable();
        return r && w ? QStringLiteral("RW")
            : r       ? QStringLiteral("RO")
            : w       ? QStringLiteral("WO")
                      : QStringLiteral("NA");
    }

    // The bounds of a number, or the entries of an enumeration; empty when the node has none.
    static QString RangeText(KxGenParameter* node)
    {
        switch (node->GetType()) {
        case KxGenType::Integer: {
            auto* n = static_cast<KxGenInteger*>(node);
            std::int64_t lo = 0, hi = 0;
            if (n->GetMin(lo).IsOK() && n->GetMax(hi).IsOK())
                return QStringLiteral("%1 .. %2").arg(lo).arg(hi);
            return QString();
        }
        case KxGenType::Float: {
            auto* n = static_cast<KxGenFloat*>(node);
            double lo = 0, hi = 0;
            if (n->GetMin(lo).IsOK() && n->GetMax(hi).IsOK())
                return QStringLiteral("%1 .. %2").arg(lo, 0, 'g', 15).arg(hi, 0, 'g', 15);
            return QString();
        }
        case KxGenType::Enum: {
            std::vector<std::pair<std::string, std::int64_t>> entries;
            if (static_cast<KxGenEnum*>(node)->GetEntries(entries).IsFailure())
                return QString();
            QStringList names;
            for (const auto& e : entries)
                names << Q(e.first);
            return names.join(QStringLiteral(", "));
        }
        case KxGenType::Boolean: return QStringLiteral("False, True");
        default: return QString();
        }
    }

    // Reads the values and access of the features in expanded categories.
    void RefreshValues()
    {
        if (tree)
            RefreshBelow(tree->invisibleRootItem());
    }

    void RefreshBelow(QTreeWidgetItem* holder)
    {
        for (int i = 0; i < holder->childCount(); ++i) {
            QTreeWidgetItem* item = holder->child(i);
            KxGenParameter* node = NodeOf(item);
            if (!node) {
                if (item->isExpanded())
                    RefreshBelow(item);
                continue;
            }
            item->setText(kAccessColumn, AccessText(node));
            if (item == editing || node->GetType() == KxGenType::Command)
                continue;
            std::string text;
            const bool ok = node->GetValueText(text).IsOK();
            item->setText(kValueColumn, ok ? Q(text) : QObject::tr("(not available)"));
            item->setForeground(
                kValueColumn, node->IsWritable() ? tree->palette().text() : tree->palette().placeholderText());
        }
    }

    void Report(KxGenParameter* node, const KxResult& r)
    {
        if (status)
            status->setText(r.IsOK() ? QString() : Q(node->Name() + ": " + r.GetCodeString().GetUnicode()));
    }

    // Writes the text the operator entered, in the node's kind.
    KxResult Apply(KxGenParameter* node, const QString& text)
    {
        bool ok = false;
        switch (node->GetType()) {
        case KxGenType::Integer: {
            const qlonglong v = text.trimmed().toLongLong(&ok, 0);
            return ok ? static_cast<KxGenInteger*>(node)->SetValue(v)
                      : KxResult(KxResult::WrongType, "Enter an integer.");
        }
        case KxGenType::Float: {
            const double v = text.trimmed().toDouble(&ok);
            return ok ? static_cast<KxGenFloat*>(node)->SetValue(v) : KxResult(KxResult::WrongType, "Enter a number.");
        }
        case KxGenType::Enum: return static_cast<KxGenEnum*>(node)->SetValue(KxString(text.toStdString()));
        case KxGenType::Boolean: return static_cast<KxGenBoolean*>(node)->SetValue(text == "True");
        case KxGenType::String: return static_cast<KxGenString*>(node)->SetValue(KxString(text.toStdString()));
        default: return {KxResult::WrongType, "Not editable"};
        }
    }

    void Finish(QWidget* from, QTreeWidgetItem* item, KxGenParameter* node, const QString& text)
    {
        if (editing != item || editor != from)
            return;
        Report(node, Apply(node, text));
        item->setText(kRangeColumn, RangeText(node)); // bounds may follow the value
        editing = nullptr;
        editor = nullptr;
        tree->removeItemWidget(item, kValueColumn);
        RefreshValues();
    }

    void Edit(QTreeWidgetItem* item)
    {
        KxGenParameter* node = NodeOf(item);
        if (!node || editing || node->GetType() == KxGenType::Command || !node->IsWritable())
            return;
        // A value that cannot be read now is not edited; the status line says why.
        std::string current;
        if (const KxResult read = node->GetValueText(current); read.IsFailure()) {
            Report(node, read);
            return;
        }
        editing = item;
        if (node->GetType() == KxGenType::Enum || node->GetType() == KxGenType::Boolean) {
            auto* combo = new QComboBox(tree);
            combo->setObjectName("editor");
            if (node->GetType() == KxGenType::Enum) {
                std::vector<std::pair<std::string, std::int64_t>> entries;
                // Without its entries the list stays empty, and the status line says why.
                Report(node, static_cast<KxGenEnum*>(node)->GetEntries(entries));
                for (const auto& e : entries)
                    combo->addItem(Q(e.first));
            } else {
                combo->addItems({"False", "True"});
            }
            combo->setCurrentText(Q(current));
            QObject::connect(combo, &QComboBox::activated, tree,
                [this, item, node, combo](int) { Finish(combo, item, node, combo->currentText()); });
            editor = combo;
            tree->setItemWidget(item, kValueColumn, combo);
            combo->setFocus();
        } else {
            auto* edit = new QLineEdit(Q(current), tree);
            edit->setObjectName("editor");
            QObject::connect(edit, &QLineEdit::editingFinished, tree,
                [this, item, node, edit] { Finish(edit, item, node, edit->text()); });
            editor = edit;
            tree->setItemWidget(item, kValueColumn, edit);
            edit->setFocus();
            edit->selectAll();
        }
    }
};

KxGenBrowserWnd::KxGenBrowserWnd() : impl(std::make_unique<Impl>())
{
}

KxGenBrowserWnd::~KxGenBrowserWnd()
{
    delete widget.data();
}

KxResult KxGenBrowserWnd::SetGenParameterArray(KxGenParameterArray* parameters)
{
    impl->parameters = parameters;
    impl->Populate();
    return parameters ? KxResult::OK() : KxResult(KxResult::Failed, "No node map");
}

QWidget* KxGenBrowserWnd::CreateWidget(QWidget* parent)
{
    auto* window = new QWidget(parent);
    window->setObjectName("KxGenBrowser");
    window->resize(720, 600);
    auto* layout = new QVBoxLayout(window);
    impl->tree = new QTreeWidget(window);
    impl->tree->setObjectName("nodes");
    impl->tree->setColumnCount(5);
    impl->tree->setHeaderLabels({QObject::tr("Feature"), QObject::tr("Type"), QObject::tr("Value"),
        QObject::tr("Access"), QObject::tr("Range")});
    impl->tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(impl->tree);
    impl->status = new QLabel(window);
    impl->status->setObjectName("status");
    layout->addWidget(impl->status);

    Impl* d = impl.get();
    QObject::connect(
        impl->tree, &QTreeWidget::itemDoubleClicked, window, [d](QTreeWidgetItem* item, int) { d->Edit(item); });
    auto* timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, window, [d] { d->RefreshValues(); });
    timer->start(kRefreshMs);
    QObject::connect(window, &QObject::destroyed, [d] {
        d->tree = nullptr;
        d->status = nullptr;
        d->editing = nullptr;
        d->editor = nullptr;
    });
    impl->Populate();
    return window;
}
