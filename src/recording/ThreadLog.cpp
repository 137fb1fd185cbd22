// The worker's log line, kept with the temperature log: it needs only the base folder and the
// file name that the worker fixes when it is created.
#include "pipeline/Thread.h"
#include "recording/TemperatureLog.h"

void Thread::WriteLogLine(double sensor, double housing, double centre) const
{
    (void)recording::AppendLogLine(BaseFolder(), logFileName, sys::ReadLocalTime(), sensor, housing, centre);
}
