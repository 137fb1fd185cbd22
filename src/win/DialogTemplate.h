#pragma once
// A dialog described as data: caption, size in dialog units, font and the table of its controls.
// The windowing layer builds the widgets from it (win::Dialog::Create).
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

namespace win {

// Control id of labels and frames that code never addresses.
constexpr int kNoId = -1;

enum class ControlKind {
    StaticText, // a label or a read-out text
    Edit,       // a one-line edit box
    PushButton,
    CheckBox, // an automatic check box
    ComboBox,
    GroupBox,       // a titled frame drawn behind the controls it groups
    OwnerDrawButton // a push button painted by its own class (see Dialog::SetOwnerDrawFactory)
};

// Style bits of a control.
enum ControlStyle : unsigned {
    StyleNone = 0,
    StyleDisabled = 1u << 0,
    StyleHidden = 1u << 1,
    StyleReadOnly = 1u << 2,     // edit boxes
    StyleAcceptsEnter = 1u << 3, // edit boxes: Enter goes to the dialog's pre-filter, not to a button
    StyleDropDownList = 1u << 4, // combo boxes: choose from the list only (not editable)
    StyleDefaultButton = 1u << 5 // push buttons: Enter in the dialog presses it
};

struct ControlTemplate {
    int id = kNoId;
    ControlKind kind = ControlKind::StaticText;
    QString caption;
    QRect rect; // in dialog units, relative to the dialog's client area
    unsigned style = StyleNone;
    QStringList items; // combo boxes: the entries the list starts with
};

struct DialogTemplate {
    int resourceId = 0;
    QString caption;
    QSize size; // client size in dialog units
    QString fontFamily = QStringLiteral("MS Shell Dlg");
    int fontPointSize = 8;
    bool resizable = false; // resizable frame with minimise and maximise boxes
    std::vector<ControlTemplate> controls;
};

} // namespace win
