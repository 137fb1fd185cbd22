#pragma once
// A command node: executing it is its only operation.
#include "kx/KxGenParameter.h"

class KxGenCommand : public KxGenParameter {
public:
    KxGenCommand(KxGenNodeBackend* backend, std::string name)
        : KxGenParameter(backend, std::move(name), KxGenType::Command)
    {
    }
    KxResult Execute();
};
