#include "platform/Log.h"

Q_LOGGING_CATEGORY(lcPlatform, "korvane.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDiscovery, "korvane.discovery", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNet, "korvane.net", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "korvane.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "korvane.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHistory, "korvane.history", QtInfoMsg)
