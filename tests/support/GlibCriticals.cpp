// Linked into every test program that serves or talks to cameras: a GLib critical warning (a call
// into Aravis or GLib on something it does not hold, such as a buffer's geometry when the frame has
// no image) fails the test that is running, instead of scrolling past in the log.
#include <glib.h>
#include <gtest/gtest.h>

namespace {

void OnLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    g_log_default_handler(domain, level, message, nullptr);
    if (level & G_LOG_LEVEL_CRITICAL)
        ADD_FAILURE() << "GLib critical" << (domain ? std::string(" [") + domain + "]" : std::string()) << ": "
                      << (message ? message : "");
}

// Messages of every domain without a handler of its own come here.
const bool installed = (g_log_set_default_handler(&OnLog, nullptr), true);

} // namespace
