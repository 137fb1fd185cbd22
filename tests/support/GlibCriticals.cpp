// Linked into every test program that serves or talks to cameras: a GLib critical warning (a call
// into Aravis or GLib on something it does not hold, such as a buffer's geometry when the frame has
// no image) fails the test that is running, instead of scrolling past in the log.
#include "support/GlibCriticals.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// How many GlibCriticalsAllowed live now; read on whichever thread logs.
std::atomic<int> allowances{0};

void OnLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    g_log_default_handler(domain, level, message, nullptr);
    if ((level & G_LOG_LEVEL_CRITICAL) && allowances.load() == 0)
        ADD_FAILURE() << "GLib critical" << (domain ? std::string(" [") + domain + "]" : std::string()) << ": "
                      << (message ? message : "");
}

// Messages of every domain without a handler of its own come here.
const bool installed = (g_log_set_default_handler(&OnLog, nullptr), true);

} // namespace

namespace support {

GlibCriticalsAllowed::GlibCriticalsAllowed()
{
    allowances.fetch_add(1);
}

GlibCriticalsAllowed::~GlibCriticalsAllowed()
{
    allowances.fetch_sub(1);
}

} // namespace support
