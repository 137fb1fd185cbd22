#include "kx/KxGenCommand.h"

#include "kx/KxGenNodeBackend.h"

KxResult KxGenCommand::Execute()
{
    return Written(backend->Execute(name));
}
