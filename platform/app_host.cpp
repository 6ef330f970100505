// The process's application host.
#include "platform/app_host.h"

namespace platform {

namespace {
AppHost* g_host = nullptr;
}

AppHost* app_host() { return g_host; }
void set_app_host(AppHost* host) { g_host = host; }

}  // namespace platform
