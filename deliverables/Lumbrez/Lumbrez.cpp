// The exports of libLumbrez.so: the plug-in object of the sales-report export.
#include "salesreport/PluginLumbrez.h"

TARV_PLUGIN_EXPORTS(TpLumbrez)
