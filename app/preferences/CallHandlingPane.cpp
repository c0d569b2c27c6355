#include "preferences/CallHandlingPane.h"

CallHandlingPane::CallHandlingPane(QStringList scriptFiles, Environment environment, QObject* parent)
    : QObject(parent), m_scriptFiles(std::move(scriptFiles)), m_environment(std::move(environment))
{
}

CallHandlingPane::~CallHandlingPane() = default;
