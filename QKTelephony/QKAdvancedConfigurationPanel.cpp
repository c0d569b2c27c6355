/*
 * Gives the panel interface's virtual destructor one out-of-line definition in this library.
 */
#include "QKTelephony/QKAdvancedConfigurationPanel.h"

QKAdvancedConfigurationPanel::~QKAdvancedConfigurationPanel() = default;
