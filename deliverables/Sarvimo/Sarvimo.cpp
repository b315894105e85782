// The exports of libSarvimo.so: the plug-in object of the counterparty exchange.
#include "counterparty/PluginSarvimo.h"

TARV_PLUGIN_EXPORTS(TSarvimo)
