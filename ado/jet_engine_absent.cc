// Built when the jet engine is not part of the build: the Jet provider then
// reports itself as not installed, unless a test puts an engine in place.
#include "ado/provider.h"

namespace ado {

JetEngine* BuiltInJetEngine() { return nullptr; }

}  // namespace ado
