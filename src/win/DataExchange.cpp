#include "win/DataExchange.h"

#include "win/MessageBox.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace win {
namespace {

// The trimmed text as Latin-1 bytes for the C parsers, or an empty array when it holds
// characters no number has (so the parse fails).
QByteArray NumberBytes(const QString& text)
{
    const QString trimmed = text.trimmed();
    for (QChar c : trimmed) {
        if (c.unicode() > 0x7F)
            return {};
    }
    return trimmed.toLatin1();
}

bool ParseLong(const QString& text, long long& value, bool allowSign)
{
    const QByteArray bytes = NumberBytes(text);
    if (bytes.isEmpty())
        return false;
    if (!allowSign && (bytes[0] == '-' || bytes[0] == '+'))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(bytes.constData(), &end, 10);
    return errno == 0 && end && *end == '\0' && end != bytes.constData();
}

} // namespace

QString MessageEnterNumber()
{
    return QStringLiteral("Enter a number.");
}
QString MessageEnterInteger()
{
    return QStringLiteral("Enter an integer.");
}
QString MessageEnterPositiveInteger()
{
    return QStringLiteral("Enter a positive integer.");
}

QString MessageEnterNumberBetween(double low, double high)
{
    return QStringLiteral("Enter a number between %1 and %2.").arg(FormatDouble(low), FormatDouble(high));
}

bool ParseDouble(const QString& text, double& value)
{
    const QByteArray bytes = NumberBytes(text);
    if (bytes.isEmpty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(bytes.constData(), &end);
    if (!end || *end != '\0' || end == bytes.constData() || !std::isfinite(parsed) || errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

bool ParseFloat(const QString& text, float& value)
{
    double parsed = 0;
    if (!ParseDouble(text, parsed) || std::fabs(parsed) > FLT_MAX)
        return false;
    value = static_cast<float>(parsed);
    return true;
}

bool ParseInt(const QString& text, int& value)
{
    long long parsed = 0;
    if (!ParseLong(text, parsed, true) || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParseUnsigned(const QString& text, unsigned& value)
{
    long long parsed = 0;
    if (!ParseLong(text, parsed, false) || parsed < 0 || parsed > static_cast<long long>(UINT_MAX))
        return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

QString FormatDouble(double value)
{
    return QString::asprintf("%.*g", DBL_DIG, value);
}
QString FormatFloat(float value)
{
    return QString::asprintf("%.*g", FLT_DIG, static_cast<double>(value));
}

DataExchange::DataExchange(Dialog& dialog, bool saveAndValidate) : dialog(dialog), saveAndValidate(saveAndValidate)
{
}

QWidget* DataExchange::Item(int id) const
{
    return dialog.GetItem(id);
}

void DataExchange::Fail(int id, const QString& message)
{
    if (failed)
        return;
    failed = true;
    MessageBox(&dialog, message, QGuiApplication::applicationDisplayName(), MbOk | MbIconWarning);
    dialog.FocusItem(id);
}

void DataExchange::Text(int id, QString& value)
{
    if (failed || !Item(id))
        return;
    if (saveAndValidate)
        value = dialog.GetItemText(id);
    else
        dialog.SetItemText(id, value);
}

void DataExchange::Text(int id, int& value)
{
    if (failed || !Item(id))
        return;
    if (!saveAndValidate) {
        dialog.SetItemText(id, QString::number(value));
        return;
    }
    if (!ParseInt(dialog.GetItemText(id), value))
        Fail(id, MessageEnterInteger());
}

void DataExchange::Text(int id, unsigned& value)
{
    if (failed || !Item(id))
        return;
    if (!saveAndValidate) {
        dialog.SetItemText(id, QString::number(value));
        return;
    }
    if (!ParseUnsigned(dialog.GetItemText(id), value))
        Fail(id, MessageEnterPositiveInteger());
}

void DataExchange::Text(int id, double& value)
{
    if (failed || !Item(id))
        return;
    if (!saveAndValidate) {
        dialog.SetItemText(id, FormatDouble(value));
        return;
    }
    if (!ParseDouble(dialog.GetItemText(id), value))
        Fail(id, MessageEnterNumber());
}

void DataExchange::Text(int id, float& value)
{
    if (failed || !Item(id))
        return;
    if (!saveAndValidate) {
        dialog.SetItemText(id, FormatFloat(value));
        return;
    }
    if (!ParseFloat(dialog.GetItemText(id), value))
        Fail(id, MessageEnterNumber());
}

void DataExchange::Check(int id, int& value)
{
    if (failed || !Item(id))
        return;
    if (saveAndValidate)
        value = dialog.IsItemChecked(id) ? 1 : 0;
    else
        dialog.CheckItem(id, value != 0);
}

void DataExchange::ComboIndex(int id, int& index)
{
    if (failed || !Item(id))
        return;
    if (saveAndValidate)
        index = dialog.ComboGetCurSel(id);
    else
        dialog.ComboSetCurSel(id, index);
}

void DataExchange::MinMax(int id, double value, double low, double high)
{
    if (failed || !saveAndValidate)
        return;
    if (value < low || value > high)
        Fail(id, MessageEnterNumberBetween(low, high));
}

} // namespace win
