#include "kx/KxResult.h"

#include "sys/DebugOutput.h"

KxString KxResult::GetCodeString() const
{
    if (!text.empty())
        return KxString(text);
    switch (code) {
    case Ok: return "OK";
    case InvalidSelection: return "Invalid selection";
    case Failed: return "Failed";
    case NotFound: return "Not found";
    case WrongType: return "Wrong type";
    case OutOfRange: return "Out of range";
    case AccessDenied: return "Access denied";
    case Timeout: return "Timeout";
    case NotConnected: return "Not connected";
    case Cancelled: return "Cancelled";
    case InvalidFrame: return "Invalid frame";
    default: return KxString("Error " + std::to_string(code));
    }
}

void KxResult::Report(std::string_view what) const
{
    if (IsFailure())
        sys::DebugOutput(std::string(what) + " failed: " + GetCodeString().GetUnicode());
}
