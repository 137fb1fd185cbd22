#pragma once
// Data exchange between a dialog's controls and its members: loading values into the controls,
// or reading them back with validation. A refused value shows the standard message, puts the
// focus on the failing edit and stops the exchange (later steps do nothing).
#include <QString>

class QWidget;

namespace win {

class Dialog;

// The standard validation messages.
QString MessageEnterNumber();                               // "Enter a number."
QString MessageEnterInteger();                              // "Enter an integer."
QString MessageEnterPositiveInteger();                      // "Enter a positive integer."
QString MessageEnterNumberBetween(double low, double high); // "Enter a number between %1 and %2."

// Text ↔ value conversions used by the exchange. Parsing accepts surrounding blanks and nothing
// else around the number; it returns false for empty text, junk and values out of range.
bool ParseDouble(const QString& text, double& value);
bool ParseFloat(const QString& text, float& value);
bool ParseInt(const QString& text, int& value);
bool ParseUnsigned(const QString& text, unsigned& value); // no sign
QString FormatDouble(double value);                       // up to 15 significant digits
QString FormatFloat(float value);                         // up to 6 significant digits

class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saveAndValidate);

    bool SaveAndValidate() const { return saveAndValidate; }
    bool Failed() const { return failed; }

    // Control binding: the control with this id, cast to T (nullptr when it is not a T).
    template<class T> void Control(int id, T*& control);

    void Text(int id, QString& value);
    void Text(int id, int& value);
    void Text(int id, unsigned& value);
    void Text(int id, double& value);
    void Text(int id, float& value);
    void Check(int id, int& value);      // 0 clear, 1 checked
    void ComboIndex(int id, int& index); // selection of a combo box (-1 none)
    // Range check after reading `id` (validation only).
    void MinMax(int id, double value, double low, double high);

    // Refuses the value of `id` with `message`: shows it, focuses the control, stops the exchange.
    void Fail(int id, const QString& message);

private:
    QWidget* Item(int id) const;
    Dialog& dialog;
    bool saveAndValidate;
    bool failed = false;
};

} // namespace win

#include "win/Dialog.h"

template<class T> void win::DataExchange::Control(int id, T*& control)
{
    control = dialog.template GetItemAs<T>(id);
}
