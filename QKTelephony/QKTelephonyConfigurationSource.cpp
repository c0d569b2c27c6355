/*
 * Gives the settings interface's virtual destructor one out-of-line definition here.
 */
#include "QKTelephony/QKTelephonyConfigurationSource.h"

QKTelephonyConfigurationSource::~QKTelephonyConfigurationSource() = default;
