/*
 * Defines SecretStore's virtual destructor out of line, anchoring its vtable here.
 */
#include "system/secret_store.h"

namespace velmor {

SecretStore::~SecretStore() = default;

} // namespace velmor
