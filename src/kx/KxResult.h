#pragma once
// Results of the camera layer.
#include "kx/KxString.h"

#include <string>
#include <string_view>

// Outcome of a fallible camera-layer call. Code 0 is success; anything else is a failure whose
// meaning the call documents (the device finder returns 1 for a selection that cannot be used).
class [[nodiscard]] KxResult {
public:
    enum Code : int {
        Ok = 0,
        InvalidSelection = 1, // device finder: a camera that this computer cannot reach
        Failed = 2,           // generic failure
        NotFound = 3,         // no such node, device or buffer
        WrongType = 4,        // node of another kind
        OutOfRange = 5,       // value refused by the node's range
        AccessDenied = 6,     // node not writable / readable now
        Timeout = 7,          // nothing arrived in time
        NotConnected = 8,     // device not connected or link lost
        Cancelled = 9,        // the operator closed a window without choosing
        InvalidFrame = 10,    // a frame arrived incomplete or broken
    };

    KxResult() = default;
    KxResult(int code, std::string text = {}) : code(code), text(std::move(text)) { }
    static KxResult OK() { return {}; }

    bool IsOK() const { return code == Ok; }
    bool IsFailure() const { return code != Ok; }
    int GetCode() const { return code; }
    // Text for the operator or the debugger output: the detail given at creation, or the code's name.
    KxString GetCodeString() const;
    // Says at the call site that the outcome does not matter there: a feature write whose failure
    // changes nothing for the program (a missing or refused feature is simply skipped).
    void Ignore() const { }
    // For a call whose failure the program goes on from but a developer wants to see: a failure
    // is written to the debugger output as "<what> failed: <code string>"; success writes nothing.
    void Report(std::string_view what) const;

private:
    int code = Ok;
    std::string text;
};
